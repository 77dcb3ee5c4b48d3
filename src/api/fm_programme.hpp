// SPDX-License-Identifier: Apache-2.0
// The programme content of a demodulated FM signal, as the FM entry points
// and the RDS entry measure it: the multiplex signal as one audio channel, or
// the stereo decoder's sum signal and, for a stereo signal, the left and
// right channels with their crosstalk. The audio entry points do the audio
// work, nested in the caller's frame (see entry_frame.hpp): they get the
// samples in the engine's audio_samples, described by records in audio_in.
#pragma once

#include "api/entry_frame.hpp"

#include <fmana/fmana.h>
#include <fmana/engine.hpp>

#include <span>

namespace fmana {

/// The audio analysis of samples (at most 65536) as one channel at rate_hz:
/// res.mainSpectrum (unless already valid) and res.audioMono, as
/// audio_vsa_mono_analysis gives them with the caller's parameters.
[[nodiscard]] Status analyze_mono_programme(EntryFrame& frame, std::span<const double> samples, double rate_hz,
                                            const ParamStruct& caller, const FmAnaUserSettingsStruct& user);

/// Where the stereo programme puts the multiplex spectrum (res.mainSpectrum),
/// which the sum signal's analysis then keeps.
enum class MultiplexSpectrum {
    /// From 0 Hz, before decoding; a failed spectrum is not reported and the
    /// block holds what the engine left (fm_vsa_stereo_analysis).
    upper_half_before_decoding,
    /// The whole two-sided spectrum as the engine has it, after decoding and
    /// for a stereo signal only; a failed spectrum fails the call with
    /// stereo_failed (the RDS entry).
    whole_when_stereo
};

struct StereoProgrammeSettings {
    MultiplexSpectrum spectrum = MultiplexSpectrum::upper_half_before_decoding;
    /// The decoder takes the signal as stereo whatever its pilot level.
    bool force_stereo = false;
};

/// The stereo programme of the multiplex signal in the main array of
/// multiplex: the spectrum (by settings), the stereo decoder into
/// storage.stereo (res.stereo), the sum signal's audio analysis (as
/// analyze_mono_programme) and, when the signal is stereo, res.left and
/// res.right (left = sum + difference, right = sum - difference) and their
/// audio analysis (as audio_vsa_stereo_analysis). stereo_failed through the
/// frame when the decoder or the spectrum failed; otherwise the audio
/// analyses' codes, with res.status 0 when the left and right analysis
/// failed. Runs with the frame's working parameters, which it changes.
[[nodiscard]] Status analyze_stereo_programme(EntryFrame& frame, const EngineResult& multiplex,
                                              const ParamStruct& caller, const FmAnaUserSettingsStruct& user,
                                              StereoProgrammeSettings settings);

}  // namespace fmana
