// SPDX-License-Identifier: Apache-2.0
// The fixed sizes of the engine's buffers, for code that must not depend on
// the records: 65536 samples per engine call, spectra and windows of at most
// 32768 points, tone lists of 50 entries.
#pragma once

#include <cstddef>

namespace fmana {

inline constexpr std::size_t kMaxInputSamples = 65536;
inline constexpr std::size_t kHalfArray = 32768;
inline constexpr std::size_t kMaxTones = 50;

}  // namespace fmana
