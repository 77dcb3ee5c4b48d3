// SPDX-License-Identifier: Apache-2.0
// The spectra of the first block as JSON arrays, for `fmana analyze --json
// --json-spectra` and the pictures of `fmana plot`.
#pragma once

#include <fmana/fmana.h>

#include <nlohmann/json.hpp>

#include <cstddef>

namespace fmana::cli {

// A spectrum of up to 32768 points is kept at most this many: a picture of
// a report does not show more, and the JSON stays small.
inline constexpr std::size_t kSpectrumJsonPoints = 4096;

/// {"frequency_hz": [...], "level_db": [...], "rbw_hz": ..., "points": ...}
/// of a filled spectrum block; above kSpectrumJsonPoints points, each
/// group of neighbouring points is kept as its largest level (at the
/// frequency of that point), so no peak is lost. null when not filled.
[[nodiscard]] nlohmann::ordered_json spectrum_json(const SpectrumBlock& block);

/// The emission mask of the spectrum's summary: {"frequency_hz", "level_db"}.
[[nodiscard]] nlohmann::ordered_json mask_json(const SpectrumSummary& summary);

}  // namespace fmana::cli
