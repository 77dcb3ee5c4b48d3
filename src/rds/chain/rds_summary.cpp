// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/rds_summary.hpp"
#include "common/array_places.hpp"

namespace fmana {
namespace {

constexpr double kTypeE = 6.0;                 // block type E as the area stores it
constexpr std::size_t kSecondServiceWord = 8;  // "Traffic"/"EWS" from column 8

// Stops at count, the end of out or the last column, whichever comes first. Places of out not
// reached keep their old content, and no terminator is added.
template <std::size_t Columns, std::size_t Rows, std::size_t N>
void copy_row(const CharTable<Columns, Rows>& table, std::size_t row, std::size_t first, char (&out)[N],
              std::size_t count) {
    for (std::size_t k = 0; k < count && k < N && first + k < Columns; ++k) {
        out[k] = table.at(row, first + k);
    }
}

}  // namespace

std::size_t rds_summary_group(const RdsArea& area) {
    // Written as negated comparisons so that a NaN in either field also gives 0.
    if (!(area.e_indicator < 1.0) || !(area.first_a_block >= 1.0)) {
        return 0;
    }
    // With first_a_block 3, a leading E block gives group 1 and any other leading type gives group
    // 2.
    return area.first_a_block == 1.0 || area.block_type[0] == kTypeE ? 1 : 2;
}

void write_summary(RdsArea& area) {
    const std::size_t group = rds_summary_group(area);
    if (group != 0) {
        // Groups count from 1, table rows from 0.
        const std::size_t row = group - 1;
        area.summary_group = static_cast<double>(group);
        copy_row(area.pi_hex, row, 0, area.summary_pi, 4);
        const std::size_t length = array_places(area.pty_name_len[row], sizeof area.summary_pty);
        copy_row(area.pty_name, row, 0, area.summary_pty, length);
        area.pty_name_len_summary = static_cast<double>(length);
        copy_row(area.call_letters, row, 0, area.summary_call, 4);
    }
    // Independent of the group part above: an e_indicator of 1 gives group 0, yet the E message is
    // still copied.
    if (area.e_indicator > -1.0) {
        copy_row(area.e_code, 0, 0, area.summary_e_code, 4);
        copy_row(area.e_service, 0, 0, area.summary_e_service, sizeof area.summary_e_service);
        // Both service fields come from row 0 of the same table, this one starting at column 8.
        copy_row(area.e_service, 0, kSecondServiceWord, area.summary_e_traffic, sizeof area.summary_e_traffic);
        copy_row(area.e_coding, 0, 0, area.summary_e_coding, sizeof area.summary_e_coding);
    }
}

}  // namespace fmana
