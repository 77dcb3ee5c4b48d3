// SPDX-License-Identifier: Apache-2.0
#include "spectrum/emission_mask.hpp"

#include "common/numeric.hpp"

#include <algorithm>

namespace fmana {
namespace {

// Offsets from the carrier where the limit steps down.
constexpr double kCentreEdge_hz = 120000.0;
constexpr double kInnerEdge_hz = 240000.0;
constexpr double kOuterEdge_hz = 600000.0;
// Lies beyond the 240 kHz edge, so that a widened span still gives the outer segments a width of
// 20 kHz.
constexpr double kMinimumSpanEdge_hz = 260000.0;

constexpr double kInnerStep_db = 25.0;
constexpr double kOuterStep_db = 35.0;
constexpr double kFarStep_db = 80.0;

constexpr std::size_t kSegmentPoints = 50;
constexpr std::size_t kCentrePoints = 100;

// Appends count evenly spaced points a .. b (both included) at one level.
void append_segment(EmissionMask& mask, double a_hz, double b_hz, std::size_t count, double level_db) {
    // The divisor is the number of intervals, so count must be at least 2. The centre segment, for
    // example, steps by 240000 / 99, about 2424 Hz.
    const double step = (b_hz - a_hz) / static_cast<double>(count - 1);
    for (std::size_t k = 0; k < count; ++k) {
        mask.frequency_hz[mask.count] = a_hz + static_cast<double>(k) * step;
        mask.level_db[mask.count] = level_db;
        ++mask.count;
    }
}

}  // namespace

EmissionMask build_emission_mask(double start_hz, double stop_hz, double amplitude) {
    EmissionMask mask;
    // A spectrum starting at -200 kHz gets a mask starting at -260 kHz, while one starting at -700
    // kHz keeps its own start.
    const double s = start_hz > -kInnerEdge_hz ? -kMinimumSpanEdge_hz : start_hz;
    const double e = stop_hz < kInnerEdge_hz ? kMinimumSpanEdge_hz : stop_hz;
    // Power of a carrier of amplitude A into the two-sided reference: A^2/4.
    const double ref_db = db_from_power(amplitude * amplitude * 0.25);

    if (s < -kOuterEdge_hz) {
        append_segment(mask, s, -kOuterEdge_hz, kSegmentPoints, ref_db - kFarStep_db);
    }
    // With s = -700 kHz the far segment has already covered -700 to -600 kHz, so this one is
    // clamped to start at -600 kHz; with s = -300 kHz it starts there. Neighbouring segments both
    // include their common edge, which puts two levels at one frequency and draws the step as a
    // vertical line.
    append_segment(mask, std::max(s, -kOuterEdge_hz), -kInnerEdge_hz, kSegmentPoints, ref_db - kOuterStep_db);
    append_segment(mask, -kInnerEdge_hz, -kCentreEdge_hz, kSegmentPoints, ref_db - kInnerStep_db);
    // For an amplitude of 2 the reference is 10*log10(1) = 0 dB.
    append_segment(mask, -kCentreEdge_hz, kCentreEdge_hz, kCentrePoints, ref_db);
    append_segment(mask, kCentreEdge_hz, kInnerEdge_hz, kSegmentPoints, ref_db - kInnerStep_db);
    append_segment(mask, kInnerEdge_hz, std::min(e, kOuterEdge_hz), kSegmentPoints, ref_db - kOuterStep_db);
    if (e > kOuterEdge_hz) {
        append_segment(mask, kOuterEdge_hz, e, kSegmentPoints, ref_db - kFarStep_db);
    }
    return mask;
}

}  // namespace fmana
