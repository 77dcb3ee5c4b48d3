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
        EXPECT_EQ(have.at("prog_type"), "Pop music");  // PTY 10 as the European table spells it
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

// One case a group type: hex lines in (real lines of the logs in
// ../shared/data/rds-logs where the type occurs there, otherwise lines
// composed from the standard's field layout), and a value of the last line's
// JSON that was worked out by hand from the bits.
struct GroupCase {
    const char* what;
    const char* lines;
    const char* pointer;  // JSON pointer into the last line
    const char* want;     // JSON text of the value
    bool rbds = false;
};

const std::vector<GroupCase>& group_cases() {
    static const std::vector<GroupCase> cases = {
        // si-9201.spy: 0A segments 2, 3, 0, 1 with DI bits 1, 1, 0, 1: d1, d0, d3, d2.
        {"0A decoder identification",
         "9201 001E 4888 5649\n9201 001F 1948 2020\n9201 0018 4852 2020\n"
         "9201 001D 1548 5052\n",
         "/di", R"({"dynamic_pty":false,"compressed":true,"artificial_head":true,"stereo":true})"},
        // si-9201.spy, method B: E9 = 9 codes, tuned 0x15 (89.6 MHz); pairs 15 42, 15 34,
        // 0A 15, 15 22 all ascending: 94.1, 92.7, 88.5 and 90.9 MHz of the same programme.
        {"0A method B",
         "9201 001E E915 5649\n9201 001F 1542 2020\n9201 0018 1534 2020\n9201 001D 0A15 5052\n"
         "9201 001E 1522 5649\n",
         "/alt_frequencies_b",
         R"({"tuned_frequency":89600,"same_programme":[94100,92700,88500,90900],"regional_variants":[]})"},
        // A descending pair is a regional variant: E5 tuned 0x55 (96.0), 5A 55 (96.5 MHz), 55 60.
        {"0A method B variant", "9201 0018 E555 2020\n9201 0019 5A55 2020\n9201 001A 5560 2020\n",
         "/alt_frequencies_b/regional_variants", "[96500]"},
        // A list whose last pair carries a filler (0xCD) completes with it:
        // E5 tuned 0x55 (96.0 MHz), 55 5A (96.5 MHz), 55 CD.
        {"0A method B ending in a filler", "9201 0018 E555 2020\n9201 0019 555A 2020\n9201 001A 55CD 2020\n",
         "/alt_frequencies_b", R"({"tuned_frequency":96000,"same_programme":[96500],"regional_variants":[]})"},
        // 1A: C 0x00E2 variant 0, ECC E2 with PI country 2: Czech Republic;
        // D = (12 << 11) | (14 << 6) | 30: day 12, 14:30.
        {"1A extended country code", "2204 1000 00E2 639E\n", "/country", R"("CZ")"},
        {"1A ECC", "2204 1000 00E2 639E\n", "/ecc", R"("0xE2")"},
        {"1A programme item", "2204 1000 00E2 639E\n", "/prog_item_started", R"({"day":12,"time":"14:30"})"},
        {"1A language", "2204 1000 3009 0000\n", "/language", R"("English")"},  // variant 3, code 0x09
        {"1A TMC identification", "2204 1000 1123 0000\n", "/tmc_id", "291"},   // variant 1, 0x123
        {"1A linkage actuator", "2204 1000 80E2 0000\n", "/has_linkage", "true"},
        // si-9201.spy: 14A variants 0..3 give the other network's PS "VAL 202 "; TP(ON) bit set.
        {"14A other network PS",
         "9201 E010 5641 9202\n9201 E011 4C20 9202\n9201 E012 3230 9202\n"
         "9201 E013 3220 9202\n",
         "/other_network", R"({"pi":"0x9202","tp":true,"ps":"VAL 202 "})"},
        {"14A other network PTY and TA", "9201 E01D 0000 9202\n", "/other_network",
         R"({"pi":"0x9202","tp":true,"prog_type":"None","ta":false})"},
        // 14A variant 13: PTY 10 (C bits 1..5), TA (bit 16).
        {"14A other network PTY 10", "9201 E00D 5001 9202\n", "/other_network/prog_type", R"("Pop music")"},
        // 14A variant 5: tuned 0x15 (89.6 MHz), other network's 0x42 (94.1 MHz).
        {"14A mapped frequency", "9201 E005 1542 9202\n", "/other_network/kilohertz", "94100"},
        {"14B other network TA", "9201 E818 9201 9202\n", "/other_network", R"({"pi":"0x9202","tp":true,"ta":true})"},
        // si-9201.spy: 3A registers group 8A for AID CD46.
        {"3A open data", "9201 3010 08C7 CD46\n", "/open_data_app",
         R"({"group":"8A","app_id":"0xCD46","app_name":"RDS-TMC: ALERT-C","message":"0x08C7"})"},
        // si-9201.spy: 8A first group, CI 4: C 0x8201: event 0x201 = 513, extent 0, positive; D location.
        {"8A first group", "9201 8004 8201 AE45\n", "/tmc/multi_group_first",
         R"({"event_code":513,"location":44613,"extent":0,"direction":"positive","continuity_index":4})"},
        // ...and its second group, the last (GSI 0): 28 bits 0x0D8, 0x00C0 =
        // 0000 110 1100 0000000001100000 0: label 0 (duration) 6, label 12 value 96.
        {"8A multi-group message", "9201 8004 8201 AE45\n9201 8004 40D8 00C0\n", "/tmc/message",
         R"({"event_codes":[513],"location":44613,"extent":0,"direction":"positive","duration":6,)"
         R"("free_format":[{"label":0,"value":6},{"label":12,"value":96}]})"},
        // Three groups: the 5-bit quantifier, label 4, value 7, then padding:
        // 0100 00111 000 = 0x438 in C (with SG and GSI 1: 0x5438), D 0;
        // the third group GSI 0, zeros.
        {"8A quantifier", "9201 8005 82BD 86F3\n9201 8005 5438 0000\n9201 8005 0000 0000\n", "/tmc/message/quantifiers",
         "[7]"},
        // Single group: F set, duration 3; C: diversion, negative, extent 2, event 101.
        {"8A single group", "9201 800B D065 1234\n", "/tmc/message",
         R"({"event_code":101,"location":4660,"extent":2,"direction":"negative","duration":3,)"
         R"("diversion_advised":true})"},
        // 15A: segments 0 and 1, UTF-8 "Rádio" and a carriage return.
        {"15A long PS", "4001 F000 52C3 A164\n4001 F001 696F 0D00\n", "/long_ps", R"("Rádio")"},
        // 3A registers 12A for eRT (AID 6552, UTF-8); 12A segment 0 "Hi!" and a return.
        {"eRT", "4001 3018 0001 6552\n4001 C000 4869 210D\n", "/enhanced_radiotext", R"("Hi!")"},
        // The same in UCS-2 (C bit 16 clear): "ča", U+010D U+0061, then the
        // return 00 0D; the 0D in the first character ends nothing.
        {"eRT UCS-2", "4001 3018 0000 6552\n4001 C000 010D 0061\n4001 C001 000D 0000\n", "/enhanced_radiotext",
         R"("ča")"},
        // 3A registers 11A for DAB cross-referencing; an ensemble in mode I at
        // 225648 kHz = 16 kHz × 14103 (0x3717), ensemble id E0A1.
        {"DAB cross-reference", "4001 3016 0000 0093\n4001 B004 3717 E0A1\n", "/dab",
         R"({"ensemble_id":"0xE0A1","kilohertz":225648,"mode":"I"})"},
        {"5A transparent data", "4001 5003 4142 4344\n", "/transparent_data", R"({"address":3,"raw":[65,66,67,68]})"},
        {"5B transparent data", "4001 5803 4001 4344\n", "/transparent_data/raw", "[67,68]"},
        {"6A in-house data", "4001 6015 1234 5678\n", "/in_house_data", "[21,4660,22136]"},
        {"6B in-house data", "4001 6815 4001 5678\n", "/in_house_data", "[21,22136]"},
        // 4A with hour 25 (C bit 16 and D bits 1..4: 1 1001) is no time.
        {"4A invalid time", "4001 4001 C9DF 9000\n", "/clock_time", "null"},
        // MJD 0: nothing sent.
        {"4A no time", "4001 4000 0000 0000\n", "/clock_time", "null"},
        // RBDS: CFRB = CF (0), R (17), B (2): n = 17·27 + 2 = 461, PI 0xC101 + 461 + 461/255 = 0xC2CF.
        {"RBDS Canadian call letters", "C2CF 0548 0000 2020\n", "/callsign", R"("CFRB")", true},
        {"RBDS three letters", "C2CD 0548 0000 2020\n", "/callsign", R"("CFR")", true},          // n = 459
        {"RBDS programme type", "4001 05A8 0000 2020\n", "/prog_type", R"("Nostalgia")", true},  // PTY 13
        {"10A PTYN trimmed", "4001 A000 524F 434B\n4001 A001 2020 2020\n", "/pty_name", R"("ROCK")"},
        {"PI spelling", "0ABC 0548 0000 2020\n", "/pi", R"("0x0ABC")"},
    };
    return cases;
}

TEST_F(CliRdsJsonl, EveryGroupType) {
    for (const GroupCase& c : group_cases()) {
        write_text("case.spy", c.lines);
        ASSERT_EQ(run(std::string("rds --hex case.spy") + (c.rbds ? " --rbds" : "")), 0) << c.what << text("err.txt");
        const auto lines = json_lines(text("out.txt"));
        ASSERT_FALSE(lines.empty()) << c.what;
        const nlohmann::json::json_pointer pointer(c.pointer);
        ASSERT_TRUE(lines.back().contains(pointer)) << c.what << ": " << lines.back().dump();
        EXPECT_EQ(lines.back().at(pointer), nlohmann::json::parse(c.want)) << c.what << ": " << lines.back().dump();
    }
}

TEST_F(CliRdsJsonl, FixedGroupTypesAreNotTakenOver) {
    // A registration of 15B (fast basic tuning) or of 4A (clock time) for
    // an application changes nothing: those groups keep their meaning, even
    // a 4A whose blocks C and D were lost.
    write_text("case.spy",
               "4001 301F 0001 6552\n4001 F800 4001 4869\n"
               "4001 3008 0001 6552\n4001 4000 ---- ----\n");
    ASSERT_EQ(run("rds --hex case.spy"), 0) << text("err.txt");
    const auto lines = json_lines(text("out.txt"));
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[1].at("group"), "15B");
    EXPECT_FALSE(lines[1].contains("enhanced_radiotext")) << lines[1].dump();
    EXPECT_FALSE(lines[1].contains("partial_enhanced_radiotext")) << lines[1].dump();
    EXPECT_EQ(lines[3].at("group"), "4A");
    EXPECT_FALSE(lines[3].contains("enhanced_radiotext")) << lines[3].dump();
    EXPECT_FALSE(lines[3].contains("partial_enhanced_radiotext")) << lines[3].dump();
}

// A RadioText is on the line of the group that completes it, once, without
// its padding; again only after a different one.
TEST_F(CliRdsJsonl, RadioTextOncePerMessage) {
    write_text("rt.spy",
               "4001 2000 4849 2020\n"  // 2A A segment 0: "HI  "
               "4001 2001 0D20 2020\n"  // segment 1: carriage return
               "4001 2000 4849 2020\n"  // the same message again
               "4001 2001 0D20 2020\n"
               "4001 2010 4259 450D\n"  // B flag: "BYE" and a return
               "4001 2000 4849 2020\n"  // A flag: "HI" again, a different message from the last
               "4001 2001 0D20 2020\n");
    ASSERT_EQ(run("rds --hex rt.spy"), 0) << text("err.txt");
    const auto lines = json_lines(text("out.txt"));
    ASSERT_EQ(lines.size(), 7U);
    std::vector<std::string> texts;
    for (const nlohmann::json& line : lines) {
        texts.push_back(line.value("radiotext", "-"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"-", "HI", "-", "-", "BYE", "-", "HI"}));
    EXPECT_EQ(lines[0].at("partial_radiotext"), "HI  ");
    EXPECT_EQ(lines[3].at("partial_radiotext"), "HI");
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
