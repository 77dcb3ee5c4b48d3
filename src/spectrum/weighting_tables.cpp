// SPDX-License-Identifier: Apache-2.0
#include "spectrum/weighting_tables.hpp"

namespace fmana {

// ITU-R BS.468-4 table 1, the points around the +12.2 dB peak at 6.3 kHz.
const std::array<WeightingPoint, 7> kItuR468Table = {{
    {4000.0, 10.5},
    {5000.0, 11.7},
    {6300.0, 12.2},
    {7100.0, 12.0},
    {8000.0, 11.4},
    {9000.0, 10.1},
    {10000.0, 8.1},
}};

// Psophometric weighting for telephone circuits (CCITT P.53 / ITU-T O.41),
// 0 dB at 800 Hz, +1 dB at 1 kHz.
const std::array<WeightingPoint, 24> kPsophometricTable = {{
    {16.66, -85.0}, {50.0, -63.0},  {100.0, -41.0},  {200.0, -21.0},  {300.0, -10.6},  {400.0, -6.3},
    {500.0, -3.6},  {600.0, -2.0},  {700.0, -0.9},   {800.0, 0.0},    {900.0, 0.6},    {1000.0, 1.0},
    {1200.0, 0.0},  {1400.0, -0.9}, {1600.0, -1.7},  {1800.0, -2.4},  {2000.0, -3.0},  {2500.0, -4.2},
    {3000.0, -5.6}, {3500.0, -8.5}, {4000.0, -15.0}, {4500.0, -25.0}, {5000.0, -36.0}, {6000.0, -43.0},
}};

}  // namespace fmana
