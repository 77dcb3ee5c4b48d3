// SPDX-License-Identifier: Apache-2.0
// The RDS front end's filter tables. Each lives in its own file under
// tables/, written by tools/design/design_rds_tables.py, whose header says
// how it was designed and which response it meets.
#pragma once

#include <array>

namespace fmana {

/// First stage at 127875 Hz (decimation by 3): -3 dB near 16.9 kHz, -40 dB near 30.2 kHz.
extern const std::array<double, 21> kRdsFirstStage21;
/// First stage at 213125 Hz (decimation by 5): -3 dB near 18.0 kHz, -40 dB near 29.1 kHz.
extern const std::array<double, 41> kRdsFirstStage41;
/// Second stage at 42625 Hz (decimation by 4): -1 dB near 1.68 kHz, -3 dB near 2.11 kHz, -40 dB near 3.88 kHz.
extern const std::array<double, 61> kRdsSecondStage61;
/// Optional high-pass at 10656.25 Hz: DC gain 0, -3 dB near 373 Hz, flat from 700 Hz.
extern const std::array<double, 51> kRdsHighPass51;

}  // namespace fmana
