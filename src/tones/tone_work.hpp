// SPDX-License-Identifier: Apache-2.0
// Fixed work buffers of the tone search, one set per engine: the candidate
// table and sort rows, shared by the tone detection of the spectrum
// operation and the audio analysis (one operation runs at a time).
#pragma once

#include "tones/tone_search.hpp"

namespace fmana {

struct ToneWork {
    ToneSearchWork search;
};

struct Workspace;

/// The tone search's area of an engine's workspace.
[[nodiscard]] ToneWork& tone_work(Workspace& work);

}  // namespace fmana
