// SPDX-License-Identifier: Apache-2.0
// The figures of the caller's result record as Python dicts of floats and
// numpy arrays. Counts read from the record are clamped to the array they
// describe, so a record that says more than it holds never reads past it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "bindings.hpp"

namespace fmana::python {
namespace {

// A count field (a double) as an index bound: negative or NaN gives 0.
std::size_t count_of(double value, std::size_t capacity) {
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= static_cast<double>(capacity) ? capacity : static_cast<std::size_t>(value);
}

py::array_t<double> copy_of(const double* values, std::size_t count) {
    return py::array_t<double>(static_cast<py::ssize_t>(count), values);
}

template <std::size_t N>
std::string text_of(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

}  // namespace

py::dict spectrum_figures(const SpectrumBlock& block) {
    const std::size_t points = count_of(block.points, FMANA_HALF_ARRAY);
    const std::size_t tones = count_of(block.toneCount, FMANA_MAX_TONES);
    const std::size_t mask = count_of(block.summary.mask_count, 672);
    py::dict d;
    d["valid"] = block.valid == 1.0;
    d["frequency_hz"] = copy_of(block.frequency, points);
    d["level_db"] = copy_of(block.level, points);
    d["rate_hz"] = block.rate;
    d["rbw_hz"] = block.summary.rbw_hz;
    d["noise_bw_hz"] = block.summary.noise_bw_hz;
    d["bin_width_hz"] = block.summary.bin_width_hz;
    d["tone_frequency_hz"] = copy_of(block.toneFrequency, tones);
    d["tone_level_db"] = copy_of(block.toneLevel, tones);
    d["mask_frequency_hz"] = copy_of(block.summary.mask_freq_hz, mask);
    d["mask_level_db"] = copy_of(block.summary.mask_level_db, mask);
    return d;
}

py::dict audio_figures(const FmAudioArea& area) {
    const std::size_t harmonics = count_of(area.harmonic_count, 50);
    const std::size_t others = count_of(area.nonharmonic_count, 50);
    std::size_t tones = 0;  // the tone list ends at its first zero
    while (tones < 50 && area.tone_freq_hz[tones] > 0.0) {
        ++tones;
    }
    py::dict d;
    d["sinad_db"] = area.sinad_db;
    d["snr_db"] = area.snr_db;
    d["signal_level_db"] = area.signal_level_db;
    d["thd_db"] = area.thd_db;
    d["nonharmonic_db"] = area.nonharmonic_db;
    d["tone_frequency_hz"] = copy_of(area.tone_freq_hz, tones);
    d["harmonic_frequency_hz"] = copy_of(area.harmonic_freq_hz, harmonics);
    d["harmonic_level_db"] = copy_of(area.harmonic_level_db, harmonics);
    d["nonharmonic_frequency_hz"] = copy_of(area.nonharmonic_freq_hz, others);
    d["nonharmonic_level_db"] = copy_of(area.nonharmonic_level_db, others);
    return d;
}

py::dict signal_figures(const SignalBlock& block) {
    const std::size_t count = count_of(block.count, FMANA_HALF_ARRAY);
    py::dict d;
    d["rate_hz"] = block.rate;
    d["time_s"] = copy_of(block.time, count);
    d["samples"] = copy_of(block.samples, count);
    return d;
}

py::dict demod_figures(const FmDemodArea& area) {
    py::dict d;
    d["max_deviation_hz"] = area.max_deviation_hz;
    d["min_deviation_hz"] = area.min_deviation_hz;
    d["half_peak_to_peak_hz"] = area.half_peak_to_peak_hz;
    d["rms_deviation_hz"] = area.rms_deviation_hz;
    d["mean_deviation_hz"] = area.mean_deviation_hz;
    return d;
}

py::dict rf_figures(const FmRfArea& area) {
    py::dict d;
    d["occupied_bw_hz"] = area.occupied_bw_hz;
    d["occupied_high_hz"] = area.occupied_high_hz;
    d["occupied_low_hz"] = area.occupied_low_hz;
    d["mean_frequency_hz"] = area.mean_frequency_hz;
    d["occupied_fraction"] = area.occupied_fraction;
    d["total_power_db"] = area.total_power_db;
    d["channel_power_db"] = area.channel_power_db;
    d["occupied_power_db"] = area.occupied_power_db;
    d["total_vs_outside_channel_db"] = area.total_vs_outside_channel_db;
    d["total_vs_outside_occupied_db"] = area.total_vs_outside_occupied_db;
    d["total_vs_below_edge_db"] = area.total_vs_below_edge_db;
    d["signal_half_width_hz"] = area.signal_half_width_hz;
    return d;
}

py::dict stereo_figures(const FmStereoArea& area) {
    py::dict d;
    d["stereo"] = area.stereo_flag == 1.0;
    d["pilot_phase_rad"] = area.pilot_phase_rad;
    d["pilot_offset_hz"] = area.pilot_offset_hz;
    d["pilot_level_db"] = area.pilot_level_db;
    return d;
}

py::array_t<double> crosstalk_values(const FmCrosstalkArea& area) {
    return copy_of(area.value, sizeof area.value / sizeof area.value[0]);
}

namespace {

// A count the record carries as a double, as array places: truncated, 0
// below one or NaN, at most cap.
std::size_t places(double count, std::size_t cap) {
    if (!(count >= 1.0)) {
        return 0;
    }
    return count >= static_cast<double>(cap) ? cap : static_cast<std::size_t>(count);
}

// Block b (from 0) of the area: its 16 information bits, first sent first,
// as a word; nullopt when it could not be corrected (status -1 clean, 0
// corrected, anything else uncorrectable).
std::optional<unsigned> block_info(const FmRdsArea& area, std::size_t b) {
    if (!(area.block_status[b] <= 0.0)) {
        return std::nullopt;
    }
    unsigned info = 0;
    for (const double bit : area.block_bits[b]) {
        info = (info << 1U) | (bit != 0.0 ? 1U : 0U);
    }
    return info;
}

// Block types are 1 A .. 6 E, read by their integer part.
bool is_block_b(double type) {
    return type >= 2.0 && type < 3.0;
}

}  // namespace

py::dict rds_figures(const FmAnaRes& res) {
    // PI and programme type of the first group holding an A block, from the
    // decoded blocks the area keeps (the record names the type, not its
    // code): PI is block A's word, the programme type bits 7..11 of block B's
    // (IEC 62106, group type and PTY fields of block 2).
    const FmRdsArea& area = res.rds;
    const std::size_t count = places(area.block_count, FMANA_RDS_MAX_BLOCKS);
    const std::size_t first_a = places(area.first_a_block, count);
    py::object pi = py::none();
    py::object pty = py::none();
    if (first_a != 0) {
        if (const std::optional<unsigned> a = block_info(area, first_a - 1)) {
            pi = py::int_(*a);
        }
        if (first_a < count && is_block_b(area.block_type[first_a])) {
            if (const std::optional<unsigned> b = block_info(area, first_a)) {
                pty = py::int_((*b >> 5U) & 0x1FU);
            }
        }
    }
    const FmRdsTextArea& text = res.rdsText;
    py::list pi_strings;
    const int pi_count = std::clamp(text.pi_string_count, 0, 20);
    for (int j = 0; j < pi_count; ++j) {
        pi_strings.append(text_of(text.pi_strings[j]));
    }
    py::dict d;
    d["pi"] = pi;
    d["pty"] = pty;
    d["pi_strings"] = pi_strings;
    d["complete_groups"] = places(area.complete_groups, FMANA_RDS_MAX_BLOCKS);
    d["radiotext"] = text_of(text.radiotext);
    d["e_text"] = text_of(text.e_text);
    d["ber_computed"] = text.ber_computed == 1;
    d["bit_error_rate"] = text.bit_error_rate;
    d["ber_message"] = text_of(text.ber_message);
    d["subcarrier"] = res.rds.subcarrier_flag == 1.0;
    d["e_indicator"] = res.rds.e_indicator;
    return d;
}

namespace {

py::dict stereo_audio_figures(const FmAnaRes& res) {
    py::dict audio;
    audio["left"] = audio_figures(res.audioLeft);
    audio["right"] = audio_figures(res.audioRight);
    py::dict spectrum;
    spectrum["left"] = spectrum_figures(res.leftSpectrum);
    spectrum["right"] = spectrum_figures(res.rightSpectrum);
    py::dict d;
    d["audio"] = audio;
    d["spectrum"] = spectrum;
    d["crosstalk"] = crosstalk_values(res.crosstalk);
    return d;
}

// FM demodulation with the audio analysis: the stereo channels when the decoder found stereo.
py::dict programme_figures(const FmAnaRes& res) {
    py::dict d;
    d["demod"] = demod_figures(res.demod);
    const bool stereo = res.stereo.stereo_flag == 1.0;
    d["stereo"] = stereo_figures(res.stereo);
    d["spectrum"] = spectrum_figures(res.mainSpectrum);
    py::dict audio;
    audio["mono"] = audio_figures(res.audioMono);
    d["audio"] = audio;
    d["rds_subcarrier"] = res.rds.subcarrier_flag == 1.0;
    if (stereo) {
        audio["left"] = audio_figures(res.audioLeft);
        audio["right"] = audio_figures(res.audioRight);
        d["spectrum_left"] = spectrum_figures(res.leftSpectrum);
        d["spectrum_right"] = spectrum_figures(res.rightSpectrum);
        d["crosstalk"] = crosstalk_values(res.crosstalk);
    }
    return d;
}

}  // namespace

py::dict call_figures(std::string_view export_name, const FmAnaRes& res) {
    py::dict d;
    if (export_name == "fm_vsa_rf_analysis") {
        d["rf"] = rf_figures(res.rf);
        d["spectrum"] = spectrum_figures(res.rfSpectrum);
    } else if (export_name == "fm_vsa_fmdemod_spectrum") {
        d["demod"] = demod_figures(res.demod);
        d["multiplex"] = signal_figures(res.multiplex);
        d["spectrum"] = spectrum_figures(res.mainSpectrum);
    } else if (export_name == "audio_vsa_mono_analysis") {
        d["audio"] = audio_figures(res.audioMono);
        d["spectrum"] = spectrum_figures(res.mainSpectrum);
    } else if (export_name == "audio_vsa_stereo_analysis") {
        d = stereo_audio_figures(res);
    } else if (export_name == "fm_vsa_mono_analysis" || export_name == "fm_vsa_stereo_analysis" ||
               export_name == "fm_vsa_analysis") {
        d = programme_figures(res);
    } else if (export_name == "fm_vsa_RDS_analysis") {
        d = rds_figures(res);
    } else {
        d["status"] = res.status;
    }
    return d;
}

}  // namespace fmana::python
