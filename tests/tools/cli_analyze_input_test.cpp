// SPDX-License-Identifier: Apache-2.0
// `fmana analyze` on inputs that give no honest figures: it refuses them with
// a message naming the file and the problem, and exits non-zero, rather than
// printing NaN or the "figures" of an empty capture as a success.
#include "support/cli_test.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    // Runs the tool as run() does, killed after a minute: a hang fails the
    // test (exit status 124) instead of stopping the suite. before runs first
    // in the same shell (a FIFO's writer started in the background).
    int run_bounded(const std::string& before, const std::string& arguments) const {
        const std::string command = "cd '" + path("").string() + "' && " + before + "timeout 60 " +
                                    fmana::test::cli_command() + " " + arguments + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

TEST_F(CliAnalyzeInput, OnlyWhatIsAnalyzedIsRead) {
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

TEST_F(CliAnalyzeInput, OutputsNeverReplaceTheInput) {
    ASSERT_EQ(run("generate -o rec.sigmf-meta --duration 0.05"), 0) << text("err.txt");
    ASSERT_EQ(run("generate -o raw.cf32 --duration 0.05"), 0) << text("err.txt");
    std::filesystem::create_symlink("raw.cf32", path("link.cf32"));
    const std::string meta = text("rec.sigmf-meta");
    const std::string data = text("rec.sigmf-data");
    const std::string raw = text("raw.cf32");
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"analyze rec.sigmf-meta --csv rec.sigmf-data",
         "rec.sigmf-data: is the same file as the input rec.sigmf-data; refusing to overwrite it"},
        {"analyze rec.sigmf-data --recording --csv rec.sigmf-meta", "rec.sigmf-meta: is the same file as the input"},
        {"analyze raw.cf32 --rate 639375 --recording --csv raw.cf32", "raw.cf32: is the same file as the input"},
        {"analyze raw.cf32 --rate 639375 --json --csv link.cf32", "link.cf32: is the same file as the input"},
        {"analyze link.cf32 --rate 639375 --csv raw.cf32", "raw.cf32: is the same file as the input"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments), 0) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
        EXPECT_EQ(text("out.txt"), "") << c.arguments << ": refused before anything is measured";
        EXPECT_EQ(text("rec.sigmf-meta"), meta) << c.arguments;
        EXPECT_EQ(text("rec.sigmf-data"), data) << c.arguments;
        EXPECT_EQ(text("raw.cf32"), raw) << c.arguments;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link.cf32"))) << c.arguments;
    }
    EXPECT_EQ(file_count(), 6U) << "no temporary file left: the inputs, the link, out.txt and err.txt";
}

TEST_F(CliAnalyzeInput, RatesAboveTheMaximumAreRefusedAtOnce) {
    // Rates like these once spun for ever in the rate converter's set-up, or
    // were refused with a message about the tuning.
    write_cf32("ok.cf32", 1000, {});
    write_cf32("gqrx_20240101_120000_100000000_" + std::string(200, '7') + "_fc.raw", 1000, {});
    write_text("huge.sigmf-meta",
               R"({"global": {"core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 1e308}})");
    write_cf32("huge.sigmf-data", 1000, {});
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"analyze ok.cf32 --rate 1e20", "ok.cf32: sample rate 1e+20 Hz is above the 100000000 Hz maximum fmana reads"},
        {"analyze ok.cf32 --rate 1e12 --recording", "ok.cf32: sample rate 1e+12 Hz is above the 100000000 Hz maximum"},
        {"analyze ok.cf32 --rate 1e9 --rf", "ok.cf32: sample rate 1000000000 Hz is above the 100000000 Hz maximum"},
        {"analyze ok.cf32 --rate 1e9 --offset 1e8", "sample rate 1000000000 Hz is above the 100000000 Hz maximum"},
        {"analyze huge.sigmf-meta", "huge.sigmf-meta: sample rate 1e+308 Hz is above the 100000000 Hz maximum"},
        {"analyze gqrx_20240101_120000_100000000_" + std::string(200, '7') + "_fc.raw",
         "Hz is above the 100000000 Hz maximum fmana reads"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_bounded("", c.arguments), 1) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
        EXPECT_EQ(text("out.txt"), "") << c.arguments;
    }
}

TEST_F(CliAnalyzeInput, AFifoIsReadOnce) {
    // A pipe's writer is gone once the reader closes it: the capture must be
    // opened once for the first block and the whole recording both.
    ASSERT_EQ(run("generate -o st.cf32 --duration 0.25"), 0) << text("err.txt");
    const struct {
        const char* options;
        const char* expected;
    } cases[] = {
        {"--rate 639375", "Whole recording (raw cf32_le, 639375.0 Hz)"},
        {"--rate 639375 --json", "\"recording\""},
        {"--rate 1278750 --recording", "Whole recording (raw cf32_le, 1278750.0 Hz, converted to 639375 Hz)"},
        {"--rate 700000", "converted to 639375 Hz"},
        {"--rate 639375 --offset 0 --rf", "RF spectrum"},
        {"--rate 639375 --demod", "FM deviation"},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string fifo = "pipe" + std::to_string(k++) + ".cf32";
        ASSERT_EQ(::mkfifo(path(fifo).c_str(), 0600), 0) << std::strerror(errno);
        const std::string arguments = "analyze " + fifo + " " + c.options;
        EXPECT_EQ(run_bounded("(timeout 60 cat st.cf32 > " + fifo + " &) && ", arguments), 0)
            << arguments << ": " << text("err.txt");
        EXPECT_NE(text("out.txt").find(c.expected), std::string::npos) << arguments << ": " << text("out.txt");
    }
}

TEST_F(CliAnalyzeInput, AReportThatCannotBeWrittenIsAFailure) {
    ASSERT_EQ(run("generate -o rec.sigmf-meta --duration 0.01"), 0) << text("err.txt");
    const std::string command = "cd '" + path("").string() + "' && " + fmana::test::cli_command() +
                                " analyze rec.sigmf-meta --json > /dev/full 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(text("err.txt").find(std::string("cannot write the output: ") + std::strerror(ENOSPC)), std::string::npos)
        << text("err.txt");
}

}  // namespace
