// SPDX-License-Identifier: Apache-2.0
// The RDS front end: mixing of the 57 kHz carrier to 0 Hz, decimation in two
// stages to 10656.25 Hz, the carrier (from the pilot, or recovered from the
// signal itself), and an optional high-pass.
#pragma once

#include "rds/chain/carrier_recovery.hpp"
#include "rds/chain/split_signal.hpp"
#include "rds/code/multiplex_rate.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace fmana {

struct FrontEndSettings {
    double rate_hz = kRdsMultiplexRate_hz;
    bool carrier_from_signal = true;  ///< false: from the pilot below
    double pilot_phase_rad = 0.0;     ///< pilot's phase and frequency offset; the carrier is three times them
    double pilot_offset_hz = 0.0;
    double phase_offset_rad = 0.0;  ///< added to the pilot-derived carrier phase
    bool high_pass = false;
};

enum class FrontEndOutcome : std::uint8_t { done, bad_rate, no_room };

struct FrontEndResult {
    FrontEndOutcome outcome = FrontEndOutcome::bad_rate;
    std::string_view message;
    CarrierEstimate carrier;         ///< the carrier used for mixing
    std::size_t baseband_count = 0;  ///< samples written
    double baseband_rate_hz = 0.0;   ///< rate / (4·decimation)
    std::size_t decimation = 0;      ///< first stage: 3 or 5
};

/// Number of baseband samples for count multiplex samples: floor(floor(count/D)/4).
[[nodiscard]] std::size_t rds_baseband_count(std::size_t count, std::size_t decimation);

/// Turns the multiplex signal into the RDS baseband: the multiplex mixed
/// with √2·cos(2π(57000 + offset)·s/rate + phase) at sample s (from 0),
/// filtered and decimated. baseband, and when the carrier is recovered from
/// the signal also quadrature (scratch for the quadrature branch), must hold
/// rds_baseband_count() values.
[[nodiscard]] FrontEndResult rds_front_end(const SplitSignal& multiplex, const FrontEndSettings& settings,
                                           std::span<double> baseband, std::span<double> quadrature);

}  // namespace fmana
