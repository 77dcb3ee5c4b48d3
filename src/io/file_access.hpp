// SPDX-License-Identifier: Apache-2.0
// Reading and writing whole files through the system calls, so that every
// failure is a CaptureError that names the file and gives the system's reason
// ("No space left on device", "Is a directory") instead of a stream's
// unexplained failure or a std::ios_base::failure.
#pragma once

#include <fmana/capture.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace fmana::io::detail {

/// A file open for reading; a directory is refused when it is opened.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& file);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Bytes of a regular file; nullopt for a device or a pipe, whose length
    /// shows only by reading.
    [[nodiscard]] std::optional<std::uint64_t> size() const noexcept { return size_; }
    /// Moves to a byte offset from the start.
    void seek(std::uint64_t offset);
    /// Fills out, or less at the end of the file; returns the bytes read.
    std::size_t read(std::span<std::uint8_t> out);

private:
    std::filesystem::path file_;
    int descriptor_ = -1;
    std::optional<std::uint64_t> size_;
};

/// Throws CaptureError unless file can be opened for reading and is not a
/// directory (for readers that open the file through another library).
void check_readable(const std::filesystem::path& file);

/// The whole content of a small file (a SigMF meta file); a file of more than
/// max_bytes is refused, what names it in the message ("meta file").
std::vector<std::uint8_t> read_small_file(const std::filesystem::path& file, std::size_t max_bytes,
                                          std::string_view what);

/// Writes bytes as the whole content of temporary (which exists); a failure
/// throws CaptureError naming target with the system's reason.
void write_whole_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                      std::string_view bytes);

}  // namespace fmana::io::detail
