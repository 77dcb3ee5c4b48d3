// SPDX-License-Identifier: Apache-2.0
// The FM multiplex of a capture, block after block: a stand-in for the
// streaming multiplex source. It takes captures at 639375 or 1278750 Hz as
// the capture reader loads them and demodulates them in 65536-sample blocks,
// the demodulator carried from one block to the next, so the multiplex
// (deviation in Hz at 127875 Hz) is seamless.
#pragma once

#include <fmana/capture.hpp>

#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace fmana::cli {

inline constexpr std::size_t kMultiplexBlockSamples = 65536;  ///< I/Q samples demodulated at a time
inline constexpr double kMultiplexRate_hz = 127875.0;         ///< the multiplex of either capture rate

struct MultiplexSource {
    double capture_rate_hz = 0.0;
    double multiplex_rate_hz = 0.0;
    std::size_t capture_samples = 0;
};

using MultiplexBlock = std::function<void(std::span<const double> multiplex_hz)>;

/// Demodulates iq (at 639375 or 1278750 Hz, within 1 Hz) block by block and
/// calls block with each piece of multiplex. Other rates throw std::runtime_error.
MultiplexSource demodulate_blocks(std::span<const std::complex<double>> iq, double rate_hz,
                                  const MultiplexBlock& block);

/// Reads a capture (as fmana rds reads it: SigMF, WAV or raw with its type
/// and rate) and demodulates it block by block.
MultiplexSource read_multiplex_blocks(const std::string& path, std::optional<io::SampleType> raw_type,
                                      std::optional<double> raw_rate_hz, const MultiplexBlock& block);

}  // namespace fmana::cli
