// SPDX-License-Identifier: Apache-2.0
// The RDS result area, typed: the layout of FmRdsArea (fmana.h) with every
// field the RDS chain writes named. Offsets are pinned against the record's
// named fields and against the area's documented layout; the operation loads
// the record's area into this type, lets the stages write it and stores it
// back (both are plain bytes of the same size).
//
// Per-group character tables are stored column by column: character k of the
// entry for group g (from 1) lives at column k, row g - 1.
#pragma once

#include "rds/code/rds_types.hpp"

#include <fmana/fmana.h>

#include <cstddef>
#include <type_traits>

namespace fmana {

// Gives the RDS chain a field-by-field view of one flat block of doubles and character tables, and
// ties that view to the public record at compile time. Writers fill it step by step (front end,
// bits, block synchronisation, groups); readers then take blocks, PI codes and text out of it.
// CharTable holds the per-row text: it swaps the indices, so callers ask for row and character
// while memory runs down the columns. It checks no bounds and stores no row length. The static
// assertions stop the build when a member moves or changes size.
template <std::size_t Columns, std::size_t Rows = kRdsMaxGroups>
struct CharTable {
    char column[Columns][Rows];

    /// Character k (from 0) of row (from 0).
    char& at(std::size_t row, std::size_t k) { return column[k][row]; }
    // Reading from a const area yields a copy of the character, so readers cannot alter the table
    // through it.
    [[nodiscard]] char at(std::size_t row, std::size_t k) const { return column[k][row]; }
};

// Counts, positions and flags are kept as doubles like the measured values, so readers have to
// convert and limit them before they index a table. Members are doubles, plain character arrays or
// CharTables of fixed size; adding, reordering or resizing one shifts what follows and breaks the
// assertions below.
struct RdsArea {
    double status;                       // 1.0 after a successful chain; the pilot detection's RDS flag before
    // Only the first bit_count entries belong to the current result; write_bits leaves the rest as
    // they were.
    double bits[kRdsMaxBits];            // differentially decoded bits, 0 or 1
    double bit_count;                    // K
    double bit_capacity;                 // 2080 (start-up value)
    double soft[kRdsMaxBits];            // soft symbol per bit, normalised by the front end
    double soft_error_power_db;          // quality figure of the soft symbols
    double block_count;                  // NB
    double uncorrectable_count;          // blocks with status 1
    double block_status[kRdsMaxBlocks];  // -1 clean, 0 corrected, 1 uncorrectable
    // In between lie 3 for C, 4 for C' and 5 for D, the numbers rds_radiotext compares with.
    double block_type[kRdsMaxBlocks];    // 1 A .. 6 E
    // The decoder's own structures use 0 for none; write_block_sync translates it to -1.
    double first_a_block;                // index from 1, -1 none
    double first_bit;                    // position from 1 of block 1's first bit, -1 on failure
    double complete_groups;
    double all_groups;                               // including a partial last group
    // Stored block by block, unlike the character tables: entry [b][0] is bit 15 of the block's
    // 16-bit word and entry [b][15] is bit 0.
    double block_bits[kRdsMaxBlocks][kRdsInfoBits];  // information bits, first transmitted first
    // A row is filled only when the group's PI gives valid letters, otherwise it keeps what it
    // held.
    CharTable<4> call_letters;
    double call_letter_count;  // 3 or 4
    // Copied without a terminating zero; country_zone_len says how many characters count.
    char country_zone[16];     // 13 characters used
    double country_zone_len;
    // A shorter name leaves the remaining columns of its row untouched, so read it together with
    // pty_name_len of the same row.
    CharTable<20> pty_name;
    // Fills bytes 45392 to 45631 so that pty_name_len lands at 45632; the number in the name is
    // the gap's own offset.
    unsigned char reserved45392[240];
    double pty_name_len[kRdsMaxGroups];
    double group_type[kRdsMaxGroups];
    double group_version[kRdsMaxGroups];  // 0 A, 1 B
    // The most significant digit is in column 0: PI 0x54A8 is stored as 5, 4, A, 8.
    CharTable<4> pi_hex;
    // Each place is written on its own, so a group that carries only some of them leaves the
    // others as they were.
    CharTable<4> radiotext;    // characters 1..4 of each group's RadioText places
    double e_indicator;        // -1 no E block, 1 all E, 0 mixed
    double carrier_offset_hz;  // offset of the 57 kHz carrier used for mixing
    char summary_pi[8];        // PI of the first group holding an A block: 4 hexadecimal digits
    double pi_text_len;        // 4 (start-up value)
    char summary_pty[32];      // its programme-type name, up to 20 characters
    double pty_name_len_summary;
    char summary_call[8];
    double call_letters_len;  // 4 (start-up value)
    double matrix_rows;       // 20 (start-up value)
    double summary_group;     // number of that group
    // Counts the blocks of all other types, so with e_block_count it adds up to block_count.
    double non_e_blocks;
    double five_types_only;  // > 0: the E offset is not searched
    double e_block_count;
    double e_message_count;  // E positions that are multiples of 4
    // Row 0 is shared: write_groups puts the first stored message's code there, so the configured
    // header has to be read before that.
    CharTable<4> e_code;     // its first row's columns 0 and 1 carry the configured header on entry
    unsigned char reserved46488[24];
    double e_running_number[kRdsMaxEMessages];
    double e_header_block[kRdsMaxEMessages];
    double first_e_header_block;
    // Takes the default row count although a row is a message, which works because kRdsMaxGroups
    // and kRdsMaxEMessages are both 20. The 15 columns are 8 plus the 7 letters of Traffic; column
    // 7 between the words is not written, and a shorter word leaves its last columns unchanged.
    CharTable<15> e_service;  // "Service"/"Test", then from column 8 "Traffic"/"EWS"
    // The 300 characters before this end at 47140, which is no multiple of 8; the next double
    // starts at 47160.
    unsigned char reserved47140[20];
    double e_value3[kRdsMaxEMessages];
    // Exactly as wide as the 17 characters of Translation Table, so that value has no room for a
    // terminating zero.
    CharTable<17> e_coding;  // "ASCII" or "Translation Table"
    unsigned char reserved47660[20];
    double e_value7[kRdsMaxEMessages];
    // No length is stored per row; the reader stops at the first byte below 13 or after the last
    // column.
    CharTable<kRdsEMessageTextChars, kRdsMaxEMessages> e_text;  // text characters 1..8
    // Can be larger than the number of rows stored, so rds_e_text limits it to kRdsMaxEMessages.
    double e_header_count;
    // The four character fields from here on are packed without gaps: 5 + 7 + 7 + 17 = 36 bytes
    // from 48008 on.
    char summary_e_code[5];
    char summary_e_service[7];
    char summary_e_traffic[7];
    char summary_e_coding[17];
    // Rounds the size up from 48044 to 48048, a multiple of 8, so the compiler adds no padding of
    // its own at the end.
    unsigned char reserved48044[4];
};

// The layout: every field where FmRdsArea (fmana.h) has it, with its size,
// then every field at its place in the engine's result block (the area
// starts at byte 0x815c8).
static_assert(std::is_standard_layout_v<RdsArea> && std::is_trivially_copyable_v<RdsArea>);
// A byte copy between the two types relies on this as much as on the check above: a longer RdsArea
// would make it run past the record's area.
static_assert(sizeof(RdsArea) == sizeof(FmRdsArea));
// The assertions from here to rds_layout check both where a field starts and how long it is. The
// offset alone would miss a field that is cut short or grows into padding next to it. The element
// type is not compared, so another type of the same size would pass.
static_assert(offsetof(RdsArea, status) == offsetof(FmRdsArea, subcarrier_flag) &&
              sizeof(RdsArea::status) == sizeof(FmRdsArea::subcarrier_flag));
static_assert(offsetof(RdsArea, bits) == offsetof(FmRdsArea, bits) && sizeof(RdsArea::bits) == sizeof(FmRdsArea::bits));
static_assert(offsetof(RdsArea, bit_count) == offsetof(FmRdsArea, bit_count) &&
              sizeof(RdsArea::bit_count) == sizeof(FmRdsArea::bit_count));
static_assert(offsetof(RdsArea, bit_capacity) == offsetof(FmRdsArea, bit_capacity) &&
              sizeof(RdsArea::bit_capacity) == sizeof(FmRdsArea::bit_capacity));
static_assert(offsetof(RdsArea, soft) == offsetof(FmRdsArea, soft) && sizeof(RdsArea::soft) == sizeof(FmRdsArea::soft));
static_assert(offsetof(RdsArea, soft_error_power_db) == offsetof(FmRdsArea, soft_error_power_db) &&
              sizeof(RdsArea::soft_error_power_db) == sizeof(FmRdsArea::soft_error_power_db));
static_assert(offsetof(RdsArea, block_count) == offsetof(FmRdsArea, block_count) &&
              sizeof(RdsArea::block_count) == sizeof(FmRdsArea::block_count));
static_assert(offsetof(RdsArea, uncorrectable_count) == offsetof(FmRdsArea, uncorrectable_count) &&
              sizeof(RdsArea::uncorrectable_count) == sizeof(FmRdsArea::uncorrectable_count));
static_assert(offsetof(RdsArea, block_status) == offsetof(FmRdsArea, block_status) &&
              sizeof(RdsArea::block_status) == sizeof(FmRdsArea::block_status));
static_assert(offsetof(RdsArea, block_type) == offsetof(FmRdsArea, block_type) &&
              sizeof(RdsArea::block_type) == sizeof(FmRdsArea::block_type));
static_assert(offsetof(RdsArea, first_a_block) == offsetof(FmRdsArea, first_a_block) &&
              sizeof(RdsArea::first_a_block) == sizeof(FmRdsArea::first_a_block));
static_assert(offsetof(RdsArea, first_bit) == offsetof(FmRdsArea, first_bit) &&
              sizeof(RdsArea::first_bit) == sizeof(FmRdsArea::first_bit));
static_assert(offsetof(RdsArea, complete_groups) == offsetof(FmRdsArea, complete_groups) &&
              sizeof(RdsArea::complete_groups) == sizeof(FmRdsArea::complete_groups));
static_assert(offsetof(RdsArea, all_groups) == offsetof(FmRdsArea, all_groups) &&
              sizeof(RdsArea::all_groups) == sizeof(FmRdsArea::all_groups));
static_assert(offsetof(RdsArea, block_bits) == offsetof(FmRdsArea, block_bits) &&
              sizeof(RdsArea::block_bits) == sizeof(FmRdsArea::block_bits));
static_assert(offsetof(RdsArea, call_letters) == offsetof(FmRdsArea, call_letters) &&
              sizeof(RdsArea::call_letters) == sizeof(FmRdsArea::call_letters));
static_assert(offsetof(RdsArea, call_letter_count) == offsetof(FmRdsArea, call_letter_count) &&
              sizeof(RdsArea::call_letter_count) == sizeof(FmRdsArea::call_letter_count));
static_assert(offsetof(RdsArea, country_zone) == offsetof(FmRdsArea, country_zone) &&
              sizeof(RdsArea::country_zone) == sizeof(FmRdsArea::country_zone));
static_assert(offsetof(RdsArea, country_zone_len) == offsetof(FmRdsArea, country_zone_len) &&
              sizeof(RdsArea::country_zone_len) == sizeof(FmRdsArea::country_zone_len));
static_assert(offsetof(RdsArea, pty_name) == offsetof(FmRdsArea, pty_names) &&
              sizeof(RdsArea::pty_name) == sizeof(FmRdsArea::pty_names));
// Mind the names: the per-group lengths are pty_name_lens in FmRdsArea, where pty_name_len is the
// single summary value.
static_assert(offsetof(RdsArea, pty_name_len) == offsetof(FmRdsArea, pty_name_lens) &&
              sizeof(RdsArea::pty_name_len) == sizeof(FmRdsArea::pty_name_lens));
static_assert(offsetof(RdsArea, group_type) == offsetof(FmRdsArea, group_type) &&
              sizeof(RdsArea::group_type) == sizeof(FmRdsArea::group_type));
static_assert(offsetof(RdsArea, group_version) == offsetof(FmRdsArea, group_version) &&
              sizeof(RdsArea::group_version) == sizeof(FmRdsArea::group_version));
static_assert(offsetof(RdsArea, pi_hex) == offsetof(FmRdsArea, pi_hex) &&
              sizeof(RdsArea::pi_hex) == sizeof(FmRdsArea::pi_hex));
static_assert(offsetof(RdsArea, radiotext) == offsetof(FmRdsArea, radiotext_chars) &&
              sizeof(RdsArea::radiotext) == sizeof(FmRdsArea::radiotext_chars));
static_assert(offsetof(RdsArea, e_indicator) == offsetof(FmRdsArea, e_indicator) &&
              sizeof(RdsArea::e_indicator) == sizeof(FmRdsArea::e_indicator));
static_assert(offsetof(RdsArea, carrier_offset_hz) == offsetof(FmRdsArea, carrier_offset_hz) &&
              sizeof(RdsArea::carrier_offset_hz) == sizeof(FmRdsArea::carrier_offset_hz));
static_assert(offsetof(RdsArea, summary_pi) == offsetof(FmRdsArea, summary_pi) &&
              sizeof(RdsArea::summary_pi) == sizeof(FmRdsArea::summary_pi));
static_assert(offsetof(RdsArea, pi_text_len) == offsetof(FmRdsArea, pi_text_len) &&
              sizeof(RdsArea::pi_text_len) == sizeof(FmRdsArea::pi_text_len));
static_assert(offsetof(RdsArea, summary_pty) == offsetof(FmRdsArea, summary_pty) &&
              sizeof(RdsArea::summary_pty) == sizeof(FmRdsArea::summary_pty));
static_assert(offsetof(RdsArea, pty_name_len_summary) == offsetof(FmRdsArea, pty_name_len) &&
              sizeof(RdsArea::pty_name_len_summary) == sizeof(FmRdsArea::pty_name_len));
static_assert(offsetof(RdsArea, summary_call) == offsetof(FmRdsArea, summary_call) &&
              sizeof(RdsArea::summary_call) == sizeof(FmRdsArea::summary_call));
static_assert(offsetof(RdsArea, call_letters_len) == offsetof(FmRdsArea, call_letters_len) &&
              sizeof(RdsArea::call_letters_len) == sizeof(FmRdsArea::call_letters_len));
static_assert(offsetof(RdsArea, matrix_rows) == offsetof(FmRdsArea, matrix_rows) &&
              sizeof(RdsArea::matrix_rows) == sizeof(FmRdsArea::matrix_rows));
static_assert(offsetof(RdsArea, summary_group) == offsetof(FmRdsArea, summary_group) &&
              sizeof(RdsArea::summary_group) == sizeof(FmRdsArea::summary_group));
static_assert(offsetof(RdsArea, non_e_blocks) == offsetof(FmRdsArea, non_e_blocks) &&
              sizeof(RdsArea::non_e_blocks) == sizeof(FmRdsArea::non_e_blocks));
static_assert(offsetof(RdsArea, five_types_only) == offsetof(FmRdsArea, five_types_only) &&
              sizeof(RdsArea::five_types_only) == sizeof(FmRdsArea::five_types_only));
static_assert(offsetof(RdsArea, e_block_count) == offsetof(FmRdsArea, e_block_count) &&
              sizeof(RdsArea::e_block_count) == sizeof(FmRdsArea::e_block_count));
static_assert(offsetof(RdsArea, e_message_count) == offsetof(FmRdsArea, e_message_count) &&
              sizeof(RdsArea::e_message_count) == sizeof(FmRdsArea::e_message_count));
static_assert(offsetof(RdsArea, e_code) == offsetof(FmRdsArea, e_code) &&
              sizeof(RdsArea::e_code) == sizeof(FmRdsArea::e_code));
static_assert(offsetof(RdsArea, e_running_number) == offsetof(FmRdsArea, e_running_number) &&
              sizeof(RdsArea::e_running_number) == sizeof(FmRdsArea::e_running_number));
static_assert(offsetof(RdsArea, e_header_block) == offsetof(FmRdsArea, e_header_block) &&
              sizeof(RdsArea::e_header_block) == sizeof(FmRdsArea::e_header_block));
static_assert(offsetof(RdsArea, first_e_header_block) == offsetof(FmRdsArea, first_e_header_block) &&
              sizeof(RdsArea::first_e_header_block) == sizeof(FmRdsArea::first_e_header_block));
static_assert(offsetof(RdsArea, e_service) == offsetof(FmRdsArea, e_service) &&
              sizeof(RdsArea::e_service) == sizeof(FmRdsArea::e_service));
static_assert(offsetof(RdsArea, e_value3) == offsetof(FmRdsArea, e_value3) &&
              sizeof(RdsArea::e_value3) == sizeof(FmRdsArea::e_value3));
static_assert(offsetof(RdsArea, e_coding) == offsetof(FmRdsArea, e_coding) &&
              sizeof(RdsArea::e_coding) == sizeof(FmRdsArea::e_coding));
static_assert(offsetof(RdsArea, e_value7) == offsetof(FmRdsArea, e_value7) &&
              sizeof(RdsArea::e_value7) == sizeof(FmRdsArea::e_value7));
static_assert(offsetof(RdsArea, e_text) == offsetof(FmRdsArea, e_text) &&
              sizeof(RdsArea::e_text) == sizeof(FmRdsArea::e_text));
static_assert(offsetof(RdsArea, e_header_count) == offsetof(FmRdsArea, e_header_count) &&
              sizeof(RdsArea::e_header_count) == sizeof(FmRdsArea::e_header_count));
static_assert(offsetof(RdsArea, summary_e_code) == offsetof(FmRdsArea, summary_e_code) &&
              sizeof(RdsArea::summary_e_code) == sizeof(FmRdsArea::summary_e_code));
static_assert(offsetof(RdsArea, summary_e_service) == offsetof(FmRdsArea, summary_e_service) &&
              sizeof(RdsArea::summary_e_service) == sizeof(FmRdsArea::summary_e_service));
static_assert(offsetof(RdsArea, summary_e_traffic) == offsetof(FmRdsArea, summary_e_traffic) &&
              sizeof(RdsArea::summary_e_traffic) == sizeof(FmRdsArea::summary_e_traffic));
static_assert(offsetof(RdsArea, summary_e_coding) == offsetof(FmRdsArea, summary_e_coding) &&
              sizeof(RdsArea::summary_e_coding) == sizeof(FmRdsArea::summary_e_coding));

namespace rds_layout {
// Subtracting it turns an engine address into an offset in RdsArea, so the assertions below can
// quote the engine's own numbers.
inline constexpr std::size_t kBase = 0x815c8;  // the area's first byte in the engine's result block
// Entry 1 of an f64 table indexed from 1 (entry 0 is another field's place).
constexpr std::size_t first_entry(std::size_t table) {
    // Steps over entry 0 and makes the address relative: 0x856d8 + 8 - 0x815c8 = 0x4118, which is
    // byte 16664, the start of soft.
    return table + 8 - kBase;
}
}  // namespace rds_layout

// The place of entry 0 is taken by status, so the table's address is the base itself and bits
// starts at byte 8.
static_assert(offsetof(RdsArea, bits) == rds_layout::first_entry(0x815c8));
// This pins the capacity as well: 0x4108 is 16648, or 8 + 2080 * 8, so kRdsMaxBits can only be
// 2080.
static_assert(offsetof(RdsArea, bit_count) == 0x856d0 - rds_layout::kBase);
static_assert(offsetof(RdsArea, soft) == rds_layout::first_entry(0x856d8));
static_assert(offsetof(RdsArea, soft_error_power_db) == 0x897e0 - rds_layout::kBase);
static_assert(offsetof(RdsArea, block_count) == 0x897e8 - rds_layout::kBase);
static_assert(offsetof(RdsArea, uncorrectable_count) == 0x897f0 - rds_layout::kBase);
static_assert(offsetof(RdsArea, block_status) == rds_layout::first_entry(0x897f0));
// Starts 640 bytes after block_status, so kRdsMaxBlocks is 80, which matches 2080 bits at 26 bits
// a block.
static_assert(offsetof(RdsArea, block_type) == rds_layout::first_entry(0x89a70));
static_assert(offsetof(RdsArea, first_a_block) == 0x89cf8 - rds_layout::kBase);
static_assert(offsetof(RdsArea, first_bit) == 0x89d00 - rds_layout::kBase);
static_assert(offsetof(RdsArea, complete_groups) == 0x89d08 - rds_layout::kBase);
static_assert(offsetof(RdsArea, all_groups) == 0x89d10 - rds_layout::kBase);
// A row is 16 doubles, or 128 bytes. Blocks count from 1 in the engine's matrix, so one whole row
// is skipped and this lands on the first bit of block 1, byte 34640.
static_assert(offsetof(RdsArea, block_bits) == 0x89c98 + 128 - rds_layout::kBase);
// For character tables counted from 1 the skipped entry is a single byte, hence + 1 where the
// double tables use first_entry.
static_assert(offsetof(RdsArea, call_letters) == 0x8c517 + 1 - rds_layout::kBase);
// One column is 20 rows long, so this is the second letter of the first group, at 0x8c52c.
static_assert(offsetof(RdsArea, call_letters) + 20 == 0x8c52b + 1 - rds_layout::kBase);
static_assert(offsetof(RdsArea, call_letter_count) == 0x8c568 - rds_layout::kBase);
static_assert(offsetof(RdsArea, country_zone) == 0x8c570 - rds_layout::kBase);
static_assert(offsetof(RdsArea, country_zone_len) == 0x8c580 - rds_layout::kBase);
static_assert(offsetof(RdsArea, pty_name) == 0x8c587 + 1 - rds_layout::kBase);
static_assert(offsetof(RdsArea, pty_name_len) == rds_layout::first_entry(0x8c800));
static_assert(offsetof(RdsArea, group_type) == rds_layout::first_entry(0x8c8a0));
static_assert(offsetof(RdsArea, group_version) == rds_layout::first_entry(0x8c940));
static_assert(offsetof(RdsArea, pi_hex) == 0x8c9e7 + 1 - rds_layout::kBase);
static_assert(offsetof(RdsArea, radiotext) == 0x8ca37 + 1 - rds_layout::kBase);
// Byte 60 is column 3, row 0: the fourth RadioText place of the first group.
static_assert(offsetof(RdsArea, radiotext) + 60 == 0x8ca73 + 1 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_indicator) == 0x8ca88 - rds_layout::kBase);
static_assert(offsetof(RdsArea, carrier_offset_hz) == 0x8ca90 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_pi) == 0x8ca98 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_pty) == 0x8caa8 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_call) == 0x8cad0 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_group) == 0x8cae8 - rds_layout::kBase);
static_assert(offsetof(RdsArea, non_e_blocks) == 0x8caf0 - rds_layout::kBase);
static_assert(offsetof(RdsArea, five_types_only) == 0x8caf8 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_block_count) == 0x8cb00 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_message_count) == 0x8cb08 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_code) == 0x8cb0f + 1 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_code) + 20 == 0x8cb24 - rds_layout::kBase);  // the second header character
static_assert(offsetof(RdsArea, e_running_number) == rds_layout::first_entry(0x8cb70));
// Lies 160 bytes after e_running_number, which makes kRdsMaxEMessages 20.
static_assert(offsetof(RdsArea, e_header_block) == rds_layout::first_entry(0x8cc10));
static_assert(offsetof(RdsArea, first_e_header_block) == 0x8ccb8 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_service) == 0x8ccbf + 1 - rds_layout::kBase);
// Holds only with the 20 reserved bytes after e_service; without them the compiler would align
// this field at 47144 instead of 47160.
static_assert(offsetof(RdsArea, e_value3) == rds_layout::first_entry(0x8cdf8));
static_assert(offsetof(RdsArea, e_coding) == 0x8ce9f + 1 - rds_layout::kBase);
static_assert(offsetof(RdsArea, e_value7) == rds_layout::first_entry(0x8d000));
// Besides the one byte for row 0, a whole column of 20 bytes is skipped, because column 0 of the
// engine's table holds no text. Its place is the last 20 bytes of e_value7.
static_assert(offsetof(RdsArea, e_text) == 0x8d093 + 1 + 20 - rds_layout::kBase);  // text from k = 1
static_assert(offsetof(RdsArea, e_header_count) == 0x8d148 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_e_code) == 0x8d150 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_e_service) == 0x8d155 - rds_layout::kBase);
static_assert(offsetof(RdsArea, summary_e_traffic) == 0x8d15c - rds_layout::kBase);
// The last of its 17 characters is at 0x8d173, which leaves the 4 reserved bytes to the end of the
// area.
static_assert(offsetof(RdsArea, summary_e_coding) == 0x8d163 - rds_layout::kBase);

}  // namespace fmana
