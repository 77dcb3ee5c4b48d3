// SPDX-License-Identifier: Apache-2.0
// The public RDS interface (fmana/rds_*.hpp) as a caller sees it, through
// its headers alone: signals from the generator decoded from I/Q and from
// the multiplex, the station decoder's state and reset, the names and the
// hex log parser.
#include <fmana/rds_decoder.hpp>
#include <fmana/rds_group.hpp>
#include <fmana/rds_names.hpp>
#include <fmana/rds_station.hpp>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::rds {
namespace {

constexpr double kMultiplexRate_hz = kIqRate_hz / 3.0;

class Collect : public GroupSink {
public:
    std::vector<RawGroup> groups;
    std::vector<SecondCounts> seconds;
    void group(const RawGroup& g) override { groups.push_back(g); }
    void second(const SecondCounts& c) override { seconds.push_back(c); }
};

// Every block the decoder handed on must be the block sent in its place:
// group k is sent from k * 104 bits on, and the decoder's delay (a few ms) is
// far below half a group (44 ms). Returns the blocks that matched.
std::size_t count_matching(const std::vector<RawGroup>& decoded, const synth::GroundTruth& truth) {
    const double group_s = 104.0 / truth.rds_bit_rate_hz;
    std::size_t matching = 0;
    for (const RawGroup& g : decoded) {
        const auto index = static_cast<std::size_t>(std::lround(g.time_s / group_s));
        EXPECT_LT(index, truth.rds_groups.size());
        if (index >= truth.rds_groups.size()) {
            continue;
        }
        for (std::size_t b = 0; b < 4; ++b) {
            if (g.received[b]) {
                EXPECT_EQ(g.info[b], truth.rds_groups[index].blocks[b]) << "group " << index << " block " << b;
                matching += g.info[b] == truth.rds_groups[index].blocks[b] ? 1 : 0;
            }
        }
    }
    return matching;
}

// 2 s hold 22 groups (87.6 ms each); the decoder needs a few to synchronise.
constexpr double kDuration_s = 2.0;
constexpr std::size_t kMinBlocks = std::size_t{4} * 16;

TEST(PublicRdsDecoder, IqInPiecesOfAnyLengthGivesTheGroupsSent) {
    const synth::Capture capture =
        synth::generate_capture(synth::default_multiplex_settings(), synth::FmModulatorSettings{}, kDuration_s);
    // A piece length that divides neither the decimation by 3 nor a group:
    // the demodulator's and the decoder's state must carry across pieces.
    constexpr std::size_t kPiece = 10007;
    IqDecoder decoder;
    Collect sink;
    const std::span<const std::complex<double>> iq(capture.iq);
    for (std::size_t from = 0; from < iq.size(); from += kPiece) {
        decoder.process(iq.subspan(from, std::min(kPiece, iq.size() - from)), sink);
    }
    decoder.finish(sink);
    EXPECT_GE(count_matching(sink.groups, capture.truth), kMinBlocks);
    // One count per second of the recording, the last one at the finish.
    ASSERT_EQ(sink.seconds.size(), 2U);
    EXPECT_EQ(sink.seconds[1].second, 1U);
    EXPECT_EQ(sink.seconds[1].error_rate(), 0.0);  // a clean signal, synchronised from the first second on
}

TEST(PublicRdsDecoder, MultiplexGivesTheGroupsSentAndAMovedDecoderCarriesOn) {
    const synth::MultiplexSettings settings = synth::default_multiplex_settings();
    const auto samples = static_cast<std::size_t>(kDuration_s * kMultiplexRate_hz);
    const synth::GroundTruth truth = synth::compose_multiplex(settings, kMultiplexRate_hz, samples);
    const std::span<const double> multiplex(truth.multiplex_hz);
    const std::size_t half = multiplex.size() / 2;

    StreamDecoder first(kMultiplexRate_hz);
    ASSERT_TRUE(first.valid());
    Collect sink;
    first.process(multiplex.first(half), sink);
    StreamDecoder decoder = std::move(first);  // the state moves with it
    decoder.process(multiplex.subspan(half), sink);
    EXPECT_TRUE(decoder.synchronised());
    decoder.finish(sink);
    EXPECT_GE(count_matching(sink.groups, truth), kMinBlocks);
    // The groups come in the order sent, none twice.
    for (std::size_t k = 1; k < sink.groups.size(); ++k) {
        EXPECT_GT(sink.groups[k].time_s, sink.groups[k - 1].time_s);
    }
}

TEST(PublicRdsDecoder, ARateTheFrontEndDoesNotTakeDecodesNothing) {
    StreamDecoder decoder(48000.0);
    EXPECT_FALSE(decoder.valid());
    const std::vector<double> multiplex(48000, 1000.0);
    Collect sink;
    decoder.process(multiplex, sink);
    decoder.finish(sink);
    EXPECT_TRUE(sink.groups.empty());
}

RawGroup received(const synth::RdsGroup& sent) {
    RawGroup g;
    g.info = sent.blocks;
    g.received = {true, true, true, true};
    return g;
}

TEST(PublicRdsStation, PsIsCompleteAfterFourSegmentsAndResetForgetsIt) {
    synth::RdsProgram program;
    program.pi = 0x54A8;
    program.ps = "PUBLIC 1";
    StationDecoder station;
    GroupReport report;
    for (int segment = 0; segment < 4; ++segment) {
        report = station.decode(received(synth::rds_group_0a(program, segment)));
        EXPECT_EQ(report.ps_complete, segment == 3) << "segment " << segment;
    }
    ASSERT_TRUE(report.has_pi && report.has_ps);
    EXPECT_EQ(report.pi, 0x54A8);
    EXPECT_EQ(std::string(report.ps.chars.begin(), report.ps.chars.end()), "PUBLIC 1");

    station.reset();
    report = station.decode(received(synth::rds_group_0a(program, 3)));
    EXPECT_FALSE(report.ps_complete);
    EXPECT_FALSE(report.ps.received[0]);  // segment 0 was before the reset
    EXPECT_TRUE(report.ps.received[6] && report.ps.received[7]);
}

TEST(PublicRdsNames, CallLettersByArithmeticAtTheEdgesOfTheKAndWRanges) {
    // K stations from 0x1000, W from 0x54A8 (0x1000 + 26^3), each letter a base-26 digit.
    struct Case {
        std::uint16_t pi;
        std::string_view letters;
    };
    for (const Case c : {Case{0x1000, "KAAA"}, Case{0x54A7, "KZZZ"}, Case{0x54A8, "WAAA"}, Case{0x54A8 + 26, "WABA"}}) {
        const CallLetters call = call_letters(c.pi);
        EXPECT_TRUE(call.valid) << c.letters;
        EXPECT_EQ(call.count, 4);
        EXPECT_EQ(std::string_view(call.letters.data(), 4), c.letters);
    }
    EXPECT_FALSE(call_letters(0xC000).valid);  // past the ranges that store letters
}

TEST(PublicRdsNames, ProgrammeTypesAndRtPlusContentTypes) {
    EXPECT_EQ(pty_name_rbds(1), "News");  // NRSC-4 table: 1 News, 3 Sports
    EXPECT_EQ(pty_name_rbds(3), "Sports");
    EXPECT_EQ(pty_name_rbds(32), "Unknown");
    EXPECT_EQ(rt_plus_type_name(1), "item.title");  // RT+ classes: 1 title, 4 artist
    EXPECT_EQ(rt_plus_type_name(4), "item.artist");
    EXPECT_TRUE(rt_plus_type_name(64).empty());
}

// Table entries at the edges of each table, read off the standards' tables.
TEST(PublicRdsNames, CodesOfTheStandardsTables) {
    struct NameCase {
        std::string_view have;
        std::string_view want;
    };
    for (const NameCase& c : {
             NameCase{pty_name(10, false), "Pop music"},  // IEC 62106, table F.1
             NameCase{pty_name(31, false), "Alarm"},
             NameCase{pty_name(13, true), "Nostalgia"},  // NRSC-4-B
             NameCase{pty_name(31, true), "Emergency"},
             NameCase{language_name(0x09), "English"},  // IEC 62106, annex J
             NameCase{language_name(0x2B), "Walloon"},  // the last European code
             NameCase{language_name(0x45), "Zulu"},     // the first code counted down from 0x7F
             NameCase{language_name(0x7F), "Amharic"},
             NameCase{language_name(0x2C), ""},           // unassigned
             NameCase{country_code(0x9201, 0xE4), "SI"},  // annex D: PI 9 with ECC E4
             NameCase{country_code(0x4001, 0xE1), "CH"},  // PI 4 with ECC E1
             NameCase{country_code(0xD001, 0xE0), "DE"},
             NameCase{country_code(0x4001, 0xA0), ""},  // outside the European area
             NameCase{oda_name(0xCD46), "RDS-TMC: ALERT-C"},
             NameCase{oda_name(0x1234), ""},
         }) {
        EXPECT_EQ(c.have, c.want);
    }
    // Canadian PIs count from 0xC101, the codes ending in 00 left out:
    // n = 27·third + fourth (0 none, 1 A ..): CFA n = 0, CFAA n = 1; n = 254
    // (9·27 + 11: CFJK) is 0xC1FF and n = 255 (CFJL) skips 0xC200 to 0xC201.
    EXPECT_EQ(call_sign(0xC101), "CFA");
    EXPECT_EQ(call_sign(0xC102), "CFAA");
    EXPECT_EQ(call_sign(0xC1FF), "CFJK");
    EXPECT_EQ(call_sign(0xC200), "");
    EXPECT_EQ(call_sign(0xC201), "CFJL");
    EXPECT_EQ(call_sign(0x54A8), "WAAA");
    EXPECT_EQ(call_sign(0x0F00), "");  // below the K range
}

TEST(PublicRdsGroup, HexLogLines) {
    const auto group = parse_hex_group("54A8 0D49 ---- 5241 @2019/05/04 19:47:04.84");
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->info[0], 0x54A8);
    EXPECT_EQ(group->info[3], 0x5241);
    EXPECT_TRUE(group->has(1));
    EXPECT_FALSE(group->has(2));
    EXPECT_EQ(group->info[2], 0);  // lost
    EXPECT_FALSE(parse_hex_group("# 54A8 0D49 4001 5241").has_value());
    EXPECT_FALSE(parse_hex_group("54A8 0D49 4001").has_value());
}

}  // namespace
}  // namespace fmana::rds
