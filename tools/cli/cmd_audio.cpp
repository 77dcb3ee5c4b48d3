// SPDX-License-Identifier: Apache-2.0
// fmana audio FILE.wav [--tones 1000,3000:R] [--weighting NAME[=PARAM]] [--json]:
// what an audio analyzer shows for a mono or stereo WAV file: per channel
// the tones with their levels, SNR, SINAD, and for a single tone THD and the
// harmonics; for stereo the crosstalk at each test tone. One engine call
// takes at most 65536 samples, so a longer file is analysed from its start.
#include "audio_report.hpp"
#include "commands.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmana::cli {
namespace {

constexpr std::size_t kMaxWeightings = 3;
constexpr std::size_t kWeightingNameChars = 26;  // 27 are compared: the name and its blank

struct AudioOptions {
    std::string path;
    std::string tones;
    std::vector<std::string> weightings;
    bool json = false;
};

// "1000,3000:R,2000:both": frequencies in Hz, each for both channels unless
// it names one (L, R, both).
FmAnaUserSettingsStruct parse_tones(const std::string& text) {
    FmAnaUserSettingsStruct user{};
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (user.toneCount >= 29) {
            throw std::runtime_error("--tones: at most 29 tones");
        }
        const std::size_t colon = item.find(':');
        const std::string channel = colon == std::string::npos ? "both" : item.substr(colon + 1);
        double mark = -1.0;
        if (channel == "L" || channel == "l" || channel == "left") {
            mark = 0.0;
        } else if (channel == "R" || channel == "r" || channel == "right") {
            mark = 1.0;
        } else if (channel != "both") {
            throw std::runtime_error("--tones: unknown channel '" + channel + "' (L, R or both)");
        }
        std::size_t used = 0;
        const std::string number = item.substr(0, colon);
        double f_hz = 0.0;
        try {
            f_hz = std::stod(number, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != number.size() || !(f_hz > 0.0)) {
            throw std::runtime_error("--tones: '" + item + "' is not a frequency in Hz");
        }
        user.toneFreq[user.toneCount] = f_hz;
        user.toneChannel[user.toneCount] = mark;
        ++user.toneCount;
    }
    return user;
}

// "a-weighting", "deemphasis=75e-6", "hpf=50": name, then the parameter.
void set_weightings(ParamStruct& params, const std::vector<std::string>& weightings) {
    if (weightings.size() > kMaxWeightings) {
        throw std::runtime_error("--weighting: at most 3 curves");
    }
    char* const names[kMaxWeightings] = {params.named.weightFilter1Name, params.named.weightFilter2Name,
                                         params.named.weightFilter3Name};
    double* const parameters[kMaxWeightings] = {&params.named.weightFilter1Param, &params.named.weightFilter2Param,
                                                &params.named.weightFilter3Param};
    for (std::size_t j = 0; j < weightings.size() && j < kMaxWeightings; ++j) {
        const std::size_t equals = weightings[j].find('=');
        const std::string name = weightings[j].substr(0, equals);
        if (name.empty() || name.size() > kWeightingNameChars) {
            throw std::runtime_error("--weighting: '" + name + "' is not a curve name");
        }
        std::memset(names[j], 0, sizeof params.named.weightFilter1Name);
        std::memcpy(names[j], name.data(), name.size());
        names[j][name.size()] = ' ';
        *parameters[j] = equals == std::string::npos ? 0.0 : std::stod(weightings[j].substr(equals + 1));
    }
    params.named.weightFilterCount = static_cast<double>(weightings.size());
}

void run_audio(const AudioOptions& options) {
    io::AudioData audio = io::read_audio_wav(options.path);
    if (audio.channels.empty() || audio.channels[0].empty()) {
        throw std::runtime_error(options.path + ": the file holds no samples");
    }
    const bool stereo = audio.channels.size() >= 2;
    const std::size_t total = audio.channels[0].size();
    auto params = std::make_unique<ParamStruct>();
    auto res = std::make_unique<FmAnaRes>();
    Engine engine;
    (void)engine.setting_param_default(*params);
    set_weightings(*params, options.weightings);
    const FmAnaUserSettingsStruct user = options.tones.empty() ? FmAnaUserSettingsStruct{} : parse_tones(options.tones);

    InputDataStruct in{static_cast<double>(total), audio.rate_hz, stereo ? -1.0 : 1.0, audio.channels[0].data(),
                       stereo ? audio.channels[1].data() : nullptr};
    const Status status = stereo ? engine.audio_vsa_stereo_analysis(*res, in, *params, user)
                                 : engine.audio_vsa_mono_analysis(*res, in, *params, user);
    if (status != Status::ok) {
        throw std::runtime_error("analysis failed (" + std::to_string(static_cast<int>(status)) +
                                 "): " + std::string(res->message));
    }

    std::vector<ChannelView> channels;
    if (stereo) {
        channels = {{"left", &res->audioLeft, &res->leftSpectrum}, {"right", &res->audioRight, &res->rightSpectrum}};
    } else {
        channels = {{"mono", &res->audioMono, &res->mainSpectrum}};
    }
    const std::size_t used = std::min<std::size_t>(total, FMANA_MAX_INPUT_SAMPLES);
    if (options.json) {
        nlohmann::ordered_json json = {
            {"file", options.path}, {"rate_hz", audio.rate_hz}, {"samples_total", total}, {"samples_used", used}};
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ChannelView& c : channels) {
            list.push_back(channel_json(c));
        }
        json["channels"] = list;
        if (stereo) {
            json["crosstalk"] = crosstalk_json(res->crosstalk);
        }
        std::cout << json.dump(2) << '\n';
        return;
    }
    std::cout << "Audio " << options.path << "\n  " << audio.channels.size() << " channel(s) at "
              << fixed_text(audio.rate_hz, 1) << " Hz, " << total << " samples; analysed: samples 1.." << used
              << "\n\n";
    for (const ChannelView& c : channels) {
        print_channel(std::cout, c);
    }
    if (stereo) {
        print_crosstalk(std::cout, res->crosstalk);
    }
}

}  // namespace

void add_audio_command(CLI::App& app) {
    auto options = std::make_shared<AudioOptions>();
    auto* cmd = app.add_subcommand("audio", "Tones, SNR, SINAD, THD and crosstalk of a mono or stereo WAV file");
    cmd->add_option("file", options->path, "Mono or stereo audio WAV file")->required();
    cmd->add_option("--tones", options->tones,
                    "Tones to measure, Hz, each optionally for one channel: 1000,3000:R,2000:both "
                    "(default: detected)");
    cmd->add_option("--weighting", options->weightings,
                    "Weighting curve NAME[=PARAM], up to 3: a-weighting, c-weighting, c-message, \"ccitt p53\", "
                    "\"itu-r 468 weighted\", deemphasis=TAU_S, hpf=FC_HZ, lpf=FC_HZ")
        ->allow_extra_args(false);
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->callback([options] { run_audio(*options); });
}

}  // namespace fmana::cli
