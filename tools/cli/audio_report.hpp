// SPDX-License-Identifier: Apache-2.0
// The audio figures of one channel (tones with their levels, SNR, SINAD and,
// for a single tone, THD and harmonics) and the crosstalk between two
// channels, printed or as JSON; shared by `fmana audio`, `fmana analyze` and
// `fmana demo`.
#pragma once

#include "report.hpp"

#include <fmana/fmana.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace fmana::cli {

// One analyzed channel of a result record: its audio area and the spectrum
// block that carries its tone list.
struct ChannelView {
    std::string name;
    const FmAudioArea* area;
    const SpectrumBlock* block;
    /// The analysis measured a "tone" that does not stand above the noise
    /// floor (the noise's own highest peak): reported as no tone.
    bool below_floor = false;
};

// True when the analysis measured a tone in the channel (one above the noise floor).
[[nodiscard]] bool measured(const ChannelView& channel);

// Level, SNR, SINAD, and for a single tone the fundamental and THD.
[[nodiscard]] std::vector<Figure> channel_figures(const FmAudioArea& area);

// "<name> channel", the tones and figures, the harmonics of a single tone,
// and a blank line. Tones and harmonics far below the strongest tone (the
// noise's own peaks that the detection lists too) are counted, not listed;
// the strongest tone is the channel's own, or reference_db when that is
// higher (the driven channel's tone, for a channel that carries none).
void print_channel(std::ostream& out, const ChannelView& channel, double reference_db = -1e300);

// The level of the strongest listed tone of the channel (-inf without tones).
[[nodiscard]] double strongest_tone_db(const ChannelView& channel);

// The channel as JSON: every listed tone, the figures and the harmonics.
[[nodiscard]] nlohmann::ordered_json channel_json(const ChannelView& channel);

// The crosstalk at each test tone: frequency, channel that carries it
// ("left", "right", "both") and the level difference in dB.
[[nodiscard]] nlohmann::ordered_json crosstalk_json(const FmCrosstalkArea& crosstalk);

// "Crosstalk" and one line per test tone.
void print_crosstalk(std::ostream& out, const FmCrosstalkArea& crosstalk);

}  // namespace fmana::cli
