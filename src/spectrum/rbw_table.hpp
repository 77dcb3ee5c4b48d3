// SPDX-License-Identifier: Apache-2.0
// Minimum resolution bandwidth for a capture of a given duration: short
// captures cannot support a narrow RBW (the window must fit the capture).
#pragma once

#include "dsp/window.hpp"

namespace fmana {

/// RBW (Hz) for a capture of duration_s seconds analyzed with the flattop
/// window (flattop = true) or with blackmanharris/hanning: the first row
/// whose threshold the duration exceeds; 15000 Hz when it exceeds none.
[[nodiscard]] double minimum_rbw_hz(double duration_s, bool flattop);

}  // namespace fmana
