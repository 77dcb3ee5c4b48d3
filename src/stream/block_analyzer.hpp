// SPDX-License-Identifier: Apache-2.0
// The figures of one multiplex block, computed from the block and the
// history before it alone, so blocks can be measured in any order and on
// any thread with the same result.
#pragma once

#include "dsp/hann_window.hpp"
#include "stream/subcarriers.hpp"

#include <fmana/stream.hpp>

#include <span>
#include <vector>

namespace fmana::stream {

/// The limit of broadcast FM deviation, Hz.
inline constexpr double kMaxDeviation_hz = 75000.0;
/// Multiplex samples in one 60 s power integration (213125 Hz × 60 s).
inline constexpr std::uint64_t kPowerWindowSamples = 12787500;

/// The carrier offset of a block: the mean of its multiplex weighted by
/// window (a Hann window of the block's length), Hz.
[[nodiscard]] double carrier_offset_hz(std::span<const double> multiplex_hz, std::span<const double> window);

class BlockAnalyzer {
public:
    BlockAnalyzer();
    BlockAnalyzer(const BlockAnalyzer&) = delete;
    BlockAnalyzer& operator=(const BlockAnalyzer&) = delete;

    void analyze(const MultiplexBlock& block, BlockFigures& figures, BlockTotals& totals);

    /// Polyphase taps of the 4x interpolator (for tests).
    [[nodiscard]] std::span<const double> interpolator_taps() const noexcept { return interpolator_; }

private:
    void oversampled_peaks(double mean_hz, const MultiplexBlock& block, BlockFigures& figures, BlockTotals& totals);

    std::vector<double> interpolator_;
    std::vector<double> joined_;        // history then block, mean removed
    std::vector<double> deviation_;     // the block alone, mean removed
    std::vector<double> interpolated_;  // one phase of the 4x interpolation
    HannWindows windows_;
    SubcarrierAnalyzer subcarriers_;
};

}  // namespace fmana::stream
