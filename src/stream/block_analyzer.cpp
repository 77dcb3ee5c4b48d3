// SPDX-License-Identifier: Apache-2.0
#include "stream/block_analyzer.hpp"

#include "dsp/lowpass_design.hpp"

#include <algorithm>
#include <cmath>

namespace fmana::stream {
namespace {

// 4x interpolation at 852.5 kHz: 65 taps (17 per phase), passing the
// multiplex (to 80 kHz; RDS ends at 59.4 kHz) and stopping the first image,
// which begins at 213125 - 80000 Hz. The cut-off is half the multiplex rate
// and the centre a multiple of 4, so every fourth tap is zero but the
// centre one: scaled to 1, phase 0 gives the samples themselves, and the
// true peak is never below the sample peak.
constexpr std::size_t kOversampling = 4;
constexpr std::size_t kTapsPerPhase = 17;
constexpr std::size_t kInterpolatorTaps = 65;
constexpr double kInterpolationPass_hz = 80000.0;

double level_db(double rms_hz) {
    // Re the RMS of a sine of 75 kHz peak; -1000 for silence.
    const double reference = kMaxDeviation_hz / std::sqrt(2.0);
    return rms_hz > 0.0 ? 20.0 * std::log10(rms_hz / reference) : -1000.0;
}

}  // namespace

double carrier_offset_hz(std::span<const double> multiplex_hz, std::span<const double> window) {
    // Hann-weighted: a plain mean over a block that holds a fractional
    // number of cycles of a tone is off by up to A / (π cycles), 190 Hz for
    // a 1 kHz tone of 60 kHz in a 0.1 s block; the window's sidelobes bring
    // that below 0.1 Hz.
    double sum = 0.0;
    double weight = 0.0;
    for (std::size_t n = 0; n < multiplex_hz.size(); ++n) {
        sum += window[n] * multiplex_hz[n];
        weight += window[n];
    }
    return weight > 0.0 ? sum / weight : 0.0;
}

BlockAnalyzer::BlockAnalyzer() {
    const double rate_hz = kOversampling * kMultiplexRate_hz;
    interpolator_ = kaiser_lowpass_taps(rate_hz, kInterpolationPass_hz, kMultiplexRate_hz - kInterpolationPass_hz, 80.0,
                                        kInterpolatorTaps);
    const double centre = interpolator_[kInterpolatorTaps / 2];
    for (std::size_t k = 0; k < interpolator_.size(); ++k) {
        // Zeros of the sinc: exactly zero, not the rounding of sin(kπ).
        interpolator_[k] = (k % kOversampling == (kInterpolatorTaps / 2) % kOversampling && k != kInterpolatorTaps / 2)
                               ? 0.0
                               : interpolator_[k] / centre;
    }
    interpolator_.resize(kOversampling * kTapsPerPhase, 0.0);
}

void BlockAnalyzer::oversampled_peaks(double mean_hz, const MultiplexBlock& block, BlockFigures& figures,
                                      BlockTotals& totals) {
    const std::size_t history = block.history_hz.size();
    joined_.resize(history + block.multiplex_hz.size());
    for (std::size_t n = 0; n < history; ++n) {
        joined_[n] = block.history_hz[n] - mean_hz;
    }
    for (std::size_t n = 0; n < block.multiplex_hz.size(); ++n) {
        joined_[history + n] = block.multiplex_hz[n] - mean_hz;
    }
    // Output phase p of input n: Σ_k h[kOversampling k + p] x[n - k], summed
    // over k for all n at once (which vectorises); the first block begins
    // where the filter has a full window.
    const std::size_t start = std::max(history, kTapsPerPhase - 1);
    const std::size_t count = joined_.size() - std::min(start, joined_.size());
    interpolated_.resize(count);
    double peak = 0.0;
    for (std::size_t p = 0; p < kOversampling; ++p) {
        std::fill(interpolated_.begin(), interpolated_.end(), 0.0);
        for (std::size_t k = 0; k < kTapsPerPhase; ++k) {
            const double tap = interpolator_[kOversampling * k + p];
            const double* x = joined_.data() + start - k;
            for (std::size_t n = 0; n < count; ++n) {
                interpolated_[n] += tap * x[n];
            }
        }
        for (const double y : interpolated_) {
            const double magnitude = std::abs(y);
            peak = std::max(peak, magnitude);
            totals.above_limit += magnitude > kMaxDeviation_hz ? 1 : 0;
            // The deviation never reaches half the I/Q rate, far below the last bin's edge.
            const double bin = magnitude / kHistogramBin_hz;
            ++totals.histogram[bin < static_cast<double>(kHistogramBins - 1) ? static_cast<std::size_t>(bin)
                                                                             : kHistogramBins - 1];
        }
    }
    totals.oversampled += kOversampling * (joined_.size() - std::min(start, joined_.size()));
    figures.true_peak_hz = peak;
}

void BlockAnalyzer::analyze(const MultiplexBlock& block, BlockFigures& figures, BlockTotals& totals) {
    figures = BlockFigures{};
    totals = BlockTotals{};
    const std::vector<double>& x = block.multiplex_hz;
    figures.index = block.index;
    figures.start_s = block.start_s;
    figures.duration_s = static_cast<double>(x.size()) / block.rate_hz;
    figures.channel_power_db = block.channel_power_db;
    figures.adjacent_power_db = block.adjacent_power_db;
    if (x.empty()) {
        return;
    }
    const double mean = carrier_offset_hz(x, windows_.get(x.size()));
    figures.carrier_offset_hz = mean;
    deviation_.resize(x.size());
    double squares = 0.0;
    double high = -1e300;
    double low = 1e300;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double d = x[n] - mean;
        deviation_[n] = d;
        squares += d * d;
        high = std::max(high, d);
        low = std::min(low, d);
    }
    figures.peak_positive_hz = high;
    figures.peak_negative_hz = low;
    figures.rms_deviation_hz = std::sqrt(squares / static_cast<double>(x.size()));
    oversampled_peaks(mean, block, figures, totals);

    // The power sums of the 60 s windows the block touches.
    std::size_t n = 0;
    while (n < x.size() && totals.window_count < totals.windows.size()) {
        const std::uint64_t sample = block.first_sample + n;
        const std::uint64_t window = sample / kPowerWindowSamples;
        const std::uint64_t window_end = (window + 1) * kPowerWindowSamples;
        const std::size_t end =
            static_cast<std::size_t>(std::min<std::uint64_t>(window_end - block.first_sample, x.size()));
        BlockTotals::WindowSum& part = totals.windows[totals.window_count++];
        part.window = window;
        for (; n < end; ++n) {
            part.sum_hz2 += deviation_[n] * deviation_[n];
            ++part.count;
        }
    }

    figures.subcarriers_measured = x.size() >= kMinSubcarrierSamples;
    const PilotFigures pilot = subcarriers_.pilot(deviation_, block.first_sample);
    figures.pilot_present = pilot.present;
    figures.pilot_deviation_hz = pilot.deviation_hz;
    figures.pilot_offset_hz = pilot.present ? pilot.offset_hz : 0.0;
    const RdsFigures rds = subcarriers_.rds(deviation_, block.first_sample, pilot);
    figures.rds_present = rds.present;
    figures.rds_deviation_hz = rds.deviation_hz;
    figures.pilot_rds_phase_deg = rds.phase_deg;
    if (pilot.present) {
        const StereoLevels levels = subcarriers_.stereo(deviation_, block.first_sample, pilot);
        figures.left_level_db = level_db(levels.left_rms_hz);
        figures.right_level_db = level_db(levels.right_rms_hz);
    }
}

}  // namespace fmana::stream
