// SPDX-License-Identifier: Apache-2.0
#include "audio_report.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace fmana::cli {
namespace {

constexpr double kNotMeasured_db = -10000.0;  // an audio area's value when no tone was measured
constexpr double kNoHarmonic_db = -1e8;       // the THD of a tone without harmonics
// The readable report lists tones and harmonics down to this far below the
// strongest tone; the detection also lists the noise's own peaks, which
// the JSON report keeps.
constexpr double kShownRange_db = 80.0;

std::size_t count_of(double value) {
    return value >= 1.0 ? std::min(static_cast<std::size_t>(value), std::size_t{FMANA_MAX_TONES}) : 0;
}

void print_hidden(std::ostream& out, std::size_t hidden, const char* what) {
    if (hidden > 0) {
        out << "  (" << hidden << " more " << what << ", more than " << kShownRange_db
            << " dB below the strongest tone)\n";
    }
}

}  // namespace

bool measured(const ChannelView& c) {
    return c.area->snr_db != kNotMeasured_db && !c.below_floor;
}

std::vector<Figure> channel_figures(const FmAudioArea& a) {
    std::vector<Figure> figures = {
        {"signal level", "level_db", a.signal_level_db, "dB", 2},
        {"SNR", "snr_db", a.snr_db, "dB", 2},
        {"SINAD", "sinad_db", a.sinad_db, "dB", 2},
    };
    if (a.single_tone_marker == 1.0) {
        figures.push_back({"fundamental", "fundamental_hz", a.tone_freq_hz[0], "Hz", 1});
        // -1e8 dB is the library's floor for a tone without any harmonic:
        // no THD was measured.
        const double thd_db = a.thd_db <= kNoHarmonic_db ? std::numeric_limits<double>::quiet_NaN() : a.thd_db;
        figures.push_back({"THD", "thd_db", thd_db, "dB", 2});
    }
    return figures;
}

double strongest_tone_db(const ChannelView& c) {
    double strongest_db = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < count_of(c.block->toneCount); ++j) {
        strongest_db = std::max(strongest_db, c.block->toneLevel[j]);
    }
    return strongest_db;
}

void print_channel(std::ostream& out, const ChannelView& c, double reference_db) {
    out << c.name << " channel\n";
    const std::size_t tones = count_of(c.block->toneCount);
    const double strongest_db = std::max(strongest_tone_db(c), reference_db);
    std::size_t hidden = 0;
    for (std::size_t j = 0; j < tones; ++j) {
        if (c.block->toneLevel[j] < strongest_db - kShownRange_db) {
            ++hidden;
            continue;
        }
        out << "  tone " << fixed_text(c.block->toneFrequency[j], 1) << " Hz  " << fixed_text(c.block->toneLevel[j], 2)
            << " dB\n";
    }
    print_hidden(out, hidden, "tones");
    if (!measured(c)) {
        out << "  no tone found\n\n";
        return;
    }
    print_section(out, "  figures", channel_figures(*c.area));
    if (c.area->single_tone_marker == 1.0) {
        hidden = 0;
        for (std::size_t k = 0; k < count_of(c.area->harmonic_count); ++k) {
            if (c.area->harmonic_level_db[k] < strongest_db - kShownRange_db) {
                ++hidden;
                continue;
            }
            out << "  harmonic " << c.area->harmonic_number_minus_one[k] + 1.0 << "  "
                << fixed_text(c.area->harmonic_freq_hz[k], 1) << " Hz  " << fixed_text(c.area->harmonic_level_db[k], 2)
                << " dB\n";
        }
        print_hidden(out, hidden, "harmonics");
    }
    out << '\n';
}

nlohmann::ordered_json channel_json(const ChannelView& c) {
    nlohmann::ordered_json json = {{"channel", c.name}, {"tone_found", measured(c)}};
    nlohmann::ordered_json tones = nlohmann::ordered_json::array();
    for (std::size_t j = 0; j < count_of(c.block->toneCount); ++j) {
        tones.push_back({{"frequency_hz", c.block->toneFrequency[j]}, {"level_db", c.block->toneLevel[j]}});
    }
    json["tones"] = tones;
    if (!measured(c)) {
        return json;
    }
    json["figures"] = figures_json(channel_figures(*c.area));
    nlohmann::ordered_json harmonics = nlohmann::ordered_json::array();
    if (c.area->single_tone_marker == 1.0) {
        for (std::size_t k = 0; k < count_of(c.area->harmonic_count); ++k) {
            harmonics.push_back({{"number", c.area->harmonic_number_minus_one[k] + 1.0},
                                 {"frequency_hz", c.area->harmonic_freq_hz[k]},
                                 {"level_db", c.area->harmonic_level_db[k]}});
        }
    }
    json["harmonics"] = harmonics;
    return json;
}

// The crosstalk area: values, then the count at 50, frequencies from 51,
// channels from 101 (0 left, 1 right, -1 both).
nlohmann::ordered_json crosstalk_json(const FmCrosstalkArea& x) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < count_of(x.value[50]); ++k) {
        const double mark = x.value[101 + k];
        list.push_back({{"frequency_hz", x.value[51 + k]},
                        {"channel", mark == 0.0   ? "left"
                                    : mark == 1.0 ? "right"
                                                  : "both"},
                        {"crosstalk_db", x.value[k]}});
    }
    return list;
}

void print_crosstalk(std::ostream& out, const FmCrosstalkArea& crosstalk) {
    out << "Crosstalk\n";
    for (const auto& tone : crosstalk_json(crosstalk)) {
        out << "  " << fixed_text(tone.at("frequency_hz").get<double>(), 1) << " Hz ("
            << tone.at("channel").get<std::string>() << ")  " << fixed_text(tone.at("crosstalk_db").get<double>(), 2)
            << " dB\n";
    }
}

}  // namespace fmana::cli
