// SPDX-License-Identifier: Apache-2.0
// fmana::synth — test signals for FM broadcast measurements.
//
// Provided by the fmana_synth static library (link fmana::synth from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h).
//
// Built from the broadcast standards (the stereo multiplex of ITU-R BS.450,
// RDS/RBDS of IEC 62106 / NRSC-4), not from fmana's analysis code, so tests
// that use it are independent of what they test.
//
// The chain: audio channels -> multiplex (Hz of deviation) -> FM modulator
// (complex baseband). Every generated signal comes with its ground truth.
//
// Units: audio amplitudes are relative to full scale (1.0 = the audio
// deviation), deviations and frequencies in Hz, phases in radians, times in
// seconds. Invalid settings throw std::invalid_argument with a message
// naming the offending field; nothing else throws except std::bad_alloc.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::synth {

// ---------------------------------------------------------------- constants

inline constexpr double kPilotFrequency_hz = 19000.0;
inline constexpr double kRdsSubcarrier_hz = 57000.0;
/// The RDS data clock is the 57 kHz subcarrier divided by 48.
inline constexpr double kRdsBitRate_hz = kRdsSubcarrier_hz / 48.0;
inline constexpr double kDefaultPeakDeviation_hz = 75000.0;
inline constexpr double kDefaultPilotDeviation_hz = 6750.0;
inline constexpr double kDefaultRdsDeviation_hz = 3000.0;
inline constexpr double kCaptureRateLow_hz = 639375.0;
inline constexpr double kCaptureRateHigh_hz = 1278750.0;

// ---------------------------------------------------------------- RDS coding

/// The offset words of IEC 62106 (A, B, C, C', D) and the RBDS E offset of NRSC-4.
enum class RdsOffset : std::uint8_t { A, B, C, Cprime, D, E };

/// 10-bit offset word added to the check bits of a block.
[[nodiscard]] std::uint16_t rds_offset_word(RdsOffset offset) noexcept;
/// Name of an offset ("A", "B", "C", "C'", "D", "E").
[[nodiscard]] std::string_view rds_offset_name(RdsOffset offset) noexcept;
/// 10 check bits of a 16-bit information word (remainder of m(x)·x^10 by
/// g(x) = x^10+x^8+x^7+x^5+x^4+x^3+1), before the offset is added.
[[nodiscard]] std::uint16_t rds_check_bits(std::uint16_t info) noexcept;
/// The 26-bit block: info in bits 25..10, check bits XOR offset word in bits 9..0.
[[nodiscard]] std::uint32_t rds_block_word(std::uint16_t info, RdsOffset offset) noexcept;
/// Syndrome of a 26-bit received block (0 for a valid block without offset);
/// a valid block with offset X has the syndrome of X's offset word.
[[nodiscard]] std::uint16_t rds_syndrome(std::uint32_t block26) noexcept;

/// One group: four 16-bit information words with the offsets they are sent with.
struct RdsGroup {
    std::array<std::uint16_t, 4> blocks{};
    std::array<RdsOffset, 4> offsets{RdsOffset::A, RdsOffset::B, RdsOffset::C, RdsOffset::D};
};

/// Clock time for group 4A: Modified Julian Day, UTC hour and minute, local offset.
struct RdsClockTime {
    std::uint32_t mjd = 0;            ///< 17 bits
    int hour_utc = 0;                 ///< 0..23
    int minute_utc = 0;               ///< 0..59
    int local_offset_half_hours = 0;  ///< -31..31
};

/// Programme service data and the group sequence an encoder transmits.
struct RdsProgram {
    std::uint16_t pi = 0xC0DE;
    int pty = 10;                 ///< programme type 0..31
    bool tp = false;              ///< traffic programme
    bool ta = false;              ///< traffic announcement
    bool music = true;            ///< music/speech switch
    std::uint8_t di = 0x1;        ///< decoder identification d3..d0 (d0: stereo)
    std::string ps = "FMANA   ";  ///< programme service name, padded/cut to 8 characters
    std::string radiotext;        ///< up to 64 characters (32 for version B); empty: no group 2
    bool radiotext_version_b = false;
    bool radiotext_ab_flag = false;
    std::optional<RdsClockTime> clock;  ///< one group 4A per cycle when set
    /// When not empty, these groups are sent cyclically instead of the
    /// sequence above (any offsets, RBDS E blocks included).
    std::vector<RdsGroup> raw_groups;
};

/// Group 0A carrying PS characters 2·segment and 2·segment+1 (segment 0..3).
[[nodiscard]] RdsGroup rds_group_0a(const RdsProgram& program, int segment);
/// Group 2A (4 characters per segment, 0..15) or 2B (2 characters, 0..15) of the RadioText.
[[nodiscard]] RdsGroup rds_group_2(const RdsProgram& program, int segment);
/// Group 4A with the clock time.
[[nodiscard]] RdsGroup rds_group_4a(const RdsProgram& program, const RdsClockTime& clock);
/// One cycle of the program: 4 × 0A, the RadioText segments up to the one
/// holding the closing carriage return, then 4A when a clock is set; or the raw groups.
[[nodiscard]] std::vector<RdsGroup> rds_program_cycle(const RdsProgram& program);

/// The RadioText reference transmission that bit-error rates are measured
/// against: n = min(characters, 15) characters of text (blank-padded when
/// text is shorter), followed by blanks with a carriage return as the last of
/// ceil((n+1)/4) groups 2A; block A = 0x4413, B = 0x23C0 + segment, C and D
/// two characters each. characters < 1 throws std::invalid_argument.
[[nodiscard]] std::vector<RdsGroup> rds_reference_groups(std::string_view text, int characters);

/// The transmitted bits of groups: 26 per block (16 information bits then 10
/// check bits, most significant first), 104 per group, values 0 or 1.
[[nodiscard]] std::vector<std::uint8_t> rds_group_bits(std::span<const RdsGroup> groups);
/// Inverts the bits at the given 0-based positions (each position once per
/// occurrence); a position past the end throws std::invalid_argument.
void rds_flip_bits(std::vector<std::uint8_t>& bits, std::span<const std::size_t> positions);
/// Differential coding: e[i] = d[i] XOR e[i-1], with e[-1] = 0.
[[nodiscard]] std::vector<std::uint8_t> rds_differential_encode(std::span<const std::uint8_t> bits);

/// The shaped biphase waveform of differentially coded symbols, unit peak
/// envelope (no bit pattern exceeds ±1). Symbol k's impulse pair
/// ±(δ(t - k·T) - δ(t - k·T - T/2)) (+ for a coded 1), T = 1/bit_rate, goes
/// through the transmitter filter H_T(f) = cos(π f T / 4) for f ≤ 2/T.
/// Writes out[n] = d(n / rate_hz + time_offset_s) for n < out.size().
void rds_biphase_waveform(std::span<const std::uint8_t> coded_bits, double bit_rate_hz, double rate_hz,
                          double time_offset_s, std::span<double> out);

// ---------------------------------------------------------------- audio

/// A sine a·sin(2π f t + φ) in one audio channel.
struct ToneSettings {
    double frequency_hz = 1000.0;
    double amplitude = 1.0;  ///< relative to full scale
    double phase_rad = 0.0;
};

/// A tone and its harmonics: amplitudes[0] is the fundamental's, amplitudes[k] the (k+1)-th harmonic's.
struct HarmonicSettings {
    double fundamental_hz = 1000.0;
    std::vector<double> amplitudes;
};

/// Gaussian noise of a given RMS (relative to full scale, before
/// pre-emphasis), band-limited by an 8th-order Butterworth low-pass at
/// bandwidth_hz (0, or at least half the rate: white over the whole band).
/// The left and right channels draw independent streams from the same seed.
struct NoiseSettings {
    double rms = 0.0;
    std::uint64_t seed = 1;
    double bandwidth_hz = 15000.0;
};

/// One audio channel: the sum of its tones, harmonics and noise; all empty is silence.
struct ChannelSettings {
    std::vector<ToneSettings> tones;
    std::vector<HarmonicSettings> harmonics;
    NoiseSettings noise;
};

enum class PreEmphasis { none, us50, us75 };

/// Time constant of a pre-emphasis in seconds (0 for none).
[[nodiscard]] double pre_emphasis_tau_s(PreEmphasis emphasis) noexcept;
/// The analogue pre-emphasis |1 + j 2π f τ| in dB.
[[nodiscard]] double pre_emphasis_gain_db(PreEmphasis emphasis, double frequency_hz) noexcept;

/// One tone as it is generated, after pre-emphasis.
struct ToneTruth {
    int channel = 0;  ///< 0 left, 1 right
    double frequency_hz = 0;
    double amplitude = 0;  ///< as specified, before pre-emphasis
    double phase_rad = 0;  ///< as specified
    double emphasised_amplitude = 0;
    double emphasised_phase_rad = 0;
    int harmonic = 1;         ///< 1 for a plain tone or fundamental
    double deviation_hz = 0;  ///< emphasised amplitude × audio deviation (multiplex only)
};

/// Audio arrays at any rate: left and right (equal for mono), relative to full scale.
struct AudioSignal {
    double rate_hz = 0;
    std::vector<double> left;
    std::vector<double> right;
    std::vector<ToneTruth> tones;
};

/// Generates count samples of both channels at rate_hz. Tones are evaluated
/// exactly (pre-emphasis applied as the analogue complex gain); noise goes
/// through the digital pre-emphasis filter.
[[nodiscard]] AudioSignal generate_audio(const ChannelSettings& left, const ChannelSettings& right,
                                         PreEmphasis emphasis, double rate_hz, std::size_t count);

/// Digital pre-emphasis for noise: the FIR g·(1 - a z^-1) with the zero
/// matched to the analogue zero (a = exp(-1/(τ fs))) and unit gain at DC.
/// Within 0.01 dB of the analogue curve up to 15 kHz at 639375 Hz; at 48 kHz
/// it falls 1.5 dB short at 15 kHz.
class PreEmphasisFilter {
public:
    PreEmphasisFilter(PreEmphasis emphasis, double rate_hz);
    void reset() noexcept { previous_ = 0.0; }
    /// Filters in place.
    void process(std::span<double> samples) noexcept;

private:
    double gain_ = 1.0;
    double zero_ = 0.0;
    double previous_ = 0.0;
};

// ---------------------------------------------------------------- multiplex

struct PilotSettings {
    double deviation_hz = kDefaultPilotDeviation_hz;
    double phase_rad = 0.0;  ///< ψ in sin(2π(19000 + offset)t + ψ)
    double frequency_offset_hz = 0.0;
};

struct RdsSettings {
    bool enabled = true;
    double deviation_hz = kDefaultRdsDeviation_hz;  ///< largest deviation any bit pattern produces
    /// Extra phase of the subcarrier: stereo sin(3θ + phase), θ the pilot
    /// phase; mono sin(2π(57000 + offset)t + phase).
    double phase_rad = 0.0;
    double free_frequency_offset_hz = 0.0;  ///< mono only
    /// The bit clock's error, parts per million of the subcarrier / 48 (an
    /// encoder whose data clock is not derived from its subcarrier); within ±1000.
    double bit_rate_error_ppm = 0.0;
    RdsProgram program;
    std::vector<std::size_t> bit_errors;  ///< positions in the transmitted bit stream to invert
};

struct MultiplexSettings {
    ChannelSettings left;
    ChannelSettings right;
    PreEmphasis pre_emphasis = PreEmphasis::none;
    bool stereo = true;
    PilotSettings pilot;
    RdsSettings rds;
    /// Audio scaled so the multiplex's peak |deviation| is exactly this.
    double total_peak_deviation_hz = kDefaultPeakDeviation_hz;
    /// When set, full-scale audio gives this deviation and the total is whatever results.
    std::optional<double> audio_deviation_hz;
};

/// Everything known about a generated signal.
struct GroundTruth {
    double rate_hz = 0;
    std::vector<double> multiplex_hz;  ///< the composed multiplex, one value per sample
    double peak_deviation_hz = 0;      ///< max |multiplex|
    double rms_deviation_hz = 0;
    double audio_deviation_hz = 0;  ///< deviation of full-scale audio
    bool stereo = false;
    double pilot_deviation_hz = 0;  ///< 0 when mono
    double pilot_phase_rad = 0;
    double pilot_frequency_hz = 0;
    std::vector<ToneTruth> tones;
    bool rds = false;
    double rds_deviation_hz = 0;
    double rds_carrier_hz = 0;  ///< 3 × pilot frequency, or the free carrier
    double rds_phase_rad = 0;   ///< subcarrier phase at t = 0
    /// Subcarrier / 48 (times 1 + the bit clock's error). Bit 0 is sent first, at t = 0: bit k's impulse pair
    /// sits at k / rate and (k + 1/2) / rate, so its shaped symbol spans
    /// (k - 1/4) / rate to (k + 3/4) / rate.
    double rds_bit_rate_hz = 0;
    std::vector<double> rds_baseband;         ///< shaped biphase data, unit peak envelope, per sample
    std::vector<RdsGroup> rds_groups;         ///< groups in the order sent (enough to cover the signal)
    std::vector<std::uint8_t> rds_bits;       ///< transmitted bits, deliberate errors included
    std::vector<std::size_t> rds_bit_errors;  ///< positions that were inverted
    // Filled by the modulator:
    double carrier_offset_hz = 0;
    double amplitude = 0;
    double initial_phase_rad = 0;
    std::optional<double> carrier_to_noise_db;
    double noise_bandwidth_hz = 0;
    double noise_power = 0;  ///< total complex noise power over the full rate
};

/// Composes count samples of the multiplex at rate_hz into truth.multiplex_hz.
[[nodiscard]] GroundTruth compose_multiplex(const MultiplexSettings& settings, double rate_hz, std::size_t count);

// ---------------------------------------------------------------- FM modulator

struct FmModulatorSettings {
    double rate_hz = kCaptureRateLow_hz;
    double carrier_offset_hz = 0.0;
    double initial_phase_rad = 0.0;
    double amplitude = 0.5;  ///< leaves 6 dB of headroom for noise in integer formats
    /// Complex white Gaussian noise at this carrier-to-noise ratio, measured in noise_bandwidth_hz.
    std::optional<double> carrier_to_noise_db;
    double noise_bandwidth_hz = 200000.0;
    std::uint64_t seed = 1;
};

/// FM modulation: x[n] = A·exp(jφ[n]) + noise, with the phase integrated as
///   φ[0] = φ0 + 2π (f_c + m[0]) / fs,   φ[n] = φ[n-1] + 2π (f_c + m[n]) / fs,
/// so arg(x[n]·conj(x[n-1])) · fs / 2π = f_c + m[n] exactly (for a clean
/// signal). |f_c + m| must stay below fs/2. The phase is kept in [-π, π).
[[nodiscard]] std::vector<std::complex<double>> fm_modulate(std::span<const double> multiplex_hz,
                                                            const FmModulatorSettings& settings);

/// A complex capture and its ground truth.
struct Capture {
    double rate_hz = 0;
    std::vector<std::complex<double>> iq;
    GroundTruth truth;
};

/// The multiplex of settings, duration_s long at modulator.rate_hz, FM-modulated.
[[nodiscard]] Capture generate_capture(const MultiplexSettings& settings, const FmModulatorSettings& modulator,
                                       double duration_s);

/// The standard test capture: 1 kHz full-scale tone in the left channel,
/// stereo with pilot, RDS with PI, PS and RadioText, 75 kHz peak deviation.
[[nodiscard]] MultiplexSettings default_multiplex_settings();

}  // namespace fmana::synth
