// SPDX-License-Identifier: Apache-2.0
#include "multiplex_blocks.hpp"

#include "demod/fm_demod_chain.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace fmana::cli {
namespace {

constexpr double kLowRate_hz = 639375.0;
constexpr double kHighRate_hz = 1278750.0;
constexpr double kRateTolerance_hz = 1.0;

}  // namespace

MultiplexSource demodulate_blocks(std::span<const std::complex<double>> iq, double rate_hz,
                                  const MultiplexBlock& block) {
    const bool low = std::abs(rate_hz - kLowRate_hz) <= kRateTolerance_hz;
    const bool high = std::abs(rate_hz - kHighRate_hz) <= kRateTolerance_hz;
    if (!low && !high) {
        throw std::runtime_error("the whole-recording RDS decoder takes captures at 639375 or 1278750 Hz, not " +
                                 std::to_string(rate_hz) + " Hz");
    }
    // At 639375 Hz the chain decimates by 5, at 1278750 Hz by 2 and 5: the
    // multiplex is at 127875 Hz either way.
    FmDemodChain chain(rate_hz, high, false);
    std::vector<double> i(kMultiplexBlockSamples);
    std::vector<double> q(kMultiplexBlockSamples);
    std::vector<double> multiplex(kMultiplexBlockSamples);
    for (std::size_t from = 0; from < iq.size(); from += kMultiplexBlockSamples) {
        const std::size_t n = std::min(kMultiplexBlockSamples, iq.size() - from);
        for (std::size_t k = 0; k < n; ++k) {
            i[k] = iq[from + k].real();
            q[k] = iq[from + k].imag();
        }
        const std::size_t m = chain.process(std::span(i).first(n), std::span(q).first(n), i, q, multiplex);
        block(std::span<const double>(multiplex).first(m));
    }
    return {rate_hz, chain.output_rate_hz(), iq.size()};
}

MultiplexSource read_multiplex_blocks(const std::string& path, std::optional<io::SampleType> raw_type,
                                      std::optional<double> raw_rate_hz, const MultiplexBlock& block) {
    const io::IqCapture capture = io::read_capture(path, raw_type, raw_rate_hz);
    if (capture.samples.empty()) {
        throw std::runtime_error(path + ": the capture holds no samples");
    }
    try {
        return demodulate_blocks(capture.samples, capture.rate_hz, block);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

}  // namespace fmana::cli
