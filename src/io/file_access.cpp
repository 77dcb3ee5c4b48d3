// SPDX-License-Identifier: Apache-2.0
#include "file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace fmana::io::detail {
namespace {

// Reads errno, so it must run before another call can change it; paths that close a descriptor
// first save this text beforehand.
std::string reason() {
    return std::strerror(errno);
}

}  // namespace

// The destructor does not run for an object whose constructor throws, so each failure after open
// closes the descriptor here.
InputFile::InputFile(const std::filesystem::path& file) : file_(file) {
    descriptor_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        throw CaptureError(file, "cannot open: " + reason());
    }
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        const std::string why = reason();
        ::close(descriptor_);
        throw CaptureError(file, "cannot open: " + why);
    }
    // Opening a directory with O_RDONLY succeeds on POSIX systems; without this test the error
    // would show only at the first read.
    if (S_ISDIR(info.st_mode)) {
        ::close(descriptor_);
        throw CaptureError(file, "is a directory, not a file");
    }
    // st_size tells the content length only for regular files. Leaving size_ empty for the rest
    // keeps "unknown length" apart from an empty file, whose size is 0.
    if (S_ISREG(info.st_mode)) {
        size_ = static_cast<std::uint64_t>(info.st_size);
    }
}

InputFile::~InputFile() {
    ::close(descriptor_);
}

void InputFile::seek(std::uint64_t offset) {
    // off_t is signed: a larger offset would turn negative in the cast, so it is refused before
    // lseek sees it.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw CaptureError(file_, "cannot move to byte " + std::to_string(offset) + ": " + reason());
    }
}

// Loops because one system read may return less than asked, as a pipe does when its writer is
// slow. A result shorter than out therefore means the end was reached, which read_samples relies
// on to stop.
std::size_t InputFile::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ::ssize_t got = ::read(descriptor_, out.data() + done, out.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CaptureError(file_, "read error: " + reason());
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void check_readable(const std::filesystem::path& file) {
    // The constructor does all the checking and the destructor closes the file again; nothing is
    // read.
    const InputFile opened(file);
}

std::vector<std::uint8_t> read_small_file(const std::filesystem::path& file, std::size_t max_bytes,
                                          std::string_view what) {
    InputFile in(file);
    const auto too_large = [&] {
        return CaptureError(file, "the " + std::string(what) + " is larger than " + std::to_string(max_bytes) +
                                      " bytes; this is not one fmana reads");
    };
    // A known size is tested before the buffer is allocated, so a huge file costs no memory.
    if (in.size() && *in.size() > max_bytes) {
        throw too_large();
    }
    // One byte more than allowed shows a device or pipe that goes on.
    std::vector<std::uint8_t> bytes(in.size() ? static_cast<std::size_t>(*in.size()) : max_bytes + 1);
    // Cuts the buffer to what arrived. With max_bytes 100, a pipe of 150 bytes fills all 101 and
    // is refused below, while one of 100 bytes passes.
    bytes.resize(in.read(bytes));
    if (bytes.size() > max_bytes) {
        throw too_large();
    }
    return bytes;
}

void write_whole_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                      std::string_view bytes) {
    // Without O_CREAT the temporary file must already exist, as PendingFiles::reserve arranges;
    // O_TRUNC drops what an earlier write left in it. Errors name target, the name the caller
    // knows.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0) {
        throw CaptureError(target, "cannot write: " + reason());
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written counts as a failure too, since retrying it could loop forever. The
        // partly written temporary file stays behind for its owner to remove.
        if (put <= 0) {
            const std::string why = put < 0 ? reason() : "nothing written";
            ::close(descriptor);
            throw CaptureError(target, "cannot write: " + why);
        }
        done += static_cast<std::size_t>(put);
    }
    // A delayed write error (a full disk on a network file system) shows at close.
    if (::close(descriptor) != 0) {
        throw CaptureError(target, "cannot write: " + reason());
    }
}

}  // namespace fmana::io::detail
