// SPDX-License-Identifier: Apache-2.0
// Group decoding at the level of groups: hexadecimal blocks in, typed fields
// out, and the same fields as the result area holds them.
#include "rds/chain/group_decode.hpp"
#include "group_blocks.hpp"
#include "rds/chain/rds_area_write.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace fmana {
namespace {

using test::typed_blocks;

constexpr std::array<char, 2> kHeader = {'B', '5'};

DecodedGroups decode(const std::string& text) {
    return rds_decode_groups(typed_blocks(text), kHeader);
}

std::string radiotext_of(const DecodedGroups& g) {
    return {reinterpret_cast<const char*>(g.radiotext.chars.data()), g.radiotext.length()};
}

TEST(GroupDecode, PiTypeVersionAndProgrammeType) {
    // B = 0x23C5: group 2A, PTY 30, A/B flag 0, segment 5; B = 0x0D49: 0A, PTY 10.
    const auto g = decode("A:1234 B:23C5 C:4865 D:6C6C A:5678 B:0D49 C:4001 D:2020");
    ASSERT_EQ(g.stored_groups, 2U);
    EXPECT_EQ(g.groups[0].pi, 0x1234);
    EXPECT_EQ(g.groups[0].group_type, 2U);
    EXPECT_EQ(g.groups[0].version, 0U);
    EXPECT_EQ(g.groups[0].pty, 30U);
    EXPECT_EQ(g.groups[1].pi, 0x5678);
    EXPECT_EQ(g.groups[1].group_type, 0U);
    EXPECT_EQ(g.groups[1].pty, 10U);
    EXPECT_EQ(g.zone, CountryZone::united_states);
}

TEST(GroupDecode, RadioTextPlacesOfVersionAAndB) {
    const auto a = decode("A:1234 B:2000 C:4865 D:6C6C");
    EXPECT_EQ(a.groups[0].radiotext, (std::array<std::uint8_t, 4>{'H', 'e', 'l', 'l'}));
    const auto b = decode("A:1234 B:2800 C':1234 D:4142");
    EXPECT_EQ(b.groups[0].radiotext_set, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(b.groups[0].radiotext[0], 'A');
    EXPECT_EQ(b.groups[0].radiotext[1], 'B');
}

TEST(GroupDecode, GroupCounts) {
    const auto inside = decode("C:0000 D:0000 A:1234 B:0000 C:0000 D:0000 A:1234 B:0000 C:0000");
    EXPECT_EQ(inside.complete_groups, 1U);
    EXPECT_EQ(inside.all_groups, 3U);
    const auto whole = decode("A:1234 B:0000 C:0000 D:0000 A:1234 B:0000 C:0000 D:0000");
    EXPECT_EQ(whole.complete_groups, 2U);
    EXPECT_EQ(whole.all_groups, 2U);
}

TEST(GroupDecode, CountryZoneKeepsTheLastNonAmericanZone) {
    EXPECT_EQ(decode("A:1234 A:E123").zone, CountryZone::world);
    EXPECT_EQ(decode("A:1234 A:E123 A:1234").zone, CountryZone::world);
    EXPECT_EQ(decode("A:C123").zone, CountryZone::canada);
    EXPECT_EQ(decode("A:F123").zone, CountryZone::mexico);
    EXPECT_EQ(decode("A:9950").call_letter_count, 3);
    EXPECT_EQ(decode("A:9950 A:1234").call_letter_count, 4);
}

// RadioText is placed by segment address: out of order it still reads in
// order; a changed A/B flag starts a new text; a carriage return ends it;
// bytes 0x80..0xFF are characters; an uncorrectable block gives nothing.
TEST(GroupDecode, RadioTextByAddress) {
    EXPECT_EQ(radiotext_of(decode("A:1 B:2001 C:6F20 D:576F A:1 B:2000 C:4865 D:6C6C A:1 B:2002 C:0D20 D:2020")),
              "Hello Wo");
    EXPECT_EQ(radiotext_of(decode("A:1 B:2000 C:4865 D:6C6C A:1 B:2010 C:4E65 D:7720")), "New ");
    const auto high = decode("A:1 B:2000 C:C3A9 D:E90D");
    EXPECT_EQ(radiotext_of(high), "\xC3\xA9\xE9");
    EXPECT_TRUE(high.radiotext.complete());
    const auto lost = decode("A:1 B:2000 C:---- D:6C6C");
    EXPECT_FALSE(lost.groups[0].radiotext_set[0]);
    EXPECT_TRUE(lost.groups[0].radiotext_set[2]);
    EXPECT_FALSE(lost.radiotext.received[0]);
    EXPECT_FALSE(lost.radiotext.complete());
}

TEST(GroupDecode, UncorrectableBlocksGiveNoFields) {
    const auto g = decode("A:---- B:---- C:4865 D:6C6C");
    EXPECT_FALSE(g.groups[0].has_pi);
    EXPECT_FALSE(g.groups[0].has_type);
    EXPECT_FALSE(g.groups[0].radiotext_set[0]);  // no group type known: no RadioText either
    EXPECT_EQ(g.zone, CountryZone::none);
}

TEST(GroupDecode, EBlockMessage) {
    const auto g = decode("E:B512 E:2018 E:6142 E:4344 E:4546");
    ASSERT_EQ(g.stored_messages, 1U);
    const EMessage& m = g.messages[0];
    EXPECT_EQ(std::string(m.code.data(), 4), "B512");
    EXPECT_TRUE(m.service);
    EXPECT_FALSE(m.traffic);
    EXPECT_TRUE(m.ascii);
    EXPECT_EQ(m.value3, 3U);
    EXPECT_EQ(m.value7, 97U);
    EXPECT_EQ(std::string(m.text.begin(), m.text.begin() + static_cast<long>(m.text_length)), "BCDEF");
    EXPECT_EQ(g.e_message_count, 2U);
    EXPECT_EQ(g.e_headers, 1U);
    EXPECT_EQ(g.first_header_block, 1U);
    EXPECT_EQ(m.running_number, 1U);
}

// The text of an E message stops at the field's 8 characters: the later
// characters neither appear nor reach the fields after the table.
TEST(GroupDecode, EMessageTextStopsAtItsWidth) {
    const auto g = decode("E:B512 E:2018 E:6142 E:4344 E:4546 E:4748 E:494A E:4B4C");
    ASSERT_EQ(g.stored_messages, 1U);
    EXPECT_EQ(g.messages[0].text_length, 8U);
    EXPECT_EQ(std::string(g.messages[0].text.begin(), g.messages[0].text.end()), "BCDEFGHI");

    auto area = std::make_unique<RdsArea>();
    std::memset(area.get(), 0x55, sizeof(RdsArea));
    write_groups(g, *area);
    EXPECT_EQ(area->e_header_count, 1.0);
    EXPECT_EQ(area->e_text.at(0, 7), 'I');
    EXPECT_EQ(area->e_text.at(1, 0), 0x55);  // row 2 untouched
}

// 80 blocks that start with B make 21 groups; only 20 rows exist, and the
// 21st group's PI must not land in group 1's row.
TEST(GroupDecode, TwentyFirstGroupIsNotStored) {
    std::string text = "B:0000 C:0000 D:0000";
    for (int g = 2; g <= 20; ++g) {
        text += " A:" + std::to_string(1000 + g) + " B:0000 C:0000 D:0000";
    }
    text += " A:9999";
    const auto blocks = typed_blocks(text);
    ASSERT_EQ(blocks.size(), 80U);
    const auto g = rds_decode_groups(blocks, kHeader);
    EXPECT_EQ(g.all_groups, 21U);
    EXPECT_EQ(g.stored_groups, 20U);
    EXPECT_FALSE(g.groups[0].has_pi);
    EXPECT_EQ(g.groups[19].pi, 0x1020);

    auto area = std::make_unique<RdsArea>();
    std::memset(area.get(), 0, sizeof(RdsArea));
    write_groups(g, *area);
    EXPECT_EQ(area->pi_hex.at(0, 0), '\0');
    EXPECT_EQ(area->pi_hex.at(19, 3), '0');
    EXPECT_EQ(area->radiotext.at(0, 0), '\0');  // the table after pi_hex: untouched
}

// Twenty-one E headers: the 21st is counted but has no row.
TEST(GroupDecode, TwentyFirstEMessageIsNotStored) {
    std::string text;
    for (int m = 0; m < 21; ++m) {
        text += " E:B5" + std::to_string(10 + m);
    }
    const auto g = decode(text);
    EXPECT_EQ(g.e_headers, 21U);
    EXPECT_EQ(g.stored_messages, 20U);
    EXPECT_EQ(std::string(g.messages[19].code.data(), 4), "B529");
}

TEST(GroupDecode, ResultAreaHoldsTheFormattedFields) {
    const auto g = decode("A:1234 B:23E0 C:4865 D:6C6C E:B512 E:2018 E:6142");
    auto area = std::make_unique<RdsArea>();
    std::memset(area.get(), 0, sizeof(RdsArea));
    write_groups(g, *area);
    const char pi[] = {area->pi_hex.at(0, 0), area->pi_hex.at(0, 1), area->pi_hex.at(0, 2), area->pi_hex.at(0, 3)};
    EXPECT_EQ(std::string(pi, 4), "1234");
    const char call[] = {area->call_letters.at(0, 0), area->call_letters.at(0, 1), area->call_letters.at(0, 2),
                         area->call_letters.at(0, 3)};
    EXPECT_EQ(std::string(call, 4), "KAVS");
    EXPECT_EQ(area->pty_name_len[0], 6.0);  // PTY 31: ALERT!
    EXPECT_EQ(area->pty_name.at(0, 0), 'A');
    EXPECT_EQ(area->pty_name.at(0, 5), '!');
    EXPECT_EQ(area->group_type[0], 2.0);
    EXPECT_EQ(area->group_version[0], 0.0);
    EXPECT_EQ(area->radiotext.at(0, 3), 'l');
    EXPECT_EQ(std::string(area->country_zone, 13), "United States");
    EXPECT_EQ(area->country_zone_len, 13.0);
    EXPECT_EQ(area->complete_groups, 1.0);
    EXPECT_EQ(area->e_service.at(0, 0), 'S');
    EXPECT_EQ(area->e_service.at(0, 8), 'E');  // EWS from column 8
    EXPECT_EQ(area->e_coding.at(0, 4), 'I');   // ASCII
    EXPECT_EQ(area->e_value7[0], 97.0);
    EXPECT_EQ(area->e_text.at(0, 0), 'B');
    EXPECT_EQ(area->first_e_header_block, 5.0);
}

// A real group log: every field the decoder reports is what the log's own
// hexadecimal spells, read here directly from the groups.
TEST(GroupDecode, RealLogExcerpt) {
    const auto blocks = test::spy_log_blocks(FMANA_RDS_TEST_DATA "/ch-4001-excerpt.spy");
    ASSERT_EQ(blocks.size(), 160U);
    const auto g = rds_decode_groups(blocks, kHeader);
    EXPECT_EQ(g.complete_groups, 40U);
    ASSERT_EQ(g.stored_groups, 20U);
    for (std::size_t k = 0; k < g.stored_groups; ++k) {
        const RdsBlock& a = blocks[4 * k];
        const RdsBlock& b = blocks[4 * k + 1];
        EXPECT_EQ(g.groups[k].has_pi, a.status != BlockStatus::uncorrectable) << k;
        if (g.groups[k].has_pi) {
            EXPECT_EQ(g.groups[k].pi, 0x4001);
        }
        if (b.status != BlockStatus::uncorrectable) {
            EXPECT_EQ(g.groups[k].group_type, static_cast<unsigned>(b.info >> 12U)) << k;
            EXPECT_EQ(g.groups[k].pty, 10U);  // PTY 10 in every B block of this station
        }
    }
    // Groups 2A with segments 0, 1, 2 spell "Radi", "o Lo", "Ra  ".
    EXPECT_EQ(radiotext_of(g), "Radio LoRa  ");
    EXPECT_TRUE(g.radiotext.complete());
    // PI 0x4001 is read with the North American rules like every PI: KSER.
    EXPECT_EQ(std::string(g.groups[1].call.letters.data(), 4), "KSER");
}

}  // namespace
}  // namespace fmana
