// SPDX-License-Identifier: Apache-2.0
// Working memory of one engine: the two filter scratch arrays that every
// engine call zeroes, and the fixed work areas of the subsystems. The engine
// holds the areas without knowing them; each subsystem registers its own
// (fmana_work_area in its CMakeLists.txt) and reaches it through the accessor
// its header declares, e.g. SpectrumWork& spectrum_work(Workspace&).
#pragma once

#include "common/sizes.hpp"

#include <array>
#include <memory>

namespace fmana {

struct WorkAreas;  // generated from the registrations

struct WorkAreasDeleter {
    void operator()(WorkAreas* areas) const noexcept;
};
using WorkAreasPtr = std::unique_ptr<WorkAreas, WorkAreasDeleter>;

/// Allocates zeroed work areas; throws std::bad_alloc when it cannot.
[[nodiscard]] WorkAreasPtr make_work_areas();

struct Workspace {
    std::array<std::array<double, kHalfArray>, 2> scratch{};  // zeroed by every engine call
    WorkAreasPtr areas = make_work_areas();
};

static_assert(sizeof(Workspace::scratch) == 2 * kHalfArray * sizeof(double));  // two f64[32768]

}  // namespace fmana
