// SPDX-License-Identifier: Apache-2.0
// The whole-recording group decoder at the level of groups: hand-built
// groups in, typed fields out (PS assembly, RadioText and its A/B flag,
// alternative frequencies, clock time, RadioText Plus, PTYN), and the hex
// group log parser.
#include "rds/stream/station_decoder.hpp"
#include "rds/stream/raw_group.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fmana {
namespace {

constexpr std::uint16_t kPi = 0x4001;

RdsRawGroup group(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    RdsRawGroup g;
    g.info = {kPi, b, c, d};
    g.received = {true, true, true, true};
    return g;
}

std::uint16_t chars(char high, char low) {
    return static_cast<std::uint16_t>((static_cast<unsigned>(static_cast<unsigned char>(high)) << 8U) |
                                      static_cast<unsigned char>(low));
}

template <std::size_t N>
std::string text_of(const SegmentText<N>& t) {
    return {t.chars.begin(), t.chars.end()};
}

std::string radiotext_of(const RdsGroupReport& r) {
    return {r.radiotext.chars.begin(), r.radiotext.chars.begin() + static_cast<std::ptrdiff_t>(r.radiotext_length)};
}

// Group 0A: PTY 10, music, segment s, PS characters in D (IEC 62106, 3.1.5.1).
RdsRawGroup ps_group(unsigned segment, const char* two, std::uint16_t af = 0xE0CD) {
    return group(static_cast<std::uint16_t>(0x0148U | segment), af, chars(two[0], two[1]));
}

TEST(StationDecoder, BasicFieldsOfBlockB) {
    RdsStationDecoder decoder;
    const RdsGroupReport r = decoder.decode(ps_group(0, "AB"));
    EXPECT_TRUE(r.has_pi);
    EXPECT_EQ(r.pi, kPi);
    ASSERT_TRUE(r.has_type);
    EXPECT_EQ(r.group_type, 0U);
    EXPECT_FALSE(r.version_b);
    EXPECT_EQ(r.pty, 10U);
    EXPECT_FALSE(r.tp);
    EXPECT_TRUE(r.has_switches);
    EXPECT_TRUE(r.music);
    EXPECT_FALSE(r.ta);
    // Block B lost: only the PI is known.
    RdsRawGroup lost = ps_group(0, "AB");
    lost.received[1] = false;
    const RdsGroupReport l = decoder.decode(lost);
    EXPECT_TRUE(l.has_pi);
    EXPECT_FALSE(l.has_type);
    EXPECT_FALSE(l.has_ps);
    // Version B with block A lost: the PI comes from C'.
    RdsRawGroup b_version = group(0x0948, kPi, chars('X', 'Y'));
    b_version.received[0] = false;
    const RdsGroupReport v = decoder.decode(b_version);
    EXPECT_TRUE(v.has_pi);
    EXPECT_EQ(v.pi, kPi);
    EXPECT_TRUE(v.version_b);
}

// The PS is complete only after its four segments arrived in order since a
// segment 0, so that a name changing on air is never half old, half new.
TEST(StationDecoder, ProgrammeServiceAssembly) {
    RdsStationDecoder decoder;
    EXPECT_FALSE(decoder.decode(ps_group(2, "EF")).ps_complete);  // no segment 0 yet
    EXPECT_FALSE(decoder.decode(ps_group(3, "GH")).ps_complete);
    EXPECT_FALSE(decoder.decode(ps_group(0, "AB")).ps_complete);
    EXPECT_FALSE(decoder.decode(ps_group(1, "CD")).ps_complete);
    EXPECT_FALSE(decoder.decode(ps_group(2, "EF")).ps_complete);
    const RdsGroupReport done = decoder.decode(ps_group(3, "GH"));
    EXPECT_TRUE(done.ps_complete);
    EXPECT_EQ(text_of(done.ps), "ABCDEFGH");
    // A lost D block leaves a gap: the next pass is incomplete until it is filled in order.
    decoder.decode(ps_group(0, "ab"));
    RdsRawGroup lost = ps_group(1, "cd");
    lost.received[3] = false;
    EXPECT_FALSE(decoder.decode(lost).has_ps);
    const RdsGroupReport gap = decoder.decode(ps_group(2, "ef"));
    EXPECT_FALSE(gap.ps_complete);
    EXPECT_EQ(text_of(gap.ps).substr(0, 2), "ab");
    EXPECT_EQ(gap.ps.received, (std::array<bool, 8>{true, true, false, false, true, true, false, false}));
    EXPECT_FALSE(decoder.decode(ps_group(1, "cd")).ps_complete);  // filled, but out of order
    EXPECT_FALSE(decoder.decode(ps_group(3, "gh")).ps_complete);
}

RdsRawGroup rt_group(unsigned segment, bool ab_flag, const char* four) {
    return group(static_cast<std::uint16_t>(0x2000U | (ab_flag ? 0x10U : 0U) | segment), chars(four[0], four[1]),
                 chars(four[2], four[3]));
}

TEST(StationDecoder, RadioTextBySegmentAndAbFlag) {
    RdsStationDecoder decoder;
    decoder.decode(rt_group(1, false, "o Wo"));
    RdsGroupReport r = decoder.decode(rt_group(0, false, "Hell"));
    EXPECT_FALSE(r.radiotext_complete);
    EXPECT_EQ(radiotext_of(r), "Hello Wo");
    r = decoder.decode(rt_group(2, false, "rld\r"));
    EXPECT_TRUE(r.radiotext_complete);
    EXPECT_EQ(radiotext_of(r), "Hello World");
    EXPECT_FALSE(r.radiotext.ab_flag);
    // A changed A/B flag starts a new text: nothing of the old one remains.
    r = decoder.decode(rt_group(1, true, "Next"));
    EXPECT_FALSE(r.radiotext_complete);
    EXPECT_FALSE(r.radiotext.received[0]);
    EXPECT_EQ(r.radiotext.chars[4], 'N');
    r = decoder.decode(rt_group(0, true, "The "));
    EXPECT_EQ(radiotext_of(r), "The Next");
    // A text sent without a carriage return is complete when its first
    // segment comes round again after every segment before arrived.
    RdsStationDecoder plain;
    plain.decode(rt_group(0, false, "Radi"));
    EXPECT_FALSE(plain.decode(rt_group(1, false, "o 1 ")).radiotext_complete);
    const RdsGroupReport round = plain.decode(rt_group(0, false, "Radi"));
    EXPECT_TRUE(round.radiotext_complete);
    EXPECT_EQ(radiotext_of(round), "Radio 1 ");
    // Version B: two characters at 2·address in block D, C' holds the PI.
    RdsStationDecoder b_decoder;
    b_decoder.decode(group(0x2800, kPi, chars('O', 'K')));
    const RdsGroupReport b = b_decoder.decode(group(0x2801, kPi, chars('\r', ' ')));
    EXPECT_TRUE(b.radiotext_complete);
    EXPECT_EQ(radiotext_of(b), "OK");
}

TEST(StationDecoder, AlternativeFrequenciesMethodA) {
    // 0xE3: three frequencies follow (IEC 62106, 3.2.1.6.1); code n is 87.5 MHz + n·0.1 MHz.
    RdsStationDecoder decoder;
    EXPECT_FALSE(decoder.decode(ps_group(0, "AB", 0x0102)).has_af);  // no count code yet
    EXPECT_FALSE(decoder.decode(ps_group(0, "AB", 0xE301)).has_af);
    const RdsGroupReport r = decoder.decode(ps_group(1, "CD", 0x02CC));
    ASSERT_TRUE(r.has_af);
    EXPECT_EQ(std::vector<std::uint32_t>(r.af_khz.begin(), r.af_khz.begin() + 3),
              (std::vector<std::uint32_t>{87600, 87700, 107900}));
    EXPECT_EQ(r.af_count, 3U);
    // Filler codes (205) complete nothing; an LF/MF frequency follows code 250.
    EXPECT_FALSE(decoder.decode(ps_group(2, "EF", 0xCDCD)).has_af);
    decoder.decode(ps_group(0, "AB", 0xE210));
    const RdsGroupReport lf = decoder.decode(ps_group(1, "CD", 0xFA01));
    ASSERT_TRUE(lf.has_af);
    EXPECT_EQ(lf.af_khz[0], 89100U);
    EXPECT_EQ(lf.af_khz[1], 153U);  // LF code 1: 153 kHz
    EXPECT_EQ(rds_af_lfmf_khz(16), 531U);
    EXPECT_EQ(rds_af_lfmf_khz(136), 0U);
    EXPECT_EQ(rds_af_fm_khz(205), 0U);
}

TEST(StationDecoder, ClockTimeWithLocalOffset) {
    EXPECT_EQ(rds_date_from_mjd(45218).year, 1982);  // the standard's example: MJD 45218 is 1982-09-06
    EXPECT_EQ(rds_date_from_mjd(45218).month, 9);
    EXPECT_EQ(rds_date_from_mjd(45218).day, 6);
    struct Case {
        std::uint16_t b, c, d;
        int year, month, day, hour, minute, offset_minutes;
    };
    // MJD 58607 (2019-05-04) 23:30 UTC, +2 h: the next day, local.
    // MJD 45218 (1982-09-06) 00:15 UTC, -1 h: the day before, local.
    const std::vector<Case> cases = {
        {0x4001, 0xC9DF, 0x7784, 2019, 5, 5, 1, 30, 120},
        {0x4001, 0x6144, 0x03E2, 1982, 9, 5, 23, 15, -60},
    };
    for (const Case& c : cases) {
        RdsStationDecoder decoder;
        const RdsGroupReport r = decoder.decode(group(c.b, c.c, c.d));
        ASSERT_TRUE(r.has_clock);
        EXPECT_EQ(r.clock.year, c.year);
        EXPECT_EQ(r.clock.month, c.month);
        EXPECT_EQ(r.clock.day, c.day);
        EXPECT_EQ(r.clock.hour, c.hour);
        EXPECT_EQ(r.clock.minute, c.minute);
        EXPECT_EQ(r.clock.offset_minutes, c.offset_minutes);
    }
    RdsStationDecoder decoder;
    EXPECT_FALSE(decoder.decode(group(0x4001, 0xC9DF, 0x9000)).has_clock);  // hour 25
    EXPECT_FALSE(decoder.decode(group(0x4000, 0x0000, 0x0000)).has_clock);  // MJD 0: no time sent
}

TEST(StationDecoder, RadioTextPlusTagsPointIntoTheRadioText) {
    RdsStationDecoder decoder;
    // 3A: RT+ (AID 0x4BD7) is carried by group 11A.
    const RdsGroupReport oda = decoder.decode(group(0x3016, 0x0000, kRtPlusAid));
    ASSERT_TRUE(oda.has_oda);
    EXPECT_EQ(oda.oda_group_type, 11U);
    EXPECT_FALSE(oda.oda_version_b);
    // Tags before any complete RadioText point at nothing.
    const RdsRawGroup tags = group(0xB018, 0x800A, 0x0924);  // artist 0+6, title 9+5, toggle and running set
    EXPECT_EQ(decoder.decode(tags).rt_plus.tag_count, 0U);
    for (const auto& [segment, four] :
         std::vector<std::pair<unsigned, const char*>>{{0, "ARTI"}, {1, "ST -"}, {2, " TIT"}, {3, "LE\r "}}) {
        decoder.decode(rt_group(segment, false, four));
    }
    const RdsGroupReport r = decoder.decode(tags);
    ASSERT_TRUE(r.has_rt_plus);
    EXPECT_TRUE(r.rt_plus.item_toggle);
    EXPECT_TRUE(r.rt_plus.item_running);
    ASSERT_EQ(r.rt_plus.tag_count, 2U);
    const std::string text(r.rt_plus.radiotext.begin(),
                           r.rt_plus.radiotext.begin() + static_cast<std::ptrdiff_t>(r.rt_plus.radiotext_length));
    EXPECT_EQ(text, "ARTIST - TITLE");
    EXPECT_EQ(rds_rt_plus_type_name(r.rt_plus.tags[0].content_type), "item.artist");
    EXPECT_EQ(text.substr(r.rt_plus.tags[0].start, r.rt_plus.tags[0].length), "ARTIST");
    EXPECT_EQ(rds_rt_plus_type_name(r.rt_plus.tags[1].content_type), "item.title");
    EXPECT_EQ(text.substr(r.rt_plus.tags[1].start, r.rt_plus.tags[1].length), "TITLE");
    // Group 11A without a registration is not RT+.
    RdsStationDecoder fresh;
    EXPECT_FALSE(fresh.decode(tags).has_rt_plus);
}

TEST(StationDecoder, ProgrammeTypeName) {
    RdsStationDecoder decoder;
    decoder.decode(group(0xA000, chars('R', 'O'), chars('C', 'K')));
    const RdsGroupReport r = decoder.decode(group(0xA001, chars(' ', 'N'), chars('O', 'W')));
    ASSERT_TRUE(r.has_ptyn);
    EXPECT_TRUE(r.ptyn.complete());
    EXPECT_EQ(text_of(r.ptyn), "ROCK NOW");
    // A changed A/B flag clears the name.
    const RdsGroupReport cleared = decoder.decode(group(0xA010, chars('J', 'A'), chars('Z', 'Z')));
    EXPECT_FALSE(cleared.ptyn.complete());
}

TEST(HexGroupLog, Lines) {
    const auto g = rds_parse_hex_group("4001 0D49 ---- 5241 @2019/05/04 19:47:04.84");
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->info[0], 0x4001);
    EXPECT_EQ(g->info[1], 0x0D49);
    EXPECT_EQ(g->info[3], 0x5241);
    EXPECT_EQ(g->received, (std::array<bool, 4>{true, true, false, true}));
    const auto lower = rds_parse_hex_group("  e0cd 0a1b 2c3d 4e5f\r");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->info[0], 0xE0CD);
    for (const char* bad : {"", "# comment", "<recorder=\"RDS Spy\">", "4001 0D49 4001", "4001 0D49 4001 52411",
                            "4001 0D4G 4001 5241", "4001 0D49 4001 --"}) {
        EXPECT_FALSE(rds_parse_hex_group(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace fmana
