// SPDX-License-Identifier: Apache-2.0
// fmana audio FILE.wav [--tones 1000,3000:R] [--weighting NAME[=PARAM]] [--json]:
// what an audio analyzer shows for a mono or stereo WAV file: per channel
// the tones with their levels, SNR, SINAD, and for a single tone THD and the
// harmonics; for stereo the crosstalk at each test tone. One engine call
// takes at most 65536 samples, so a longer file is analyzed from its start
// (and the rest is not read). A file too short to resolve the band, a tone
// outside it and a channel whose only "tone" is a peak of its noise are
// refused.
#include "audio_report.hpp"
#include "commands.hpp"
#include "number_list.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::cli {
namespace {

constexpr std::size_t kMaxWeightings = 3;
constexpr std::size_t kMaxUserTones = 29;  // the library uses a tone list of 1 to 29 entries
// Half the main lobe of the Blackman-Harris window the analysis uses, in points.
constexpr double kMainLobeHalfWidth_points = 4.0;
// How far a tone must stand above the noise in one noise bandwidth: the
// highest of the ~27000 noise points of the band lies some 10 dB above
// their mean (the largest of n exponential variables is near ln n times
// their mean), and the "tone" the analysis makes of it in white noise alone
// (65536 samples) stands 16 dB above the floor; a weaker tone may be a peak
// of the noise.
constexpr double kMinAboveFloor_db = 20.0;

struct AnalyzedBand {
    double low_hz;
    double high_hz;
};
constexpr std::size_t kWeightingNameChars = 26;  // 27 are compared: the name and its blank

struct AudioOptions {
    std::string path;
    std::string tones;
    std::vector<std::string> weightings;
    bool json = false;
};

// "1000,3000:R,2000:both": frequencies in Hz, each for both channels unless
// it names one (L, R, both); each must lie in the analyzed band.
FmAnaUserSettingsStruct parse_tones(const std::string& text, const AnalyzedBand& band) {
    FmAnaUserSettingsStruct user{};
    const std::vector<std::string> items = split_list(text, ',');
    if (items.size() > kMaxUserTones) {
        throw std::runtime_error("--tones: at most " + std::to_string(kMaxUserTones) + " tones");
    }
    for (const std::string& item : items) {
        if (item.empty()) {
            throw std::runtime_error("--tones: '" + text + "' has an empty item");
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
        const double f_hz = parse_number(item.substr(0, colon), "--tones");
        if (!(f_hz >= band.low_hz && f_hz <= band.high_hz)) {
            throw std::runtime_error("--tones: " + number_text(f_hz) + " Hz lies outside the analysed band " +
                                     number_text(band.low_hz) + " to " + number_text(band.high_hz) + " Hz");
        }
        user.toneFreq[user.toneCount] = f_hz;
        user.toneChannel[user.toneCount] = mark;
        ++user.toneCount;
    }
    return user;
}

// The curves the library knows by name, and whether each takes a parameter
// (after '='). The library applies its 22.4 Hz .. 22.4 kHz band limit for any
// name it does not know; "band-limit" asks for that on purpose, and a
// misspelt name is refused here instead of quietly becoming the band limit.
struct WeightingName {
    std::string_view name;
    const char* parameter;  // what the parameter is; nullptr: none
};
constexpr std::array<WeightingName, 9> kWeightingNames = {{
    {"a-weighting", nullptr},
    {"c-weighting", nullptr},
    {"c-message", nullptr},
    {"ccitt p53", nullptr},
    {"itu-r 468 weighted", nullptr},
    {"deemphasis", "the time constant in s (deemphasis=75e-6)"},
    {"hpf", "the corner frequency in Hz (hpf=50)"},
    {"lpf", "the corner frequency in Hz (lpf=15000)"},
    {"band-limit", nullptr},
}};

std::string weighting_names_text() {
    std::string text;
    for (const WeightingName& w : kWeightingNames) {
        text += (text.empty() ? "" : ", ") + std::string(w.name) + (w.parameter != nullptr ? "=..." : "");
    }
    return text;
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
        const auto known = std::find_if(kWeightingNames.begin(), kWeightingNames.end(),
                                        [&name](const WeightingName& w) { return w.name == name; });
        if (known == kWeightingNames.end()) {
            throw std::runtime_error("--weighting: unknown curve '" + name + "' (" + weighting_names_text() + ")");
        }
        double parameter = 0.0;
        if (known->parameter != nullptr) {
            if (equals == std::string::npos) {
                throw std::runtime_error("--weighting: " + name + " needs " + known->parameter);
            }
            parameter = parse_number(std::string_view(weightings[j]).substr(equals + 1), "--weighting " + name);
            if (!(parameter > 0.0)) {
                throw std::runtime_error("--weighting: " + name + " needs a positive value: " + known->parameter);
            }
        } else if (equals != std::string::npos) {
            throw std::runtime_error("--weighting: " + name + " takes no parameter ('" + weightings[j] + "')");
        }
        static_assert(kWeightingNameChars + 1 <= sizeof params.named.weightFilter1Name);
        std::memset(names[j], 0, sizeof params.named.weightFilter1Name);
        std::memcpy(names[j], name.data(), name.size());
        names[j][name.size()] = ' ';
        *parameters[j] = parameter;
    }
    params.named.weightFilterCount = static_cast<double>(weightings.size());
}

// The band the analysis measures: the library's band, up to half the rate.
AnalyzedBand analyzed_band(const ParamStruct& params, double rate_hz) {
    return {params.named.audFreqL, std::min(params.named.audFreqH, rate_hz / 2.0)};
}

// The fewest samples that resolve the band: the Blackman-Harris window's
// main lobe reaches 4 points (4 rate / N) either side of a tone, and must
// not reach from the band's lower edge down to 0 Hz, where it could not be
// told from the offset of the signal. 960 samples at 48 kHz (20 ms).
std::size_t minimum_samples(const AnalyzedBand& band, double rate_hz) {
    return static_cast<std::size_t>(std::ceil(kMainLobeHalfWidth_points * rate_hz / band.low_hz));
}

// How far the measured tones stand above the noise floor: the SNR compares
// them with the noise of the whole band, the floor is that noise in one
// noise bandwidth of the window.
double above_floor_db(const ChannelView& c, const AnalyzedBand& band) {
    return c.area->snr_db + 10.0 * std::log10((band.high_hz - band.low_hz) / c.block->summary.noise_bw_hz);
}

void run_audio(const AudioOptions& options) {
    // One engine call takes FMANA_MAX_INPUT_SAMPLES; the rest of a longer
    // file is never read.
    std::uint64_t total = 0;
    io::AudioData audio = io::read_audio_wav(options.path, io::ReadLimit{FMANA_MAX_INPUT_SAMPLES, true}, total);
    if (audio.channels.empty() || audio.channels[0].empty()) {
        throw std::runtime_error(options.path + ": the file holds no samples");
    }
    const bool stereo = audio.channels.size() >= 2;
    const std::size_t used = audio.channels[0].size();
    auto params = std::make_unique<ParamStruct>();
    auto res = std::make_unique<FmAnaRes>();
    Engine engine;
    (void)engine.setting_param_default(*params);
    set_weightings(*params, options.weightings);
    const AnalyzedBand band = analyzed_band(*params, audio.rate_hz);
    const std::size_t minimum = minimum_samples(band, audio.rate_hz);
    if (used < minimum) {
        throw std::runtime_error(options.path + ": " + std::to_string(used) + " samples are too few to resolve the " +
                                 number_text(band.low_hz) + " Hz edge of the analysed band; at " +
                                 number_text(audio.rate_hz) + " Hz the analysis needs at least " +
                                 std::to_string(minimum));
    }
    const FmAnaUserSettingsStruct user =
        options.tones.empty() ? FmAnaUserSettingsStruct{} : parse_tones(options.tones, band);

    InputDataStruct in{static_cast<double>(used), audio.rate_hz, stereo ? -1.0 : 1.0, audio.channels[0].data(),
                       stereo ? audio.channels[1].data() : nullptr};
    const Status status = stereo ? engine.audio_vsa_stereo_analysis(*res, in, *params, user)
                                 : engine.audio_vsa_mono_analysis(*res, in, *params, user);
    if (status != Status::ok) {
        throw std::runtime_error(options.path + ": analysis failed (" + std::to_string(static_cast<int>(status)) +
                                 "): " + std::string(res->message));
    }

    std::vector<ChannelView> channels;
    if (stereo) {
        channels = {{"left", &res->audioLeft, &res->leftSpectrum}, {"right", &res->audioRight, &res->rightSpectrum}};
    } else {
        channels = {{"mono", &res->audioMono, &res->mainSpectrum}};
    }
    // A "tone" that does not stand above the noise floor is the noise's own
    // highest peak: the channel carries no tone the analysis could measure.
    std::size_t with_tone = 0;
    for (ChannelView& c : channels) {
        if (measured(c) && above_floor_db(c, band) < kMinAboveFloor_db) {
            c.below_floor = true;
            std::cerr << "fmana: " << options.path << ": " << c.name << " channel: no tone stands "
                      << number_text(kMinAboveFloor_db) << " dB above the noise floor (the strongest peak lies "
                      << fixed_text(above_floor_db(c, band), 1) << " dB from it)\n";
        }
        with_tone += measured(c) ? 1U : 0U;
    }
    if (with_tone == 0) {
        throw std::runtime_error(options.path + ": no tone found in the " + number_text(band.low_hz) + " to " +
                                 number_text(band.high_hz) + " Hz band");
    }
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
                    "\"itu-r 468 weighted\", deemphasis=TAU_S, hpf=FC_HZ, lpf=FC_HZ, band-limit (22.4 Hz to 22.4 kHz)")
        ->allow_extra_args(false);
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->callback([options] { run_audio(*options); });
}

}  // namespace fmana::cli
