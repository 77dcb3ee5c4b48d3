// SPDX-License-Identifier: Apache-2.0
// The candidate table of the tone search and its two small helpers: a stable
// merge sort of the rows by one column, and the position of a minimum.
#pragma once

#include "tones/tone_types.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace fmana {

/// One candidate peak: the three columns of the table, numbered 1 to 3.
struct ToneCandidate {
    double frequency_hz = 0.0;   // column 1
    double level_db = 0.0;       // column 2
    double prominence_db = 0.0;  // column 3: level above the peak's base

    /// Column 1, 2 or 3 (anything else reads the level).
    [[nodiscard]] double column(int number) const;
};

/// Stable bottom-up merge sort of rows by column |column| (1..3): ascending
/// when column > 0, descending when column < 0, NaN values last either way.
/// scratch holds at least rows.size() rows. A column outside +-1..3 leaves
/// the rows as they are.
void sort_rows_by_column(std::span<ToneCandidate> rows, int column, std::span<ToneCandidate> scratch);

/// 0-based position of the first smallest value, NaN values skipped;
/// 0 when every value is NaN or values is empty.
[[nodiscard]] std::size_t index_of_minimum(std::span<const double> values);

}  // namespace fmana
