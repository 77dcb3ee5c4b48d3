// SPDX-License-Identifier: Apache-2.0
// The computations of the audio analysis that sit around the tone
// measurements: the band clamping, the choice of tones for the
// multi-tone measurement, and the two-tone intermodulation analysis.
#pragma once

#include "audio/tone_measure.hpp"
#include "tones/tone_search.hpp"
#include "tones/tone_types.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace fmana {

struct AudioBand {
    double low_hz;
    double high_hz;
};

/// The measurement band: low_hz raised to 0, high_hz lowered to the
/// next-to-last point's frequency (the search and the region walks look one
/// point beyond the band). An empty spectrum leaves high_hz as given.
[[nodiscard]] AudioBand clamp_audio_band(double low_hz, double high_hz, const DbSpectrum& spectrum);

/// 10^(-snr/20): noise and distortion to signal as an amplitude ratio.
[[nodiscard]] double noise_to_signal_ratio(double snr_db);

enum class MultiToneSource { user, listed, searched };

struct MultiToneResult {
    ToneMeasurement measurement;
    MultiToneSource source = MultiToneSource::searched;
    std::size_t count = 0;                         // tones in the list measured
    std::array<double, kMaxTones> frequency_hz{};  // that list, as chosen (report rounded)
};

/// Measures several tones at once with the first list that has tones: the
/// caller's (when its first frequency is at least 1 Hz), the listed (detected)
/// tones, or else a tone search over the band with search's t1 and t2.
/// At most 50 tones of any list are used.
[[nodiscard]] MultiToneResult measure_multi_tone(const DbSpectrum& spectrum, std::span<const double> user_freq_hz,
                                                 std::span<const double> listed_freq_hz, double rbw_hz,
                                                 const ToneMeasureSettings& measure, const ToneSearchSettings& search,
                                                 ToneSearchWork& work);

/// Reported two-tone levels carry this fixed offset over the peak readings.
inline constexpr double kTwoToneLevelOffset_db = 3.103;
/// Order figure of an order with no product inside the band.
inline constexpr double kNoProduct_db = -1000000.0;
/// Intermodulation orders analyzed: 2 to 7.
inline constexpr std::size_t kTwoToneOrders = 6;

struct TwoToneResult {
    bool valid = false;
    std::string_view message;  // kTwoToneOutOfRange when a frequency fails its range check
    double tone_a_db = 0.0;    // peak level of tone a + kTwoToneLevelOffset_db
    double tone_b_db = 0.0;
    /// Power of the products of order 2 .. 7 (|p fa +- q fb| with p + q the
    /// order) inside the band, relative to the combined tone power
    /// 10 log10(2 * 10^(A/10) + 2 * 10^(B/10)); kNoProduct_db when an order
    /// has no product in the band.
    std::array<double, kTwoToneOrders> order_db{};
    double total_db = kNoProduct_db;  // all orders together, relative likewise
};

/// Two-tone analysis of tones at fa_hz and fb_hz, which must lie in the band
/// and on the spectrum's positive axis. Each tone or product is read as the
/// highest point within two points of its frequency.
[[nodiscard]] TwoToneResult measure_two_tones(const DbSpectrum& spectrum, double fa_hz, double fb_hz,
                                              const AudioBand& band);

}  // namespace fmana
