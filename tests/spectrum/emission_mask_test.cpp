// SPDX-License-Identifier: Apache-2.0
#include "spectrum/emission_mask.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace fmana {
namespace {

struct Segment {
    double from_hz;
    double to_hz;
    std::size_t points;
    double relative_db;
};

// Checks that the mask is the given run of segments, each evenly spaced
// from its start to its end, at ref + relative_db.
void expect_segments(const EmissionMask& mask, const std::vector<Segment>& segments, double ref_db) {
    std::size_t index = 0;
    for (const Segment& s : segments) {
        EXPECT_DOUBLE_EQ(mask.frequency_hz[index], s.from_hz) << "segment start at " << index;
        EXPECT_DOUBLE_EQ(mask.frequency_hz[index + s.points - 1], s.to_hz) << "segment end at " << index;
        const double step = (s.to_hz - s.from_hz) / static_cast<double>(s.points - 1);
        for (std::size_t k = 0; k < s.points; ++k) {
            EXPECT_NEAR(mask.frequency_hz[index + k], s.from_hz + static_cast<double>(k) * step, 1e-6);
            EXPECT_EQ(mask.level_db[index + k], ref_db + s.relative_db);
        }
        index += s.points;
    }
    EXPECT_EQ(mask.count, index);
    for (std::size_t k = index; k < kMaskCapacity; ++k) {
        ASSERT_EQ(mask.frequency_hz[k], 0.0) << k;
        ASSERT_EQ(mask.level_db[k], 0.0) << k;
    }
}

TEST(EmissionMask, IqAtSingleRateHasNoFarSegments) {
    // A = 2 gives the reference 10 log10(4/4) = 0 dB.
    const EmissionMask mask = build_emission_mask(-319687.5, 319531.4, 2.0);
    expect_segments(mask,
                    {{-319687.5, -240000.0, 50, -35.0},
                     {-240000.0, -120000.0, 50, -25.0},
                     {-120000.0, 120000.0, 100, 0.0},
                     {120000.0, 240000.0, 50, -25.0},
                     {240000.0, 319531.4, 50, -35.0}},
                    0.0);
    EXPECT_EQ(mask.count, 300u);
    // The stored centre step: 240 kHz over 99 intervals.
    EXPECT_NEAR(mask.frequency_hz[101] - mask.frequency_hz[100], 2424.2424242424, 1e-6);
}

TEST(EmissionMask, IqAtDoubleRateHasBothFarSegments) {
    const double amplitude = 0.1;
    const double ref = 10.0 * std::log10(amplitude * amplitude * 0.25);
    const EmissionMask mask = build_emission_mask(-639375.0, 639062.8, amplitude);
    expect_segments(mask,
                    {{-639375.0, -600000.0, 50, -80.0},
                     {-600000.0, -240000.0, 50, -35.0},
                     {-240000.0, -120000.0, 50, -25.0},
                     {-120000.0, 120000.0, 100, 0.0},
                     {120000.0, 240000.0, 50, -25.0},
                     {240000.0, 600000.0, 50, -35.0},
                     {600000.0, 639062.8, 50, -80.0}},
                    ref);
    EXPECT_EQ(mask.count, 400u);
}

TEST(EmissionMask, NarrowSpanIsWidenedAndOneSidedFarSegment) {
    const EmissionMask narrow = build_emission_mask(-100000.0, 100000.0, 2.0);
    EXPECT_EQ(narrow.count, 300u);
    EXPECT_EQ(narrow.frequency_hz[0], -260000.0);
    EXPECT_EQ(narrow.frequency_hz[299], 260000.0);

    const EmissionMask one_sided = build_emission_mask(-100000.0, 700000.0, 2.0);
    EXPECT_EQ(one_sided.count, 350u);
    EXPECT_EQ(one_sided.frequency_hz[349], 700000.0);
    EXPECT_EQ(one_sided.level_db[349], -80.0);
}

TEST(EmissionMask, ZeroAmplitudeGivesMinusInfinity) {
    const EmissionMask mask = build_emission_mask(-319687.5, 319531.4, 0.0);
    for (std::size_t k = 0; k < mask.count; ++k) {
        ASSERT_EQ(mask.level_db[k], -std::numeric_limits<double>::infinity());
    }
}

}  // namespace
}  // namespace fmana
