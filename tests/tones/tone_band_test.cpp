// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_band.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace fmana {
namespace {

// Checks the audio band width test on both sides of its two limits and with NaN inputs.
TEST(AudioBand, WidthCheckNeedsBoth100HzAndTwoPoints) {
    struct Case {
        double low_hz, high_hz, delta_hz;
        bool ok;
    };
    // Both limits are inclusive: 1000 .. 1100 Hz passes at exactly 100 Hz, and 1000 .. 1200 Hz at
    // exactly 2 delta.
    for (const Case c :
         {Case{200, 20000, 5, true}, Case{1000, 1100, 5, true}, Case{1000, 1099, 5, false},
          Case{1000, 1150, 100, false},  // 2 delta = 200 Hz is wider than the band
          Case{1000, 1200, 100, true}, Case{std::nan(""), 20000, 5, false}, Case{200, 20000, std::nan(""), false}}) {
        EXPECT_EQ(audio_band_wide_enough(c.low_hz, c.high_hz, c.delta_hz), c.ok)
            << c.low_hz << " .. " << c.high_hz << " delta " << c.delta_hz;
    }
}

}  // namespace
}  // namespace fmana
