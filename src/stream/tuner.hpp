// SPDX-License-Identifier: Apache-2.0
// Tuning to a station off the centre of a wideband capture: the station is
// mixed to 0 Hz, channel-filtered (±200 kHz passed: an FM broadcast with
// RDS occupies about ±135 kHz) and, from a capture of more than 1.2 times
// 639375 Hz, decimated by a whole factor so that the rate conversion that
// follows has less to do. What the decimation folds onto the channel is
// stopped by the filter; what it folds beyond ±320 kHz the rate conversion
// removes.
#pragma once

#include "dsp/decimate_fir.hpp"

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace fmana::stream {

class Tuner {
public:
    /// rate_hz: the capture's; offset_hz: the station's offset from its centre.
    Tuner(double rate_hz, double offset_hz);
    Tuner(const Tuner&) = delete;
    Tuner& operator=(const Tuner&) = delete;

    [[nodiscard]] double output_rate_hz() const noexcept { return rate_hz_ / static_cast<double>(factor_); }
    [[nodiscard]] std::size_t taps() const noexcept { return taps_.size(); }

    /// Mixes, filters and decimates in; appends the outputs to out.
    void process(std::span<const std::complex<double>> in, std::vector<std::complex<double>>& out);

private:
    double rate_hz_;
    std::size_t factor_;
    std::vector<double> taps_;
    FirDecimator filter_i_;
    FirDecimator filter_q_;
    std::complex<double> rotation_;  // exp(-j 2π offset / rate)
    std::complex<double> oscillator_{1.0, 0.0};
    std::size_t delay_outputs_;  // still to drop: the filter's delay
    std::vector<double> i_;
    std::vector<double> q_;
    std::vector<double> out_i_;
    std::vector<double> out_q_;
};

}  // namespace fmana::stream
