// SPDX-License-Identifier: Apache-2.0
// Fixed work buffers of the audio subsystem, one set per engine: the tone
// search's candidate table and sort rows, shared by the tone detection of the
// spectrum operation and the audio analysis (one operation runs at a time).
#pragma once

#include "audio/tone_search.hpp"

namespace fmana {

struct AudioWork {
    ToneSearchWork search;
};

struct Workspace;

/// The audio subsystem's area of an engine's workspace.
[[nodiscard]] AudioWork& audio_work(Workspace& work);

}  // namespace fmana
