// SPDX-License-Identifier: Apache-2.0
// The stereo demultiplexer's filter tables: the 15 kHz audio low-pass and
// the pilot-phasor low-pass as cascades of second-order sections, one set per
// multiplex rate, and the pilot low-pass's group delay near 0 Hz. Each table
// lives in its own file under tables/, written by
// tools/design/design_stereo_filters.py, whose header says how it was
// designed and which response it meets.
#pragma once

#include "dsp/biquad.hpp"

#include <array>
#include <cstddef>

namespace fmana {

/// Sections run in order with biquad_cascade; numerators are monic with their
/// zeros on the unit circle, so the cascade's gain at 0 Hz is dc_gain and
/// 1 / dc_gain scales its output to 0 dB at DC.
template <std::size_t Sections>
struct BiquadCascadeTable {
    std::array<BiquadCoefficients, Sections> sections;
    double dc_gain;
};

inline constexpr std::size_t kAudioLowpassSections = 15;
inline constexpr std::size_t kPilotLowpassSections = 7;
inline constexpr std::size_t kPilotDelayPoints = 31;

/// Group delay (samples) of a pilot low-pass: delay_samples[j-1] at j * step_hz, j = 1..31.
struct PilotDelayTable {
    double step_hz;
    std::array<double, kPilotDelayPoints> delay_samples;
};

/// AudioLowpass15, 127875 Hz (used at every rate but 213125 Hz): within
/// 0.0045 dB to 15500 Hz, -0.67 dB at 16000 Hz, -20.5 dB at 16500 Hz, at least
/// 80 dB down from 17000 Hz. The first section is first order.
extern const BiquadCascadeTable<kAudioLowpassSections> kAudioLowpass15Rate127875;
/// AudioLowpass15, 213125 Hz: as above with -0.71 dB at 16000 Hz.
extern const BiquadCascadeTable<kAudioLowpassSections> kAudioLowpass15Rate213125;
/// PilotLowpass7, 127875 Hz (every rate but 213125 Hz): within 0.001 dB to
/// 1000 Hz, -0.35 dB at 1500 Hz, at least 80 dB down from 2000 Hz.
extern const BiquadCascadeTable<kPilotLowpassSections> kPilotLowpass7Rate127875;
/// PilotLowpass7, 213125 Hz: the same response.
extern const BiquadCascadeTable<kPilotLowpassSections> kPilotLowpass7Rate213125;
/// Group delay of kPilotLowpass7Rate127875 at 10, 20, ..., 310 Hz.
extern const PilotDelayTable kPilotDelayRate127875;
/// Group delay of kPilotLowpass7Rate213125 at 50/3, 100/3, ..., 1550/3 Hz.
extern const PilotDelayTable kPilotDelayRate213125;

}  // namespace fmana
