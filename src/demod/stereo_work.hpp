// SPDX-License-Identifier: Apache-2.0
// Fixed work buffers of the stereo demultiplexer, one set per engine: the
// pilot phasor and its phase segments. The audio low-pass runs in the
// engine's two scratch arrays.
#pragma once

#include "demod/pilot_estimate.hpp"

namespace fmana {

struct StereoWork {
    PilotWork pilot;
};

struct Workspace;

/// The stereo demultiplexer's area of an engine's workspace.
[[nodiscard]] StereoWork& stereo_work(Workspace& work);

}  // namespace fmana
