// SPDX-License-Identifier: Apache-2.0
// The whole recording's figures, gathered block by block in block order.
#pragma once

#include <fmana/stream.hpp>

#include <span>

namespace fmana::stream {

class RecordingAccumulator {
public:
    void add(const BlockFigures& figures, const BlockTotals& totals);
    [[nodiscard]] RecordingFigures finish() const;

private:
    RecordingFigures figures_;
    std::uint64_t oversampled_ = 0;
    std::uint64_t above_ = 0;
    std::uint64_t samples_ = 0;
    double sum_hz2_ = 0.0;
    double offset_sum_ = 0.0;            // weighted by the block's samples
    double power_sum_ = 0.0;             // linear channel power, weighted likewise
    double adjacent_sum_ = 0.0;          // linear power outside the channel, likewise
    std::uint64_t measured_blocks_ = 0;  // where pilot and RDS were looked for
    std::uint64_t pilot_blocks_ = 0;
    double pilot_sum_hz_ = 0.0;
    double pilot_offset_sum_hz_ = 0.0;
    std::uint64_t rds_blocks_ = 0;
    double rds_sum_hz_ = 0.0;
    std::uint64_t phase_blocks_ = 0;
    double phase_cos_ = 0.0;  // of twice the pilot-RDS phase: it is known modulo 180°
    double phase_sin_ = 0.0;
    struct Window {
        std::uint64_t index = 0;
        double sum_hz2 = 0.0;
        std::uint64_t count = 0;
    };
    std::vector<Window> windows_;
};

/// The deviation exceeded for fraction of the time, from a histogram of
/// kHistogramBin_hz bins (linear within the bin it falls in); 0 for an empty one.
[[nodiscard]] double exceeded_level_hz(std::span<const std::uint64_t> histogram, double fraction);

}  // namespace fmana::stream
