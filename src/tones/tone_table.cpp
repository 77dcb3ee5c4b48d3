// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fmana {

// Orders candidate rows by one column and finds the position of a minimum, keeping NaN from
// disturbing either. The sort merges back and forth between the caller's rows and the scratch,
// reading its keys through column().
double ToneCandidate::column(int number) const {
    switch (number) {
        case 1:
            return frequency_hz;
        case 3:
            return prominence_db;
        default:
            return level_db;
    }
}

namespace {

// True when a must come before b. NaN sorts last in both directions, and
// equal values keep their order (the merge takes the left run on ties).
bool before(double a, double b, bool ascending) {
    // Testing a first makes two NaNs count as equal, so their rows keep their order.
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return ascending ? a < b : a > b;
}

}  // namespace

void sort_rows_by_column(std::span<ToneCandidate> rows, int column, std::span<ToneCandidate> scratch) {
    const int number = std::abs(column);
    if (number < 1 || number > 3 || scratch.size() < rows.size()) {
        return;
    }
    const bool ascending = column > 0;
    const std::size_t n = rows.size();
    std::span<ToneCandidate> from = rows;
    std::span<ToneCandidate> to = scratch.first(n);
    // Sorted runs double in length each pass: 5 rows take widths 1, 2 and 4.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            // Clamping to n handles a short tail: with n = 5, width 2 and left 4, middle and right
            // are both 5, so the last row is just copied across.
            const std::size_t middle = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left;
            std::size_t j = middle;
            std::size_t out = left;
            while (i < middle && j < right) {
                // The right element goes first only when strictly before the left one.
                if (before(from[j].column(number), from[i].column(number), ascending)) {
                    to[out++] = from[j++];
                } else {
                    to[out++] = from[i++];
                }
            }
            while (i < middle) {
                to[out++] = from[i++];
            }
            while (j < right) {
                to[out++] = from[j++];
            }
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted rows lie in scratch, as with the three passes for 5
    // rows.
    if (from.data() != rows.data()) {
        std::copy(from.begin(), from.end(), rows.begin());
    }
}

std::size_t index_of_minimum(std::span<const double> values) {
    std::size_t best = 0;
    bool found = false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (std::isnan(values[k])) {
            continue;
        }
        // found lets the first number replace index 0, which may hold a NaN that no comparison
        // would beat.
        if (!found || values[k] < values[best]) {
            best = k;
            found = true;
        }
    }
    return best;
}

}  // namespace fmana
