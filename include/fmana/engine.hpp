// SPDX-License-Identifier: Apache-2.0
// fmana::Engine — one analysis engine with its own working storage.
//
// The C exports of fmana.h are a thin layer over this class: they share one
// process-wide engine, serialise their calls and turn null pointers into
// FMANA_ERR_ARGUMENT. A C++ caller that wants to analyze several captures in
// parallel makes one Engine per thread; engines share nothing. Every method
// behaves like the C export of the same name, with references for the
// records and a Status for the return code; probe_stereo_pilot, the first
// step of fm_vsa_analysis, is offered to C++ callers alone.
#pragma once

#include <fmana/fmana.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace fmana {

/// The return codes of the entry points; the values are those of the C exports.
enum class Status : int {
    ok = FMANA_OK,
    spectrum_failed = FMANA_ERR_SPECTRUM,
    demod_failed = FMANA_ERR_DEMOD,
    audio_failed = FMANA_ERR_AUDIO,
    stereo_failed = FMANA_ERR_STEREO,
    rds_failed = FMANA_ERR_RDS,
    bad_argument = FMANA_ERR_ARGUMENT,
    pilot_failed = FMANA_ERR_PILOT,
    no_memory = FMANA_ERR_MEMORY
};

/// Every return code, in the order of their values.
inline constexpr Status kStatuses[] = {Status::ok,           Status::spectrum_failed, Status::demod_failed,
                                       Status::audio_failed, Status::stereo_failed,   Status::rds_failed,
                                       Status::bad_argument, Status::pilot_failed,    Status::no_memory};

/// What a return code means, in a few words: the one table of them the tools
/// and the bindings show.
[[nodiscard]] constexpr std::string_view status_meaning(Status status) noexcept {
    switch (status) {
        case Status::ok:
            return "success";
        case Status::spectrum_failed:
            return "spectrum or RF operation failed";
        case Status::demod_failed:
            return "FM demodulation failed";
        case Status::audio_failed:
            return "audio spectrum or analysis failed, or no tone";
        case Status::stereo_failed:
            return "demultiplexer, right spectrum or crosstalk failed";
        case Status::rds_failed:
            return "invalid analysis type or RDS analysis failed";
        case Status::bad_argument:
            return "null record or missing sample array";
        case Status::pilot_failed:
            return "pilot detection failed";
        case Status::no_memory:
            return "the engine's working storage could not be allocated";
    }
    return "unknown return code";
}

/// Bytes that get_api_version writes: the 23-character text and two zeros.
inline constexpr std::size_t kVersionTextBytes = FMANA_VERSION_BYTES + 1;

struct Storage;

/// What the pilot probe of fm_vsa_analysis found in the first 20800 samples
/// of a capture, demodulated with the default parameters.
struct PilotProbe {
    bool pilot = false;               ///< a 19 kHz pilot stands out of the multiplex spectrum
    double pilot_level_db = -1000.0;  ///< its peak on the spectrum's dB scale; -1000 when none
    bool rds_subcarrier = false;      ///< the two RDS sidebands around 57 kHz are present
};

class FMANA_API Engine {
public:
    /// Allocates the engine's working storage (about 6 MB) once.
    /// Throws std::bad_alloc when it cannot.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    Engine(Engine&&) = delete;
    Engine& operator=(Engine&&) = delete;

    /// Version text into text (23 characters, zero-filled to 25 bytes), 24 into length.
    Status get_api_version(std::span<char, kVersionTextBytes> text, int& length) noexcept;

    /// The default parameter record into params.
    Status setting_param_default(ParamStruct& params) noexcept;

    /// RF spectrum of an I/Q capture (RF SpectrumBlock with emission mask) and
    /// the RF measurements (res.rf). spectrum_failed when the spectrum or the
    /// RF operation failed (message in res); bad_argument with res untouched
    /// when a needed sample array is null.
    Status fm_vsa_rf_analysis(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params) noexcept;

    /// FM demodulation of an I/Q capture (res.demod, res.multiplex) and the
    /// multiplex spectrum from 0 Hz (res.mainSpectrum). demod_failed when the
    /// demodulation failed, spectrum_failed when the spectrum failed,
    /// bad_argument as above.
    Status fm_vsa_fmdemod_spectrum(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params) noexcept;

    /// Audio analysis of one channel: the spectrum from 0 Hz with its tone
    /// list (res.mainSpectrum, unless its valid flag is already 1.0) and the
    /// tone figures (res.audioMono): SNR, SINAD, level, and with one tone its
    /// harmonics and THD. The tones are user's (toneCount 1..29) or detected.
    /// Rewrites in: array mode 1 and the present array in the first place.
    /// audio_failed when the spectrum or the analysis failed or no tone was
    /// found (message in res); bad_argument when both arrays are null.
    Status audio_vsa_mono_analysis(FmAnaRes& res, InputDataStruct& in, ParamStruct& params,
                                   const FmAnaUserSettingsStruct& user) noexcept;

    /// Audio analysis of the left (first) and right (second) channels by
    /// in.arrayMode: 0 the left alone, 1 the right alone (both as the mono
    /// analysis, after rewriting in as it does), anything else both, with
    /// res.leftSpectrum, res.rightSpectrum, res.audioLeft, res.audioRight and
    /// the crosstalk at each test tone (res.crosstalk); in.arrayMode becomes
    /// 0. A channel without tones is not measured and the call goes on.
    /// stereo_failed when a channel spectrum or the crosstalk failed;
    /// bad_argument, with nothing rewritten, when the arrays asked for are null.
    Status audio_vsa_stereo_analysis(FmAnaRes& res, InputDataStruct& in, ParamStruct& params,
                                     const FmAnaUserSettingsStruct& user) noexcept;

    /// FM demodulation of an I/Q capture and the audio analysis of the whole
    /// multiplex signal as one channel: res.demod, res.multiplex, the multiplex
    /// spectrum with the tone list (res.mainSpectrum, unless already valid) and
    /// res.audioMono. demod_failed, audio_failed (message in res) or
    /// bad_argument as the exports above.
    Status fm_vsa_mono_analysis(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params,
                                const FmAnaUserSettingsStruct& user) noexcept;

    /// FM demodulation, the multiplex spectrum (res.mainSpectrum), the stereo
    /// decoder (res.stereo: flag, pilot phase, offset from 19 kHz and level),
    /// the audio analysis of the sum signal (res.audioMono) and, when the
    /// signal is stereo, the left and right signals at 42625 Hz (res.left,
    /// res.right) with their spectra, audio figures and crosstalk as
    /// audio_vsa_stereo_analysis gives them. A pilot below 3 % of the sum
    /// signal's power means mono unless params.forceStereo is 1 or more.
    /// stereo_failed when fewer than 800 multiplex samples (4192 I/Q samples
    /// at 639375 Hz) reach the decoder; otherwise as fm_vsa_mono_analysis.
    Status fm_vsa_stereo_analysis(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params,
                                  const FmAnaUserSettingsStruct& user) noexcept;

    /// The pilot probe of fm_vsa_analysis alone: samples 10..20800 of the
    /// capture (all of a shorter one) demodulated with the default parameters
    /// and searched for the pilot and the RDS subcarrier; the RDS flag also
    /// goes to res.rds.subcarrier_flag. demod_failed or pilot_failed with the
    /// message in res; bad_argument as above.
    Status probe_stereo_pilot(FmAnaRes& res, const InputDataStruct& in, PilotProbe& probe) noexcept;

    /// The pilot probe, then fm_vsa_stereo_analysis when it found a pilot
    /// (with params.forceStereo reset to 0 in the caller's record, so the
    /// decoder's own tests decide) or fm_vsa_mono_analysis when it did not.
    /// res.rds.subcarrier_flag carries the probe's RDS flag. pilot_failed
    /// when the probe's pilot detection failed; otherwise as those two.
    Status fm_vsa_analysis(FmAnaRes& res, const InputDataStruct& in, ParamStruct& params,
                           const FmAnaUserSettingsStruct& user) noexcept;
    /// RDS/RBDS decoding of an I/Q capture at 639375 Hz: at most 327680
    /// samples (a larger in.sampleCount is lowered to it), demodulated in
    /// blocks of 65536 and joined into at most 65536 multiplex samples
    /// (res.demod and res.multiplex of the first block, res.rds,
    /// res.rdsBaseband, res.rdsText). type 0 RDS only; 1 with the mono
    /// audio analysis of the first block; 2 with the stereo analysis; 3 picks
    /// 1 or 2 by the pilot. user is handed to the audio analysis (types 1 to 3
    /// need it); ref, when not null, gives the reference text of the
    /// bit-error rate. Codes: demod_failed, pilot_failed, stereo_failed, the
    /// audio analysis' own code, rds_failed (bad type, rate, RDS chain), and
    /// bad_argument for missing arrays or no samples; every failure leaves
    /// res.status 0 and a message.
    Status fm_vsa_RDS_analysis(FmAnaRes& res, InputDataStruct& in, ParamStruct& params,
                               const FmAnaUserSettingsStruct* user, FM_ANALYSIS_TYPE type,
                               const RdsRefStringStruct* ref) noexcept;

private:
    friend class EngineAccess;  // fmana's own code reaches the storage through it
    std::unique_ptr<Storage> storage_;
};

}  // namespace fmana
