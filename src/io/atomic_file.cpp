#include "atomic_file.hpp"

#include <fmana/capture.hpp>

#include <unistd.h>
#include <atomic>
#include <string>
#include <system_error>

namespace fmana::io::detail {
namespace {

// Distinguishes the temporary files of one process (process id for others).
std::atomic<unsigned> temporary_counter{0};

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    if (target_.filename().empty()) {
        throw CaptureError(target_, "not a file name");
    }
    // Renaming a file onto a directory fails; found here, before anything is
    // written (a recording's data file would otherwise be renamed into place
    // before its meta file fails).
    std::error_code ignored;
    if (std::filesystem::is_directory(target_, ignored)) {
        throw CaptureError(target_, "is a directory");
    }
    temporary_ = target_;
    temporary_ += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporary_counter++);
}

AtomicFile::~AtomicFile() {
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void AtomicFile::commit() {
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        throw CaptureError(target_, "cannot write: " + error.message());
    }
    committed_ = true;
}

}  // namespace fmana::io::detail
