// SPDX-License-Identifier: Apache-2.0
#include "audio/audio_analysis.hpp"

#include <fmana/audio_messages.hpp>
#include "common/numeric.hpp"
#include "tones/spectrum_points.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {

using tone_detail::Point;
using tone_detail::SpectrumPoints;

// Derives audio figures from a dB spectrum around the tone measurements proper. The band from
// clamp_audio_band feeds both the measurement settings and the range check of the two-tone
// analysis. measure_multi_tone settles on one list of tones and passes it to measure_tones, while
// measure_two_tones reads peaks straight from the spectrum and sums the powers of the products.
// Nothing is kept here between calls; a search works in the caller's ToneSearchWork.
AudioBand clamp_audio_band(double low_hz, double high_hz, const DbSpectrum& spectrum) {
    AudioBand band{std::max(low_hz, 0.0), high_hz};
    const std::size_t n = spectrum.points();
    if (n >= 2) {
        band.high_hz = std::min(high_hz, spectrum.frequency_hz[n - 2]);
    }
    return band;
}

// The divisor 20 makes this an amplitude ratio: 40 dB gives 0.01.
double noise_to_signal_ratio(double snr_db) {
    return std::pow(10.0, -snr_db / 20.0);
}

MultiToneResult measure_multi_tone(const DbSpectrum& spectrum, std::span<const double> user_freq_hz,
                                   std::span<const double> listed_freq_hz, double rbw_hz,
                                   const ToneMeasureSettings& measure, const ToneSearchSettings& search,
                                   ToneSearchWork& work) {
    MultiToneResult result;
    std::span<const double> tones;
    // The first entry alone decides: 0 or NaN there skips the whole user list, whatever follows
    // it.
    if (!user_freq_hz.empty() && user_freq_hz[0] >= 1.0) {
        result.source = MultiToneSource::user;
        tones = user_freq_hz;
    } else if (!listed_freq_hz.empty()) {
        result.source = MultiToneSource::listed;
        tones = listed_freq_hz;
    }
    // Declared outside the if because tones may become a span into its array, which must live
    // until the copy below.
    ToneSearchResult searched;
    if (result.source == MultiToneSource::searched) {
        searched = search_tones(spectrum, rbw_hz, measure.band_low_hz, measure.band_high_hz, search, work);
        tones = std::span<const double>(searched.frequency_hz).first(searched.count);
    }
    result.count = std::min(tones.size(), kMaxTones);
    std::copy_n(tones.begin(), result.count, result.frequency_hz.begin());
    result.measurement =
        measure_tones(spectrum, std::span<const double>(result.frequency_hz).first(result.count), measure);
    return result;
}

namespace {

// The highest level within two points of f_hz; nullopt-like NaN when f_hz
// lies off the axis.
double reading_db(const SpectrumPoints& p, double f_hz) {
    const double df = p.f(2) - p.f(1);
    const double m = round_half_away(static_cast<double>(p.count()) / 2.0);
    // Takes 0 Hz to lie at point m + 1. With 1024 points 10 Hz apart, 1000 Hz gives 100 + 512 + 1
    // = 613.
    const double centre = std::round(f_hz / df) + m + 1.0;  // 1-based point of f_hz
    // Checked as a double, before the cast; the negation also catches NaN.
    if (!(centre >= 1.0 && centre <= static_cast<double>(p.count()))) {
        return std::nan("");
    }
    const auto c = static_cast<Point>(centre);
    double level = p.L(c);
    for (Point j = c - 2; j <= c + 2; ++j) {
        level = max_ignoring_nan(level, p.L(j));
    }
    return level;
}

}  // namespace

TwoToneResult measure_two_tones(const DbSpectrum& spectrum, double fa_hz, double fb_hz, const AudioBand& band) {
    TwoToneResult result;
    const SpectrumPoints p(spectrum);
    // The count test comes first so that points 1 and 2 exist when they are read; the last test
    // ensures that the spacing reading_db divides by is positive.
    const auto in_range = [&](double f_hz) {
        return p.count() >= 3 && f_hz > 0.0 && f_hz >= band.low_hz && f_hz <= band.high_hz && f_hz <= p.f(p.count()) &&
               p.f(2) > p.f(1);
    };
    if (!in_range(fa_hz) || !in_range(fb_hz)) {
        result.message = kTwoToneOutOfRange;
        return result;
    }
    result.valid = true;
    const double a_db = reading_db(p, fa_hz);
    const double b_db = reading_db(p, fb_hz);
    result.tone_a_db = a_db + kTwoToneLevelOffset_db;
    result.tone_b_db = b_db + kTwoToneLevelOffset_db;
    // Uses the readings without the reporting offset, since the products below are read without it
    // too. Two tones at -20 dB give 0.02 + 0.02 = 0.04, about -14 dB.
    const double combined_db = db_from_power(2.0 * power_from_db(a_db) + 2.0 * power_from_db(b_db));

    double all_orders = 0.0;
    for (std::size_t k = 0; k < kTwoToneOrders; ++k) {
        const int order = static_cast<int>(k) + 2;
        double sum = 0.0;
        bool any = false;
        // Order 3 has the pairs (1, 2) and (2, 1): tones at 1000 and 1200 Hz give products at
        // 3400, 1400, 3200 and 800 Hz.
        for (int pa = 1; pa < order; ++pa) {
            const int qb = order - pa;
            for (const double f_hz : {pa * fa_hz + qb * fb_hz, std::fabs(pa * fa_hz - qb * fb_hz)}) {
                const double level_db = reading_db(p, f_hz);
                if (f_hz >= band.low_hz && f_hz <= band.high_hz && !std::isnan(level_db)) {
                    sum += power_from_db(level_db);
                    any = true;
                }
            }
        }
        result.order_db[k] = any ? db_from_power(sum) - combined_db : kNoProduct_db;
        all_orders += sum;
    }
    // Without any product the sum is 0, which has no finite logarithm, so total_db keeps its
    // default kNoProduct_db.
    if (all_orders > 0.0) {
        result.total_db = db_from_power(all_orders) - combined_db;
    }
    return result;
}

}  // namespace fmana
