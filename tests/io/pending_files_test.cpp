// SPDX-License-Identifier: Apache-2.0
// Writers that fail leave every existing file as it was and say why; files
// that belong together are renamed into place only when all were written.
#include "support/temp_dir.hpp"

#include <fmana/capture.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <string>

namespace fmana::io {
namespace {

using test::TempDirTest;

using PendingFilesTest = TempDirTest;

// Makes the same two writes twice: the first set goes out of scope without a commit, the second is
// committed. Comparing the directory after each shows that commit alone puts new content in place
// and that both ways leave no extra file.
TEST_F(PendingFilesTest, NothingChangesUntilCommit) {
    write_text("a.txt", "old a");
    {
        // The set lives in its own block because the checks after it need its destructor to have
        // run.
        PendingFiles files;
        files.write(path("a.txt"), "new a");
        files.write(path("b.txt"), "new b");
        EXPECT_EQ(text("a.txt"), "old a");
        EXPECT_FALSE(std::filesystem::exists(path("b.txt")));
    }  // not committed: the temporary files go, the old file stays
    EXPECT_EQ(text("a.txt"), "old a");
    // Only a.txt is counted, so the temporary files of both targets are gone, including the one
    // for b.txt, which never existed.
    EXPECT_EQ(file_count(), 1U);
    PendingFiles files;
    files.write(path("a.txt"), "new a");
    files.write(path("b.txt"), "new b");
    files.commit();
    EXPECT_EQ(text("a.txt"), "new a");
    EXPECT_EQ(text("b.txt"), "new b");
    EXPECT_EQ(file_count(), 2U);
}

// reserve throws at the call itself, with no write or commit needed. One set serves all cases, so
// a refused target must also leave the earlier reservation of a.txt in force for the cases that
// follow.
TEST_F(PendingFilesTest, ATargetTheSetCannotTakeFailsAtOnce) {
    write_text("a.txt", "old a");
    std::filesystem::create_directory(path("dir"));
    // A relative link target is resolved from the link's own directory, so this points at the
    // a.txt beside it whatever the working directory is.
    std::filesystem::create_symlink("a.txt", path("link.txt"));
    PendingFiles files;
    (void)files.reserve(path("a.txt"));
    const struct {
        std::filesystem::path target;
        const char* problem;
    } cases[] = {
        {path("dir"), "is a directory"},
        {path("no/such/dir/x"), "cannot create: No such file or directory"},
        {path("a.txt"), "is the same file as"},
        {path("./a.txt"), "is the same file as"},
        {path("link.txt"), "is the same file as"},  // through a link
        {path("dir/../a.txt"), "is the same file as"},
    };
    for (const auto& c : cases) {
        try {
            (void)files.reserve(c.target);
            ADD_FAILURE() << c.target << ": no error";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
    // With no file on disk there is no inode to compare, so the answer has to come from the
    // resolved paths: dir/../new.txt reduces to new.txt.
    EXPECT_TRUE(same_file(path("new.txt"), path("dir/../new.txt"))) << "neither exists";
    EXPECT_FALSE(same_file(path("a.txt"), path("new.txt")));
    EXPECT_FALSE(same_file(path("dir"), path("a.txt")));
}

// Files above the limit fail to grow with EFBIG ("File too large"), as on a
// full disk with ENOSPC; SIGXFSZ, which would end the process, is ignored
// while the limit holds.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, so no write can meet the limit while SIGXFSZ
    // still ends the process. Both settings belong to the whole process, hence the restoring
    // destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. Keeping the hard limit lets the destructor raise the
        // soft one again without privileges.
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes up first, and only then can the signal act
    // again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the process settings a second time, possibly while another limit is
    // meant to hold.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// Runs each writer against a limit far below its output and expects an error naming both the file
// and the system's reason, with the directory unchanged afterwards.
TEST_F(PendingFilesTest, AWriteThatRunsOutOfSpaceSaysWhy) {
    IqCapture capture;
    capture.rate_hz = 639375.0;
    capture.samples.assign(10000, {0.5, -0.5});  // 80000 bytes as cf32
    // As cu8 this takes 20000 bytes, itself above the 4096 limit used below, so it must be written
    // before any limit holds.
    write_raw(path("old.cf32"), capture, SampleType::cu8);
    const std::string old = text("old.cf32");
    // Taken from strerror rather than spelled out, so the check follows the C library's wording.
    const std::string reason = std::strerror(EFBIG);
    const struct {
        const char* file;
        std::function<void()> write;
    } cases[] = {
        {"rec.sigmf-data", [&] { write_sigmf(path("rec"), capture, SampleType::cf32); }},
        {"old.cf32", [&] { write_raw(path("old.cf32"), capture, SampleType::cf32); }},
        {"w.wav", [&] { write_iq_wav(path("w.wav"), capture, WavSampleType::float32); }},
    };
    for (const auto& c : cases) {
        // Built anew for each case and released at the end of the loop body, so the checks after
        // the loop run under the old limit.
        const FileSizeLimit limit(4096);
        try {
            c.write();
            ADD_FAILURE() << c.file << ": no error";
        } catch (const CaptureError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.file), std::string::npos) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
    EXPECT_EQ(text("old.cf32"), old) << "the existing file is untouched";
    EXPECT_EQ(file_count(), 1U) << "no partial or temporary file stays";
}

// Protecting an input covers the file it reaches, not just its spelling, and for a SigMF name the
// whole recording: rec.sigmf does not exist as a file here, yet it protects rec.sigmf-data.
TEST_F(PendingFilesTest, AnInputIsNeverATarget) {
    write_text("rec.sigmf-meta", "meta");
    write_text("rec.sigmf-data", "data");
    write_text("capture.cu8", "raw");
    std::filesystem::create_symlink("capture.cu8", path("link.cu8"));
    const struct {
        const char* input;
        const char* target;
    } cases[] = {
        {"rec.sigmf-meta", "rec.sigmf-data"},  // one file of a recording protects the other
        {"rec.sigmf-data", "rec.sigmf-meta"}, {"rec.sigmf", "rec.sigmf-data"}, {"rec.sigmf-meta", "./rec.sigmf-meta"},
        {"capture.cu8", "capture.cu8"},       {"capture.cu8", "link.cu8"},  // through a link
        {"link.cu8", "capture.cu8"},
    };
    for (const auto& c : cases) {
        // A fresh set per case, so that a refusal can only come from the input protected in that
        // case.
        PendingFiles files;
        files.protect(path(c.input));
        try {
            files.write(path(c.target), "report");
            ADD_FAILURE() << c.input << " -> " << c.target << ": no error";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find("is the same file as the input"), std::string::npos) << e.what();
        }
    }
    {  // protecting after the target was reserved refuses too
        PendingFiles files;
        (void)files.reserve(path("capture.cu8"));
        // The link and the reserved name lead to one file, so the order of protect and reserve
        // makes no difference to the refusal.
        EXPECT_THROW(files.protect(path("link.cu8")), CaptureError);
    }
    PendingFiles files;
    files.protect(path("rec.sigmf-meta"));
    files.write(path("report.csv"), "report");
    files.commit();
    EXPECT_EQ(text("rec.sigmf-meta"), "meta");
    EXPECT_EQ(text("rec.sigmf-data"), "data");
    EXPECT_EQ(text("capture.cu8"), "raw");
    EXPECT_EQ(text("report.csv"), "report");
    // The two recording files, capture.cu8, its link and the new report.csv make five.
    EXPECT_EQ(file_count(), 5U) << "no temporary file stays";
}

// A rename onto the link's own path would replace the link with a regular file, so the content has
// to go to the path the link resolves to, even when nothing exists there yet.
TEST_F(PendingFilesTest, ALinkIsWrittenThroughAndStays) {
    write_text("real.txt", "old");
    std::filesystem::create_symlink("real.txt", path("link.txt"));
    std::filesystem::create_directory(path("sub"));
    // Resolved from sub, this leads to new.txt in the directory above, which the commit has to
    // create.
    std::filesystem::create_symlink("../new.txt", path("sub/dangling.txt"));
    PendingFiles files;
    files.write(path("link.txt"), "through the link");
    files.write(path("sub/dangling.txt"), "created at the link's target");
    files.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
    EXPECT_EQ(text("real.txt"), "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(path("sub/dangling.txt")));
    EXPECT_EQ(text("new.txt"), "created at the link's target");
    // Each link points at the other, so resolving either never reaches a file. The error is
    // expected from write, before any commit.
    std::filesystem::create_symlink("loop2", path("loop1"));
    std::filesystem::create_symlink("loop1", path("loop2"));
    PendingFiles looping;
    EXPECT_THROW(looping.write(path("loop1"), "x"), CaptureError);
}

TEST_F(PendingFilesTest, AFifoIsWrittenInPlaceNotReplaced) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    {  // no reader: refused, not waited on
        PendingFiles files;
        // Outside the try block on purpose: write must accept the FIFO, and the missing reader is
        // reported only by commit.
        files.write(path("pipe"), "nobody reads");
        try {
            files.commit();
            ADD_FAILURE() << "no error";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find("no process reads the FIFO"), std::string::npos) << e.what();
        }
    }
    // A reader that opens the FIFO before the commit gets the content.
    const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the open succeed with no writer present. A blocking open would wait here for
    // ever, since the writer only comes with the commit below.
    ASSERT_GE(reader, 0);
    const std::string content(100000, 'x');  // more than a pipe holds: the copy waits for the reader
    // The reader needs its own thread because commit cannot finish until the pipe is drained.
    std::future<std::string> received = std::async(std::launch::async, [reader] {
        std::string got;
        char buffer[4096];
        // Bounded, so that a writer that never comes fails the test instead of hanging it.
        for (int wait_ms = 0; wait_ms < 20000;) {
            // Gives 0 while no writer has the FIFO open and -1 when one has but the pipe is empty.
            // Neither means the end by itself, so the loop stops on 0 only once all 100000 bytes
            // have arrived.
            const ::ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 && got.size() >= 100000) {
                break;
            } else {
                ::usleep(1000);
                // Only idle rounds count, each sleeping at least 1 ms, so the bound is about 20
                // seconds without data, not 20 seconds in total.
                ++wait_ms;
            }
        }
        return got;
    });
    PendingFiles files;
    files.write(path("pipe"), content);
    files.commit();
    // get waits for the thread to finish, so the descriptor is not closed while a read may still
    // use it.
    EXPECT_EQ(received.get(), content);
    ::close(reader);
    struct stat info {};
    ASSERT_EQ(::stat(path("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is still a FIFO";
    EXPECT_EQ(file_count(), 1U);
}

// Unlike a regular file, which a set refuses to take twice, a device may be named repeatedly. The
// stat checks show the device node was not replaced by a renamed file.
TEST_F(PendingFilesTest, ACharacterDeviceIsWrittenInPlace) {
    PendingFiles files;
    files.write("/dev/null", "discarded");
    files.write("/dev/null", "twice is fine for a device");
    files.commit();
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // Every write to /dev/full fails with ENOSPC. The part is skipped where the device is absent
    // or not writable.
    if (::access("/dev/full", W_OK) == 0) {  // a full disk, as a device
        PendingFiles full;
        full.write("/dev/full", "no room");
        try {
            full.commit();
            ADD_FAILURE() << "no error";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find(std::strerror(ENOSPC)), std::string::npos) << e.what();
        }
        ASSERT_EQ(::stat("/dev/full", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

// Binding a Unix socket creates a socket file at the path, which is neither a regular file nor
// something that can be opened for writing, so write itself must refuse it.
TEST_F(PendingFilesTest, OtherSpecialFilesAreRefused) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path("socket").string();
    // sun_path is a small fixed array. The strict comparison leaves room for the terminating null
    // that the copy below includes.
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    PendingFiles files;
    EXPECT_THROW(files.write(path("socket"), "x"), CaptureError);
    ::close(socket);
    struct stat info {};
    // Closing a bound socket does not remove its file, so it can still be examined here.
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode)) << "left as it was";
}

}  // namespace
}  // namespace fmana::io
