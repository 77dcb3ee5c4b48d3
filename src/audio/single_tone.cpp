// SPDX-License-Identifier: Apache-2.0
#include "audio/single_tone.hpp"

#include <fmana/audio_messages.hpp>
#include "common/numeric.hpp"
#include "tones/tone_table.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fmana {

// Measures one fundamental and splits the remaining tones into harmonics and non-harmonic tones.
// The tones come from the caller or, if that list is empty, from a search over the band. The
// fundamental has to be settled first, since the SNR and SINAD measurement, the harmonic limit and
// the harmonic numbers all depend on its frequency. HarmonicSorter then fills the result's lists
// one tone at a time, and its two power sums become the THD and non-harmonic ratios. Rounding
// works on a copy of the lists, so sorting sees unrounded frequencies.
HarmonicLists rounded_to_step(const HarmonicLists& lists, double step_hz) {
    HarmonicLists out = lists;
    for (double& f : out.harmonic_freq_hz) {
        f = round_to_step(f, step_hz);
    }
    for (double& f : out.nonharmonic_freq_hz) {
        f = round_to_step(f, step_hz);
    }
    return out;
}

namespace {

// Builds the harmonic and non-harmonic lists tone by tone.
class HarmonicSorter {
public:
    HarmonicSorter(HarmonicLists& lists, double f0_hz, double tolerance_hz, std::size_t max_harmonics)
        : lists_(lists), f0_hz_(f0_hz), tolerance_hz_(tolerance_hz), max_harmonics_(max_harmonics) {}

    void add(double f_hz, double level_db) {
        const double h = round_half_away(f_hz / f0_hz_);
        const double distance_hz = std::fabs(f_hz - h * f0_hz_);
        const bool near = f_hz < 1.5 * f0_hz_;
        // Each harmonic number has one slot, and the closer tone keeps it; a tie favours the
        // stored one. With f0 = 1000 Hz, a stored 3012 Hz gives way to 3004 Hz and moves to the
        // non-harmonic list. The newcomer needs no tolerance test, being closer than a tone that
        // passed it.
        if (const std::optional<std::size_t> k = stored(h)) {
            const double stored_distance_hz = std::fabs(lists_.harmonic_freq_hz[*k] - h * f0_hz_);
            if (stored_distance_hz <= distance_hz || near) {
                add_nonharmonic(f_hz, level_db);
            } else {
                add_nonharmonic(lists_.harmonic_freq_hz[*k], lists_.harmonic_level_db[*k]);
                lists_.harmonic_freq_hz[*k] = f_hz;
                lists_.harmonic_level_db[*k] = level_db;
            }
            return;
        }
        // The tolerance grows with the harmonic number, as an error in f0 does: with f0 = 1000 Hz
        // and 5 Hz tolerance, the third harmonic accepts up to 15 Hz, so 3012 Hz is harmonic and
        // 3020 Hz is not. A tone beyond the limit goes to the non-harmonic list.
        if (h > 1.0 && distance_hz <= tolerance_hz_ * h && harmonics_ < max_harmonics_ && harmonics_ < kMaxTones &&
            !near) {
            lists_.harmonic_freq_hz[harmonics_] = f_hz;
            lists_.harmonic_level_db[harmonics_] = level_db;
            lists_.harmonic_number_minus_one[harmonics_] = h - 1.0;
            lists_.harmonic_count = static_cast<double>(++harmonics_);
            return;
        }
        add_nonharmonic(f_hz, level_db);
    }

    // Summed power (10^(L/10)) of the tones in each list.
    [[nodiscard]] double harmonic_power() const { return power(lists_.harmonic_level_db, harmonics_); }
    [[nodiscard]] double nonharmonic_power() const { return power(lists_.nonharmonic_level_db, others_); }

private:
    [[nodiscard]] std::optional<std::size_t> stored(double h) const {
        for (std::size_t k = 0; k < harmonics_; ++k) {
            // Exact comparison of doubles works here because h is already rounded to a whole
            // number and was stored by the same subtraction.
            if (lists_.harmonic_number_minus_one[k] == h - 1.0) {
                return k;
            }
        }
        return std::nullopt;
    }

    void add_nonharmonic(double f_hz, double level_db) {
        if (others_ == kMaxTones) {
            return;  // the list is full: further tones are dropped
        }
        lists_.nonharmonic_freq_hz[others_] = f_hz;
        lists_.nonharmonic_level_db[others_] = level_db;
        lists_.nonharmonic_count = static_cast<double>(++others_);
    }

    static double power(const std::array<double, kMaxTones>& levels_db, std::size_t count) {
        double sum = 0.0;
        // Stops at the filled count, because unused slots hold the -100 dB filler, which would add
        // power.
        for (std::size_t k = 0; k < count; ++k) {
            sum += power_from_db(levels_db[k]);
        }
        return sum;
    }

    HarmonicLists& lists_;
    double f0_hz_;
    double tolerance_hz_;
    std::size_t max_harmonics_;
    // Integer counters used for indexing; each increment is mirrored into the matching double
    // count in lists_, so the two must change together.
    std::size_t harmonics_ = 0;
    std::size_t others_ = 0;
};

// Largest number of harmonics: floor(N df / f0) - 1, at most max_harmonics, at least 0.
std::size_t harmonic_limit(std::size_t points, double bin_width_hz, double f0_hz, double max_harmonics) {
    // The subtraction takes out the fundamental: 4096 points of 10 Hz with f0 = 1000 Hz give 40 -
    // 1 = 39, which a max_harmonics of 10 then lowers to 10.
    double limit = std::floor(static_cast<double>(points) * bin_width_hz / f0_hz) - 1.0;
    if (max_harmonics < limit || std::isnan(limit)) {
        limit = max_harmonics;
    }
    return count_from(limit, kMaxTones);
}

}  // namespace

SingleToneResult measure_single_tone(const DbSpectrum& spectrum, std::span<const double> listed_freq_hz,
                                     std::span<const double> listed_level_db, const SingleToneSettings& settings,
                                     ToneSearchWork& work) {
    SingleToneResult result;
    result.fundamental_hz = settings.target_hz;

    // The tone list: the caller's, or the search's over the band.
    std::span<const double> freq_hz =
        listed_freq_hz.first(std::min({listed_freq_hz.size(), listed_level_db.size(), kMaxTones}));
    std::span<const double> level_db = listed_level_db.first(freq_hz.size());
    // Declared at function scope because freq_hz and level_db may point into it until the end of
    // the function.
    ToneSearchResult searched;
    if (freq_hz.empty()) {
        ToneSearchSettings search = settings.search;
        search.keep_within_db = -1.0;
        searched = search_tones(spectrum, settings.rbw_hz, settings.measure.band_low_hz, settings.measure.band_high_hz,
                                search, work);
        freq_hz = std::span<const double>(searched.frequency_hz).first(searched.count);
        level_db = std::span<const double>(searched.level_db).first(searched.count);
    }

    // The fundamental: the filled slot nearest to the target, or the first tone.
    std::optional<std::size_t> fundamental;
    if (settings.target_hz >= 1.0) {
        std::array<double, kMaxTones> distance_hz{};
        for (std::size_t k = 0; k < freq_hz.size(); ++k) {
            distance_hz[k] = std::fabs(freq_hz[k] - settings.target_hz);
        }
        // Only the filled part is searched; the zeros in the unused slots would otherwise win as
        // the smallest distance.
        const std::size_t nearest = index_of_minimum(std::span<const double>(distance_hz).first(freq_hz.size()));
        // With a 2.5 Hz bin width, a tone 5 Hz from the target is accepted and one 6 Hz away is
        // not.
        if (!freq_hz.empty() && distance_hz[nearest] <= 2.0 * settings.measure.bin_width_hz) {
            fundamental = nearest;
            result.fundamental_hz = freq_hz[nearest];
        } else {
            // The analysis carries on at the target frequency; fundamental stays empty, so the
            // level is later taken from the measurement instead of the list.
            result.outcome = SingleToneOutcome::target_not_found;
            result.message = kUserFrequencyNotFound;
        }
    } else if (!freq_hz.empty()) {
        fundamental = 0;
        result.fundamental_hz = freq_hz[0];
    } else {
        result.outcome = SingleToneOutcome::no_tone;
        return result;
    }

    const double f0_hz = result.fundamental_hz;
    const ToneMeasurement measured = measure_tones(spectrum, std::span<const double>(&f0_hz, 1), settings.measure);
    result.sinad_db = measured.sinad_db;
    result.snr_db = measured.snr_db;
    result.fundamental_level_db = fundamental ? level_db[*fundamental] : measured.level_db;

    const std::size_t limit =
        harmonic_limit(spectrum.points(), settings.measure.bin_width_hz, f0_hz, settings.max_harmonics);
    HarmonicSorter sorter(result.lists, f0_hz, settings.tolerance_hz, limit);
    for (std::size_t k = 0; k < freq_hz.size(); ++k) {
        // An empty fundamental equals no k, so only the tolerance test applies then. Other tones
        // this close to f0 are skipped too and enter neither list nor either ratio.
        if (k == fundamental || std::fabs(f0_hz - freq_hz[k]) < settings.tolerance_hz) {
            continue;  // the fundamental itself
        }
        sorter.add(freq_hz[k], level_db[k]);
    }
    // Subtracting dB values divides the powers: harmonics summing to -40 dB against a -3 dB
    // fundamental give -37 dB. With no harmonics the sum is zero and the result is minus infinity,
    // not the -100 dB start value.
    result.thd_db = db_from_power(sorter.harmonic_power()) - result.fundamental_level_db;
    result.nonharmonic_db = db_from_power(sorter.nonharmonic_power()) - result.fundamental_level_db;
    return result;
}

}  // namespace fmana
