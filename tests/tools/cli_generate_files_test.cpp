// SPDX-License-Identifier: Apache-2.0
// `fmana generate` never loses a file: a command that fails changes no
// existing file or directory, and a ground truth that would land on the
// capture itself is refused.
#include "support/cli_test.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using CliGenerateFiles = fmana::test::CliTest;

TEST_F(CliGenerateFiles, AFailedCommandLeavesExistingFilesAlone) {
    // An existing recording, raw capture and audio file, and an empty directory.
    ASSERT_EQ(run("generate -o old.sigmf-meta --duration 0.01"), 0) << text("err.txt");
    ASSERT_EQ(run("generate -o cap.cf32 --duration 0.01 --carrier-offset 1000"), 0) << text("err.txt");
    ASSERT_EQ(run("generate -o tone.wav --format audio-wav --duration 0.01"), 0) << text("err.txt");
    std::filesystem::create_directory(path("results"));
    const std::string meta = text("old.sigmf-meta");
    const std::string data = text("old.sigmf-data");
    const std::string raw = text("cap.cf32");
    const std::string audio = text("tone.wav");
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"generate -o old.sigmf-meta --duration 0.02 --truth results", "results: cannot write the ground truth"},
        {"generate -o cap.cf32 --duration 0.02 --truth missing/dir/t.json", "missing/dir/t.json: cannot write"},
        {"generate -o tone.wav --format audio-wav --truth results", "results: cannot write the ground truth"},
        {"generate -o results --format raw --duration 0.01", "results: is a directory"},
        // Fails after the ground truth's place was taken: that goes again.
        {"generate -o cap.cf32 --truth new.json --left-tone 1000", "tone '1000'"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments), 0) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
        EXPECT_EQ(text("old.sigmf-meta"), meta) << c.arguments;
        EXPECT_EQ(text("old.sigmf-data"), data) << c.arguments;
        EXPECT_EQ(text("cap.cf32"), raw) << c.arguments;
        EXPECT_EQ(text("tone.wav"), audio) << c.arguments;
        EXPECT_TRUE(std::filesystem::is_directory(path("results"))) << c.arguments;
    }
    // The four files, the directory and the two logs: nothing left over.
    EXPECT_EQ(file_count(), 7U);
}

TEST_F(CliGenerateFiles, GroundTruthOnTheCaptureIsRefused) {
    ASSERT_EQ(run("generate -o kept.cf32 --duration 0.01"), 0) << text("err.txt");
    const std::string kept = text("kept.cf32");
    std::filesystem::create_symlink("kept.cf32", path("link.json"));
    const char* const cases[] = {
        "generate -o cap3.wav --duration 0.01 --truth cap3.wav",
        "generate -o cap3.wav --duration 0.01 --truth ./cap3.wav",
        "generate -o rec.sigmf-meta --duration 0.01 --truth rec.sigmf-data",
        "generate -o rec.sigmf --duration 0.01 --truth rec.sigmf-meta",
        "generate -o kept.cf32 --duration 0.01 --truth link.json",  // the same file through a link
        "generate -o a.wav --format audio-wav --duration 0.01 --truth a.wav",
    };
    for (const char* arguments : cases) {
        EXPECT_NE(run(arguments), 0) << arguments;
        EXPECT_NE(text("err.txt").find("is the same file as the output"), std::string::npos)
            << arguments << ": " << text("err.txt");
    }
    EXPECT_EQ(text("kept.cf32"), kept);
    EXPECT_EQ(file_count(), 4U) << "kept.cf32, the link and the two logs";
}

}  // namespace
