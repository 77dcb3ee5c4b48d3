// SPDX-License-Identifier: Apache-2.0
// The capture readers take file names: a fuzz input is written to files in
// a directory of this process, removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace fmana::fuzz {

/// A directory for this process's files.
inline const std::filesystem::path& scratch_directory() {
    static const std::filesystem::path directory = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("fmana_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_directory(), ignored);
        });
        return made;
    }();
    return directory;
}

/// Writes bytes as the file name in the scratch directory; returns its path.
inline std::filesystem::path scratch_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::filesystem::path file = scratch_directory() / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace fmana::fuzz
