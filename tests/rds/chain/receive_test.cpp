// SPDX-License-Identifier: Apache-2.0
// The RDS chain end to end, from the generator's FM capture through the
// library's FM demodulator, at three carrier-to-noise ratios and three
// carrier situations, with a committed noise seed.
#include "rds/chain/rds_receive.hpp"
#include "rds_signal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

namespace fmana {
namespace {

struct ReceiveCase {
    std::string name;
    test::RdsScenario scenario;
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

struct Buffers {
    std::vector<double> baseband = std::vector<double>(kHalfArraySize);
    std::vector<double> quadrature = std::vector<double>(kHalfArraySize);
    std::vector<std::uint8_t> bits = std::vector<std::uint8_t>(kRdsMaxBits);
    std::vector<double> soft = std::vector<double>(kRdsMaxBits);
    static constexpr std::size_t kHalfArraySize = 32768;
};

struct Comparison {
    std::size_t blocks = 0, correct = 0, uncorrectable = 0, wrong_but_trusted = 0;
    std::size_t bits = 0, bit_errors = 0;
};

// Blocks against the transmitted ones at the block offset where they fit
// best, and the detected bits against the transmitted bits on that grid.
Comparison compare(const RdsReceiveResult& r, const Buffers& b, const synth::GroundTruth& truth) {
    std::vector<std::pair<std::uint16_t, BlockType>> sent;
    for (const auto& group : truth.rds_groups) {
        for (std::size_t k = 0; k < 4; ++k) {
            sent.emplace_back(group.blocks[k], static_cast<BlockType>(static_cast<int>(group.offsets[k]) + 1));
        }
    }
    Comparison best;
    for (std::size_t offset = 0; offset < 12; ++offset) {
        Comparison c;
        for (std::size_t k = 0; k < r.sync.block_count && offset + k < sent.size(); ++k) {
            const RdsBlock& got = r.sync.blocks[k];
            const bool right = got.info == sent[offset + k].first && got.type == sent[offset + k].second;
            ++c.blocks;
            c.correct += right ? 1 : 0;
            c.uncorrectable += got.status == BlockStatus::uncorrectable ? 1 : 0;
            c.wrong_but_trusted += !right && got.status != BlockStatus::uncorrectable ? 1 : 0;
        }
        if (c.correct > best.correct || offset == 0) {
            best = c;
            // bit i of the detection is transmitted bit i + shift
            const long shift = static_cast<long>(26 * offset) - static_cast<long>(r.sync.first_bit - 1);
            best.bits = best.bit_errors = 0;
            for (std::size_t i = 1; i < r.detection.bit_count; ++i) {
                const long t = static_cast<long>(i) + shift;
                if (t >= 0 && t < static_cast<long>(truth.rds_bits.size())) {
                    ++best.bits;
                    best.bit_errors += b.bits[i] != truth.rds_bits[static_cast<std::size_t>(t)] ? 1 : 0;
                }
            }
        }
    }
    return best;
}

RdsReceiveResult receive(const std::vector<double>& multiplex, Buffers& b) {
    const std::span<const double> x(multiplex);
    return rds_receive(
        {x.first(std::min<std::size_t>(x.size(), 32768)), x.subspan(std::min<std::size_t>(x.size(), 32768))},
        RdsReceiveSettings{}, {b.baseband, b.quadrature, b.bits, b.soft});
}

class ReceiveTest : public ::testing::TestWithParam<ReceiveCase> {};

// What each carrier-to-noise ratio must give. The RDS subcarrier (3 kHz of
// the 75 kHz deviation) sits where the FM noise density is highest: at
// 20 dB its bits still arrive without error, at 12 dB (near the FM
// threshold, with clicks) about one bit in four is wrong and no block grid
// can be found. The carrier, estimated over all 0.51 s, stays within 0.1 Hz
// at every ratio; its phase is compared with the same capture's without
// noise (the demodulator's delay turns the carrier equally in both): within
// 10° down to 20 dB, and within 20° at 12 dB, where the squared baseband's
// tone has about 12 dB of signal-to-noise ratio over the whole signal
// (rms error near 7°).
TEST_P(ReceiveTest, DecodesTheTransmittedGroups) {
    const ReceiveCase& c = GetParam();
    const test::RdsSignal signal = test::make_rds_signal(c.scenario);
    test::RdsScenario quiet = c.scenario;
    quiet.carrier_to_noise_db.reset();
    const test::RdsSignal reference_signal = test::make_rds_signal(quiet);
    ASSERT_EQ(signal.multiplex.size(), 65536U);
    Buffers b;
    const RdsReceiveResult reference = receive(reference_signal.multiplex, b);
    const RdsReceiveResult r = receive(signal.multiplex, b);
    const double cn = *c.scenario.carrier_to_noise_db;

    EXPECT_EQ(r.front_end.baseband_count, 5461U);  // 65536 / 12
    EXPECT_NEAR(r.front_end.carrier.offset_hz, signal.truth.rds_carrier_hz - 57000.0, 0.1);
    const double phase_error_deg =
        std::abs(
            std::remainder(r.front_end.carrier.phase_rad - reference.front_end.carrier.phase_rad, std::numbers::pi)) *
        180.0 / std::numbers::pi;
    EXPECT_LT(phase_error_deg, cn >= 20.0 ? 10.0 : 20.0);
    RecordProperty("phase_error_deg", std::to_string(phase_error_deg));
    RecordProperty("soft_db", std::to_string(r.soft_error_power_db));
    EXPECT_GE(r.detection.bit_count, 600U);  // 65536 samples hold 608 bits

    if (cn < 20.0) {
        EXPECT_EQ(r.failed_at, RdsStage::block_sync);
        EXPECT_EQ(r.message, "RDS: no synchronization!");
        return;
    }
    ASSERT_EQ(r.failed_at, RdsStage::done) << r.message;
    const Comparison cmp = compare(r, b, signal.truth);
    RecordProperty("bit_errors", static_cast<int>(cmp.bit_errors));
    EXPECT_GE(cmp.blocks, 22U);
    EXPECT_GE(cmp.bits, 590U);
    EXPECT_EQ(cmp.bit_errors, 0U);
    EXPECT_EQ(cmp.correct, cmp.blocks);
    EXPECT_EQ(r.sync.uncorrectable, 0U);
    // Normalised soft values: ±1 with a spread that grows with the noise.
    EXPECT_LT(r.soft_error_power_db, cn >= 40.0 ? -20.0 : -7.0);
    ASSERT_TRUE(r.groups_decoded);
    ASSERT_GE(r.groups.stored_groups, 5U);
    for (std::size_t g = 1; g < r.groups.stored_groups; ++g) {
        EXPECT_EQ(r.groups.groups[g].pi, 0x54A8);
        EXPECT_EQ(r.groups.groups[g].pty, 5U);
        EXPECT_EQ(std::string(r.groups.groups[g].call.letters.data(), 4), "WAAA");
    }
}

INSTANTIATE_TEST_SUITE_P(Chain, ReceiveTest,
                         ::testing::Values(ReceiveCase{"locked0_40dB", {true, 0.0, 0.0, 40.0}},
                                           ReceiveCase{"locked90_40dB", {true, 90.0, 0.0, 40.0}},
                                           ReceiveCase{"free3_near_pi_40dB", {false, -90.5, 3.0, 40.0}},
                                           ReceiveCase{"locked0_20dB", {true, 0.0, 0.0, 20.0}},
                                           ReceiveCase{"locked90_20dB", {true, 90.0, 0.0, 20.0}},
                                           ReceiveCase{"free3_near_pi_20dB", {false, -90.5, 3.0, 20.0}},
                                           ReceiveCase{"locked0_12dB", {true, 0.0, 0.0, 12.0}},
                                           ReceiveCase{"locked90_12dB", {true, 90.0, 0.0, 12.0}},
                                           ReceiveCase{"free3_near_pi_12dB", {false, -90.5, 3.0, 12.0}}),
                         [](const auto& case_info) { return case_info.param.name; });

// RadioText of a whole transmission: the generator's cycle sends the text's
// segments in order, so the text reads back complete.
TEST(Receive, RadioTextReadsBack) {
    test::RdsScenario s;
    s.carrier_to_noise_db = 40.0;
    const test::RdsSignal signal = test::make_rds_signal(s);
    Buffers b;
    const RdsReceiveResult r = receive(signal.multiplex, b);
    ASSERT_EQ(r.failed_at, RdsStage::done);
    // 0.51 s hold 5 of the cycle's groups (4 × 0A, then 2A segments 0 and
    // 1 of "Test text" and its carriage return): at least segment 0 arrives.
    const RadioText& text = r.groups.radiotext;
    ASSERT_TRUE(text.started);
    EXPECT_EQ(std::string(text.chars.begin(), text.chars.begin() + 4), "Test");
}

// Not a number in the multiplex never becomes bits: the chain stops at bit
// detection with its message.
TEST(Receive, NonFiniteMultiplexIsRefused) {
    test::RdsScenario s;
    s.carrier_to_noise_db = 40.0;
    test::RdsSignal signal = test::make_rds_signal(s);
    signal.multiplex[1000] = std::numeric_limits<double>::quiet_NaN();
    Buffers b;
    const RdsReceiveResult r = receive(signal.multiplex, b);
    EXPECT_EQ(r.failed_at, RdsStage::bit_detection);
    EXPECT_EQ(r.message, "rbds detect: no valid RBDS data!");
}

TEST(Receive, BitInputPath) {
    RdsReceiveSettings settings;
    std::vector<std::uint8_t> bits(5, 0);
    for (int g = 0; g < 3; ++g) {
        const auto group =
            synth::rds_group_bits(std::vector<synth::RdsGroup>{synth::RdsGroup{{0x1234, 0x2000, 0x4865, 0x6C6C}}});
        bits.insert(bits.end(), group.begin(), group.end());
    }
    const RdsReceiveResult r = rds_receive_bits(bits, settings);
    ASSERT_EQ(r.failed_at, RdsStage::done);
    EXPECT_EQ(r.sync.first_bit, 6U);
    EXPECT_EQ(r.groups.complete_groups, 3U);
    EXPECT_EQ(r.groups.groups[0].radiotext, (std::array<std::uint8_t, 4>{'H', 'e', 'l', 'l'}));
}

}  // namespace
}  // namespace fmana
