// SPDX-License-Identifier: Apache-2.0
// Engine operation 'b' through fm_analysis_core: the bit-input mode with the
// generator's bits (groups in, area fields and summary out), the E-block
// search setting, the refusals, and the signal mode on the generator's
// multiplex.
#include "../code/rds_streams.hpp"
#include "engine/defaults.hpp"
#include "rds/chain/rds_area.hpp"
#include "rds_signal.hpp"
#include "support/engine_test.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fmana {
namespace {

using synth::RdsOffset;

// Runs the RDS operation on storage that SetUp resets to default parameters and a cleared input
// block, so a test sets only the values it depends on.
class RdsOperationTest : public test::EngineTest {
protected:
    void SetUp() override {
        write_default_params(storage.params, DefaultNames::with);
        clear_block(storage.input);
    }
    // Selects bit input and stores each bit as one number in the first input array. The length is
    // not checked, so the bits must fit that array; the sampling rate stays as SetUp left it.
    void bits_in(const std::vector<std::uint8_t>& bits) {
        storage.params.named.rdsBitInput = 1.0;
        storage.input.count = static_cast<double>(bits.size());
        std::copy(bits.begin(), bits.end(), storage.input.first);
    }
    // Copies the raw bytes of the result into the typed member on each call, so it has to be
    // called after run(). The reference always points to that same member: a later call overwrites
    // what an earlier reference shows, and a run() without a new call leaves the old values in it.
    RdsArea& area() {
        std::memcpy(static_cast<void*>(&typed), &storage.result.rds, sizeof typed);
        return typed;
    }
    RdsArea typed{};
};

// Reads a fixed-width field that may fill its n characters without a terminating zero; a field
// starting with zero gives an empty string.
std::string text(const char* field, std::size_t n) {
    return {field, strnlen(field, n)};
}

TEST_F(RdsOperationTest, BitInputDecodesGroupsAndTheSummary) {
    // C D of a group, then 0A and 2A groups of PI 0x1234 (call letters KAVS),
    // PTY 31: the first A is block 3, so the summary is group 2's.
    std::vector<std::uint8_t> bits = test::stream({{0x4865, RdsOffset::C}, {0x6C6C, RdsOffset::D}});
    // In both B blocks bits 5 to 9 hold the programme type: 0x03E0 >> 5 is 31, and 0x23E0 differs
    // only in its group type, 2.
    const auto groups = test::group_stream(
        {synth::RdsGroup{{0x1234, 0x03E0, 0x1234, 0x4142}}, synth::RdsGroup{{0x1234, 0x23E0, 0x4865, 0x6C6C}}});
    bits.insert(bits.end(), groups.begin(), groups.end());
    bits_in(bits);
    const EngineResult& r = run(Operation::rds);
    ASSERT_EQ(r.status, 1.0) << r.message;
    const RdsArea& a = area();
    EXPECT_EQ(a.status, 1.0);
    EXPECT_EQ(a.bit_count, static_cast<double>(bits.size()));
    // Two leading blocks plus two groups of four.
    EXPECT_EQ(a.block_count, 10.0);
    EXPECT_EQ(a.first_a_block, 3.0);
    EXPECT_EQ(a.summary_group, 2.0);
    EXPECT_EQ(text(a.summary_pi, 4), "1234");
    // 0x1234 is 4660, which is 564 above 4096, where the K calls start; 564 = 0 * 676 + 21 * 26 +
    // 18 gives the letters A, V, S.
    EXPECT_EQ(text(a.summary_call, 4), "KAVS");
    EXPECT_EQ(text(a.summary_pty, 20), "ALERT!");
    EXPECT_EQ(a.pty_name_len_summary, 6.0);
    EXPECT_EQ(a.five_types_only, 0.0);
}

// The test sets no E header itself: 0xB512 is recognised with the parameters that SetUp wrote, and
// its four hexadecimal digits become the summary code.
TEST_F(RdsOperationTest, EMessageSummaryAndHeaderFromTheParameters) {
    const std::vector<std::uint8_t> bits = test::stream({{0x54A8, RdsOffset::A},
                                                         {0x0000, RdsOffset::B},
                                                         {0x0000, RdsOffset::C},
                                                         {0x2020, RdsOffset::D},
                                                         {0xB512, RdsOffset::E},
                                                         {0x2018, RdsOffset::E},
                                                         {0x6142, RdsOffset::E},
                                                         {0x4344, RdsOffset::E},
                                                         {0x4546, RdsOffset::E},
                                                         {0x54A8, RdsOffset::A}});
    bits_in(bits);
    ASSERT_EQ(run(Operation::rds).status, 1.0) << storage.result.message;
    const RdsArea& a = area();
    EXPECT_EQ(a.e_indicator, 0.0);
    EXPECT_EQ(text(a.summary_e_code, 4), "B512");
    EXPECT_EQ(text(a.summary_e_service, 7), "Service");
    EXPECT_EQ(text(a.summary_e_traffic, 7), "EWS");
    EXPECT_EQ(text(a.summary_e_coding, 17), "ASCII");

    // Below 1 in slot 119: the five RDS offsets only, so no E block is typed
    // by its own offset.
    storage.params.named.rdsSearchE = 0.0;
    // The input is unchanged, so only the search setting can account for the different result. The
    // area must be fetched again to see it.
    run(Operation::rds);
    EXPECT_EQ(area().five_types_only, 1.0);
    EXPECT_EQ(text(area().summary_e_code, 4), "");
}

TEST_F(RdsOperationTest, RefusalsKeepTheStatusAtZero) {
    struct Case {
        std::string name;
        double count, rate_hz, bit_input, first_value;
        std::string message;
    };
    // The values follow the member order of Case. The last two rows bracket the bit check: -0.5 is
    // refused as a value, while 0.4 gets past it and the 20 bits, fewer than one 26-bit block,
    // fail at synchronization.
    const std::vector<Case> cases = {
        {"one_sample_short", 5814.0, 127875.0, 0.0, 0.0, "ERROR: insufficient data for RDS analysis. "},
        {"nan_count", std::nan(""), 127875.0, 0.0, 0.0, "RDS: number of input values is not a valid count!"},
        {"nan_rate", 6000.0, std::nan(""), 0.0, 0.0, "RDS: sampling rate is not a finite number!"},
        {"unsupported_rate", 20000.0, 200000.0, 0.0, 0.0, "RDS: unsupported sampling rate!"},
        {"nan_sample", 6000.0, 127875.0, 0.0, std::nan(""), "RDS: input holds non-finite samples!"},
        {"bit_value_minus_half", 100.0, 0.0, 1.0, -0.5, "RDS: bit input holds a value other than 0 and 1!"},
        {"too_few_bits", 20.0, 0.0, 1.0, 0.4, "RDS: not enough data for synchronization!"},
    };
    // All cases share one storage, so each sets all four inputs again; otherwise the bit mode or a
    // NaN of one case would carry over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage.params.named.rdsBitInput = c.bit_input;
        storage.input.count = c.count;
        storage.input.rate_hz = c.rate_hz;
        storage.input.first[0] = c.first_value;
        const EngineResult& r = run(Operation::rds);
        EXPECT_EQ(r.status, 0.0);
        // The comparison is exact, including the trailing space of the first message, which the
        // length below counts too.
        EXPECT_EQ(std::string(r.message), c.message);
        EXPECT_EQ(r.message_len, static_cast<double>(c.message.size()));
    }
}

TEST_F(RdsOperationTest, SignalModeFillsTheBasebandAndTheArea) {
    test::RdsScenario s;
    s.carrier_to_noise_db = 40.0;
    const test::RdsSignal signal = test::make_rds_signal(s);
    storage.input.count = static_cast<double>(signal.multiplex.size());
    storage.input.rate_hz = 127875.0;
    // The multiplex spans both input arrays: 32768 samples in the first and the rest, at most
    // another 32768, in the second. The signal must hold at least 32768 samples for this copy.
    std::copy_n(signal.multiplex.begin(), 32768, storage.input.first);
    std::copy(signal.multiplex.begin() + 32768, signal.multiplex.end(), storage.input.second);
    const EngineResult& r = run(Operation::rds);
    ASSERT_EQ(r.status, 1.0) << r.message;
    // The baseband rate is the input rate divided by 12: 127875 / 12 = 10656.25.
    EXPECT_EQ(r.rate_hz, 10656.25);
    EXPECT_EQ(r.count, 5461.0);  // 65536 / 12
    const RdsArea& a = area();
    EXPECT_GE(a.bit_count, 600.0);  // 0.51 s hold 608 bits
    EXPECT_EQ(text(a.summary_pi, 4), "54A8");
    // 0x54A8 is 21672, the first of the W calls, so the remainder 0 spells AAA.
    EXPECT_EQ(text(a.summary_call, 4), "WAAA");
    EXPECT_EQ(text(a.summary_pty, 20), "Rock");  // PTY 5 in the NRSC-4 table
    EXPECT_NEAR(a.carrier_offset_hz, 0.0, 0.1);  // locked to the pilot at exactly 57 kHz
}

}  // namespace
}  // namespace fmana
