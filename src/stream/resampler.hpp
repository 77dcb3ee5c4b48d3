// SPDX-License-Identifier: Apache-2.0
// Streaming rate conversion of I/Q samples through libsoxr (I and Q as its
// two channels, high quality: pass band to 91 % of the lower Nyquist
// frequency, 125 dB stop band), with soxr's delay removed so that output
// sample n is input time n / output rate.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace fmana::stream {

class Resampler {
public:
    /// The largest conversion factor either way: 100 MHz to 639375 Hz is
    /// about 156, 200 kHz to it 1/3.2.
    static constexpr double kMaxRatio = 1000.0;

    /// Throws std::invalid_argument for rates that are not finite and
    /// positive or further apart than kMaxRatio.
    Resampler(double input_rate_hz, double output_rate_hz);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    /// Converts in; appends what is ready to out.
    void process(std::span<const std::complex<double>> in, std::vector<std::complex<double>>& out);
    /// Appends the rest after the last input to out.
    void flush(std::vector<std::complex<double>>& out);

private:
    void run(const std::complex<double>* in, std::size_t count, std::vector<std::complex<double>>& out);

    void* soxr_ = nullptr;  // soxr_t, kept out of this header
    double ratio_;
    std::vector<std::complex<double>> buffer_;
};

}  // namespace fmana::stream
