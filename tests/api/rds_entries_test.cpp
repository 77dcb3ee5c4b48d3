// SPDX-License-Identifier: Apache-2.0
// fm_vsa_RDS_analysis end to end on I/Q captures from the test-signal
// generator at 639375 Hz: the reference transmission for "HELLO" (PI 0x4413)
// at three carrier-to-noise ratios and two carrier situations, the analysis
// types, the sample counts, the caller's range, an RBDS capture with an E
// message, and a stretch of a real station's groups. Every noise source has
// a committed seed.
#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fmana {
namespace {

constexpr double kRate_hz = 639375.0;
constexpr std::size_t kCaptureSamples = 327680;  // the most one call analyses
constexpr std::uint64_t kSeed = 20240612;

struct Iq {
    std::vector<double> i, q;
};

Iq to_arrays(const synth::Capture& capture, std::size_t count) {
    Iq out;
    for (std::size_t k = 0; k < count; ++k) {
        const std::complex<double> s = capture.iq[k % capture.iq.size()];
        out.i.push_back(s.real());
        out.q.push_back(s.imag());
    }
    return out;
}

// The generator's standard multiplex (1 kHz tone left, pilot) sending groups.
synth::MultiplexSettings sending(std::vector<synth::RdsGroup> groups, bool stereo = true) {
    synth::MultiplexSettings spec = synth::default_multiplex_settings();
    spec.stereo = stereo;
    if (!stereo) {
        spec.rds.free_frequency_offset_hz = 3.0;  // a free-running RDS carrier
        spec.rds.phase_rad = -1.58;
    }
    spec.rds.program.raw_groups = std::move(groups);
    return spec;
}

Iq capture(const synth::MultiplexSettings& spec, std::optional<double> cn_db, std::size_t count = kCaptureSamples) {
    synth::FmModulatorSettings modulator;
    modulator.carrier_to_noise_db = cn_db;
    modulator.seed = kSeed;
    return to_arrays(synth::generate_capture(spec, modulator, static_cast<double>(kCaptureSamples) / kRate_hz), count);
}

std::vector<synth::RdsGroup> hello_groups() {
    return synth::rds_reference_groups("HELLO", 5);
}

class RdsEntryTest : public ::testing::Test {
protected:
    Engine engine;
    std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
    std::unique_ptr<ParamStruct> params = std::make_unique<ParamStruct>();
    FmAnaUserSettingsStruct user{};  // tone count 0: automatic detection
    RdsRefStringStruct ref{"HELLO", 6.0};

    void SetUp() override { ASSERT_EQ(engine.setting_param_default(*params), Status::ok); }

    Status analyze(Iq& iq, FM_ANALYSIS_TYPE type = 0, const RdsRefStringStruct* reference = nullptr,
                   double count = -1.0) {
        InputDataStruct in{count < 0.0 ? static_cast<double>(iq.i.size()) : count, kRate_hz, 0.0, iq.i.data(),
                           iq.q.data()};
        last_count = 0.0;
        const Status status = engine.fm_vsa_RDS_analysis(*res, in, *params, &user, type, reference);
        last_count = in.sampleCount;
        return status;
    }
    [[nodiscard]] std::string message() const { return res->message; }
    [[nodiscard]] std::string pi(std::size_t j) const { return std::string(res->rdsText.pi_strings[j], 4); }
    [[nodiscard]] std::string radiotext() const { return res->rdsText.radiotext; }
    // Summary fields of the RDS area, at their places in the record.
    [[nodiscard]] std::string area_text(std::size_t engine_offset, std::size_t n) const {
        const auto* bytes = reinterpret_cast<const char*>(&res->rds) + (engine_offset - 0x815c8);
        return std::string(bytes, strnlen(bytes, n));
    }
    double last_count = 0.0;
};

// The text every complete group of the reference transmission spells, from
// whichever segment the capture starts: a piece of "HELLO   " repeated (the
// carriage return reads as a blank).
bool is_hello_stream(const std::string& text) {
    const std::string cycle = "HELLO   HELLO   HELLO   HELLO   HELLO   ";
    return !text.empty() && text.size() % 4 == 0 && cycle.find(text) != std::string::npos;
}

struct NoiseCase {
    std::string name;
    double cn_db;
    bool stereo;
};

class RdsEntryNoise : public RdsEntryTest, public ::testing::WithParamInterface<NoiseCase> {};

// The RDS subcarrier carries 3 kHz of the 75 kHz deviation, where the FM noise
// density is highest: at 40 and 20 dB every bit arrives (0 errors with this
// seed); at 12 dB, near the FM threshold, about one bit in four is wrong and
// no block grid is found.
TEST_P(RdsEntryNoise, DecodesTheReferenceTransmission) {
    const NoiseCase& c = GetParam();
    Iq iq = capture(sending(hello_groups(), c.stereo), c.cn_db);
    const Status status = analyze(iq, 0, &ref);
    if (c.cn_db < 20.0) {
        EXPECT_EQ(status, Status::rds_failed);
        EXPECT_EQ(message(), "RDS: no synchronization!");
        EXPECT_EQ(res->messageLength, 24.0);
        EXPECT_EQ(res->status, 0.0);
        return;
    }
    ASSERT_EQ(status, Status::ok) << message();
    EXPECT_EQ(res->status, 1.0);
    EXPECT_EQ(message(), "");
    // 0.51 s of signal hold 5.8 groups: at least 5 complete ones.
    ASSERT_GE(res->rdsText.pi_string_count, 5);
    for (int j = 0; j < res->rdsText.pi_string_count; ++j) {
        EXPECT_EQ(pi(static_cast<std::size_t>(j)), "4413");
        EXPECT_EQ(res->rdsText.pi_strings[j][4], '\0');
    }
    EXPECT_EQ(area_text(0x8ca98, 4), "4413");
    EXPECT_EQ(area_text(0x8cad0, 4), "KTST");             // K + base-26 of 0x4413 - 4096 = 13331: T S T
    EXPECT_EQ(area_text(0x8caa8, 20), "Emergency Test");  // PTY 30 (NRSC-4 table)
    EXPECT_TRUE(is_hello_stream(radiotext())) << radiotext();
    EXPECT_EQ(res->rdsText.radiotext_last_index, static_cast<double>(radiotext().size()) - 1.0);
    EXPECT_EQ(res->rdsText.ber_computed, 1);
    EXPECT_EQ(res->rdsText.bit_error_rate, 0.0);
    EXPECT_STREQ(res->rdsText.ber_message, "");
    EXPECT_EQ(res->rdsBaseband.rate, 10656.25);
    // 327680 / 5 multiplex samples less the demodulator's 39 start-up samples, / 12.
    EXPECT_EQ(res->rdsBaseband.count, 5458.0);
    EXPECT_EQ(res->multiplex.rate, 127875.0);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, RdsEntryNoise,
    ::testing::Values(NoiseCase{"stereo_40dB", 40.0, true}, NoiseCase{"mono_free_40dB", 40.0, false},
                      NoiseCase{"stereo_20dB", 20.0, true}, NoiseCase{"mono_free_20dB", 20.0, false},
                      NoiseCase{"stereo_12dB", 12.0, true}, NoiseCase{"mono_free_12dB", 12.0, false}),
    [](const auto& case_info) { return case_info.param.name; });

TEST_F(RdsEntryTest, EveryAnalysisTypeGivesTheSameRds) {
    Iq iq = capture(sending(hello_groups()), 40.0);
    ASSERT_EQ(analyze(iq, 0, &ref), Status::ok) << message();
    const auto rds0 = std::make_unique<FmRdsArea>(res->rds);
    const FmRdsTextArea text0 = res->rdsText;
    for (const FM_ANALYSIS_TYPE type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        res = std::make_unique<FmAnaRes>();
        ASSERT_EQ(analyze(iq, type, &ref), Status::ok) << message();
        EXPECT_EQ(std::memcmp(&res->rds, rds0.get(), sizeof(FmRdsArea)), 0);
        EXPECT_EQ(std::memcmp(&res->rdsText, &text0, sizeof text0), 0);
        EXPECT_EQ(res->audioMono.tone_freq_hz[0], 1000.0);  // the 1 kHz tone was measured
    }
    // Type 3 found the pilot and ran the stereo analysis.
    EXPECT_EQ(res->stereo.stereo_flag, 1.0);
    EXPECT_EQ(res->left.rate, 42625.0);
}

TEST_F(RdsEntryTest, CountsAreCappedShortBlocksSkippedNoneRefused) {
    Iq iq = capture(sending(hello_groups()), 40.0, 400000);  // the capture repeats past 327680
    ASSERT_EQ(analyze(iq, 0, &ref), Status::ok) << message();
    EXPECT_EQ(last_count, 327680.0);  // written back into the caller's record
    const FmRdsTextArea capped = res->rdsText;

    // A last block of 1..199 samples is too short to demodulate and is left
    // out instead of failing the call. 131100 samples: two whole blocks and
    // 28 samples, 0.2 s of RDS, decoded.
    ASSERT_EQ(analyze(iq, 0, &ref, 131100.0), Status::ok) << message();
    EXPECT_EQ(last_count, 131100.0);
    EXPECT_GE(res->rdsText.pi_string_count, 2);
    EXPECT_EQ(res->rdsText.bit_error_rate, 0.0);
    // 65600 samples: one block and 64 samples. The 0.1 s (121 bits) are too
    // few for the block grid, which is the RDS chain's failure, not the
    // demodulator's.
    EXPECT_EQ(analyze(iq, 0, &ref, 65600.0), Status::rds_failed);
    EXPECT_EQ(message(), "RDS: no synchronization!");
    EXPECT_EQ(res->multiplex.rate, 127875.0);

    EXPECT_EQ(analyze(iq, 0, &ref, 0.0), Status::bad_argument);
    EXPECT_EQ(res->status, 0.0);
    EXPECT_EQ(message(), "RDS: no samples to analyse! ");
    // The fields of the call before are cleared.
    EXPECT_EQ(res->rdsText.pi_string_count, 0);
    EXPECT_EQ(res->rdsText.ber_computed, 0);
    EXPECT_GT(capped.pi_string_count, 0);
}

TEST_F(RdsEntryTest, CallersRangeIsAppliedOnceToTheCapture) {
    Iq iq = capture(sending(hello_groups()), 40.0);
    params->named.startSample = 1001.0;
    params->named.stopSample = 300000.0;
    ASSERT_EQ(analyze(iq, 0, &ref), Status::ok) << message();
    const auto ranged = std::make_unique<FmRdsArea>(res->rds);
    // The same samples handed in directly.
    Iq part{{iq.i.begin() + 1000, iq.i.begin() + 300000}, {iq.q.begin() + 1000, iq.q.begin() + 300000}};
    params->named.startSample = -1.0;
    params->named.stopSample = -1.0;
    ASSERT_EQ(analyze(part, 0, &ref), Status::ok) << message();
    EXPECT_EQ(std::memcmp(&res->rds, ranged.get(), sizeof(FmRdsArea)), 0);
    EXPECT_EQ(res->rdsText.bit_error_rate, 0.0);
}

TEST_F(RdsEntryTest, ReferenceWarningsAndRefusals) {
    Iq iq = capture(sending(hello_groups()), 40.0);
    ASSERT_EQ(analyze(iq, 0, nullptr), Status::ok);
    EXPECT_EQ(res->rdsText.ber_computed, 0);
    EXPECT_STREQ(res->rdsText.ber_message, "Warning: no input string!");
    RdsRefStringStruct one{"HELLO", 1.0};
    ASSERT_EQ(analyze(iq, 0, &one), Status::ok);
    EXPECT_STREQ(res->rdsText.ber_message, "Warning: string len set to 0!");
    RdsRefStringStruct wrong{"HOLLA", 6.0};  // 'O' for 'E' and 'A' for 'O': 2 + 3 bits per pair of groups
    ASSERT_EQ(analyze(iq, 0, &wrong), Status::ok);
    EXPECT_EQ(res->rdsText.ber_computed, 1);
    EXPECT_GT(res->rdsText.bit_error_rate, 0.0);

    EXPECT_EQ(analyze(iq, 7, &ref), Status::rds_failed);
    EXPECT_EQ(message(), "Invalid input nAnalysis_type");
    EXPECT_EQ(res->messageLength, 30.0);
    EXPECT_EQ(res->multiplex.rate, 127875.0);  // the first block was demodulated

    EXPECT_EQ(analyze(iq, 1, &ref), Status::ok);
    EXPECT_EQ(
        engine.fm_vsa_RDS_analysis(
            *res, *std::make_unique<InputDataStruct>(InputDataStruct{1000.0, kRate_hz, 0.0, iq.i.data(), nullptr}),
            *params, &user, 0, &ref),
        Status::bad_argument);
    EXPECT_EQ(res->status, 0.0);
}

TEST_F(RdsEntryTest, TheFastCaptureRateDecodesToo) {
    // 1278750 Hz demodulates to 127875 Hz as well; 0.2 s give four blocks
    // of 65536 samples and 26215 multiplex samples, 1.9 groups of RDS.
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = 1278750.0;
    modulator.carrier_to_noise_db = 40.0;
    modulator.seed = kSeed;
    const synth::Capture fast = synth::generate_capture(sending(hello_groups()), modulator, 0.2);
    Iq iq = to_arrays(fast, fast.iq.size());
    InputDataStruct in{static_cast<double>(iq.i.size()), 1278750.0, 0.0, iq.i.data(), iq.q.data()};
    ASSERT_EQ(engine.fm_vsa_RDS_analysis(*res, in, *params, &user, 0, &ref), Status::ok) << message();
    ASSERT_GE(res->rdsText.pi_string_count, 1);
    EXPECT_EQ(pi(0), "4413");
}

TEST_F(RdsEntryTest, RbdsEMessageText) {
    using synth::RdsOffset;
    const synth::RdsGroup basic{{0x54A8, 0x0000, 0x0000, 0x2020}};
    const synth::RdsGroup e1{{0xB512, 0x2018, 0x6142, 0x4344},
                             {RdsOffset::E, RdsOffset::E, RdsOffset::E, RdsOffset::E}};
    const synth::RdsGroup e2{{0x4546, 0x4748, 0x2020, 0x2020},
                             {RdsOffset::E, RdsOffset::E, RdsOffset::E, RdsOffset::E}};
    Iq iq = capture(sending({basic, e1, e2}), 40.0);
    ASSERT_EQ(analyze(iq, 0, &ref), Status::ok) << message();
    EXPECT_EQ(area_text(0x8d150, 4), "B512");
    EXPECT_EQ(area_text(0x8d155, 7), "Service");
    EXPECT_EQ(area_text(0x8d15c, 3), "EWS");
    EXPECT_EQ(area_text(0x8d163, 5), "ASCII");
    // Header, flags, then 7-bit value 97 with 'B', and two characters a block.
    const std::string e_text = res->rdsText.e_text;
    EXPECT_EQ(e_text.substr(0, 8), "BCDEFGH ") << e_text;
    EXPECT_EQ(res->rdsText.e_text_last_index, static_cast<int>(e_text.size()) - 1);
    EXPECT_EQ(area_text(0x8ca98, 4), "54A8");
    EXPECT_EQ(area_text(0x8cad0, 4), "WAAA");
}

// A stretch of a real station's groups (PI 0x4001, logged off air), blocks
// the receiver could not correct sent as corrupted blocks.
std::vector<synth::RdsGroup> logged_groups(const std::string& path, std::size_t first, std::size_t count,
                                           std::vector<std::size_t>& corrupted_blocks) {
    std::ifstream file(path);
    std::string line;
    std::vector<synth::RdsGroup> groups;
    std::size_t index = 0;
    while (std::getline(file, line) && groups.size() < count) {
        if (line.empty() || line[0] == '<' || line[0] == '#' || index++ < first) {
            continue;
        }
        std::istringstream words(line);
        synth::RdsGroup g;
        for (std::size_t k = 0; k < 4; ++k) {
            std::string word;
            words >> word;
            if (word == "----") {
                corrupted_blocks.push_back(4 * groups.size() + k);
            } else {
                g.blocks[k] = static_cast<std::uint16_t>(std::stoul(word, nullptr, 16));
            }
        }
        if ((g.blocks[1] & 0x0800U) != 0) {
            g.offsets[2] = synth::RdsOffset::Cprime;
        }
        groups.push_back(g);
    }
    return groups;
}

TEST_F(RdsEntryTest, RealStationStretch) {
    // Groups 23..28 of the excerpt: 0B, 0B with a lost D block, 2A "Radi",
    // 0B, 0B, 0B with a lost D block.
    std::vector<std::size_t> corrupted;
    const auto groups = logged_groups(FMANA_RDS_TEST_DATA "/ch-4001-excerpt.spy", 22, 6, corrupted);
    ASSERT_EQ(groups.size(), 6U);
    ASSERT_EQ(corrupted, (std::vector<std::size_t>{7, 23}));
    synth::MultiplexSettings spec = sending(groups);
    // Seven bits of the block inverted, spread over 13 bits: no burst of 5
    // explains them, so the receiver reports the block uncorrectable.
    for (const std::size_t block : corrupted) {
        for (std::size_t bit = 0; bit < 13; bit += 2) {
            spec.rds.bit_errors.push_back(26 * block + bit);
        }
    }
    Iq iq = capture(spec, 40.0);
    ASSERT_EQ(analyze(iq, 0, &ref), Status::ok) << message();
    ASSERT_GE(res->rdsText.pi_string_count, 5);
    for (int j = 0; j < res->rdsText.pi_string_count; ++j) {
        EXPECT_EQ(pi(static_cast<std::size_t>(j)), "4001");
    }
    EXPECT_NE(radiotext().find("Radi"), std::string::npos) << radiotext();
    // B blocks 0x0D4x: group 0B, TP, PTY 10 ("Country" in the record's NRSC-4 table).
    EXPECT_EQ(area_text(0x8caa8, 20), "Country");
    EXPECT_EQ(res->rdsText.ber_computed, 1);  // measured, against a text this station never sent
    EXPECT_GT(res->rdsText.bit_error_rate, 0.1);
}

}  // namespace
}  // namespace fmana
