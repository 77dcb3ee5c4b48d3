// SPDX-License-Identifier: Apache-2.0
#include "stream/tuner.hpp"

#include "dsp/lowpass_design.hpp"

#include <fmana/stream.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana::stream {
namespace {

constexpr double kChannelPass_hz = 200000.0;
constexpr double kChannelStop_hz = 300000.0;
constexpr double kChannelStopBand_db = 70.0;
constexpr double kDecimateAbove = 1.2;  // times the I/Q rate

std::size_t decimation(double rate_hz) {
    const double factor = std::floor(rate_hz / (kDecimateAbove * kIqRate_hz));
    return factor < 1.0 ? 1 : static_cast<std::size_t>(factor);
}

// The length is 2 k factor + 1 taps, so that the filter's delay, k factor
// input samples, is k whole outputs, which the tuner drops: the output keeps
// the capture's time.
std::vector<double> channel_taps(double rate_hz, std::size_t factor) {
    // Decimated, the alias of f lands at f - rate/factor: it must stay
    // beyond ±320 kHz, the band the rate conversion keeps.
    const double pass_hz = std::min(kChannelPass_hz, 0.35 * rate_hz);
    const double stop_hz = std::max(factor > 1 ? rate_hz / static_cast<double>(factor) - kIqRate_hz / 2.0
                                               : std::min(kChannelStop_hz, 0.5 * rate_hz),
                                    pass_hz * 1.1);
    const std::size_t step = 2 * factor;
    const std::size_t wanted = kaiser_taps(rate_hz, pass_hz, stop_hz, kChannelStopBand_db);
    const std::size_t most = (FirDecimator::kMaxTaps - 1) / step * step + 1;
    const std::size_t taps = std::min((wanted - 1 + step - 1) / step * step + 1, most);
    return kaiser_lowpass_taps(rate_hz, pass_hz, stop_hz, kChannelStopBand_db, taps);
}

}  // namespace

Tuner::Tuner(double rate_hz, double offset_hz)
    : rate_hz_(rate_hz),
      factor_(decimation(rate_hz)),
      taps_(channel_taps(rate_hz, factor_)),
      filter_i_({.taps = taps_, .factor = factor_}),
      filter_q_({.taps = taps_, .factor = factor_}),
      rotation_(std::polar(1.0, -2.0 * std::numbers::pi * offset_hz / rate_hz)),
      delay_outputs_((taps_.size() - 1) / 2 / factor_) {}

void Tuner::process(std::span<const std::complex<double>> in, std::vector<std::complex<double>>& out) {
    i_.resize(in.size());
    q_.resize(in.size());
    for (std::size_t n = 0; n < in.size(); ++n) {
        const std::complex<double> mixed = in[n] * oscillator_;
        i_[n] = mixed.real();
        q_[n] = mixed.imag();
        oscillator_ *= rotation_;
    }
    // The recursion's magnitude drifts by rounding; one division per piece
    // keeps it at 1.
    oscillator_ /= std::abs(oscillator_);
    out_i_.resize(filter_i_.output_count(in.size()));
    out_q_.resize(out_i_.size());
    const std::size_t count = filter_i_.process(i_, out_i_);
    filter_q_.process(q_, out_q_);
    const std::size_t dropped = std::min(delay_outputs_, count);
    delay_outputs_ -= dropped;
    for (std::size_t n = dropped; n < count; ++n) {
        out.emplace_back(out_i_[n], out_q_[n]);
    }
}

}  // namespace fmana::stream
