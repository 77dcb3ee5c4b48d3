// SPDX-License-Identifier: Apache-2.0
#include "stream/recording_figures.hpp"

#include "stream/block_analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana::stream {
namespace {

// ITU-R BS.412: the multiplex power is given relative to that of a sine of
// ±19 kHz deviation, 19000² / 2 Hz².
constexpr double kReferencePower_hz2 = 19000.0 * 19000.0 / 2.0;

double dbr(double power_hz2) {
    return power_hz2 > 0.0 ? 10.0 * std::log10(power_hz2 / kReferencePower_hz2) : -1000.0;
}

}  // namespace

double exceeded_level_hz(std::span<const std::uint64_t> histogram, double fraction) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : histogram) {
        total += count;
    }
    if (total == 0) {
        return 0.0;
    }
    const double wanted = fraction * static_cast<double>(total);
    double above = 0.0;
    for (std::size_t b = histogram.size(); b-- > 0;) {
        const auto count = static_cast<double>(histogram[b]);
        if (above + count >= wanted && count > 0.0) {
            // The counts spread evenly over the bin; the level leaves wanted above it.
            const double top = static_cast<double>(b + 1) * kHistogramBin_hz;
            return top - (wanted - above) / count * kHistogramBin_hz;
        }
        above += count;
    }
    return 0.0;
}

void RecordingAccumulator::add(const BlockFigures& block, const BlockTotals& totals) {
    RecordingFigures& f = figures_;
    ++f.blocks;
    f.duration_s += block.duration_s;
    const double samples = block.duration_s * kMultiplexRate_hz;
    if (samples <= 0.0) {
        return;
    }
    f.sample_peak_hz = std::max({f.sample_peak_hz, block.peak_positive_hz, -block.peak_negative_hz});
    f.true_peak_hz = std::max(f.true_peak_hz, block.true_peak_hz);
    offset_sum_ += block.carrier_offset_hz * samples;
    const double channel_power = std::pow(10.0, block.channel_power_db / 10.0);
    power_sum_ += channel_power * samples;
    if (std::isfinite(block.adjacent_power_db)) {
        adjacent_sum_ += channel_power * std::pow(10.0, block.adjacent_power_db / 10.0) * samples;
    }
    oversampled_ += totals.oversampled;
    above_ += totals.above_limit;
    for (std::size_t b = 0; b < kHistogramBins; ++b) {
        f.histogram[b] += totals.histogram[b];
    }
    for (std::size_t w = 0; w < totals.window_count; ++w) {
        const BlockTotals::WindowSum& part = totals.windows[w];
        if (windows_.empty() || windows_.back().index != part.window) {
            windows_.push_back({part.window, 0.0, 0});
        }
        windows_.back().sum_hz2 += part.sum_hz2;
        windows_.back().count += part.count;
        sum_hz2_ += part.sum_hz2;
        samples_ += part.count;
    }
    measured_blocks_ += block.subcarriers_measured ? 1 : 0;
    if (block.pilot_present) {
        ++pilot_blocks_;
        pilot_sum_hz_ += block.pilot_deviation_hz;
        pilot_offset_sum_hz_ += block.pilot_offset_hz;
    }
    if (block.rds_present) {
        ++rds_blocks_;
        rds_sum_hz_ += block.rds_deviation_hz;
        if (block.pilot_present) {
            ++phase_blocks_;
            const double twice = 2.0 * block.pilot_rds_phase_deg * std::numbers::pi / 180.0;
            phase_cos_ += std::cos(twice);
            phase_sin_ += std::sin(twice);
        }
    }
}

RecordingFigures RecordingAccumulator::finish() const {
    RecordingFigures f = figures_;
    const auto blocks = static_cast<double>(std::max<std::uint64_t>(measured_blocks_, 1));
    const double samples = f.duration_s * kMultiplexRate_hz;
    if (samples > 0.0) {
        f.carrier_offset_hz = offset_sum_ / samples;
        f.channel_power_db = 10.0 * std::log10(power_sum_ / samples);
        if (power_sum_ > 0.0) {
            f.adjacent_power_db = 10.0 * std::log10(adjacent_sum_ / power_sum_);
        }
    }
    if (samples_ > 0) {
        f.rms_deviation_hz = std::sqrt(sum_hz2_ / static_cast<double>(samples_));
    }
    if (oversampled_ > 0) {
        f.percent_above_75khz = 100.0 * static_cast<double>(above_) / static_cast<double>(oversampled_);
    }
    f.exceeded_0_1_percent_hz = exceeded_level_hz(f.histogram, 0.001);
    f.exceeded_1_percent_hz = exceeded_level_hz(f.histogram, 0.01);
    f.exceeded_10_percent_hz = exceeded_level_hz(f.histogram, 0.1);
    f.mpx_power.reserve(windows_.size());
    for (const Window& w : windows_) {
        MpxPowerWindow window;
        window.start_s = static_cast<double>(w.index * kPowerWindowSamples) / kMultiplexRate_hz;
        window.duration_s = static_cast<double>(w.count) / kMultiplexRate_hz;
        window.power_dbr = dbr(w.sum_hz2 / static_cast<double>(std::max<std::uint64_t>(w.count, 1)));
        f.mpx_power.push_back(window);
        f.mpx_power_max_dbr = std::max(f.mpx_power_max_dbr, window.power_dbr);
    }
    f.stereo_percent = 100.0 * static_cast<double>(pilot_blocks_) / blocks;
    if (pilot_blocks_ > 0) {
        f.pilot_deviation_hz = pilot_sum_hz_ / static_cast<double>(pilot_blocks_);
        f.pilot_injection_percent = 100.0 * f.pilot_deviation_hz / kMaxDeviation_hz;
        f.pilot_frequency_error_hz = pilot_offset_sum_hz_ / static_cast<double>(pilot_blocks_);
    }
    f.rds_percent = 100.0 * static_cast<double>(rds_blocks_) / blocks;
    if (rds_blocks_ > 0) {
        f.rds_deviation_hz = rds_sum_hz_ / static_cast<double>(rds_blocks_);
    }
    if (phase_blocks_ > 0) {
        f.pilot_rds_phase_deg = std::atan2(phase_sin_, phase_cos_) / 2.0 * 180.0 / std::numbers::pi;
    }
    return f;
}

}  // namespace fmana::stream
