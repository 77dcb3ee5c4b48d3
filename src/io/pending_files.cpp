// SPDX-License-Identifier: Apache-2.0
// Several files written under temporary names and renamed into place only
// when all of them were written: a failed command leaves every existing file
// and directory as it was.
#include "file_access.hpp"

#include <fmana/capture.hpp>

#include <fcntl.h>
#include <unistd.h>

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

struct Pending {
    std::filesystem::path target;
    std::filesystem::path temporary;
    bool renamed = false;
};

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
};

PendingFiles::PendingFiles() : impl_(std::make_unique<Impl>()) {}

PendingFiles::~PendingFiles() {
    for (const Pending& file : impl_->files) {
        if (!file.renamed) {
            std::error_code ignored;
            std::filesystem::remove(file.temporary, ignored);
        }
    }
}

std::filesystem::path PendingFiles::reserve(const std::filesystem::path& target) {
    if (target.filename().empty()) {
        throw CaptureError(target, "not a file name");
    }
    // Renaming a file onto a directory fails, and after other files were
    // renamed into place; found here, before anything is written.
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        throw CaptureError(target, "is a directory");
    }
    for (const Pending& file : impl_->files) {
        if (same_file(file.target, target)) {
            throw CaptureError(target, "is the same file as " + file.target.string() + ", written by this command too");
        }
    }
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporary_counter++);
    // Created now, exclusively: a missing or read-only directory fails here.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw CaptureError(target, std::string("cannot create: ") + std::strerror(errno));
    }
    ::close(descriptor);
    impl_->files.push_back({target, std::move(temporary), false});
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
        std::error_code error;
        std::filesystem::rename(file.temporary, file.target, error);
        if (error) {
            throw CaptureError(file.target, "cannot write: " + error.message() +
                                                (done.empty() ? "" : " (already written: " + done + ")"));
        }
        file.renamed = true;
        done += (done.empty() ? "" : ", ") + file.target.string();
    }
}

}  // namespace fmana::io
