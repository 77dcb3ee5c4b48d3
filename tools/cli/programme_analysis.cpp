// SPDX-License-Identifier: Apache-2.0
#include "programme_analysis.hpp"

#include "audio_report.hpp"
#include "spectrum_json.hpp"

#include <fmana/audio_messages.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace fmana::cli {
namespace {

// The decoder's pilot level is 10 log10 of the pilot phasor's power, a^2/4
// for a pilot of peak deviation a.
double pilot_deviation_hz(double level_db) {
    return 2.0 * std::sqrt(std::pow(10.0, level_db / 10.0));
}

std::vector<Figure> pilot_figures(const FmStereoArea& stereo) {
    return {
        {"pilot level", "pilot_level_db", stereo.pilot_level_db, "dB", 2},
        {"pilot deviation", "pilot_deviation_khz", pilot_deviation_hz(stereo.pilot_level_db) / 1000.0, "kHz", 3},
        {"pilot frequency offset", "pilot_offset_hz", stereo.pilot_offset_hz, "Hz", 2},
        {"pilot phase", "pilot_phase_rad", stereo.pilot_phase_rad, "rad", 3},
    };
}

std::vector<ChannelView> channels_of(const ProgrammeAnalysis& p) {
    const FmAnaRes& res = *p.res;
    if (!p.stereo_path) {
        return {{"mono", &res.audioMono, &res.mainSpectrum}};
    }
    std::vector<ChannelView> channels = {{"sum", &res.audioMono, &res.mainSpectrum}};
    if (p.channels_measured()) {
        channels.push_back({"left", &res.audioLeft, &res.leftSpectrum});
        channels.push_back({"right", &res.audioRight, &res.rightSpectrum});
    }
    return channels;
}

std::string_view yes_no(bool value) {
    return value ? "yes" : "no";
}

std::string how_analyzed(const ProgrammeAnalysis& p) {
    return p.stereo_path ? "stereo (fm_vsa_stereo_analysis with forceStereo = 1, because a pilot is present)"
                         : "mono (fm_vsa_mono_analysis of the whole multiplex, because no pilot is present)";
}

}  // namespace

bool ProgrammeAnalysis::channels_measured() const {
    return ok && stereo_path && tone_found && res->stereo.stereo_flag == 1.0;
}

ProgrammeAnalysis analyze_programme(Engine& engine, IqBlock& block) {
    ProgrammeAnalysis p;
    p.res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    (void)engine.setting_param_default(*params);
    const FmAnaUserSettingsStruct user{};  // detected tones
    const InputDataStruct in{static_cast<double>(block.i.size()), block.rate_hz, 0.0, block.i.data(), block.q.data()};
    Status status = engine.probe_stereo_pilot(*p.res, in, p.probe);
    if (status == Status::ok) {
        p.stereo_path = p.probe.pilot;
        params->named.forceStereo = p.stereo_path ? 1.0 : 0.0;
        status = p.stereo_path ? engine.fm_vsa_stereo_analysis(*p.res, in, *params, user)
                               : engine.fm_vsa_mono_analysis(*p.res, in, *params, user);
    }
    const std::string message(p.res->message);
    p.tone_found = status == Status::ok;
    p.ok = status == Status::ok || (status == Status::audio_failed && message == kNoAudioTone);
    if (!p.ok) {
        p.message = "error " + std::to_string(static_cast<int>(status)) + ": " + message;
    }
    return p;
}

void print_programme(std::ostream& out, const ProgrammeAnalysis& p) {
    out << "Stereo pilot and RDS\n";
    if (!p.ok) {
        out << "  " << p.message << "\n\n";
        return;
    }
    out << "  pilot present (pilot detection)     " << yes_no(p.probe.pilot) << '\n'
        << "  RDS subcarrier present              " << yes_no(p.probe.rds_subcarrier) << '\n'
        << "  analysed as " << how_analyzed(p) << '\n';
    if (p.stereo_path) {
        out << "  stereo decoded                      " << yes_no(p.res->stereo.stereo_flag == 1.0) << '\n';
        print_section(out, "  pilot (stereo decoder)", pilot_figures(p.res->stereo));
    }
    out << "\nAudio\n";
    if (!p.tone_found) {
        out << "  no audio tone found\n\n";
        return;
    }
    // A channel without a tone of its own lists its noise peaks only as far
    // down as the programme's strongest tone leaves room for.
    const std::vector<ChannelView> channels = channels_of(p);
    double strongest_db = -std::numeric_limits<double>::infinity();
    for (const ChannelView& c : channels) {
        strongest_db = std::max(strongest_db, strongest_tone_db(c));
    }
    for (const ChannelView& c : channels) {
        print_channel(out, c, strongest_db);
    }
    if (p.channels_measured()) {
        print_crosstalk(out, p.res->crosstalk);
        out << '\n';
    }
}

nlohmann::ordered_json programme_json(const ProgrammeAnalysis& p) {
    if (!p.ok) {
        return {{"error", p.message}};
    }
    nlohmann::ordered_json json = {{"pilot_present", p.probe.pilot},
                                   {"rds_subcarrier_present", p.probe.rds_subcarrier},
                                   {"analysis", p.stereo_path ? "stereo" : "mono"},
                                   {"stereo_forced", p.stereo_path},
                                   {"tone_found", p.tone_found}};
    if (p.stereo_path) {
        json["pilot"] = figures_json(pilot_figures(p.res->stereo));
        json["pilot"]["pilot_deviation_hz"] = pilot_deviation_hz(p.res->stereo.pilot_level_db);
        json["stereo_decoded"] = p.res->stereo.stereo_flag == 1.0;
    }
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    if (p.tone_found) {
        for (const ChannelView& c : channels_of(p)) {
            channels.push_back(channel_json(c));
        }
    }
    json["channels"] = channels;
    if (p.channels_measured()) {
        json["crosstalk"] = crosstalk_json(p.res->crosstalk);
    }
    return json;
}

nlohmann::ordered_json programme_spectra_json(const ProgrammeAnalysis& p) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    if (!p.tone_found) {
        return list;
    }
    for (const ChannelView& c : channels_of(p)) {
        list.push_back({{"channel", c.name}, {"spectrum", spectrum_json(*c.block)}});
    }
    return list;
}

}  // namespace fmana::cli
