// SPDX-License-Identifier: Apache-2.0
// fmana rds --jsonl and --hex: the first 60 groups of a real broadcast log
// (after six lead-in groups the decoder locks on) encoded by the signal
// generator at C/N 30 dB (committed seed) into a SigMF capture; the capture
// decoded whole and the log decoded as hex must give the same lines.
#include "rds/stream/raw_group.hpp"
#include "support/cli_test.hpp"

#include <fmana/capture.hpp>
#include <fmana/synth.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLogGroups = 60;
constexpr std::size_t kLeadIn = 6;
constexpr const char* kFillerRaw = "4001 0548 0000 2020";

std::vector<nlohmann::json> json_lines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        out.push_back(nlohmann::json::parse(line));
    }
    return out;
}

using CliRdsJsonl = fmana::test::CliTest;

// A capture made of the first groups of a real log, and the log itself; the
// log lies beside the checkout (skipped where it is absent).
class CliRdsJsonlLog : public fmana::test::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        std::ifstream log(FMANA_RDS_LOGS "/ch-4001.spy");
        if (!log) {
            GTEST_SKIP() << "no RDS group logs at " FMANA_RDS_LOGS " (configure FMANA_RDS_LOGS_DIR)";
        }
        std::string line;
        std::string hex = "<recorder=\"test\">\n# the first groups of ch-4001.spy\n\n";
        fmana::synth::RdsGroup filler;
        filler.blocks = {0x4001, 0x0548, 0x0000, 0x2020};  // 0A: PTY 10, segment 0, PS "  "
        std::vector<fmana::synth::RdsGroup> groups(kLeadIn, filler);
        while (groups.size() < kLeadIn + kLogGroups && std::getline(log, line)) {
            const auto g = fmana::rds_parse_hex_group(line);
            if (!g || !(g->received[0] && g->received[1] && g->received[2] && g->received[3])) {
                continue;  // whole groups only: lost blocks are the stream decoder's tests' business
            }
            fmana::synth::RdsGroup group;
            group.blocks = g->info;
            if ((g->info[1] & 0x0800U) != 0) {
                group.offsets[2] = fmana::synth::RdsOffset::Cprime;
            }
            groups.push_back(group);
            hex += line + "\n";
        }
        write_text("log.spy", hex);
        fmana::synth::MultiplexSettings spec = fmana::synth::default_multiplex_settings();
        spec.rds.program.raw_groups = groups;
        fmana::synth::FmModulatorSettings modulator;
        modulator.carrier_to_noise_db = 30.0;
        modulator.seed = 20261215;
        // One group more than sent, so the filters let the last one out.
        const double duration_s = static_cast<double>(groups.size() + 1) * 104.0 / 1187.5;
        const fmana::synth::Capture capture = fmana::synth::generate_capture(spec, modulator, duration_s);
        fmana::io::IqCapture file;
        file.rate_hz = capture.rate_hz;
        file.samples = capture.iq;
        fmana::io::write_sigmf(path("station"), file, fmana::io::SampleType::cf32);
    }
};

TEST_F(CliRdsJsonlLog, WholeRecordingGivesTheLinesOfTheHexLog) {
    if (IsSkipped()) {
        return;
    }
    ASSERT_EQ(run("rds --hex log.spy --raw"), 0) << text("err.txt");
    const auto from_log = json_lines(text("out.txt"));
    ASSERT_EQ(from_log.size(), kLogGroups);
    ASSERT_EQ(run("rds station.sigmf-meta --jsonl --raw"), 0) << text("err.txt");
    auto from_capture = json_lines(text("out.txt"));
    // The lead-in's groups come first (the capture's last group starts the
    // cycle again); the log's groups lie between them, line for line.
    // A filler's block lost at the start reads "----".
    const auto filler = [](const nlohmann::json& j) {
        const std::string raw = j.value("raw_data", "");
        const std::string want = kFillerRaw;
        for (std::size_t k = 0; k < want.size(); ++k) {
            if (raw.size() != want.size() || (raw[k] != want[k] && raw[k] != '-')) {
                return false;
            }
        }
        return true;
    };
    while (!from_capture.empty() && filler(from_capture.front())) {
        from_capture.erase(from_capture.begin());
    }
    while (!from_capture.empty() && filler(from_capture.back())) {
        from_capture.pop_back();
    }
    ASSERT_EQ(from_capture.size(), kLogGroups);
    std::size_t radiotexts = 0;
    for (std::size_t k = 0; k < kLogGroups; ++k) {
        const nlohmann::json& want = from_log[k];
        const nlohmann::json& have = from_capture[k];
        EXPECT_EQ(have.at("raw_data"), want.at("raw_data")) << k;
        EXPECT_EQ(have.at("pi"), "0x4001");
        EXPECT_EQ(have.at("group"), want.at("group")) << k;
        EXPECT_EQ(have.at("prog_type"), want.at("prog_type")) << k;
        EXPECT_EQ(have.at("prog_type"), "Pop Music");  // PTY 10 in the European table
        if (want.contains("ps")) {
            EXPECT_EQ(have.value("ps", ""), want.at("ps")) << k;
            EXPECT_EQ(want.at("ps"), "LORA    ");  // 0B segments 0..3: 4C4F 5241 2020 2020
        }
        if (want.contains("radiotext")) {
            ++radiotexts;
            EXPECT_EQ(have.value("radiotext", ""), want.at("radiotext")) << k;
        }
    }
    EXPECT_GT(radiotexts, 0U);  // the log's text came round at least once
}

TEST_F(CliRdsJsonl, KeysOfAGroup) {
    write_text("one.spy",
               "4001 0D49 4001 5241\n"        // 0B (C' repeats the PI), TP, PTY 10, music, segment 1
               "4001 4001 C9DF 7784 @time\n"  // 4A: 2019-05-04 23:30 UTC, +2 h
               "---- 0D48 ---- ----\n");
    ASSERT_EQ(run("rds --hex one.spy --raw --rbds"), 0) << text("err.txt");
    const auto lines = json_lines(text("out.txt"));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].at("pi"), "0x4001");
    EXPECT_EQ(lines[0].at("group"), "0B");
    EXPECT_EQ(lines[0].at("tp"), true);
    EXPECT_EQ(lines[0].at("ta"), false);
    EXPECT_EQ(lines[0].at("is_music"), true);
    EXPECT_EQ(lines[0].at("prog_type"), "Country");  // PTY 10 in the North American table
    EXPECT_EQ(lines[0].at("partial_ps"), "  RA    ");
    EXPECT_EQ(lines[0].at("callsign"), "KSER");  // K, then 0x4001 - 4096 = 12289 = S·676 + E·26 + R (A = 0)
    EXPECT_EQ(lines[1].at("clock_time"), "2019-05-05T01:30:00+02:00");
    EXPECT_EQ(lines[2].at("raw_data"), "---- 0D48 ---- ----");
    EXPECT_FALSE(lines[2].contains("pi"));
}

TEST_F(CliRdsJsonl, Refusals) {
    EXPECT_EQ(run("rds --hex missing.spy"), 1);
    EXPECT_NE(text("err.txt").find("missing.spy: cannot open the hex group log"), std::string::npos) << text("err.txt");
    EXPECT_EQ(run("rds"), 1);
    EXPECT_NE(text("err.txt").find("give a capture"), std::string::npos) << text("err.txt");
    fmana::io::IqCapture slow;
    slow.rate_hz = 48000.0;
    slow.samples.assign(48000, {0.5, 0.0});
    fmana::io::write_sigmf(path("slow"), slow, fmana::io::SampleType::cf32);
    // Any rate from 200 kHz is converted; below it no FM channel fits.
    EXPECT_EQ(run("rds slow.sigmf-meta --jsonl"), 1);
    EXPECT_NE(text("err.txt").find("below the 200000 Hz"), std::string::npos) << text("err.txt");
    EXPECT_NE(run("rds slow.sigmf-meta --offset 1000"), 0) << "tuning needs --jsonl";
}

// The whole-recording decoder reads what the stream source reads: a
// wideband 2.4 MHz cu8 capture with the station 300 kHz off centre gives the
// groups of the station.
TEST_F(CliRdsJsonl, WidebandCaptureTunedToTheStation) {
    ASSERT_EQ(run("generate -o wide.cu8 --rate 2400000 --carrier-offset 300000 --duration 2"), 0) << text("err.txt");
    ASSERT_EQ(run("rds wide.cu8 --rate 2400000 --offset 300000 --jsonl"), 0) << text("err.txt");
    const std::vector<nlohmann::json> lines = json_lines(text("out.txt"));
    ASSERT_GE(lines.size(), 10U) << "2 s hold about 23 groups";
    std::size_t with_pi = 0;
    for (const nlohmann::json& line : lines) {
        with_pi += line.contains("pi") && line.at("pi") == "0xC0DE" ? 1U : 0U;
    }
    EXPECT_GE(with_pi, lines.size() - 2) << "the generator's station, PI C0DE";
}

// What is no hex group log fails with its name and the problem, and the
// read stays bounded: /dev/zero is refused at its first byte, not read until
// the memory runs out.
TEST_F(CliRdsJsonl, HexLogThatIsNoLog) {
    write_text("text.spy", "<recorder=\"test\">\nno group here\n");
    write_text("binary.spy", std::string("\x7f"
                                         "ELF\x02\x01\x01\x00",
                                         8));
    std::filesystem::create_directory(path("dir.spy"));
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c :
         {Case{"text.spy", "text.spy: no groups"}, Case{"binary.spy", "binary.spy: line 1 holds the byte"},
          Case{"dir.spy", "dir.spy: is a directory"}, Case{"/dev/zero", "/dev/zero: line 1 holds the byte 0x00"}}) {
        EXPECT_EQ(run(std::string("rds --hex ") + c.file), 1) << c.file;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.file << ": " << text("err.txt");
    }
}

// A capture of zeros is no signal (as `analyze` says); a carrier without RDS
// is a measurement with nothing to decode, said on stderr.
TEST_F(CliRdsJsonl, NoSignalAndNoRds) {
    fmana::io::IqCapture capture;
    capture.rate_hz = 639375.0;
    capture.samples.assign(200000, {0.0, 0.0});
    fmana::io::write_sigmf(path("zero"), capture, fmana::io::SampleType::cf32);
    capture.samples.assign(200000, {0.5, 0.0});
    fmana::io::write_sigmf(path("carrier"), capture, fmana::io::SampleType::cf32);
    EXPECT_EQ(run("rds zero.sigmf-meta --jsonl"), 1);
    EXPECT_NE(text("err.txt").find("zero.sigmf-meta: no signal: all samples are zero"), std::string::npos)
        << text("err.txt");
    EXPECT_EQ(run("rds carrier.sigmf-meta --jsonl"), 0) << text("err.txt");
    EXPECT_EQ(text("out.txt"), "");
    EXPECT_NE(text("err.txt").find("carrier.sigmf-meta: no RDS group decoded"), std::string::npos) << text("err.txt");
}

}  // namespace
