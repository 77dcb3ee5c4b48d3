// SPDX-License-Identifier: Apache-2.0
#include "spectrum/weighting.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace fmana {
namespace {

std::array<char, 32> name_field(std::string_view text, char pad = '\0') {
    std::array<char, 32> field{};
    field.fill(pad);
    std::memcpy(field.data(), text.data(), text.size());
    return field;
}

// A two-sided spectrum at 0 dB: 256 points 100 Hz apart, -12.8 kHz .. 12.7 kHz,
// zero frequency at index 128, so 100 Hz, 1 kHz and 6.3 kHz lie on points.
struct FlatSpectrum {
    static constexpr std::size_t kPoints = 256;
    static constexpr double kStep_hz = 100.0;
    std::vector<double> frequency_hz = std::vector<double>(kPoints);
    std::vector<double> level_db = std::vector<double>(kPoints, 0.0);

    FlatSpectrum() {
        for (std::size_t k = 0; k < kPoints; ++k) {
            frequency_hz[k] = (static_cast<double>(k) - 128.0) * kStep_hz;
        }
    }
    [[nodiscard]] double at(double f_hz) const {
        return level_db[static_cast<std::size_t>(128.0 + std::round(f_hz / kStep_hz))];
    }
};

FlatSpectrum weighted(WeightingCurve curve, double parameter = 0.0) {
    FlatSpectrum s;
    apply_weighting(curve, parameter, s.frequency_hz, s.level_db);
    return s;
}

// ---- Names -----------------------------------------------------------------------

TEST(FilterName, NameMustBeFollowedByABlank) {
    EXPECT_TRUE(filter_name_matches(name_field("hpf "), "hpf"));
    EXPECT_TRUE(filter_name_matches(name_field("hpf and more text"), "hpf"));
    EXPECT_FALSE(filter_name_matches(name_field("hpf"), "hpf"));  // followed by NUL
    EXPECT_FALSE(filter_name_matches(name_field("hpfx "), "hpf"));
    EXPECT_FALSE(filter_name_matches(name_field("HPF "), "hpf"));
    EXPECT_FALSE(filter_name_matches(name_field(" hpf "), "hpf"));
    EXPECT_FALSE(filter_name_matches(name_field("  "), " "));  // a leading blank never matches
}

TEST(FilterName, NamesWithABlankMatchUpToIt) {
    EXPECT_TRUE(filter_name_matches(name_field("itu-r 468 weighted "), "itu-r 468 weighted"));
    EXPECT_TRUE(filter_name_matches(name_field("itu-r anything"), "itu-r 468 weighted"));
    EXPECT_TRUE(filter_name_matches(name_field("ccitt whatever"), "ccitt p53"));
    EXPECT_FALSE(filter_name_matches(name_field("itu-r"), "itu-r 468 weighted"));
}

TEST(FilterName, OnlyTwentySevenCharactersAreExamined) {
    // The blank after a name at position 28 is never seen.
    std::array<char, 32> field = name_field(std::string(27, 'a'), ' ');
    EXPECT_FALSE(filter_name_matches(field, std::string(27, 'a')));
}

TEST(FilterName, CurveSelection) {
    struct Case {
        std::string_view field;
        WeightingCurve curve;
    };
    for (const Case c :
         {Case{"lpf ", WeightingCurve::lowpass}, Case{"hpf ", WeightingCurve::highpass},
          Case{"deemphasis ", WeightingCurve::deemphasis}, Case{"c-message ", WeightingCurve::c_message},
          Case{"ccitt p53 ", WeightingCurve::psophometric}, Case{"itu-r 468 weighted ", WeightingCurve::itu_r_468},
          Case{"a-weighting ", WeightingCurve::a_weighting}, Case{"c-weighting ", WeightingCurve::c_weighting},
          Case{"hpf", WeightingCurve::band_limit}, Case{"", WeightingCurve::band_limit},
          Case{"b-weighting ", WeightingCurve::band_limit}}) {
        EXPECT_EQ(weighting_curve_from_field(name_field(c.field)), c.curve) << c.field;
    }
}

// ---- Reference values ---------------------------------------------------------------

struct Reference {
    WeightingCurve curve;
    double f_hz;
    double expected_db;
    double tolerance_db;
    const char* source;
};

class WeightingReference : public ::testing::TestWithParam<Reference> {};

TEST_P(WeightingReference, AgreesWithTheStandardCurve) {
    const Reference r = GetParam();
    const FlatSpectrum s = weighted(r.curve);
    EXPECT_NEAR(s.at(r.f_hz), r.expected_db, r.tolerance_db) << r.source;
    EXPECT_EQ(s.at(-r.f_hz), s.at(r.f_hz)) << "both images get the same weighting";
}

// IEC 61672-1 A and C: the standard's analytic expressions with its own pole
// frequencies (20.598997, 107.65265, 737.86223, 12194.217 Hz) and offsets
// (A1000 = -2.000, C1000 = -0.062 dB); our rounded poles agree within 0.01 dB.
// C-message: IEEE 743 tabulates -42.5 dB at 100 Hz and -3.0 dB at 3 kHz with
// a 1 dB tolerance; the exact values of its rational approximation
// (-41.9526 dB at 100 Hz, -45.4426 dB at 6.3 kHz) were computed independently.
// ITU-R BS.468-4 table: -19.8 dB at 100 Hz, 0.0 dB at 1 kHz, +12.2 dB at 6.3 kHz.
// P.53 (ITU-T O.41): -41.0 dB at 100 Hz, +1.0 dB at 1 kHz; above 6 kHz the
// C-message curve stands in.
INSTANTIATE_TEST_SUITE_P(
    Curves, WeightingReference,
    ::testing::Values(Reference{WeightingCurve::a_weighting, 100.0, -19.1424, 0.01, "IEC 61672 A, 100 Hz"},
                      Reference{WeightingCurve::a_weighting, 1000.0, 0.0003, 0.01, "IEC 61672 A, 1 kHz"},
                      Reference{WeightingCurve::a_weighting, 6300.0, -0.1155, 0.01, "IEC 61672 A, 6.3 kHz"},
                      Reference{WeightingCurve::c_weighting, 100.0, -0.2995, 0.01, "IEC 61672 C, 100 Hz"},
                      Reference{WeightingCurve::c_weighting, 1000.0, 0.0001, 0.01, "IEC 61672 C, 1 kHz"},
                      Reference{WeightingCurve::c_weighting, 6300.0, -1.9930, 0.01, "IEC 61672 C, 6.3 kHz"},
                      Reference{WeightingCurve::c_message, 100.0, -42.5, 1.0, "IEEE 743 table, 100 Hz"},
                      Reference{WeightingCurve::c_message, 100.0, -41.9526, 0.001, "C-message rational, 100 Hz"},
                      Reference{WeightingCurve::c_message, 1000.0, 0.0, 0.001, "C-message, 1 kHz"},
                      Reference{WeightingCurve::c_message, 3000.0, -3.0, 1.0, "IEEE 743 table, 3 kHz"},
                      Reference{WeightingCurve::c_message, 6300.0, -45.4426, 0.001, "C-message rational, 6.3 kHz"},
                      Reference{WeightingCurve::itu_r_468, 100.0, -19.8, 0.05, "ITU-R 468, 100 Hz"},
                      Reference{WeightingCurve::itu_r_468, 1000.0, 0.0, 0.05, "ITU-R 468, 1 kHz"},
                      Reference{WeightingCurve::itu_r_468, 6300.0, 12.2, 1e-12, "ITU-R 468 table, 6.3 kHz"},
                      Reference{WeightingCurve::itu_r_468, 5600.0, 11.7 + 0.5 * 6.0 / 13.0, 1e-12,
                                "ITU-R 468 interpolated between 5 and 6.3 kHz"},
                      Reference{WeightingCurve::psophometric, 100.0, -41.0, 1e-12, "P.53 table, 100 Hz"},
                      Reference{WeightingCurve::psophometric, 1000.0, 1.0, 1e-12, "P.53 table, 1 kHz"},
                      Reference{WeightingCurve::psophometric, 1100.0, 0.5, 1e-12, "P.53 interpolated, 1.1 kHz"},
                      Reference{WeightingCurve::psophometric, 6300.0, -45.4426, 0.001, "P.53 beyond its table"}));

TEST(Weighting, ItuR468FineValueAtOneKilohertz) {
    EXPECT_NEAR(weighted(WeightingCurve::itu_r_468).at(1000.0), 0.02, 0.005);
}

// ---- Zero frequency, floors and the lowest point ------------------------------------

TEST(Weighting, ZeroFrequencyPoint) {
    struct Case {
        WeightingCurve curve;
        double parameter;
        double expected_db;
    };
    for (const Case c :
         {Case{WeightingCurve::lowpass, 1000.0, 0.0}, Case{WeightingCurve::highpass, 50.0, -100.0},
          Case{WeightingCurve::deemphasis, 7.5e-5, 0.0}, Case{WeightingCurve::itu_r_468, 0.0, -85.5},
          Case{WeightingCurve::a_weighting, 0.0, -98.0}, Case{WeightingCurve::c_weighting, 0.0, -99.94},
          Case{WeightingCurve::c_message, 0.0, -1000.0}, Case{WeightingCurve::psophometric, 0.0, -1000.0},
          Case{WeightingCurve::band_limit, 0.0, -100.0}}) {
        EXPECT_NEAR(weighted(c.curve, c.parameter).at(0.0), c.expected_db, 1e-12) << static_cast<int>(c.curve);
    }
}

TEST(Weighting, FloorsHoldFarOutside) {
    // 100 Hz for a high-pass at 5 kHz: 10 log10(x/(1+x)), x = (1/50)^4 -> -68 dB;
    // at 1 kHz for an lpf at 10 Hz: -10 log10(1 + 100^10) = -200 dB, no floor.
    // 1 - 1/(1+x) with x = 1.6e-7 keeps about eps/x = 1.4e-9 relative accuracy: 1e-7 dB.
    EXPECT_NEAR(weighted(WeightingCurve::highpass, 5000.0).at(100.0),
                10.0 * std::log10(1.0 / (1.0 + 50.0 * 50.0 * 50.0 * 50.0)), 1e-7);
    EXPECT_NEAR(weighted(WeightingCurve::lowpass, 10.0).at(1000.0), -200.0, 1e-9);
    EXPECT_EQ(weighted(WeightingCurve::highpass, 1e6).at(100.0), -100.0);
    EXPECT_EQ(weighted(WeightingCurve::band_limit).at(12700.0), weighting_db(WeightingCurve::band_limit, 12700.0, 0.0));
    EXPECT_EQ(weighting_db(WeightingCurve::c_message, 1e-15, 0.0), -1000.0);
    EXPECT_EQ(weighting_db(WeightingCurve::a_weighting, 1e-3, 0.0), -98.0);
}

TEST(Weighting, LowestPointUsesItsOwnFrequencyAndNoHighPassFloor) {
    // -12.8 kHz through a high-pass at 10 MHz: about -115.7 dB, below the floor.
    // x = 2.7e-12 leaves 1 - 1/(1+x) about eps/x = 8e-5 relative accuracy: 1e-3 dB.
    const FlatSpectrum s = weighted(WeightingCurve::highpass, 1e7);
    const double x = std::pow(12800.0 / 1e7, 4.0);
    EXPECT_NEAR(s.level_db[0], 10.0 * std::log10(x / (1.0 + x)), 1e-3);
    EXPECT_LT(s.level_db[0], -100.0);
    // No table region applies to the negative lowest point.
    EXPECT_EQ(weighted(WeightingCurve::psophometric).level_db[0],
              weighting_db(WeightingCurve::c_message, -12800.0, 0.0));
}

TEST(Weighting, HighPassOrderAndParameterSign) {
    // 3rd order when fc is exactly 20 Hz: at 10 Hz 10 log10(x/(1+x)) with x = 2^-6.
    FlatSpectrum s;
    s.frequency_hz = {-30.0, -20.0, -10.0, 0.0, 10.0, 20.0};
    s.level_db.assign(6, 0.0);
    apply_weighting(WeightingCurve::highpass, 20.0, s.frequency_hz, s.level_db);
    EXPECT_NEAR(s.level_db[4], 10.0 * std::log10(1.0 / 65.0), 1e-12);
    s.level_db.assign(6, 0.0);
    apply_weighting(WeightingCurve::highpass, 21.0, s.frequency_hz, s.level_db);
    EXPECT_NEAR(s.level_db[4], 10.0 * std::log10(std::pow(10.0 / 21.0, 4.0) / (1.0 + std::pow(10.0 / 21.0, 4.0))),
                1e-12);

    EXPECT_EQ(weighted(WeightingCurve::highpass, -50.0).level_db, weighted(WeightingCurve::highpass, 50.0).level_db);
}

TEST(Weighting, DeemphasisAtOneKilohertz) {
    const double expected = -10.0 * std::log10(1.0 + std::pow(2.0 * std::numbers::pi * 1000.0 * 7.5e-5, 2.0));
    const FlatSpectrum s = weighted(WeightingCurve::deemphasis, 7.5e-5);
    EXPECT_NEAR(s.at(1000.0), expected, 1e-12);
    EXPECT_NEAR(expected, -0.87, 0.005);
    EXPECT_EQ(s.at(0.0), 0.0);
}

TEST(Weighting, ZeroCornerLeavesTheSpectrumAlone) {
    EXPECT_EQ(weighted(WeightingCurve::highpass, 0.0).level_db, std::vector<double>(256, 0.0));
    EXPECT_EQ(weighted(WeightingCurve::lowpass, std::nan("")).level_db, std::vector<double>(256, 0.0));
}

TEST(Weighting, SymmetricSpectrumStaysSymmetric) {
    for (const WeightingCurve curve : {WeightingCurve::a_weighting, WeightingCurve::itu_r_468,
                                       WeightingCurve::psophometric, WeightingCurve::band_limit}) {
        const FlatSpectrum s = weighted(curve);
        for (std::size_t k = 1; k < 128; ++k) {
            ASSERT_EQ(s.level_db[128 + k], s.level_db[128 - k]) << static_cast<int>(curve) << " k=" << k;
        }
    }
}

TEST(Weighting, TinySpectraTouchOnlyTheirPoints) {
    // Two points: the lowest and the zero-frequency point are weighted.
    std::vector<double> f = {-50.0, 0.0};
    std::vector<double> level = {0.0, 0.0};
    apply_weighting(WeightingCurve::band_limit, 0.0, f, level);
    EXPECT_EQ(level[1], -100.0);
    EXPECT_EQ(level[0], weighting_db(WeightingCurve::band_limit, -50.0, 0.0));
    // One point: only itself.
    std::vector<double> one_f = {-50.0};
    std::vector<double> one_level = {0.0};
    apply_weighting(WeightingCurve::band_limit, 0.0, one_f, one_level);
    EXPECT_EQ(one_level[0], weighting_db(WeightingCurve::band_limit, -50.0, 0.0));
}

}  // namespace
}  // namespace fmana
