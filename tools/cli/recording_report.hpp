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

/// {"source": ..., "blocks": [...], "summary": ..., "deviation_histogram": ..., "mpx_power": [...]}.
[[nodiscard]] nlohmann::ordered_json recording_json(const stream::RecordingReport& report);
/// The parts of recording_json, for a report written out as it is measured:
/// the source, one element of "blocks", and the members after "blocks".
[[nodiscard]] nlohmann::ordered_json recording_source_json(const stream::SourceInfo& source);
[[nodiscard]] nlohmann::ordered_json block_json(const stream::BlockFigures& block);
[[nodiscard]] nlohmann::ordered_json recording_summary_json(const stream::RecordingFigures& figures);

/// One line per block, a header line first; and the two kinds of line alone.
[[nodiscard]] std::string recording_csv(const stream::RecordingReport& report);
[[nodiscard]] std::string recording_csv_header();
[[nodiscard]] std::string recording_csv_row(const stream::BlockFigures& block);

}  // namespace fmana::cli
