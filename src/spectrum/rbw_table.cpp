// SPDX-License-Identifier: Apache-2.0
#include "spectrum/rbw_table.hpp"

#include <array>
#include <span>

namespace fmana {
namespace {

struct RbwRow {
    double longer_than_s;
    double rbw_hz;
};

// The window needs about c*fs/RBW samples (c = 3.74 bins for flattop, 1.90
// for Blackman-Harris); each row keeps that below the capture length with
// margin for averaging. Rows are tried in order.
constexpr std::array<RbwRow, 10> kFlattopRows = {{
    {0.1033, 50.0},
    {0.052, 100.0},
    {0.0257, 200.0},
    {0.014, 300.0},
    {0.013, 500.0},
    {0.0065, 1000.0},
    {0.0033, 1200.0},
    {0.0017, 2500.0},
    {0.0009, 5000.0},
    {0.00022, 10000.0},
}};

constexpr std::array<RbwRow, 9> kBlackmanHarrisRows = {{
    {0.052, 50.0},
    {0.0257, 100.0},
    {0.013, 200.0},
    {0.0065, 500.0},
    {0.0033, 1000.0},
    {0.0017, 1300.0},
    {0.0009, 2500.0},
    {0.0004, 5000.0},
    {0.00022, 10000.0},
}};

constexpr double kShortCaptureRbw_hz = 15000.0;

double first_row(std::span<const RbwRow> rows, double duration_s) {
    for (const RbwRow& row : rows) {
        if (duration_s > row.longer_than_s) {
            return row.rbw_hz;
        }
    }
    return kShortCaptureRbw_hz;
}

}  // namespace

double minimum_rbw_hz(double duration_s, bool flattop) {
    return flattop ? first_row(kFlattopRows, duration_s) : first_row(kBlackmanHarrisRows, duration_s);
}

}  // namespace fmana
