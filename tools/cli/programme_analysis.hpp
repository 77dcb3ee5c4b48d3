// SPDX-License-Identifier: Apache-2.0
// The programme content of a capture, as `fmana analyze` and `fmana demo`
// report it: the pilot probe decides between stereo and mono. With a pilot
// the stereo analysis runs with forceStereo, because the decoder's own test
// (pilot power at least 3 % of the sum signal's) calls a loud programme with
// a full-level tone in one channel mono; without one the whole demodulated
// signal is analyzed as one channel.
#pragma once

#include "iq_analysis.hpp"

#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <memory>
#include <ostream>
#include <string>

namespace fmana::cli {

struct ProgrammeAnalysis {
    bool ok = false;
    std::string message;  // of a failed analysis
    PilotProbe probe;
    bool stereo_path = false;  // the stereo analysis ran (a pilot is present)
    bool tone_found = false;   // an audio tone was found to measure
    std::unique_ptr<FmAnaRes> res;

    // Left and right were decoded and measured.
    [[nodiscard]] bool channels_measured() const;
};

/// The pilot probe, then fm_vsa_stereo_analysis (forceStereo 1) or
/// fm_vsa_mono_analysis, with default parameters and detected tones. A
/// programme without any audio tone is a result ("no tone found"), not a
/// failure.
[[nodiscard]] ProgrammeAnalysis analyze_programme(Engine& engine, IqBlock& block);

/// The pilot and RDS findings, how the programme was analyzed and why, the
/// pilot figures, each channel's audio figures and the crosstalk.
void print_programme(std::ostream& out, const ProgrammeAnalysis& programme);

/// The same as JSON, or {"error": message}.
[[nodiscard]] nlohmann::ordered_json programme_json(const ProgrammeAnalysis& programme);

/// The audio spectrum of each reported channel: [{"channel": name,
/// "spectrum": ...}, ...] (see spectrum_json.hpp); empty when no tone was found.
[[nodiscard]] nlohmann::ordered_json programme_spectra_json(const ProgrammeAnalysis& programme);

}  // namespace fmana::cli
