// SPDX-License-Identifier: Apache-2.0
// RDS sensitivity: how much of the RDS data the whole-recording decoder
// gives back as the carrier-to-noise ratio falls. A group sequence is put on
// the generator's stereo multiplex (RDS at 3 kHz deviation), FM-modulated
// at 639375 Hz with white noise at each C/N (measured in 200 kHz) and each
// seed, demodulated by the plain discriminator and decoded; every decoded
// block is compared with the block sent in its place.
#pragma once

#include <fmana/rds_decoder.hpp>
#include <fmana/synth.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fmana::cli {

/// One set of conditions: how the decoder finds its carrier and how far the
/// transmitter's bit clock is off its nominal 1187.5 Hz.
struct SensitivityCondition {
    std::string name;
    rds::CarrierSource carrier = rds::CarrierSource::automatic;
    double bit_rate_error_ppm = 0.0;
};

/// What the decoder gave back at one C/N, summed over the seeds.
struct SensitivityPoint {
    double cn_db = 0.0;
    std::uint64_t blocks_sent = 0;     ///< intact blocks sent within the signal
    std::uint64_t blocks_decoded = 0;  ///< handed on and equal to the block sent
    std::uint64_t blocks_wrong = 0;    ///< handed on but different from the block sent
    std::uint64_t groups_sent = 0;     ///< groups of four intact blocks
    std::uint64_t groups_decoded = 0;  ///< all four blocks decoded correctly

    [[nodiscard]] double block_rate() const;
    [[nodiscard]] double group_rate() const;
    /// Wrong blocks among all blocks handed on.
    [[nodiscard]] double wrong_rate() const;
    SensitivityPoint& operator+=(const SensitivityPoint& other);
};

struct SensitivitySettings {
    std::vector<double> cn_db;
    std::size_t seeds = 5;
    double duration_s = 20.0;
    /// The groups sent, cyclically; empty: the generator's own programme.
    std::vector<synth::RdsGroup> groups;
    /// Bits of `groups` to send inverted (blocks a log's receiver lost); such blocks are not counted.
    std::vector<std::size_t> bit_errors;
    std::size_t threads = 1;
};

struct SensitivityCurve {
    SensitivityCondition condition;
    std::vector<SensitivityPoint> points;  ///< in the order of SensitivitySettings::cn_db
    std::optional<double> cn90_db;         ///< lowest C/N decoding 90 % of blocks
    std::optional<double> cn50_db;
};

/// The C/N at which the block rate crosses `rate` (0..1) coming down from
/// the highest C/N, by linear interpolation between neighbouring points
/// (sorted by C/N here); nothing when no point reaches it. A point above the
/// rate at the lowest C/N measured gives that C/N.
[[nodiscard]] std::optional<double> sensitivity_crossing(std::span<const SensitivityPoint> points, double rate);

/// Counts one decode against what was sent: `sent` are the groups in the
/// order sent from t = 0 at `bit_rate_hz`, `damaged` the bit positions sent
/// inverted, `duration_s` the signal's length; decoded groups are placed by
/// their time.
[[nodiscard]] SensitivityPoint score_decode(std::span<const synth::RdsGroup> sent, std::span<const std::size_t> damaged,
                                            double bit_rate_hz, double duration_s,
                                            std::span<const rds::RawGroup> decoded);

/// Measures one condition at every C/N of the settings. `tick` is called
/// after every run (C/N and seed), from any thread, one call at a time.
[[nodiscard]] SensitivityCurve measure_sensitivity(const SensitivityCondition& condition,
                                                   const SensitivitySettings& settings,
                                                   const std::function<void()>& tick = {});

}  // namespace fmana::cli
