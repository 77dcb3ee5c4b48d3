// SPDX-License-Identifier: Apache-2.0
// The demodulator's FIR coefficient tables. Each table lives in its own file
// under tables/, written by tools/design/design_fir_tables.py, whose header
// says how it was designed and which response it meets.
#pragma once

#include <array>

namespace fmana {

/// Decimation by 5 after the discriminator, 639375 Hz: -6 dB near 78 kHz, -60 dB near 98 kHz.
extern const std::array<double, 81> kFirT81;
/// Decimation by 3 after the discriminator, 639375 Hz: -6 dB near 91 kHz, -60 dB near 117 kHz.
extern const std::array<double, 57> kFirT57;
/// Channel filter, 639375 Hz, wide: -6 dB near 302 kHz, -60 dB near 320 kHz.
extern const std::array<double, 53> kFirC53;
/// Channel filter, 639375 Hz, 120 kHz setting: -6 dB near 101 kHz, -60 dB near 128 kHz.
extern const std::array<double, 53> kFirC53N;
/// Channel filter, 639375 Hz, 240 kHz setting: -6 dB near 209 kHz, -60 dB near 246 kHz.
extern const std::array<double, 41> kFirC41W;
/// Channel filter, 1278750 Hz, wide: -6 dB near 179 kHz, -60 dB near 249 kHz.
extern const std::array<double, 41> kFirC41;
/// Channel filter, 1278750 Hz, 120 kHz setting: -6 dB near 102 kHz, -60 dB near 131 kHz.
extern const std::array<double, 101> kFirC101;
/// Half-band decimation by 2 of the discriminator output at 1278750 Hz:
/// flat within 1e-6 to 100 kHz, below -100 dB from 539375 Hz.
extern const std::array<double, 19> kFirHalfBand19;

}  // namespace fmana
