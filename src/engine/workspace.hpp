// Working memory that operations share within one engine: the two filter
// scratch arrays, the non-finite constants and the last status. Subsystems
// that need fixed work buffers add them here as one member each.
#pragma once

#include "engine/blocks.hpp"
#include "engine/non_finite.hpp"
#include "spectrum/spectrum_work.hpp"

#include <array>

namespace fmana {

struct Workspace {
    std::array<std::array<double, kHalfArray>, 2> scratch{};  // zeroed by every engine call
    NonFiniteConstants constants{};
    double last_status = 0.0;
    SpectrumWork spectrum;  // analyzer buffers, FFT plan, RF power
};

static_assert(sizeof(Workspace::scratch) == 2 * kHalfArray * sizeof(double));  // two f64[32768]

}  // namespace fmana
