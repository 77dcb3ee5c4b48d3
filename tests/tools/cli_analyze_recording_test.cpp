// SPDX-License-Identifier: Apache-2.0
// `fmana analyze` over whole recordings: the summary comes first, JSON and
// CSV carry the recording, a wideband capture named by gqrx is tuned by the
// station's frequency, bad tuning is refused, and memory does not grow with
// the recording's length.
#include "support/child_process.hpp"
#include "support/cli_test.hpp"

#include <fmana/capture.hpp>
#include <fmana/synth.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using CliAnalyzeRecording = fmana::test::CliTest;

TEST_F(CliAnalyzeRecording, SummaryComesFirstAndTheFirstBlockFollows) {
    ASSERT_EQ(run("generate -o st.sigmf-meta --duration 0.5"), 0) << text("err.txt");
    ASSERT_EQ(run("analyze st.sigmf-meta"), 0) << text("err.txt");
    const std::string out = text("out.txt");
    const std::size_t summary = out.find("Whole recording (SigMF cf32_le, 639375.0 Hz)");
    ASSERT_NE(summary, std::string::npos) << out;
    for (const char* line : {"peak deviation (true peak, 4x)", "time above 75 kHz", "deviation exceeded 1 % of time",
                             "MPX power, largest 60 s (BS.412)", "pilot injection", "RDS injection",
                             "pilot-RDS phase (modulo 180)", "(0.5 s only)"}) {
        const std::size_t at = out.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << out;
        EXPECT_LT(at, out.find("RF spectrum")) << line << ": the summary comes first";
    }
    EXPECT_NE(out.find("samples 1..65536"), std::string::npos) << "the first block is still reported\n" << out;
}

TEST_F(CliAnalyzeRecording, JsonAndCsvCarryTheRecording) {
    ASSERT_EQ(run("generate -o st.sigmf-meta --duration 0.5"), 0) << text("err.txt");
    ASSERT_EQ(run("analyze st.sigmf-meta --recording --json --csv blocks.csv"), 0) << text("err.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    EXPECT_FALSE(report.contains("rf")) << "--recording alone";
    const nlohmann::json& recording = report.at("recording");
    EXPECT_EQ(recording.at("source").at("format"), "SigMF cf32_le");
    EXPECT_EQ(recording.at("source").at("rate_converted"), false);
    const nlohmann::json& summary = recording.at("summary");
    // The generator's standard capture: 75 kHz peak, 6.75 kHz pilot, 3 kHz RDS.
    // 0.2 % covers the demodulator's ripple; the RDS figure is the peak of
    // each block's data, within 3 %.
    EXPECT_NEAR(summary.at("true_peak_hz").get<double>(), 75000.0, 150.0);
    EXPECT_NEAR(summary.at("pilot_deviation_khz").get<double>(), 6.75, 0.0135);
    EXPECT_NEAR(summary.at("rds_deviation_khz").get<double>(), 3.0, 0.09);
    EXPECT_EQ(summary.at("stereo_percent").get<double>(), 100.0);
    const std::size_t blocks = recording.at("blocks").size();
    EXPECT_EQ(blocks, 5U) << "0.5 s is 4.9 blocks of 65536";
    EXPECT_EQ(summary.at("blocks").get<double>(), static_cast<double>(blocks));
    ASSERT_EQ(recording.at("mpx_power").size(), 1U);
    // Histogram counts: 4 oversampled values per multiplex sample.
    std::uint64_t counted = 0;
    for (const nlohmann::json& bin : recording.at("deviation_histogram").at("bins")) {
        counted += bin.at("count").get<std::uint64_t>();
    }
    EXPECT_NEAR(static_cast<double>(counted), 4.0 * 0.5 * 213125.0, 4.0 * 300.0);

    std::istringstream csv(text("blocks.csv"));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line.rfind("start_s,carrier_offset_hz,peak_positive_hz", 0), 0U) << line;
    std::size_t rows = 0;
    while (std::getline(csv, line)) {
        ++rows;
    }
    EXPECT_EQ(rows, blocks);
}

TEST_F(CliAnalyzeRecording, GqrxWidebandCaptureIsTunedByTheStationsFrequency) {
    // 2.4 MHz around 100 MHz, the station at 100.3 MHz: gqrx's name gives
    // the rate and the centre. A short capture: the first block analysis
    // needs 65536 samples at 639375 Hz, about 0.1 s.
    fmana::synth::FmModulatorSettings modulator;
    modulator.rate_hz = 2.4e6;
    modulator.carrier_offset_hz = 300e3;
    const fmana::synth::Capture capture =
        fmana::synth::generate_capture(fmana::synth::default_multiplex_settings(), modulator, 0.3);
    fmana::io::IqCapture file;
    file.rate_hz = 2.4e6;
    file.samples = capture.iq;
    fmana::io::write_raw(path("gqrx_20240101_120000_100000000_2400000_fc.raw"), file, fmana::io::SampleType::cf32);
    ASSERT_EQ(run("analyze gqrx_20240101_120000_100000000_2400000_fc.raw --station 100300000 --json"), 0)
        << text("err.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    const nlohmann::json& source = report.at("recording").at("source");
    EXPECT_EQ(source.at("rate_hz"), 2.4e6);
    EXPECT_EQ(source.at("center_frequency_hz"), 100e6);
    EXPECT_EQ(source.at("tuning_offset_hz"), 300e3);
    EXPECT_EQ(source.at("rate_converted"), true);
    EXPECT_EQ(report.at("recording").at("summary").at("stereo_percent").get<double>(), 100.0);
    // The first-block sections see the tuned stream at 639375 Hz: the
    // carrier at 0 Hz, the pilot found.
    EXPECT_EQ(report.at("rate_hz"), 639375.0);
    EXPECT_NEAR(report.at("rf").at("mean_frequency_hz").get<double>(), 0.0, 100.0);
    EXPECT_EQ(report.at("stereo").at("pilot_present"), true);
}

TEST_F(CliAnalyzeRecording, BadTuningAndOptionsAreRefused) {
    ASSERT_EQ(run("generate -o st.sigmf-meta --duration 0.05"), 0) << text("err.txt");
    write_text("slow.cf32", std::string(8000, '\x11'));
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"analyze st.sigmf-meta --station 100300000", "states no centre frequency"},
        {"analyze st.sigmf-meta --offset 250000", "outside the capture's band"},
        {"analyze st.sigmf-meta --recording --station 1 --offset 0", "not both"},
        {"analyze slow.cf32 --rate 150000 --recording", "below the 200000 Hz"},
        {"analyze st.sigmf-meta --rf --csv x.csv", "--csv writes the per-block series"},
        {"analyze st.sigmf-meta --threads 0", "--threads must be at least 1"},
        // Once half a minute spent creating threads before failing.
        {"analyze st.sigmf-meta --threads 100000", "--threads 100000 is more than the"},
        {"analyze st.sigmf-meta --channel-bw 100000", "not within 160000 to 400000 Hz"},
        {"analyze st.sigmf-meta --recording --channel-bw nan", "not within 160000 to 400000 Hz"},
        {"rds st.sigmf-meta --jsonl --channel-bw 500000", "not within 160000 to 400000 Hz"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments), 0) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
        EXPECT_EQ(text("out.txt"), "") << c.arguments;
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.csv")));
}

TEST_F(CliAnalyzeRecording, TruncatedWavAndGqrxNamesAsTheFirstBlockSeesThem) {
    // The whole recording and the first block read a capture alike: a WAV
    // cut short is refused by both, a gqrx name at the exports' rate gives
    // both the type and the rate.
    const fmana::synth::Capture capture =
        fmana::synth::generate_capture(fmana::synth::default_multiplex_settings(), {}, 0.25);
    fmana::io::IqCapture file;
    file.rate_hz = 639375.0;
    file.samples = capture.iq;
    fmana::io::write_iq_wav(path("cut.wav"), file, fmana::io::WavSampleType::float32);
    std::filesystem::resize_file(path("cut.wav"), std::filesystem::file_size(path("cut.wav")) / 2);
    for (const char* arguments : {"analyze cut.wav --recording", "analyze cut.wav", "analyze cut.wav --rf"}) {
        EXPECT_EQ(run(arguments), 1) << arguments;
        EXPECT_NE(text("err.txt").find("cut.wav: truncated"), std::string::npos) << arguments << text("err.txt");
    }
    for (const double rate_hz : {639375.0, 1278750.0}) {
        file.rate_hz = rate_hz;
        const std::string name =
            "gqrx_20240101_120000_100000000_" + std::to_string(static_cast<long>(rate_hz)) + "_fc.raw";
        fmana::io::write_raw(path(name), file, fmana::io::SampleType::cf32);
        EXPECT_EQ(run("analyze " + name + " --json"), 0) << name << ": " << text("err.txt");
        const nlohmann::json report = nlohmann::json::parse(text("out.txt"), nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << text("out.txt");
        EXPECT_EQ(report.at("rate_hz"), rate_hz) << "the first block at the capture's own rate";
        EXPECT_EQ(report.at("recording").at("source").at("center_frequency_hz"), 100e6);
    }
}

TEST_F(CliAnalyzeRecording, MemoryStaysFlatWhateverTheLength) {
    // One second of the standard capture as cu8, repeated: 2 s and 16 s.
    // The 1 kHz tone and the pilot make whole cycles in a second, so the
    // copies join without a step. 16 s rather than 10 min keeps the
    // sanitiser build quick; memory that grows with the length shows as
    // well over 8 times the blocks.
    const fmana::synth::Capture capture =
        fmana::synth::generate_capture(fmana::synth::default_multiplex_settings(), {}, 1.0);
    fmana::io::IqCapture one_second;
    one_second.rate_hz = 639375.0;
    one_second.samples = capture.iq;
    fmana::io::write_raw(path("one.cu8"), one_second, fmana::io::SampleType::cu8);
    const std::string bytes = text("one.cu8");
    std::string short_file;
    std::string long_file;
    for (int k = 0; k < 16; ++k) {
        long_file += bytes;
    }
    short_file = bytes + bytes;
    write_text("short.cu8", short_file);
    write_text("long.cu8", long_file);
    const std::string dir = path("").string();
    const fmana::test::ChildRun short_run = fmana::test::run_child(
        FMANA_CLI_PATH, {"fmana", "analyze", dir + "short.cu8", "--rate", "639375", "--recording"});
    const fmana::test::ChildRun long_run = fmana::test::run_child(
        FMANA_CLI_PATH, {"fmana", "analyze", dir + "long.cu8", "--rate", "639375", "--recording"});
    ASSERT_TRUE(short_run.ok);
    ASSERT_TRUE(long_run.ok);
    const long short_kb = short_run.peak_memory_kb;
    const long long_kb = long_run.peak_memory_kb;
    ASSERT_GT(short_kb, 0) << "the memory of the child was seen";
    // The per-block series grows by about 150 bytes a block (160 blocks
    // here); 8 MB is room for the allocator's and the sanitiser's slack.
    EXPECT_LT(long_kb, short_kb + 8 * 1024) << short_kb << " kB for 2 s, " << long_kb << " kB for 16 s";
}

TEST_F(CliAnalyzeRecording, MemoryStaysFlatWhateverTheLengthInEveryOutputMode) {
    // A sparse file of zero bytes read as cu8 is the constant sample
    // (-1, -1): an unmodulated carrier that costs no disk. 0.5 s against
    // 4 s, each output mode: the per-block series goes out as it is
    // measured, so the longer run needs no more memory. Blocks held in
    // memory (the series, or the JSON document built whole) would grow it
    // by about 7 kB a second of recording as JSON.
    const auto sparse = [this](const std::string& name, double seconds) {
        write_text(name, "");
        std::filesystem::resize_file(path(name), static_cast<std::uintmax_t>(seconds * 639375.0) * 2);
    };
    sparse("short.cu8", 0.5);
    sparse("long.cu8", 4.0);
    // The sanitiser keeps freed memory in quarantine, so a child's peak
    // would count all it ever allocated: turned off, the peak is what is
    // held. Without the sanitiser the setting is ignored.
    ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0", 1);
    const std::string dir = path("").string();
    const std::vector<std::vector<std::string>> modes = {
        {"--recording"},
        {"--recording", "--json"},
        {"--recording", "--csv", dir + "blocks.csv"},
        {"--json", "--json-spectra", "--csv", dir + "all.csv"},
    };
    for (const std::vector<std::string>& mode : modes) {
        long peak_kb[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> arguments = {
                "fmana", "analyze", dir + (k == 0 ? "short.cu8" : "long.cu8"), "--rate", "639375", "--threads", "1"};
            arguments.insert(arguments.end(), mode.begin(), mode.end());
            const fmana::test::ChildRun child = fmana::test::run_child(FMANA_CLI_PATH, arguments);
            ASSERT_TRUE(child.ok) << mode.back();
            ASSERT_GT(child.peak_memory_kb, 0) << "the memory of the child was seen";
            peak_kb[k] = child.peak_memory_kb;
        }
        // Growth per second of recording, extrapolated to a day: within
        // 2 MB over 3.5 s is the allocator's slack (0.6 kB a second, 50 MB a
        // day at most), where a series in memory would add several MB a
        // minute and gigabytes a day.
        const double growth_kb_per_s = static_cast<double>(peak_kb[1] - peak_kb[0]) / 3.5;
        EXPECT_LT(peak_kb[1], peak_kb[0] + 2048)
            << mode.back() << ": " << peak_kb[0] << " kB for 0.5 s, " << peak_kb[1] << " kB for 4 s, "
            << growth_kb_per_s * 86400.0 / 1024.0 << " MB a day";
    }
    ::unsetenv("ASAN_OPTIONS");
}

}  // namespace
