// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/rds_area_read.hpp"
#include "common/array_places.hpp"
#include "rds/chain/rds_summary.hpp"

#include <algorithm>

namespace fmana {
namespace {

// Turns a filled result area back into typed values without changing it: blocks for the bit-error
// rate, PI codes, RadioText and E message text. Stored counts are limited to the table sizes
// before they serve as loop bounds. The PI list and RadioText walk the same rows, chosen by
// complete_rows from the summary group, and both texts are built by append_run, so they share one
// rule for ending a row. The area must already hold the decoded groups and the summary.
constexpr double kRadioTextGroup = 2.0;  // group type 2: RadioText (IEC 62106, 3.1.5.3)
constexpr char kCarriageReturn = 0x0D;

// Adds one group's or message's characters: a carriage return as a blank, a
// byte below 13 as a signed character ends the run.
template <std::size_t Capacity, std::size_t Columns, std::size_t Rows>
void append_run(ReceivedText<Capacity>& text, const CharTable<Columns, Rows>& table, std::size_t row) {
    for (std::size_t k = 0; k < Columns; ++k) {
        const char c = table.at(row, k);
        // The cast gives the same result where plain char is unsigned: 0xE9 becomes -23 and ends
        // the run.
        if (static_cast<signed char>(c) < kCarriageReturn) {
            return;
        }
        // A full text drops further characters: with a capacity of 49, twelve groups of 4 give 48
        // and the thirteenth adds one.
        if (text.length < Capacity) {
            text.chars[text.length++] = c == kCarriageReturn ? ' ' : c;
        }
    }
}

bool is_block_type(double stored, std::initializer_list<double> types) {
    return std::find(types.begin(), types.end(), stored) != types.end();
}

// Rows of the complete groups from the summary group on, within the tables.
struct GroupRows {
    std::size_t first = 0;  // row of the summary group
    std::size_t count = 0;
};

GroupRows complete_rows(const RdsArea& area) {
    const std::size_t group = rds_summary_group(area);
    if (group == 0) {
        return {};
    }
    const std::size_t complete = array_places(area.complete_groups, kRdsMaxGroups);
    // The second limit keeps first + count within the 20 rows: group 3 with 20 complete groups
    // gives first 2 and count 18.
    return {group - 1, std::min(complete, kRdsMaxGroups - (group - 1))};
}

}  // namespace

AreaBlocks rds_area_blocks(const RdsArea& area) {
    AreaBlocks out;
    out.count = array_places(area.block_count, kRdsMaxBlocks);
    for (std::size_t b = 0; b < out.count; ++b) {
        RdsBlock& block = out.blocks[b];
        for (std::size_t i = 0; i < kRdsInfoBits; ++i) {
            const unsigned bit = area.block_bits[b][i] != 0.0 ? 1U : 0U;
            // Sixteen shifts bring the first transmitted bit to bit 15, the reverse of
            // write_block_sync.
            block.info = static_cast<std::uint16_t>((static_cast<unsigned>(block.info) << 1U) | bit);
        }
        const double status = area.block_status[b];
        block.status = status < 0.0    ? BlockStatus::clean
                       : status == 0.0 ? BlockStatus::corrected
                                       : BlockStatus::uncorrectable;
        const double type = area.block_type[b];
        // The range is tested before the cast, so 0, a number above 6 or NaN becomes none and is
        // never converted.
        block.type = type >= 1.0 && type <= 6.0 ? static_cast<BlockType>(static_cast<int>(type)) : BlockType::none;
    }
    out.first_a = array_places(area.first_a_block, out.count);
    out.complete_groups = array_places(area.complete_groups, kRdsMaxBlocks);
    return out;
}

PiList rds_pi_list(const RdsArea& area) {
    PiList list;
    const GroupRows rows = complete_rows(area);
    for (std::size_t j = 0; j < rows.count; ++j) {
        for (std::size_t k = 0; k < 4; ++k) {
            list.codes[j][k] = area.pi_hex.at(rows.first + j, k);
        }
    }
    list.count = rows.count;
    return list;
}

ReceivedText<kRdsTextChars> rds_radiotext(const RdsArea& area) {
    ReceivedText<kRdsTextChars> text;
    const GroupRows rows = complete_rows(area);
    const auto* const first = area.group_type + rows.first;
    // An empty row range finds nothing, so a missing summary group also ends here.
    text.present = std::find(first, first + rows.count, kRadioTextGroup) != first + rows.count;
    if (!text.present) {
        return text;
    }
    for (std::size_t j = 0; j < rows.count; ++j) {
        if (area.group_type[rows.first + j] == kRadioTextGroup) {
            append_run(text, area.radiotext, rows.first + j);
        }
    }
    // The stream ends inside the next group: its characters so far.
    const std::size_t blocks = array_places(area.block_count, kRdsMaxBlocks);
    const std::size_t next = rows.first + rows.count;
    constexpr double kC = 3.0, kCprime = 4.0, kD = 5.0, kE = 6.0;
    // The first two tests guard the indices blocks - 1 and next. A last block of type A or B means
    // that the stream ended before the group's text places began.
    if (blocks > 0 && next < kRdsMaxGroups && is_block_type(area.block_type[blocks - 1], {kC, kCprime, kD, kE}) &&
        area.group_type[next] == kRadioTextGroup) {
        append_run(text, area.radiotext, next);
    }
    return text;
}

ReceivedText<kRdsTextChars> rds_e_text(const RdsArea& area) {
    ReceivedText<kRdsTextChars> text;
    // The first letter is enough to tell ASCII from Translation Table.
    text.present = area.e_indicator > -1.0 && area.summary_e_coding[0] == 'A';
    if (!text.present) {
        return text;
    }
    // The messages found, as many as the tables hold.
    const std::size_t messages = array_places(area.e_header_count, kRdsMaxEMessages);
    for (std::size_t m = 0; m < messages; ++m) {
        append_run(text, area.e_text, m);
    }
    return text;
}

}  // namespace fmana
