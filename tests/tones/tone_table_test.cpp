// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_table.hpp"
#include "tones/tone_types.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace fmana {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> column_of(const std::vector<ToneCandidate>& rows, int column) {
    std::vector<double> out;
    for (const ToneCandidate& r : rows) {
        out.push_back(r.column(column));
    }
    return out;
}

TEST(SortRowsByColumn, DescendingByLevelKeepsTheOrderOfEqualLevels) {
    // Rows carry their original position in the prominence column.
    std::vector<ToneCandidate> rows = {{100, -20, 0}, {200, -10, 1}, {300, -20, 2}, {400, -5, 3}, {500, -10, 4}};
    std::array<ToneCandidate, 8> scratch{};
    sort_rows_by_column(rows, -2, scratch);
    EXPECT_EQ(column_of(rows, 2), (std::vector<double>{-5, -10, -10, -20, -20}));
    EXPECT_EQ(column_of(rows, 3), (std::vector<double>{3, 1, 4, 0, 2}));  // stable
}

TEST(SortRowsByColumn, AscendingAndDescendingPutNaNLast) {
    std::vector<ToneCandidate> rows = {{kNaN, 0, 0}, {300, 0, 1}, {100, 0, 2}, {kNaN, 0, 3}, {200, 0, 4}};
    std::array<ToneCandidate, 5> scratch{};
    sort_rows_by_column(rows, 1, scratch);
    EXPECT_EQ(column_of(rows, 3), (std::vector<double>{2, 4, 1, 0, 3}));
    sort_rows_by_column(rows, -1, scratch);
    EXPECT_EQ(column_of(rows, 3), (std::vector<double>{1, 4, 2, 0, 3}));
}

TEST(SortRowsByColumn, MatchesAStableSortOverManyLengths) {
    std::array<ToneCandidate, kMaxToneCandidates> scratch{};
    for (std::size_t n : {0U, 1U, 2U, 3U, 7U, 64U, 100U, 1499U, 1500U}) {
        std::vector<ToneCandidate> rows(n);
        for (std::size_t k = 0; k < n; ++k) {
            // Few distinct keys, so stability is exercised.
            rows[k] = {0.0, static_cast<double>((k * 7919U) % 13U), static_cast<double>(k)};
        }
        std::vector<ToneCandidate> expected = rows;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ToneCandidate& a, const ToneCandidate& b) { return a.level_db > b.level_db; });
        sort_rows_by_column(rows, -2, scratch);
        EXPECT_EQ(column_of(rows, 3), column_of(expected, 3)) << "n = " << n;
    }
}

TEST(SortRowsByColumn, ColumnOutsideTheTableOrShortScratchLeavesRowsAlone) {
    std::vector<ToneCandidate> rows = {{1, 1, 0}, {2, 2, 1}};
    std::array<ToneCandidate, 2> scratch{};
    sort_rows_by_column(rows, 0, scratch);
    sort_rows_by_column(rows, 4, scratch);
    sort_rows_by_column(rows, -2, std::span<ToneCandidate>(scratch).first(1));
    EXPECT_EQ(column_of(rows, 3), (std::vector<double>{0, 1}));
}

TEST(IndexOfMinimum, FirstSmallestSkippingNaN) {
    EXPECT_EQ(index_of_minimum(std::vector<double>{3, 1, 2, 1}), 1U);
    EXPECT_EQ(index_of_minimum(std::vector<double>{kNaN, 5, kNaN, 4}), 3U);
    EXPECT_EQ(index_of_minimum(std::vector<double>{kNaN, kNaN}), 0U);
    EXPECT_EQ(index_of_minimum(std::vector<double>{}), 0U);
}

// Reported frequencies are multiples of the reporting step, halves away from zero.
TEST(RoundToStep, HalvesGoAwayFromZero) {
    struct Case {
        double x, step, expected;
    };
    for (const Case c :
         {Case{1002.4, 5, 1000}, Case{1002.5, 5, 1005}, Case{997.4, 5, 995}, Case{997.5, 5, 1000}, Case{-2.5, 5, -5},
          Case{1234.5, 1, 1235}, Case{1002.4, 0, 1002.4}, Case{1002.4, -5, 1002.4}, Case{1002.4, kNaN, 1002.4}}) {
        EXPECT_EQ(round_to_step(c.x, c.step), c.expected) << c.x << " step " << c.step;
    }
}

TEST(CountFrom, TruncatesAndLimits) {
    EXPECT_EQ(count_from(3.9, 50), 3U);
    EXPECT_EQ(count_from(80, 50), 50U);
    EXPECT_EQ(count_from(-1, 50), 0U);
    EXPECT_EQ(count_from(kNaN, 50), 0U);
    EXPECT_EQ(count_from(std::numeric_limits<double>::infinity(), 50), 50U);
}

}  // namespace
}  // namespace fmana
