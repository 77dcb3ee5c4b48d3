// Publishing what the engine left in its main array into the signal and
// spectrum blocks of the caller's result record.
#pragma once

#include "common/array_places.hpp"
#include "engine/blocks.hpp"

namespace fmana {

// The signal in the main array with its time axis: samples, rate and count
// as the engine has them, time[k] = (k+1)/rate for k < count.
void publish_signal(SignalBlock& block, const EngineResult& result);

// The upper half of the two-sided spectrum in the main array, from 0 Hz:
// with m = floor(points/2), the points m+1..2m (counted from 1); valid = 1,
// the engine's rate and the spectrum summary.
void publish_upper_half_spectrum(SpectrumBlock& block, const EngineResult& result);

}  // namespace fmana
