// SPDX-License-Identifier: Apache-2.0
#include "stream/resampler.hpp"

#include <fmana/number_text.hpp>

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace fmana::stream {
namespace {

soxr_t as_soxr(void* handle) {
    return static_cast<soxr_t>(handle);
}

}  // namespace

Resampler::Resampler(double input_rate_hz, double output_rate_hz) : ratio_(output_rate_hz / input_rate_hz) {
    // soxr designs its filters for the ratio it is given; far beyond any
    // capture's it never returns from that design (10^10 does not), so the
    // set-up is refused here whatever the caller checked.
    if (!(input_rate_hz > 0.0) || !(output_rate_hz > 0.0) || !std::isfinite(input_rate_hz) ||
        !std::isfinite(output_rate_hz) || ratio_ > kMaxRatio || ratio_ < 1.0 / kMaxRatio) {
        throw std::invalid_argument("rate conversion from " + number_text(input_rate_hz) + " Hz to " +
                                    number_text(output_rate_hz) + " Hz: the rates must be positive and within a " +
                                    "factor of " + number_text(kMaxRatio) + " of each other");
    }
    // std::complex<double> is laid out as two doubles (I, Q), so an array of
    // them is soxr's interleaved two-channel float64.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(input_rate_hz, output_rate_hz, 2, &error, &io, &quality, nullptr);
    if (error != nullptr) {
        throw std::runtime_error(std::string("rate conversion: ") + error);
    }
}

Resampler::~Resampler() {
    soxr_delete(as_soxr(soxr_));
}

void Resampler::run(const std::complex<double>* in, std::size_t count, std::vector<std::complex<double>>& out) {
    // Room for what count inputs give; a full buffer is emptied and soxr
    // asked again.
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(count) * ratio_)) + 4096;
    buffer_.resize(room);
    while (true) {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        // A null input tells soxr that the input has ended; it then gives
        // out what its filters still hold, over as many calls as needed.
        const soxr_error_t error =
            soxr_process(as_soxr(soxr_), in, count, &consumed, buffer_.data(), buffer_.size(), &produced);
        if (error != nullptr) {
            throw std::runtime_error(std::string("rate conversion: ") + error);
        }
        out.insert(out.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(produced));
        if (in == nullptr) {
            if (produced == 0) {
                return;
            }
            continue;
        }
        in += consumed;
        count -= consumed;
        if (count == 0 && produced < buffer_.size()) {
            return;
        }
    }
}

void Resampler::process(std::span<const std::complex<double>> in, std::vector<std::complex<double>>& out) {
    if (!in.empty()) {
        run(in.data(), in.size(), out);
    }
}

void Resampler::flush(std::vector<std::complex<double>>& out) {
    run(nullptr, 0, out);
}

}  // namespace fmana::stream
