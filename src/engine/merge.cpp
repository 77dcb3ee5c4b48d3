// SPDX-License-Identifier: Apache-2.0
#include "engine/merge.hpp"

#include <cstring>

namespace fmana {
namespace {

constexpr std::size_t kWeightNameBytes = 27;  // of the 32-byte name fields

// The comparison is exact, so 0.5, 2 or a NaN is not a flag.
bool is_flag(double value) {
    return value == 0.0 || value == 1.0;
}

void take_if(double& working, double caller, bool condition) {
    if (condition) {
        working = caller;
    }
}

}  // namespace

// A value that fails its condition is passed over without a report, and the working value stays.
int merge_params(ParamStruct& working, const ParamStruct& caller) {
    ParamFields& w = working.named;
    const ParamFields& c = caller.named;

    take_if(w.emissionMask, c.emissionMask, is_flag(c.emissionMask));
    take_if(w.toneDetect, c.toneDetect, is_flag(c.toneDetect));
    take_if(w.channelBw, c.channelBw, c.channelBw >= -1.0);
    // The two limits go together: startSample decides for both, and stopSample has no condition of
    // its own.
    if (c.startSample >= -1.0) {
        w.startSample = c.startSample;
        w.stopSample = c.stopSample;
    }
    // Only a name beginning with a lower-case ASCII letter is taken, so an empty one keeps the
    // working window.
    if (c.windowName[0] >= 'a' && c.windowName[0] <= 'z') {
        std::memcpy(w.windowName, c.windowName, sizeof w.windowName);
    }
    take_if(w.resBw, c.resBw, c.resBw > 0.0);
    // The bound of -1 rather than 0 lets the default value -1 through.
    take_if(w.toneKeepWithin_db, c.toneKeepWithin_db, c.toneKeepWithin_db >= -1.0);
    take_if(w.audFreqL, c.audFreqL, c.audFreqL >= 0.0);
    take_if(w.audFreqH, c.audFreqH, c.audFreqH >= 0.0);
    take_if(w.obwPercent, c.obwPercent, c.obwPercent >= 0.0);
    take_if(w.freqTolerance, c.freqTolerance, c.freqTolerance >= 0.0);
    take_if(w.toneScanRise_db, c.toneScanRise_db, c.toneScanRise_db >= 0.0);
    // The three filters are taken as one set. A count of zero leaves the working filters and their
    // count untouched.
    if (c.weightFilterCount > 0.0) {
        w.weightFilterCount = c.weightFilterCount;
        std::memcpy(w.weightFilter1Name, c.weightFilter1Name, kWeightNameBytes);
        std::memcpy(w.weightFilter2Name, c.weightFilter2Name, kWeightNameBytes);
        std::memcpy(w.weightFilter3Name, c.weightFilter3Name, kWeightNameBytes);
        w.weightFilter1Param = c.weightFilter1Param;
        w.weightFilter2Param = c.weightFilter2Param;
        w.weightFilter3Param = c.weightFilter3Param;
    }
    // Can switch the setting on but not off: a caller's 0 leaves a working 1 in place.
    take_if(w.forceStereo, c.forceStereo, c.forceStereo > 0.0);
    return 0;
}

}  // namespace fmana
