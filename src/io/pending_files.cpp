// SPDX-License-Identifier: Apache-2.0
// Several files written under temporary names and renamed into place only
// when all of them were written: a failed command leaves every existing file
// and directory as it was.
//
// What a name may stand for decides how it is written:
// - a regular file, or a name nothing has yet: a temporary file beside it,
//   renamed onto it. A symbolic link is followed first, so the link stays and
//   its target gets the new content (a dangling link's target is created).
// - a FIFO or a character device (a pipe made with mkfifo, /dev/stdout,
//   /dev/null): written into in place, from a temporary file kept in the
//   temporary directory, once every file is ready. Renaming over it would
//   delete the device node or leave a reader waiting on a FIFO nobody feeds.
// - a directory, a block device, a socket: refused.
// Inputs named by protect() are refused as targets, so that a command never
// writes its report over the recording it reads.
#include "file_access.hpp"

#include <fmana/capture.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace fmana::io {
namespace {

// Distinguishes the temporary files of one process (process id for others).
std::atomic<unsigned> temporary_counter{0};

// Links followed before a name is given up as too deep, as the kernel's
// own limit for path resolution.
constexpr int kMaxLinkHops = 40;

struct Pending {
    std::filesystem::path target;       // as the caller named it
    std::filesystem::path destination;  // where the content goes: target, or the file its links lead to
    std::filesystem::path temporary;
    bool in_place = false;  // a FIFO or character device, written into at commit
    bool done = false;
};

std::string reason() {
    return std::strerror(errno);
}

// The file a name's symbolic links lead to, also when the last one dangles
// (its target is then the file to create).
std::filesystem::path follow_links(const std::filesystem::path& target) {
    std::filesystem::path current = target;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
            return current;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) {
            throw CaptureError(target, "cannot follow the link: " + error.message());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw CaptureError(target, "too many levels of symbolic links");
}

// The capture readers' own rule for SigMF names (case ignored); any other
// name, a capture's or not, names one file.
bool names_sigmf(const std::filesystem::path& path) {
    try {
        return capture_format_from_path(path) == CaptureFormat::sigmf;
    } catch (const CaptureError&) {
        return false;
    }
}

std::filesystem::path temporary_name(const std::filesystem::path& beside) {
    std::filesystem::path temporary = beside;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporary_counter++);
    return temporary;
}

// Creates the empty temporary file exclusively, so that a missing or
// read-only directory fails before anything is computed.
void create_empty(const std::filesystem::path& target, const std::filesystem::path& temporary) {
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw CaptureError(target, "cannot create: " + reason());
    }
    ::close(descriptor);
}

// Copies the finished temporary file into a FIFO or device. A FIFO with no
// reader is refused instead of waited on; the copy itself blocks as a pipe
// does, so a slow reader is served.
void copy_into(const Pending& file) {
    const int output = ::open(file.destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (output < 0) {
        throw CaptureError(file.target, errno == ENXIO ? std::string("cannot write: no process reads the FIFO")
                                                       : "cannot write: " + reason());
    }
    const int flags = ::fcntl(output, F_GETFL);
    if (flags < 0 || ::fcntl(output, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const std::string why = reason();
        ::close(output);
        throw CaptureError(file.target, "cannot write: " + why);
    }
    detail::InputFile input(file.temporary);
    std::array<std::uint8_t, 1U << 16> chunk{};
    for (std::size_t got = input.read(chunk); got > 0; got = input.read(chunk)) {
        std::size_t put_total = 0;
        while (put_total < got) {
            const ::ssize_t put = ::write(output, chunk.data() + put_total, got - put_total);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                const std::string why = put < 0 ? reason() : "nothing written";
                ::close(output);
                throw CaptureError(file.target, "cannot write: " + why);
            }
            put_total += static_cast<std::size_t>(put);
        }
    }
    if (::close(output) != 0) {
        throw CaptureError(file.target, "cannot write: " + reason());
    }
}

}  // namespace

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const bool a_exists = std::filesystem::exists(a, error);
    const bool b_exists = std::filesystem::exists(b, error);
    if (a_exists && b_exists) {
        return std::filesystem::equivalent(a, b, error);
    }
    if (a_exists != b_exists) {
        return false;
    }
    const std::filesystem::path a_resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
    const std::filesystem::path b_resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
    return a_resolved.lexically_normal() == b_resolved.lexically_normal();
}

struct PendingFiles::Impl {
    std::vector<Pending> files;
    std::vector<std::filesystem::path> inputs;
};

PendingFiles::PendingFiles() : impl_(std::make_unique<Impl>()) {}

PendingFiles::~PendingFiles() {
    for (const Pending& file : impl_->files) {
        if (!file.done || file.in_place) {
            std::error_code ignored;
            std::filesystem::remove(file.temporary, ignored);
        }
    }
}

void PendingFiles::protect(const std::filesystem::path& input) {
    std::vector<std::filesystem::path> names{input};
    // Either file of a SigMF recording names the pair; both are the input.
    if (names_sigmf(input)) {
        const SigmfPaths paths = sigmf_paths(input);
        names.push_back(paths.meta);
        names.push_back(paths.data);
    }
    for (const std::filesystem::path& name : names) {
        for (const Pending& file : impl_->files) {
            if (!file.in_place && same_file(name, file.target)) {
                throw CaptureError(file.target,
                                   "is the same file as the input " + name.string() + "; refusing to overwrite it");
            }
        }
        impl_->inputs.push_back(name);
    }
}

std::filesystem::path PendingFiles::reserve(const std::filesystem::path& target) {
    if (target.filename().empty()) {
        throw CaptureError(target, "not a file name");
    }
    Pending file{target, follow_links(target), {}, false, false};
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            // Renaming a file onto a directory fails, and after other files
            // were renamed into place; found here, before anything is written.
            throw CaptureError(target, "is a directory");
        }
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
            // Opened by the name given: /dev/stdout leads through the
            // process's own descriptor links, which only the kernel follows.
            file.in_place = true;
            file.destination = target;
        } else if (!S_ISREG(info.st_mode)) {
            throw CaptureError(target, "is neither a regular file, a FIFO nor a character device");
        }
    }
    // A character device (a terminal, /dev/null) may well be named as input
    // and output, and twice as output; anything else only once.
    if (!file.in_place || S_ISFIFO(info.st_mode)) {
        for (const std::filesystem::path& input : impl_->inputs) {
            if (same_file(input, target)) {
                throw CaptureError(target,
                                   "is the same file as the input " + input.string() + "; refusing to overwrite it");
            }
        }
        for (const Pending& other : impl_->files) {
            if (same_file(other.target, target)) {
                throw CaptureError(target,
                                   "is the same file as " + other.target.string() + ", written by this command too");
            }
        }
    }
    std::error_code error;
    const std::filesystem::path temporary_dir = std::filesystem::temp_directory_path(error);
    file.temporary = temporary_name(
        file.in_place ? (error ? std::filesystem::path("/tmp") : temporary_dir) / "fmana-output" : file.destination);
    create_empty(target, file.temporary);
    impl_->files.push_back(std::move(file));
    return impl_->files.back().temporary;
}

void PendingFiles::write(const std::filesystem::path& target, std::string_view bytes) {
    for (const Pending& file : impl_->files) {
        if (file.target == target) {
            detail::write_whole_file(target, file.temporary, bytes);
            return;
        }
    }
    detail::write_whole_file(target, reserve(target), bytes);
}

void PendingFiles::commit() {
    std::string done;
    for (Pending& file : impl_->files) {
        try {
            if (file.in_place) {
                copy_into(file);
            } else {
                std::error_code error;
                std::filesystem::rename(file.temporary, file.destination, error);
                if (error) {
                    throw CaptureError(file.target, "cannot write: " + error.message());
                }
            }
        } catch (const CaptureError& e) {
            throw CaptureError(file.target, e.problem() + (done.empty() ? "" : " (already written: " + done + ")"));
        }
        file.done = true;
        done += (done.empty() ? "" : ", ") + file.target.string();
    }
}

}  // namespace fmana::io
