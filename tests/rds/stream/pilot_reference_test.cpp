// SPDX-License-Identifier: Apache-2.0
// The carrier from the pilot: a pilot baseband tone of phase θ gives the
// rotation e^{-j3θ} once the smoothing has settled, and counts as received;
// noise alone (or silence) is no pilot and gives no rotation.
#include "rds/stream/pilot_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace fmana {
namespace {

constexpr double kRate_hz = 10656.25;

TEST(PilotReference, TripledPhaseOfAReceivedPilot) {
    RdsPilotReference reference(kRate_hz);
    const double theta = 0.7;
    std::complex<double> turn;
    for (int n = 0; n < 2000; ++n) {  // 0.19 s: 24 time constants of the 20 Hz smoothing
        turn = reference.step(std::polar(3000.0, theta));
    }
    EXPECT_TRUE(reference.present());
    EXPECT_NEAR(std::abs(turn - std::polar(1.0, -3.0 * theta)), 0.0, 1e-9);
}

TEST(PilotReference, NoiseOrSilenceIsNoPilot) {
    RdsPilotReference reference(kRate_hz);
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 3000.0);
    for (int n = 0; n < 20000; ++n) {
        const std::complex<double> turn = reference.step({noise(random), noise(random)});
        ASSERT_FALSE(reference.present()) << n;
        ASSERT_EQ(turn, std::complex<double>(1.0, 0.0));
    }
    RdsPilotReference silent(kRate_hz);
    EXPECT_EQ(silent.step({}), std::complex<double>(1.0, 0.0));
    EXPECT_FALSE(silent.present());
    // A pilot that stops is dropped again once its smoothed power is gone.
    RdsPilotReference lost(kRate_hz);
    for (int n = 0; n < 2000; ++n) {
        (void)lost.step(std::polar(3000.0, 0.2));
    }
    ASSERT_TRUE(lost.present());
    for (int n = 0; n < 2000; ++n) {
        (void)lost.step({noise(random), noise(random)});
    }
    EXPECT_FALSE(lost.present());
}

}  // namespace
}  // namespace fmana
