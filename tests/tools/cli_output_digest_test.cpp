// SPDX-License-Identifier: Apache-2.0
// The tool's machine-readable outputs, byte for byte, against digests saved
// from an earlier build: a change meant to keep behaviour must give the same
// JSON, JSON lines and CSV on the same captures. The captures come from the
// tool itself (seeded noise, a carrier off centre, a stereo programme, RDS),
// at both capture rates and at a rate that is resampled, so every path of the
// whole-recording analysis runs.
//
// The digests are of numbers computed on x86-64 with glibc's libm, so the
// comparison runs there only. A deliberate change of output rewrites the
// file (and the commit says why):
//   FMANA_WRITE_CLI_DIGESTS=tests/tools/data/cli_output_digests.txt build/.../cli_output_digest_test
#include "support/cli_test.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace fmana::test {
namespace {

std::string fnv1a64(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

struct ToolRun {
    const char* name;       // one word: the key in the digest file
    const char* arguments;  // after the tool's name, in the test directory; empty: the run before's file
    const char* output;     // the file whose bytes are pinned (out.txt: standard output)
};

// Captures first, then the runs that read them.
constexpr ToolRun kRuns[] = {
    {"generate-low",
     "generate -o low.cf32 --duration 2.5 --cn 32 --seed 7 --carrier-offset 1500 --phase 0.4 "
     "--right-tone 400:0.5 --audio-deviation 30000 --rt 'Same bytes as before'",
     "low.cf32"},
    {"generate-high", "generate -o high.cs16 --rate 1278750 --duration 1.2 --cn 40 --seed 9 --left-tone 1000:0.8",
     "high.cs16"},
    {"generate-resampled", "generate -o other.cu8 --rate 1000000 --duration 1.2 --cn 38 --seed 3", "other.cu8"},
    {"analyze-low", "analyze low.cf32 --rate 639375 --json", "out.txt"},
    {"analyze-low-recording", "analyze low.cf32 --rate 639375 --recording --json --csv blocks.csv", "out.txt"},
    {"analyze-low-recording-csv", "", "blocks.csv"},
    {"analyze-high", "analyze high.cs16 --type ci16 --rate 1278750 --json --json-spectra", "out.txt"},
    {"analyze-resampled", "analyze other.cu8 --type cu8 --rate 1000000 --json", "out.txt"},
    {"rds-low", "rds low.cf32 --rate 639375 --jsonl", "out.txt"},
    {"rds-low-report", "rds low.cf32 --rate 639375 --json", "out.txt"},
};

std::map<std::string, std::string> read_digests(const std::string& path) {
    std::map<std::string, std::string> saved;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        saved[name] = value;
    }
    return saved;
}

class CliOutputDigest : public CliTest {};

#if defined(__x86_64__)
constexpr bool kX86_64 = true;
#else
constexpr bool kX86_64 = false;
#endif

TEST_F(CliOutputDigest, EveryOutputIsTheSavedOne) {
    if (!kX86_64) {
        GTEST_SKIP() << "the saved digests are of x86-64 arithmetic";
    }
    std::map<std::string, std::string> now;
    for (const ToolRun& r : kRuns) {
        if (*r.arguments != '\0') {
            ASSERT_EQ(run(r.arguments), 0) << r.name << ": " << text("err.txt");
        }
        const std::string output = text(r.output);
        ASSERT_FALSE(output.empty()) << r.name;
        now[r.name] = fnv1a64(output);
    }
    if (const char* target = std::getenv("FMANA_WRITE_CLI_DIGESTS")) {
        std::ofstream file(target);
        file << "# run FNV-1a-64 of its output, written by cli_output_digest_test\n";
        for (const auto& [name, value] : now) {
            file << name << ' ' << value << '\n';
        }
        ASSERT_TRUE(file.good()) << target;
        GTEST_SKIP() << "wrote " << target;
    }
    const std::map<std::string, std::string> saved = read_digests(FMANA_CLI_DIGESTS);
    ASSERT_EQ(saved.size(), now.size()) << FMANA_CLI_DIGESTS;
    for (const auto& [name, value] : saved) {
        EXPECT_EQ(now[name], value) << name << ": the output differs from the saved one";
    }
}

}  // namespace
}  // namespace fmana::test
