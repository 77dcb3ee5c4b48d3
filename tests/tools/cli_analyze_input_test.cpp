// SPDX-License-Identifier: Apache-2.0
// `fmana analyze` on inputs that give no honest figures: it refuses them with
// a message naming the file and the problem, and exits non-zero, rather than
// printing NaN or the "figures" of an empty capture as a success.
#include "support/cli_test.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

class CliAnalyzeInput : public fmana::test::CliTest {
protected:
    // A raw cf32 capture of count samples of the carrier (0.5, 0), with the
    // values given by bad placed at their sample indices.
    void write_cf32(const std::string& name, std::size_t count, const std::vector<std::pair<std::size_t, float>>& bad,
                    bool in_q = false) const {
        std::vector<float> values(2 * count, 0.0F);
        for (std::size_t n = 0; n < count; ++n) {
            values[2 * n] = 0.5F;
        }
        for (const auto& [index, value] : bad) {
            values[2 * index + (in_q ? 1 : 0)] = value;
        }
        write_text(name, std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
    }
};

TEST_F(CliAnalyzeInput, NonFiniteSampleIsRefusedNamingTheFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    write_cf32("nan.cf32", 1000, {{700, nan}, {800, nan}});
    write_cf32("inf.cf32", 1000, {{3, -inf}}, true);
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"analyze nan.cf32 --rate 639375", "nan.cf32: sample 700 (counting from 0) is not a finite number"},
        {"analyze nan.cf32 --rate 639375 --json", "nan.cf32: sample 700 (counting from 0) is not a finite number"},
        {"analyze inf.cf32 --rate 639375 --rf", "inf.cf32: sample 3 (counting from 0) is not a finite number"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments), 0) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
        EXPECT_EQ(text("out.txt"), "") << c.arguments << ": no figures beside a bad sample";
    }
}

TEST_F(CliAnalyzeInput, AllZeroCaptureIsNoSignal) {
    write_text("zero.cf32", std::string(8 * 100000, '\0'));
    for (const char* arguments : {"analyze zero.cf32 --rate 639375", "analyze zero.cf32 --rate 639375 --json"}) {
        EXPECT_NE(run(arguments), 0) << arguments;
        EXPECT_NE(text("err.txt").find("zero.cf32: no signal: all 65536 analysed samples are zero"), std::string::npos)
            << text("err.txt");
        EXPECT_EQ(text("out.txt").find("nan"), std::string::npos) << text("out.txt");
        EXPECT_EQ(text("out.txt").find("occupied bandwidth"), std::string::npos) << text("out.txt");
    }
    // One non-zero sample is a signal, however weak: the zero check is exact.
    write_cf32("one.cf32", 1000, {});
    EXPECT_EQ(run("analyze one.cf32 --rate 639375 --rf"), 0) << text("err.txt");
}

TEST_F(CliAnalyzeInput, ProblemsNameTheFileAndWhy) {
    write_text("ok.cf32", std::string(64, '\x11'));
    std::filesystem::create_directory(path("dir.cf32"));
    std::filesystem::create_directory(path("dir.wav"));
    ASSERT_EQ(run("generate -o rec.sigmf-meta --duration 0.01"), 0) << text("err.txt");
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"analyze dir.cf32 --rate 639375", "dir.cf32: is a directory"},
        {"analyze dir.wav", "dir.wav: is a directory"},
        {"analyze ok.cf32 --rate 0", "ok.cf32: sample rate 0 is invalid: it must be positive"},
        {"analyze ok.cf32 --rate -5", "ok.cf32: sample rate -5 is invalid: it must be positive"},
        {"analyze ok.cf32 --rate nan", "ok.cf32: sample rate nan is invalid: it must be a finite number"},
        {"analyze ok.cf32", "ok.cf32: raw file: the sample rate must be given"},
        {"analyze rec.sigmf-meta --rate 1278750", "rec.sigmf-meta: a SigMF recording states its own sample rate"},
        {"analyze rec.sigmf-meta --type cu8", "rec.sigmf-meta: a SigMF recording states its own sample type"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments), 0) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
    }
}

TEST_F(CliAnalyzeInput, OnlyWhatIsAnalysedIsRead) {
    // /dev/zero as cu8 is the sample (-1, -1) for ever: a reader that does
    // not stop at what the analysis uses never ends (or runs out of memory).
    std::filesystem::create_symlink("/dev/zero", path("zero.cu8"));
    ASSERT_EQ(run("analyze zero.cu8 --rate 639375 --demod --json"), 0) << text("err.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    EXPECT_EQ(report.at("samples_used"), 65536);
    EXPECT_TRUE(report.at("samples_total").is_null()) << "a device's length is unknown";
    // A constant sample is an unmodulated carrier at 0 Hz.
    EXPECT_EQ(report.at("demod").at("max_deviation_hz"), 0.0);
}

TEST_F(CliAnalyzeInput, AReportThatCannotBeWrittenIsAFailure) {
    ASSERT_EQ(run("generate -o rec.sigmf-meta --duration 0.01"), 0) << text("err.txt");
    const std::string command =
        "cd '" + path("").string() + "' && '" FMANA_CLI_PATH "' analyze rec.sigmf-meta --json > /dev/full 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(text("err.txt").find(std::string("cannot write the output: ") + std::strerror(ENOSPC)), std::string::npos)
        << text("err.txt");
}

}  // namespace
