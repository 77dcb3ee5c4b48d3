// SPDX-License-Identifier: Apache-2.0
#include "spectrum/weighting.hpp"

#include "common/numeric.hpp"
#include "spectrum/weighting_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace fmana {
namespace {

constexpr double kFloor_db = -100.0;
constexpr double kTelephoneFloor_db = -1000.0;  // C-message and P.53

struct NamedCurve {
    std::string_view name;
    WeightingCurve curve;
};

// Tried in this order; the first match wins.
constexpr std::array<NamedCurve, 8> kCurveNames = {{
    {"lpf", WeightingCurve::lowpass},
    {"hpf", WeightingCurve::highpass},
    {"deemphasis", WeightingCurve::deemphasis},
    {"c-message", WeightingCurve::c_message},
    {"ccitt p53", WeightingCurve::psophometric},
    {"itu-r 468 weighted", WeightingCurve::itu_r_468},
    {"a-weighting", WeightingCurve::a_weighting},
    {"c-weighting", WeightingCurve::c_weighting},
}};

double floored(double value_db, double floor_db) {
    return value_db < floor_db ? floor_db : value_db;
}

// 10*log10(x/(1+x)), the magnitude^2 of a Butterworth high-pass with
// x = (f/fc)^(2n), computed as 10*log10(1 - 1/(1+x)).
double highpass_term_db(double x) {
    return 10.0 * std::log10(1.0 - 1.0 / (1.0 + x));
}

// IEC 61672 A and C weighting poles (Hz) and the normalisation to 0 dB at 1 kHz.
constexpr double kPole1_hz = 20.6;
constexpr double kPole2_hz = 107.7;
constexpr double kPole3_hz = 737.9;
constexpr double kPole4Squared = 148840000.0;  // 12200 Hz squared
constexpr double kAOffset_db = 2.0;
constexpr double kCOffset_db = 0.06;

double a_weighting_db(double f) {
    const double f2 = f * f;
    const double p1 = kPole1_hz * kPole1_hz;
    const double p2 = kPole2_hz * kPole2_hz;
    const double p3 = kPole3_hz * kPole3_hz;
    const double r = kPole4Squared * f2 * f2 / ((f2 + p1) * std::sqrt((f2 + p2) * (f2 + p3)) * (f2 + kPole4Squared));
    return floored(20.0 * std::log10(r), kFloor_db) + kAOffset_db;
}

double c_weighting_db(double f) {
    const double f2 = f * f;
    const double p1 = kPole1_hz * kPole1_hz;
    const double r = kPole4Squared * f2 / ((f2 + p1) * (f2 + kPole4Squared));
    return floored(20.0 * std::log10(r), kFloor_db) + kCOffset_db;
}

// Bell C-message weighting (IEEE 743): H(s) = 1255.423 s^3 / prod(s^2 + a s + b)
// with s = j f / 1 kHz; 0 dB at 1 kHz.
struct QuadraticFactor {
    double a;
    double b;
};
constexpr double kCMessageGain = 1255.423;
constexpr std::array<QuadraticFactor, 5> kCMessageFactors = {{
    {0.577075, 0.107147},
    {0.86089, 0.858736},
    {1.621755, 12.013837},
    {2.122641, 7.634418},
    {4.6935, 17.812656},
}};

double c_message_db(double f) {
    const std::complex<double> s(0.0, f / 1000.0);
    std::complex<double> h = kCMessageGain * (s * s * s);
    for (const QuadraticFactor& factor : kCMessageFactors) {
        h /= s * s + factor.a * s + factor.b;
    }
    return floored(20.0 * std::log10(std::abs(h)), kTelephoneFloor_db);
}

// ITU-R 468 approximated by a 2nd-order high-pass at 5.2 kHz, +14.5 dB, and
// a steep roll-off above 9.2 kHz; the peak region comes from the table.
double itu_r_468_db(double f) {
    const double a = std::fabs(f);
    const double y = (a / 5200.0) * (a / 5200.0);
    return floored(highpass_term_db(y), kFloor_db) + 14.5 - 10.0 * std::log10(1.0 + std::pow(a / 9200.0, 10.75));
}

// 3rd-order high-pass at 22.4 Hz and 5th-order low-pass at 22.4 kHz.
double band_limit_db(double f) {
    const double a = std::fabs(f);
    const double u = std::pow(a / 22.4, 6.0);
    return floored(highpass_term_db(u), kFloor_db) - 10.0 * std::log10(1.0 + std::pow(a / 22400.0, 10.0));
}

// Linear interpolation in a table: the first entry strictly above f and its
// predecessor; nullopt when f lies below the second entry's predecessor
// (before the table) or at or beyond the last entry.
template <std::size_t N>
std::optional<double> table_value(const std::array<WeightingPoint, N>& table, double f) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].frequency_hz > f) {
            if (i == 0) {
                return std::nullopt;
            }
            const WeightingPoint& lo = table[i - 1];
            const WeightingPoint& hi = table[i];
            return lo.level_db +
                   (f - lo.frequency_hz) * (hi.level_db - lo.level_db) / (hi.frequency_hz - lo.frequency_hz);
        }
    }
    return std::nullopt;
}

// The value added to both images of frequency f (f > 0).
double pair_weighting_db(WeightingCurve curve, double f, double parameter) {
    if (curve == WeightingCurve::itu_r_468 && f > 4000.0 && f < 10000.0) {
        if (const std::optional<double> v = table_value(kItuR468Table, f)) {
            return *v;
        }
    }
    if (curve == WeightingCurve::psophometric) {
        if (const std::optional<double> v = table_value(kPsophometricTable, f)) {
            return *v;
        }
    }
    return weighting_db(curve, f, parameter);
}

}  // namespace

bool filter_name_matches(std::span<const char> field, std::string_view name) {
    const std::size_t limit = std::min(field.size(), kWeightingNameChars);
    for (std::size_t i = 0; i < limit; ++i) {
        const char x = field[i];
        if (i >= name.size()) {
            return x == ' ';  // the name has ended: a blank must follow it
        }
        if (x != name[i]) {
            return false;
        }
        if (x == ' ') {
            return i > 0;  // a blank inside the name ends the comparison
        }
    }
    return false;
}

WeightingCurve weighting_curve_from_field(std::span<const char> field) {
    for (const NamedCurve& entry : kCurveNames) {
        if (filter_name_matches(field, entry.name)) {
            return entry.curve;
        }
    }
    return WeightingCurve::band_limit;
}

double weighting_db(WeightingCurve curve, double f_hz, double parameter, bool floor_highpass) {
    const double p = std::fabs(parameter);
    switch (curve) {
        case WeightingCurve::lowpass:
            return -10.0 * std::log10(1.0 + std::pow(f_hz / p, 10.0));
        case WeightingCurve::highpass: {
            const double order = p == 20.0 ? 3.0 : 2.0;
            const double value = highpass_term_db(std::pow(f_hz / p, 2.0 * order));
            return floor_highpass ? floored(value, kFloor_db) : value;
        }
        case WeightingCurve::deemphasis: {
            const double w = 2.0 * std::numbers::pi * f_hz * p;
            return -10.0 * std::log10(1.0 + w * w);
        }
        case WeightingCurve::c_message:
        case WeightingCurve::psophometric:
            return c_message_db(f_hz);
        case WeightingCurve::itu_r_468:
            return itu_r_468_db(f_hz);
        case WeightingCurve::a_weighting:
            return a_weighting_db(f_hz);
        case WeightingCurve::c_weighting:
            return c_weighting_db(f_hz);
        case WeightingCurve::band_limit:
            break;
    }
    return band_limit_db(f_hz);
}

void apply_weighting(WeightingCurve curve, double parameter, std::span<const double> frequency_hz,
                     std::span<double> level_db) {
    const std::size_t points = std::min(frequency_hz.size(), level_db.size());
    if (points == 0) {
        return;
    }
    if ((curve == WeightingCurve::lowpass || curve == WeightingCurve::highpass) && !(std::fabs(parameter) > 0.0)) {
        return;  // no corner frequency: nothing meaningful to apply
    }
    const auto half = static_cast<std::size_t>(round_half_away(static_cast<double>(points) / 2.0));
    const std::size_t centre = half;  // zero-frequency index

    for (std::size_t k = 1; k < half && centre + k < points; ++k) {
        const double w = pair_weighting_db(curve, frequency_hz[centre + k], parameter);
        level_db[centre + k] += w;
        level_db[centre - k] += w;
    }
    if (centre < points) {
        level_db[centre] += weighting_db(curve, 0.0, parameter);
    }
    // The most negative frequency has no positive image; the high-pass is not
    // floored there.
    level_db[0] += weighting_db(curve, frequency_hz[0], parameter, false);
}

}  // namespace fmana
