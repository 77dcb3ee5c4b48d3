// SPDX-License-Identifier: Apache-2.0
// Carrier recovery on generated multiplex signals whose RDS carrier is known:
// pilot-locked at several phases, and free-running off 57 kHz.
#include "rds/chain/carrier_recovery.hpp"
#include "rds/chain/front_end.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace fmana {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate_hz = 127875.0;

// Distance of two phases modulo π (the data's sign is unknown), rad.
double distance_mod_pi(double a, double b) {
    return std::abs(std::remainder(a - b, kPi));
}

struct CarrierCase {
    std::string name;
    bool stereo;
    double phase_deg;
    double free_offset_hz;
};

void PrintTo(const CarrierCase& c, std::ostream* os) {
    *os << c.name;
}

class CarrierTest : public ::testing::TestWithParam<CarrierCase> {};

// The RDS term d(t)·sin(ωt + φ) is mixed best by cos(ωt + φ - π/2): the
// recovered phase is φ - π/2 modulo π. Frequency within 0.1 Hz, phase within 10°.
TEST_P(CarrierTest, RecoversFrequencyAndPhase) {
    const CarrierCase& c = GetParam();
    synth::MultiplexSettings spec = synth::default_multiplex_settings();
    spec.stereo = c.stereo;
    spec.rds.phase_rad = c.phase_deg * kPi / 180.0;
    spec.rds.free_frequency_offset_hz = c.free_offset_hz;
    const synth::GroundTruth truth = synth::compose_multiplex(spec, kRate_hz, 65536);
    const std::span<const double> x(truth.multiplex_hz);
    std::vector<double> baseband(5461);
    std::vector<double> quadrature(5461);
    const auto r = rds_front_end({x.first(32768), x.subspan(32768)}, FrontEndSettings{}, baseband, quadrature);
    ASSERT_EQ(r.outcome, FrontEndOutcome::done);
    EXPECT_NEAR(r.carrier.offset_hz, truth.rds_carrier_hz - 57000.0, 0.1) << c.name;
    EXPECT_LT(distance_mod_pi(r.carrier.phase_rad, truth.rds_phase_rad - kPi / 2), 10.0 * kPi / 180.0)
        << c.name << ": " << r.carrier.phase_rad << " rad";
}

INSTANTIATE_TEST_SUITE_P(Carriers, CarrierTest,
                         ::testing::Values(CarrierCase{"locked_0", true, 0.0, 0.0},
                                           CarrierCase{"locked_90", true, 90.0, 0.0},
                                           // mixing phase near ±π, where a plain mean of wrapped angles fails
                                           CarrierCase{"locked_minus89", true, -89.0, 0.0},
                                           CarrierCase{"locked_91", true, 91.0, 0.0},
                                           CarrierCase{"free_plus3_near_pi", false, -90.5, 3.0},
                                           CarrierCase{"free_minus3", false, 45.0, -3.0}),
                         [](const auto& case_info) { return case_info.param.name; });

// The residual estimator alone, on an exact rotating BPSK baseband: the
// frequency anywhere in its ±15 Hz range and the phase modulo π, with the
// data's sign changing at random.
TEST(ResidualCarrier, ExactOnARotatingBpskBaseband) {
    for (const double f_hz : {0.0, 3.0, -7.0, 14.0}) {
        for (const double phase : {0.0, 1.0, 3.1, -3.1, 1.5707}) {
            const double omega = 2.0 * kPi * f_hz / 10656.25;
            std::vector<double> i(5461);
            std::vector<double> q(5461);
            unsigned seed = 1;
            for (std::size_t n = 0; n < i.size(); ++n) {
                seed = seed * 1103515245U + 12345U;
                const double sign = (seed >> 16U) & 1U ? 1.0 : -1.0;
                i[n] = sign * std::cos(omega * static_cast<double>(n) + phase);
                q[n] = sign * std::sin(omega * static_cast<double>(n) + phase);
            }
            const ResidualCarrier r = rds_residual_carrier(i, q);
            EXPECT_NEAR(r.omega_rad, omega, 1e-9) << f_hz << " Hz";
            EXPECT_LT(distance_mod_pi(r.phase_rad, phase), 1e-6) << f_hz << " Hz, " << phase << " rad";
        }
    }
}

TEST(ResidualCarrier, EmptyAndSilentGiveZero) {
    const ResidualCarrier empty = rds_residual_carrier({}, {});
    EXPECT_EQ(empty.omega_rad, 0.0);
    EXPECT_EQ(empty.phase_rad, 0.0);
    const std::vector<double> zeros(1000, 0.0);
    const ResidualCarrier silent = rds_residual_carrier(zeros, zeros);
    EXPECT_EQ(silent.omega_rad, 0.0);
    EXPECT_EQ(silent.phase_rad, 0.0);
}

}  // namespace
}  // namespace fmana
