// SPDX-License-Identifier: Apache-2.0
// Audio rendering shared by the audio-only output and the multiplex.
#pragma once

#include <fmana/synth.hpp>

namespace fmana::synth::detail {

/// Checks both channels, the rate and the count; throws std::invalid_argument.
void check_audio(const ChannelSettings& left, const ChannelSettings& right, double rate_hz, std::size_t count);

/// Writes one channel (index 0 left, 1 right) into out and appends its tones.
void render_channel(const ChannelSettings& channel, int index, PreEmphasis emphasis, double rate_hz,
                    std::span<double> out, std::vector<ToneTruth>& tones);

}  // namespace fmana::synth::detail
