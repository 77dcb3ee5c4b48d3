// SPDX-License-Identifier: Apache-2.0
// A fresh directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fmana::test {

// Gives each test that derives from it an empty directory under the system's temporary path. SetUp
// builds the name from the process id, suite and test, so parallel processes don't collide, and
// helpers resolve names against dir_. A derived SetUp or TearDown must call this one.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            // Parameterised tests have names like Curves/Suite and Test/0. A kept slash would nest
            // directories, and TearDown would remove only the innermost.
            if (c == '/') {
                c = '_';
            }
        }
        dir_ = std::filesystem::temp_directory_path() / ("fmana_test_" + std::to_string(::getpid()) + "_" + name);
        // Clears leftovers of an aborted run whose process id has come round again; a missing path
        // is no error.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    [[nodiscard]] std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    void write_text(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    [[nodiscard]] std::string text(const std::string& name) const {
        // A file that can't be opened reads as an empty string, just like an empty file.
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    [[nodiscard]] std::size_t file_count() const {
        std::size_t count = 0;
        // Not recursive: a subdirectory counts as one entry.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) {
            ++count;
        }
        return count;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace fmana::test
