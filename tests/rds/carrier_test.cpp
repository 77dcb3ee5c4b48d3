// Carrier recovery on generated multiplex signals whose RDS carrier is known:
// pilot-locked at several phases, and free-running off 57 kHz.
#include "rds/carrier_pll.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace fmana {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate_hz = 127875.0;

// Distance of two phases modulo π (the loop cannot tell the data's sign), rad.
double distance_mod_pi(double a, double b) {
    double d = std::fmod(a - b, kPi);
    if (d > kPi / 2) {
        d -= kPi;
    }
    if (d < -kPi / 2) {
        d += kPi;
    }
    return std::abs(d);
}

struct CarrierCase {
    std::string name;
    bool stereo;
    double phase_deg;
    double free_offset_hz;
};

class CarrierTest : public ::testing::TestWithParam<CarrierCase> {};

// The loop locks where sin(θ)·x averages to zero: for the RDS term
// d(t)·sin(ωt + φ) that is θ = ωt + φ ± π/2, so the phase it reports is
// φ - π/2 modulo π. Frequency within 0.1 Hz, phase within 10°.
TEST_P(CarrierTest, HoldsFrequencyAndPhase) {
    const CarrierCase& c = GetParam();
    synth::MultiplexSpec spec = synth::default_multiplex_spec();
    spec.stereo = c.stereo;
    spec.rds.phase_rad = c.phase_deg * kPi / 180.0;
    spec.rds.free_frequency_offset_hz = c.free_offset_hz;
    const synth::GroundTruth truth = synth::compose_multiplex(spec, kRate_hz, 65536);
    const std::span<const double> x(truth.multiplex_hz);
    const CarrierEstimate e = RdsCarrierPll(kRate_hz, 0.0037).estimate({x.first(32768), x.subspan(32768)});
    EXPECT_NEAR(e.offset_hz, truth.rds_carrier_hz - 57000.0, 0.1) << c.name;
    EXPECT_LT(distance_mod_pi(e.phase_rad, truth.rds_phase_rad - kPi / 2), 10.0 * kPi / 180.0)
        << c.name << ": " << e.phase_rad << " rad";
}

INSTANTIATE_TEST_SUITE_P(Carriers, CarrierTest,
                         ::testing::Values(CarrierCase{"locked_0", true, 0.0, 0.0},
                                           CarrierCase{"locked_90", true, 90.0, 0.0},
                                           // held phase near +π or -π, where wrapped angles straddle ±π
                                           CarrierCase{"locked_minus89", true, -89.0, 0.0},
                                           CarrierCase{"locked_91", true, 91.0, 0.0},
                                           CarrierCase{"free_plus3_near_pi", false, -90.5, 3.0},
                                           CarrierCase{"free_minus3", false, 45.0, -3.0}),
                         [](const auto& info) { return info.param.name; });

// A gain of 0 leaves the oscillator free at 57 kHz.
TEST(CarrierLoop, ZeroGainRunsFreeAt57kHz) {
    const synth::GroundTruth truth = synth::compose_multiplex(synth::default_multiplex_spec(), kRate_hz, 20000);
    const CarrierEstimate e = RdsCarrierPll(kRate_hz, 0.0).estimate({truth.multiplex_hz, {}});
    EXPECT_NEAR(e.offset_hz, 0.0, 1e-6);
}

TEST(CarrierLoop, ShortAndSilentSignalsGiveTheNominalCarrier) {
    const std::vector<double> silence(20000, 0.0);
    const CarrierEstimate quiet = RdsCarrierPll(kRate_hz, 0.0037).estimate({silence, {}});
    EXPECT_NEAR(quiet.offset_hz, 0.0, 1e-6);
    EXPECT_NEAR(quiet.phase_rad, 0.0, 1e-6);  // nothing to lock to: the ramp alone, less its rounding
    const std::vector<double> short_signal(100, 5.0);
    const CarrierEstimate brief = RdsCarrierPll(kRate_hz, 0.0037).estimate({short_signal, {}});
    EXPECT_EQ(brief.offset_hz, 0.0);
    EXPECT_TRUE(std::isfinite(brief.phase_rad));
}

}  // namespace
}  // namespace fmana
