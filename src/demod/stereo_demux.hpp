// SPDX-License-Identifier: Apache-2.0
// The stereo demultiplexer: from the multiplex signal (Hz of deviation) to
// the sum signal (L+R)/2 and the difference signal (L-R)/2, low-passed to
// 15 kHz and decimated, with the pilot estimate that decides between stereo
// and mono.
#pragma once

#include "demod/pilot_estimate.hpp"
#include "demod/stereo_tables.hpp"

#include <cstddef>
#include <span>

namespace fmana {

/// Input samples the demultiplexer needs: the outputs start at sample 700,
/// after the audio low-pass has settled, and the pilot estimate needs 500.
inline constexpr std::size_t kMinStereoSamples = 800;
/// Index (from 0) of the input sample that becomes the first output sample.
inline constexpr std::size_t kStereoSettleSamples = 699;

/// The filters of one multiplex rate: the 213125 Hz sets at exactly
/// 213125 Hz, the 127875 Hz sets at every other rate.
struct StereoFilters {
    const BiquadCascadeTable<kAudioLowpassSections>* audio;
    PilotFilter pilot;
};

[[nodiscard]] StereoFilters stereo_filters(double rate_hz);

/// Output grid: every factor-th low-passed sample from index
/// kStereoSettleSamples on, count of them.
struct StereoGrid {
    std::size_t factor = 1;
    std::size_t count = 0;
    double output_rate_hz = 0.0;  // rate_hz / factor: the rate the outputs really have
};

/// Decimation by round(rate/output rate) when the output rate is below
/// rate_hz, none otherwise; count = floor((n - 700) / factor) (0 below 700).
[[nodiscard]] StereoGrid stereo_grid(std::size_t n, double rate_hz, double output_rate_hz);

struct StereoSettings {
    double rate_hz = 0.0;            // of the multiplex
    double output_rate_hz = 0.0;     // requested output rate (> 0)
    double difference_gain = 1.0;    // applied to the difference signal
    bool quadrature_carrier = true;  // + pi/2 on the regenerated carrier
    bool force_stereo = false;       // stereo without the level and stability tests
};

/// Two arrays of at least x.size() values for the cascades, and the pilot's buffers.
struct StereoBuffers {
    std::span<double> first;
    std::span<double> second;
    PilotWork& pilot;
};

struct StereoOutcome {
    StereoGrid grid;
    double sum_power_hz2 = 0.0;  // mean square of the sum signal
    PilotEstimate pilot;
};

/// Demultiplexes x (at least kMinStereoSamples values, at most
/// buffers.first.size()): sum_out[0..count) gets the sum signal less its
/// mean, difference_out[0..count) the difference signal when the pilot
/// estimate says stereo and zeros otherwise (both at least count long).
[[nodiscard]] StereoOutcome demultiplex_stereo(std::span<const double> x, const StereoSettings& settings,
                                               const StereoBuffers& buffers, std::span<double> sum_out,
                                               std::span<double> difference_out);

}  // namespace fmana
