// SPDX-License-Identifier: Apache-2.0
// fmana generate: synthesise an FM broadcast test capture (or audio) and
// write it as SigMF, raw I/Q, I/Q WAV or audio WAV, with its ground truth.
#include "commands.hpp"
#include "generate_args.hpp"

#include <fmana/capture.hpp>
#include <fmana/number_text.hpp>
#include <fmana/synth.hpp>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmana::cli {
namespace {

using synth::RdsGroup;
using synth::RdsOffset;

struct GenerateOptions {
    std::string output;
    std::string format = "auto";
    std::string datatype;
    std::string wav_type = "float";
    std::string truth_path;
    double duration_s = 1.0;
    double rate_hz = synth::kCaptureRateLow_hz;
    int audio_channels = 2;
    // Modulator
    double carrier_offset_hz = 0.0;
    double initial_phase_rad = 0.0;
    double amplitude = 0.5;
    double cn_db = 0.0;
    double noise_bandwidth_hz = 200000.0;
    std::uint64_t seed = 1;
    // Audio
    std::vector<std::string> left_tones;
    std::vector<std::string> right_tones;
    std::vector<std::string> left_harmonics;
    std::vector<std::string> right_harmonics;
    double left_noise = 0.0;
    double right_noise = 0.0;
    double noise_bandwidth_audio_hz = 15000.0;
    bool silence = false;
    std::string pre_emphasis = "none";
    // Multiplex
    bool mono = false;
    double pilot_deviation_hz = synth::kDefaultPilotDeviation_hz;
    double pilot_phase_rad = 0.0;
    double pilot_offset_hz = 0.0;
    double total_deviation_hz = synth::kDefaultPeakDeviation_hz;
    double audio_deviation_hz = 0.0;
    // RDS
    bool no_rds = false;
    double rds_deviation_hz = synth::kDefaultRdsDeviation_hz;
    double rds_phase_rad = 0.0;
    double rds_offset_hz = 0.0;
    std::string pi = "C0DE";
    int pty = 10;
    bool tp = false;
    bool ta = false;
    std::string ps = "FMANA";
    std::string radiotext = "fmana test signal: 1 kHz in the left channel";
    bool rt_version_b = false;
    int rt_ab = 0;
    std::string clock;
    std::string local_offset = "+00:00";
    std::vector<std::string> raw_groups;
    std::string reference_text;
    int reference_chars = 0;
    std::vector<std::size_t> bit_errors;
};

synth::ChannelSettings channel_settings(const std::vector<std::string>& tones,
                                        const std::vector<std::string>& harmonics, double noise_rms,
                                        double noise_bandwidth_hz, std::uint64_t seed) {
    synth::ChannelSettings channel;
    for (const std::string& t : tones) {
        channel.tones.push_back(parse_tone(t));
    }
    for (const std::string& h : harmonics) {
        channel.harmonics.push_back(parse_harmonics(h));
    }
    channel.noise = {noise_rms, seed, noise_bandwidth_hz};
    return channel;
}

synth::MultiplexSettings multiplex_settings(const GenerateOptions& o, const CLI::App& cmd) {
    synth::MultiplexSettings settings;
    settings.left = channel_settings(o.left_tones, o.left_harmonics, o.left_noise, o.noise_bandwidth_audio_hz, o.seed);
    settings.right =
        channel_settings(o.right_tones, o.right_harmonics, o.right_noise, o.noise_bandwidth_audio_hz, o.seed);
    const bool any_audio = !o.left_tones.empty() || !o.right_tones.empty() || !o.left_harmonics.empty() ||
                           !o.right_harmonics.empty() || o.left_noise > 0.0 || o.right_noise > 0.0;
    if (!any_audio && !o.silence) {
        settings.left.tones.push_back({1000.0, 1.0, 0.0});  // the standard test tone
    }
    settings.pre_emphasis = parse_emphasis(o.pre_emphasis);
    settings.stereo = !o.mono;
    settings.pilot = {o.pilot_deviation_hz, o.pilot_phase_rad, o.pilot_offset_hz};
    settings.total_peak_deviation_hz = o.total_deviation_hz;
    if (cmd.count("--audio-deviation") > 0) {
        settings.audio_deviation_hz = o.audio_deviation_hz;
    }
    settings.rds.enabled = !o.no_rds;
    settings.rds.deviation_hz = o.rds_deviation_hz;
    settings.rds.phase_rad = o.rds_phase_rad;
    settings.rds.free_frequency_offset_hz = o.rds_offset_hz;
    settings.rds.bit_errors = o.bit_errors;
    synth::RdsProgram& program = settings.rds.program;
    program.pi = parse_hex16(o.pi, "PI code");
    program.pty = o.pty;
    program.tp = o.tp;
    program.ta = o.ta;
    program.di = settings.stereo ? 0x1 : 0x0;
    program.ps = o.ps;
    if (program.ps.size() > 8) {
        bad_argument("PS name '" + o.ps + "' has more than 8 characters");
    }
    program.radiotext = o.radiotext;
    program.radiotext_version_b = o.rt_version_b;
    program.radiotext_ab_flag = o.rt_ab != 0;
    if (!o.clock.empty()) {
        program.clock = parse_clock(o.clock, o.local_offset);
    }
    if (!o.reference_text.empty() && !o.raw_groups.empty()) {
        bad_argument("--rds-reference and --rds-group exclude each other");
    }
    if (!o.reference_text.empty()) {
        const int chars =
            cmd.count("--rds-reference-chars") > 0 ? o.reference_chars : static_cast<int>(o.reference_text.size());
        program.raw_groups = synth::rds_reference_groups(o.reference_text, chars);
    }
    for (const std::string& g : o.raw_groups) {
        program.raw_groups.push_back(parse_group(g));
    }
    return settings;
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

nlohmann::ordered_json truth_json(const synth::GroundTruth& t, std::size_t samples) {
    nlohmann::ordered_json j;
    j["rate_hz"] = t.rate_hz;
    j["samples"] = samples;
    j["peak_deviation_hz"] = t.peak_deviation_hz;
    j["rms_deviation_hz"] = t.rms_deviation_hz;
    j["audio_deviation_hz"] = t.audio_deviation_hz;
    j["stereo"] = t.stereo;
    j["pilot"] = {{"deviation_hz", t.pilot_deviation_hz},
                  {"phase_rad", t.pilot_phase_rad},
                  {"frequency_hz", t.pilot_frequency_hz}};
    j["tones"] = nlohmann::ordered_json::array();
    for (const synth::ToneTruth& tone : t.tones) {
        j["tones"].push_back({{"channel", tone.channel == 0 ? "left" : "right"},
                              {"frequency_hz", tone.frequency_hz},
                              {"amplitude", tone.amplitude},
                              {"emphasised_amplitude", tone.emphasised_amplitude},
                              {"harmonic", tone.harmonic},
                              {"deviation_hz", tone.deviation_hz}});
    }
    if (t.rds) {
        nlohmann::ordered_json groups = nlohmann::ordered_json::array();
        for (const RdsGroup& g : t.rds_groups) {
            std::string text;
            for (std::size_t b = 0; b < 4; ++b) {
                text += (b ? " " : "") + hex4(g.blocks[b]) + "/" + std::string(synth::rds_offset_name(g.offsets[b]));
            }
            groups.push_back(text);
        }
        j["rds"] = {{"deviation_hz", t.rds_deviation_hz},
                    {"carrier_hz", t.rds_carrier_hz},
                    {"phase_rad", t.rds_phase_rad},
                    {"bit_rate_hz", t.rds_bit_rate_hz},
                    {"bits", t.rds_bits.size()},
                    {"bit_errors", t.rds_bit_errors},
                    {"groups", groups}};
    }
    j["carrier_offset_hz"] = t.carrier_offset_hz;
    j["amplitude"] = t.amplitude;
    if (t.carrier_to_noise_db) {
        j["carrier_to_noise_db"] = *t.carrier_to_noise_db;
        j["noise_bandwidth_hz"] = t.noise_bandwidth_hz;
    }
    return j;
}

// The files a capture is written to: the meta and data files of a SigMF
// recording, else the one output file.
std::vector<std::filesystem::path> output_files(const std::string& output, const std::string& format) {
    if (format == "sigmf") {
        const io::SigmfPaths paths = io::sigmf_paths(output);
        return {paths.meta, paths.data};
    }
    return {output};
}

// Every file is written under a temporary name and renamed into place only
// when all were written, so a failed command leaves existing files alone.
// The ground truth's place is reserved first: a path that cannot take it
// fails before anything is computed, and one that is also an output file
// is refused rather than written over the capture.
class Outputs {
public:
    Outputs(const GenerateOptions& o, const std::vector<std::filesystem::path>& capture_files) : truth_(o.truth_path) {
        if (truth_.empty()) {
            return;
        }
        for (const std::filesystem::path& file : capture_files) {
            if (io::same_file(file, truth_)) {
                bad_argument("--truth " + o.truth_path + " is the same file as the output " + file.string() +
                             "; the ground truth would replace the capture");
            }
        }
        try {
            (void)files_.reserve(truth_);
        } catch (const io::CaptureError& e) {
            throw std::runtime_error(o.truth_path + ": cannot write the ground truth: " + e.problem());
        }
    }

    io::PendingFiles& files() { return files_; }

    void commit(const nlohmann::ordered_json& truth) {
        if (!truth_.empty()) {
            files_.write(truth_, truth.dump(2) + "\n");
        }
        files_.commit();
    }

private:
    std::filesystem::path truth_;
    io::PendingFiles files_;
};

io::WavSampleType wav_type(const std::string& text) {
    if (text == "float") {
        return io::WavSampleType::float32;
    }
    if (text == "pcm16") {
        return io::WavSampleType::pcm16;
    }
    bad_argument("WAV type '" + text + "' must be float or pcm16");
}

void report_clipping(const io::WriteReport& report) {
    if (report.clipped > 0) {
        std::cerr << "fmana generate: warning: " << report.clipped
                  << " values exceeded full scale and were clipped (lower --amplitude)\n";
    }
}

void write_audio(const GenerateOptions& o, const CLI::App& cmd) {
    Outputs outputs(o, {o.output});
    const synth::MultiplexSettings settings = multiplex_settings(o, cmd);
    const double rate_hz = cmd.count("--rate") > 0 ? o.rate_hz : 48000.0;
    const double samples = std::round(o.duration_s * rate_hz);
    if (!(samples >= 1.0) || samples > 67108864.0) {
        bad_argument("--duration and --rate must give 1 to 67108864 samples");
    }
    if (o.audio_channels != 1 && o.audio_channels != 2) {
        bad_argument("--channels must be 1 or 2");
    }
    synth::AudioSignal audio = synth::generate_audio(settings.left, settings.right, settings.pre_emphasis, rate_hz,
                                                     static_cast<std::size_t>(samples));
    io::AudioData data;
    data.rate_hz = rate_hz;
    data.channels.push_back(std::move(audio.left));
    if (o.audio_channels == 2) {
        data.channels.push_back(std::move(audio.right));
    }
    const io::WriteReport report = io::write_audio_wav(outputs.files(), o.output, data, wav_type(o.wav_type));
    synth::GroundTruth truth;
    truth.rate_hz = rate_hz;
    truth.tones = audio.tones;
    outputs.commit(truth_json(truth, report.samples));
    report_clipping(report);
    std::cout << "wrote " << o.output << ": " << report.samples << " audio frames, " << o.audio_channels
              << " channel(s) at " << number_text(rate_hz) << " Hz\n";
}

void run_generate(const GenerateOptions& o, const CLI::App& cmd) {
    std::string format = o.format;
    if (format == "auto") {
        switch (io::capture_format_from_path(o.output)) {
            case io::CaptureFormat::sigmf:
                format = "sigmf";
                break;
            case io::CaptureFormat::raw:
                format = "raw";
                break;
            case io::CaptureFormat::wav:
                format = "wav";
                break;
        }
    }
    if (format == "audio-wav") {
        write_audio(o, cmd);
        return;
    }
    if (format != "sigmf" && format != "raw" && format != "wav") {
        bad_argument("--format '" + format + "' must be auto, sigmf, raw, wav or audio-wav");
    }
    std::optional<io::SampleType> type;
    if (!o.datatype.empty()) {
        type = io::parse_sample_type(o.datatype);
        if (!type) {
            bad_argument("--datatype '" + o.datatype + "' must be cf32, ci16 (cs16), ci8 (cs8) or cu8");
        }
    } else {
        type = io::sample_type_from_path(o.output);
    }
    const io::SampleType sample_type = type.value_or(io::SampleType::cf32);
    Outputs outputs(o, output_files(o.output, format));

    const synth::MultiplexSettings settings = multiplex_settings(o, cmd);
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = o.rate_hz;
    modulator.carrier_offset_hz = o.carrier_offset_hz;
    modulator.initial_phase_rad = o.initial_phase_rad;
    modulator.amplitude = o.amplitude;
    if (cmd.count("--cn") > 0) {
        modulator.carrier_to_noise_db = o.cn_db;
    }
    modulator.noise_bandwidth_hz = o.noise_bandwidth_hz;
    modulator.seed = o.seed;
    const synth::Capture generated = synth::generate_capture(settings, modulator, o.duration_s);

    io::IqCapture capture;
    capture.rate_hz = generated.rate_hz;
    capture.samples = generated.iq;
    capture.description = "fmana generate: FM " + std::string(settings.stereo ? "stereo" : "mono") + " multiplex";
    io::WriteReport report;
    std::string written = o.output;
    if (format == "sigmf") {
        report = io::write_sigmf(outputs.files(), o.output, capture, sample_type);
        const io::SigmfPaths paths = io::sigmf_paths(o.output);
        written = paths.meta.string() + " and " + paths.data.string();
    } else if (format == "raw") {
        report = io::write_raw(outputs.files(), o.output, capture, sample_type);
    } else {
        report = io::write_iq_wav(outputs.files(), o.output, capture, wav_type(o.wav_type));
    }
    const synth::GroundTruth& t = generated.truth;
    outputs.commit(truth_json(t, report.samples));
    report_clipping(report);
    std::cout << "wrote " << written << ": " << report.samples << " I/Q samples at " << number_text(capture.rate_hz)
              << " Hz (" << (format == "wav" ? "WAV " + o.wav_type : std::string(io::sigmf_datatype(sample_type)))
              << ")\n"
              << "peak deviation " << number_text(t.peak_deviation_hz, 7) << " Hz, audio full scale "
              << number_text(t.audio_deviation_hz, 7) << " Hz, ";
    if (t.stereo) {
        std::cout << "stereo, pilot " << t.pilot_deviation_hz << " Hz";
    } else {
        std::cout << "mono";
    }
    if (t.rds) {
        // Raw groups (the reference transmission among them) carry their own PI.
        const std::vector<RdsGroup>& raw = settings.rds.program.raw_groups;
        std::cout << ", RDS " << t.rds_deviation_hz << " Hz, ";
        if (raw.empty()) {
            std::cout << "PI " << hex4(settings.rds.program.pi);
        } else {
            std::cout << raw.size() << " groups repeated, "
                      << (raw.front().offsets[0] == RdsOffset::A ? "PI " + hex4(raw.front().blocks[0]) : "no PI");
        }
    }
    std::cout << '\n';
}

}  // namespace

void add_generate_command(CLI::App& app) {
    auto options = std::make_shared<GenerateOptions>();
    GenerateOptions& o = *options;
    auto* cmd = app.add_subcommand(
        "generate",
        "Synthesise an FM broadcast test capture (default: 1 s stereo at 639375 Hz, 1 kHz tone left, pilot, RDS)");
    cmd->add_option("-o,--output", o.output, "Output file (.sigmf-meta, .wav, .cf32, .cs16, .cu8, .raw)")->required();
    cmd->add_option("--format", o.format, "auto, sigmf, raw, wav (I/Q) or audio-wav")->capture_default_str();
    cmd->add_option("--datatype", o.datatype, "cf32, ci16 (cs16), ci8 (cs8) or cu8 for SigMF and raw (default cf32)");
    cmd->add_option("--wav-type", o.wav_type, "float or pcm16")->capture_default_str();
    cmd->add_option("--truth", o.truth_path, "Also write the ground truth as JSON to this file");
    cmd->add_option("--duration", o.duration_s, "Length in seconds")->capture_default_str();
    cmd->add_option("--rate", o.rate_hz, "Sample rate in Hz (audio-wav default 48000)")->capture_default_str();
    cmd->add_option("--channels", o.audio_channels, "audio-wav: 1 (left only) or 2")->capture_default_str();

    cmd->add_option("--carrier-offset", o.carrier_offset_hz, "Carrier frequency offset, Hz")->capture_default_str();
    cmd->add_option("--phase", o.initial_phase_rad, "Initial carrier phase, rad")->capture_default_str();
    cmd->add_option("--amplitude", o.amplitude, "Carrier amplitude (full scale 1)")->capture_default_str();
    cmd->add_option("--cn", o.cn_db, "Add complex white noise at this C/N, dB");
    cmd->add_option("--noise-bandwidth", o.noise_bandwidth_hz, "Bandwidth the C/N refers to, Hz")
        ->capture_default_str();
    cmd->add_option("--seed", o.seed, "Seed of every noise source")->capture_default_str();

    cmd->add_option("--left-tone", o.left_tones, "Tone FREQ_HZ:AMPLITUDE[:PHASE_RAD] in the left channel (repeat)");
    cmd->add_option("--right-tone", o.right_tones, "Tone in the right channel (repeat)");
    cmd->add_option("--left-harmonics", o.left_harmonics, "FREQ_HZ:A1,A2,... fundamental and harmonics, left");
    cmd->add_option("--right-harmonics", o.right_harmonics, "FREQ_HZ:A1,A2,... right");
    cmd->add_option("--left-noise", o.left_noise, "Gaussian noise RMS in the left channel (full scale 1)");
    cmd->add_option("--right-noise", o.right_noise, "Gaussian noise RMS in the right channel");
    cmd->add_option("--audio-noise-bandwidth", o.noise_bandwidth_audio_hz, "Band limit of the audio noise, Hz")
        ->capture_default_str();
    cmd->add_flag("--silence", o.silence, "No audio (instead of the default 1 kHz tone)");
    cmd->add_option("--pre-emphasis", o.pre_emphasis, "none, 50 or 75 (us)")->capture_default_str();

    cmd->add_flag("--mono", o.mono, "Mono: no pilot, (L+R)/2 only, RDS on a free 57 kHz carrier");
    cmd->add_option("--pilot-deviation", o.pilot_deviation_hz, "Pilot deviation, Hz")->capture_default_str();
    cmd->add_option("--pilot-phase", o.pilot_phase_rad, "Pilot phase, rad")->capture_default_str();
    cmd->add_option("--pilot-offset", o.pilot_offset_hz, "Pilot frequency offset, Hz")->capture_default_str();
    cmd->add_option("--total-deviation", o.total_deviation_hz, "Peak deviation of the whole multiplex, Hz")
        ->capture_default_str();
    cmd->add_option("--audio-deviation", o.audio_deviation_hz,
                    "Deviation of full-scale audio, Hz (instead of --total-deviation)");

    cmd->add_flag("--no-rds", o.no_rds, "No RDS subcarrier");
    cmd->add_option("--rds-deviation", o.rds_deviation_hz, "RDS injection, Hz")->capture_default_str();
    cmd->add_option("--rds-phase", o.rds_phase_rad, "RDS subcarrier phase against 3x the pilot, rad")
        ->capture_default_str();
    cmd->add_option("--rds-offset", o.rds_offset_hz, "Mono: offset of the free 57 kHz carrier, Hz")
        ->capture_default_str();
    cmd->add_option("--pi", o.pi, "PI code, hexadecimal")->capture_default_str();
    cmd->add_option("--pty", o.pty, "Programme type 0..31")->capture_default_str();
    cmd->add_flag("--tp", o.tp, "Traffic programme flag");
    cmd->add_flag("--ta", o.ta, "Traffic announcement flag");
    cmd->add_option("--ps", o.ps, "Programme service name, up to 8 characters")->capture_default_str();
    cmd->add_option("--rt", o.radiotext, "RadioText, up to 64 characters (32 with --rt-b); empty: none")
        ->capture_default_str();
    cmd->add_flag("--rt-b", o.rt_version_b, "Send RadioText in groups 2B");
    cmd->add_option("--rt-ab", o.rt_ab, "RadioText A/B flag, 0 or 1")->check(CLI::Range(0, 1))->capture_default_str();
    cmd->add_option("--clock", o.clock, "Send group 4A with this UTC time, YYYY-MM-DDTHH:MM");
    cmd->add_option("--local-offset", o.local_offset, "Local time offset for --clock, +HH:MM")->capture_default_str();
    cmd->add_option("--rds-group", o.raw_groups,
                    "Send raw groups HHHH[/OFF],HHHH[/OFF],HHHH[/OFF],HHHH[/OFF] instead (repeat; OFF: A B C C' D E)");
    cmd->add_option("--rds-reference", o.reference_text,
                    "Send the bit-error-rate reference transmission of this text (PI 4413, groups 2A)");
    cmd->add_option("--rds-reference-chars", o.reference_chars, "Characters of the reference text used (1..15)");
    cmd->add_option("--rds-bit-error", o.bit_errors, "Invert the transmitted RDS bit at this position (repeat)");

    cmd->callback([options, cmd] { run_generate(*options, *cmd); });
}

}  // namespace fmana::cli
