// SPDX-License-Identifier: Apache-2.0
// The analyzer as the spectrum and pilot operations run it: the spectrum goes
// into the main array of the engine's result block, its figures (or the
// failure text) into the spectrum summary.
#pragma once

#include "engine/blocks.hpp"
#include "spectrum/spectrum_analyzer.hpp"

#include <span>

namespace fmana {

/// The analyzer of the spectrum operation (20-character name field): runs
/// analyze_spectrum on its own buffers and writes the spectrum into the main
/// array of result, N into result.count and the figures (or the failure
/// message) into result.summary; status 1.0 on success, 0 on failure.
void spectrum_analyzer(std::span<const char, 20> name_field, const AnalyzerRequest& request, SpectrumWork& work,
                       EngineResult& result);

/// The analyzer of the pilot detection (15-character name field), with its
/// own buffers; otherwise identical.
void spectrum_analyzer(std::span<const char, 15> name_field, const AnalyzerRequest& request, SpectrumWork& work,
                       EngineResult& result);

}  // namespace fmana
