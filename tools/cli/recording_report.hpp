// SPDX-License-Identifier: Apache-2.0
// The whole-recording report of `fmana analyze`: readable text, JSON (the
// schema is in docs/report.md) and the per-block series as CSV.
#pragma once

#include <fmana/stream.hpp>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace fmana::cli {

/// The summary: the modulation-monitor figures, then the MPX power series.
void print_recording(std::ostream& out, const stream::RecordingReport& report);

/// {"source": ..., "summary": ..., "deviation_histogram": ..., "mpx_power": [...], "blocks": [...]}.
[[nodiscard]] nlohmann::ordered_json recording_json(const stream::RecordingReport& report);

/// One line per block, a header line first.
[[nodiscard]] std::string recording_csv(const stream::RecordingReport& report);

}  // namespace fmana::cli
