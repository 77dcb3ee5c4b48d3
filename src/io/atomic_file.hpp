// A temporary file beside a target that becomes the target only on commit():
// a writer that fails part-way leaves neither a partial file nor a changed target.
#pragma once

#include <filesystem>

namespace fmana::io::detail {

class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Where to write.
    [[nodiscard]] const std::filesystem::path& temporary() const noexcept { return temporary_; }
    /// Renames the temporary file onto the target; throws CaptureError.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

}  // namespace fmana::io::detail
