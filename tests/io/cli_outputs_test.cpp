// SPDX-License-Identifier: Apache-2.0
// What the tool does with outputs it cannot write as plain files: a size
// limit reached part-way, and special files named as outputs.
#include "support/cli_test.hpp"

#include <sys/stat.h>

#include <string>

namespace fmana::io {
namespace {

using CliOutputs = test::CliTest;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(CliOutputs, AFileSizeLimitFailsCleanly) {
    write_text("old.cf32", "an older capture");
    // prlimit starts the tool with a 64 KiB limit on the files it writes; a
    // second of I/Q is 5 MB as cf32. The limit's signal would end the process
    // and leave the temporary file; the tool says why and cleans up instead.
    const int code = run("version > /dev/null && /usr/bin/prlimit --fsize=65536 -- " + fmana::test::cli_command() +
                         " generate --duration 0.1 -o old.cf32 --truth truth.json");
    EXPECT_EQ(code, 1) << text("err.txt");
    EXPECT_TRUE(contains(text("err.txt"), "File too large")) << text("err.txt");
    EXPECT_EQ(text("old.cf32"), "an older capture");
    EXPECT_FALSE(std::filesystem::exists(path("truth.json")));
    EXPECT_EQ(file_count(), 3U) << "old.cf32, out.txt, err.txt: no temporary file stays";
}

TEST_F(CliOutputs, AFifoNamedAsOutputStaysAFifo) {
    ASSERT_EQ(::mkfifo(path("truth.fifo").c_str(), 0600), 0);
    // Nobody reads it: the command fails rather than waiting for ever or
    // replacing the FIFO with a regular file, and writes nothing else.
    EXPECT_EQ(run("generate --duration 0.05 -o cap.cf32 --truth truth.fifo"), 1);
    EXPECT_TRUE(contains(text("err.txt"), "no process reads the FIFO")) << text("err.txt");
    struct stat info {};
    ASSERT_EQ(::stat(path("truth.fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(std::filesystem::exists(path("cap.cf32")));
}

}  // namespace
}  // namespace fmana::io
