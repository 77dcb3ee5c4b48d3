// SPDX-License-Identifier: Apache-2.0
// Writers that fail leave every existing file as it was and say why; files
// that belong together are renamed into place only when all were written.
#include "support/temp_dir.hpp"

#include <fmana/capture.hpp>

#include <sys/resource.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace fmana::io {
namespace {

using test::TempDirTest;

using PendingFilesTest = TempDirTest;

TEST_F(PendingFilesTest, NothingChangesUntilCommit) {
    write_text("a.txt", "old a");
    {
        PendingFiles files;
        files.write(path("a.txt"), "new a");
        files.write(path("b.txt"), "new b");
        EXPECT_EQ(text("a.txt"), "old a");
        EXPECT_FALSE(std::filesystem::exists(path("b.txt")));
    }  // not committed: the temporary files go, the old file stays
    EXPECT_EQ(text("a.txt"), "old a");
    EXPECT_EQ(file_count(), 1U);
    PendingFiles files;
    files.write(path("a.txt"), "new a");
    files.write(path("b.txt"), "new b");
    files.commit();
    EXPECT_EQ(text("a.txt"), "new a");
    EXPECT_EQ(text("b.txt"), "new b");
    EXPECT_EQ(file_count(), 2U);
}

TEST_F(PendingFilesTest, ATargetTheSetCannotTakeFailsAtOnce) {
    write_text("a.txt", "old a");
    std::filesystem::create_directory(path("dir"));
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
    EXPECT_TRUE(same_file(path("new.txt"), path("dir/../new.txt"))) << "neither exists";
    EXPECT_FALSE(same_file(path("a.txt"), path("new.txt")));
    EXPECT_FALSE(same_file(path("dir"), path("a.txt")));
}

// Files above the limit fail to grow with EFBIG ("File too large"), as on a
// full disk with ENOSPC; SIGXFSZ, which would end the process, is ignored
// while the limit holds.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(PendingFilesTest, AWriteThatRunsOutOfSpaceSaysWhy) {
    IqCapture capture;
    capture.rate_hz = 639375.0;
    capture.samples.assign(10000, {0.5, -0.5});  // 80000 bytes as cf32
    write_raw(path("old.cf32"), capture, SampleType::cu8);
    const std::string old = text("old.cf32");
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

}  // namespace
}  // namespace fmana::io
