// SPDX-License-Identifier: Apache-2.0
// Correction of one block from its soft symbols, on blocks the signal
// generator codes (its own polynomial coding, not the receiver's tables):
// bursts of up to five weak bits are corrected, a longer burst or one over
// a strong symbol is refused; the soft decision takes a weakly inverted
// symbol back, refuses a block that needs a strong one flipped, and decides
// blocks A as the known PI unless the symbols clearly say otherwise.
#include "rds/stream/block_correction.hpp"

#include "../code/rds_streams.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace fmana {
namespace {

using synth::RdsOffset;

constexpr std::uint16_t kInfo = 0x4C2B;
// Weak and strong symbols, in amplitudes: under and over kRdsMaxFlipReliability.
constexpr double kWeak = 0.2;
constexpr double kStrong = 1.0;

using Symbols = std::array<double, kRdsBlockSymbols>;

std::uint32_t coded(std::uint16_t info, RdsOffset offset) {
    return test::word_of(test::block_bits(info, offset));
}

// The symbols a word is sent as: bit k (first sent first, bit 25 - k of the
// word) is the change of sign between symbols k and k + 1.
Symbols symbols_of(std::uint32_t word) {
    Symbols s{};
    s[0] = kStrong;
    for (std::size_t k = 0; k < kRdsBlockBits; ++k) {
        const bool change = ((word >> (kRdsBlockBits - 1 - k)) & 1U) != 0;
        s[k + 1] = change ? -s[k] : s[k];
    }
    return s;
}

// ---- bursts ----

struct BurstCase {
    std::string name;
    std::uint32_t error;   // bits in error, first sent in bit 25
    std::uint32_t strong;  // bits in error that stay strong (both their symbols)
    bool corrected;
};

class BurstCorrection : public ::testing::TestWithParam<BurstCase> {};

TEST_P(BurstCorrection, CorrectsShortWeakBurstsOnly) {
    const RdsBurstTable bursts;
    const std::uint32_t sent = coded(kInfo, RdsOffset::B);
    const std::uint32_t received = sent ^ GetParam().error;
    // The received symbols. Bit k is decoded from symbols k and k + 1 and is
    // as weak as the weaker: each bit in error made weak through its later
    // symbol, or its earlier one where the next bit must stay strong.
    Symbols symbols = symbols_of(received);
    const auto bit = [](std::size_t k) { return k < kRdsBlockBits ? 1U << (kRdsBlockBits - 1 - k) : 0U; };
    for (std::size_t k = 0; k < kRdsBlockBits; ++k) {
        if ((GetParam().error & bit(k)) != 0 && (GetParam().strong & bit(k)) == 0) {
            symbols[(GetParam().strong & bit(k + 1)) != 0 ? k : k + 1] *= kWeak;
        }
    }
    const auto fixed = rds_burst_correct(bursts, received, symbols, BlockType::B);
    if (GetParam().corrected) {
        ASSERT_TRUE(fixed.has_value());
        EXPECT_EQ(*fixed, sent);
    } else {
        EXPECT_FALSE(fixed.has_value()) << std::hex << *fixed;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BurstCorrection,
                         ::testing::Values(BurstCase{"OneBitFirst", 1U << 25, 0, true},      //
                                           BurstCase{"OneBitLast", 1U, 0, true},             //
                                           BurstCase{"TwoBits", 0x3U << 12, 0, true},        //
                                           BurstCase{"FiveBits", 0x1FU << 7, 0, true},       //
                                           BurstCase{"FiveSpanEnds", 0x11U << 21, 0, true},  // 10001 at the first bits
                                           BurstCase{"FiveSpanAtEnd", 0x15U, 0, true},       // 10101 at the last bits
                                           BurstCase{"SixBits", 0x3FU << 9, 0,
                                                     false},  // beyond the five the code corrects
                                           BurstCase{"SixSpan", 0x21U << 2, 0, false},  // 100001
                                           BurstCase{"OverAStrongBit", 0x7U << 4, 0x2U << 4, false}),
                         [](const ::testing::TestParamInfo<BurstCase>& param_info) { return param_info.param.name; });

TEST(BurstCorrection, TakesNoBlockIntoAnotherOffsetOverStrongSymbols) {
    // A clean block B checked as C: the offsets differ by a burst pattern the
    // table may hold, but its bits are strong.
    const RdsBurstTable bursts;
    const std::uint32_t word = coded(kInfo, RdsOffset::B);
    EXPECT_FALSE(rds_burst_correct(bursts, word, symbols_of(word), BlockType::C).has_value());
    EXPECT_FALSE(rds_burst_correct(bursts, word, symbols_of(word), BlockType::none).has_value());
    // And a clean block needs no correction: the empty burst.
    EXPECT_FALSE(rds_burst_correct(bursts, word, symbols_of(word), BlockType::B).has_value());
}

// ---- soft decisions ----

// 2a/σ² at a symbol SNR of about 10.8 dB, so a strong symbol flipped costs
// 24, 16 once kLlrScale is taken out: beyond kRdsMaxCost (14); a weak one
// costs 4.8.
constexpr double kLlr = 24.0;

TEST(SoftCorrection, TakesAWeaklyInvertedSymbolBack) {
    const RdsSoftBlockDecoder decoder;
    for (std::size_t at = 0; at < kRdsBlockSymbols; ++at) {
        const std::uint32_t sent = coded(kInfo, RdsOffset::D);
        Symbols symbols = symbols_of(sent);
        symbols[at] = -kWeak * symbols[at];
        const auto fixed = rds_soft_correct(decoder, symbols, kLlr, BlockType::D, std::nullopt, 0.999);
        ASSERT_TRUE(fixed.has_value()) << "symbol " << at;
        EXPECT_EQ(fixed->word, sent) << "symbol " << at;
        EXPECT_GE(fixed->posterior, 0.999);
        EXPECT_FALSE(fixed->by_pi);
    }
}

TEST(SoftCorrection, RefusesABlockThatNeedsAStrongSymbolFlipped) {
    const RdsSoftBlockDecoder decoder;
    const std::uint32_t sent = coded(kInfo, RdsOffset::D);
    Symbols symbols = symbols_of(sent);
    symbols[13] = -symbols[13];
    EXPECT_FALSE(rds_soft_correct(decoder, symbols, kLlr, BlockType::D, std::nullopt, 0.999).has_value());
    EXPECT_FALSE(rds_soft_correct(decoder, symbols, kLlr, BlockType::none, std::nullopt, 0.999).has_value());
}

struct PiCase {
    std::string name;
    std::uint16_t sent;
    RdsOffset offset;
    std::size_t inverted;  // symbol weakly inverted; kRdsBlockSymbols: none
    bool decided;          // as the known PI
};

class SoftCorrectionByPi : public ::testing::TestWithParam<PiCase> {};

TEST_P(SoftCorrectionByPi, DecidesBlocksAAndCprimeAsTheKnownPi) {
    constexpr std::uint16_t kPi = 0x4001;
    const RdsSoftBlockDecoder decoder;
    Symbols symbols = symbols_of(coded(GetParam().sent, GetParam().offset));
    if (GetParam().inverted < kRdsBlockSymbols) {
        symbols[GetParam().inverted] *= -kWeak;
    }
    const BlockType type = GetParam().offset == RdsOffset::A ? BlockType::A : BlockType::Cprime;
    const auto fixed = rds_soft_correct(decoder, symbols, kLlr, type, kPi, 0.999);
    if (GetParam().decided) {
        ASSERT_TRUE(fixed.has_value());
        EXPECT_TRUE(fixed->by_pi);
        EXPECT_EQ(fixed->word, coded(kPi, GetParam().offset));
        EXPECT_GE(fixed->posterior, 0.999);
    } else {
        EXPECT_FALSE(fixed.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftCorrectionByPi,
    ::testing::Values(PiCase{"ItsOwnBlockA", 0x4001, RdsOffset::A, kRdsBlockSymbols, true},
                      PiCase{"ItsOwnBlockCprime", 0x4001, RdsOffset::Cprime, kRdsBlockSymbols, true},
                      PiCase{"ItsOwnWithAWeakSymbolInverted", 0x4001, RdsOffset::A, 9, true},
                      // symbols that clearly carry another PI are not taken for the known one
                      PiCase{"AnotherPiStrongly", 0x5BC2, RdsOffset::A, kRdsBlockSymbols, false},
                      PiCase{"AnotherPiOneBitOff", 0x4003, RdsOffset::Cprime, kRdsBlockSymbols, false}),
    [](const ::testing::TestParamInfo<PiCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace fmana
