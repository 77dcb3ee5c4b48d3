// SPDX-License-Identifier: Apache-2.0
// One JSON line per RDS group (fmana rds --jsonl, fmana rds --hex), with the
// keys RDS users' tools already parse: pi, group, tp, prog_type, ta,
// is_music, di, ps / partial_ps, alt_frequencies_a / alt_frequencies_b,
// prog_item_number, ecc, country, language, radiotext (once a message) /
// partial_radiotext, clock_time, open_data_app, radiotext_plus, pty_name,
// other_network, long_ps, enhanced_radiotext, dab, tmc, transparent_data,
// in_house_data, callsign (RBDS) and, when asked for, raw_data and bler.
// Text is turned from the RDS character set (IEC 62106, annex E) into UTF-8.
#pragma once

#include <fmana/rds_group.hpp>
#include <fmana/rds_station.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace fmana::cli {

struct RdsGroupJsonOptions {
    bool rbds = false;  ///< North American programme types, and call letters
    bool raw = false;   ///< raw_data: the four blocks as hex, "----" for a lost one
};

/// The characters as UTF-8: the RDS character set of IEC 62106 (table E.1);
/// control codes, unused codes and characters not received read as blanks.
[[nodiscard]] std::string rds_text_utf8(std::span<const std::uint8_t> chars, std::span<const bool> received = {});

/// "0x4001": a PI as every output spells it (upper-case hexadecimal digits).
[[nodiscard]] std::string rds_pi_text(std::uint16_t pi);

/// "4001 0D49 ---- 5241": the group's blocks as a hex log writes them.
[[nodiscard]] std::string rds_raw_data(const rds::RawGroup& group);

/// The JSON object of one group; bler_percent, when given, is added as "bler".
[[nodiscard]] nlohmann::ordered_json rds_group_json(const rds::RawGroup& group, const rds::GroupReport& report,
                                                    const RdsGroupJsonOptions& options,
                                                    std::optional<double> bler_percent = std::nullopt);

}  // namespace fmana::cli
