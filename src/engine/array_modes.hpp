// SPDX-License-Identifier: Apache-2.0
// The array modes of a sample record (InputDataStruct::arrayMode) and of the
// engine's input block (EngineInput::array_mode). The same field is read two
// ways: the engine and the analysis entry points read it as how many arrays
// hold samples, audio_vsa_stereo_analysis reads the caller's value as which
// channels to measure (and then rewrites it in the first sense).
#pragma once

namespace fmana {

// How many arrays hold samples, as the engine loads and checks an input.
/// Both arrays: I and Q, a spectrum's frequencies and levels, or a left and
/// a right channel.
inline constexpr double kArrayModeTwoArrays = 0.0;
/// One real signal in the first array; the engine reads any value other
/// than kArrayModeTwoArrays so, this is the one the entry points write.
inline constexpr double kArrayModeOneSignal = 1.0;

// Which channels audio_vsa_stereo_analysis measures, as the caller asks.
inline constexpr double kChannelsLeftOnly = 0.0;   ///< the first array alone
inline constexpr double kChannelsRightOnly = 1.0;  ///< the second array alone
/// Both channels with their crosstalk; any value other than the two above
/// asks for both, this is the one the FM entry points write.
inline constexpr double kChannelsBoth = -1.0;

}  // namespace fmana
