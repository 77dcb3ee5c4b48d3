// SPDX-License-Identifier: Apache-2.0
// What fm_vsa_RDS_analysis decodes from an I/Q capture, as the CLI reports it
// (fmana rds, fmana demo): PI, programme type (the European or the North
// American table), call letters, RadioText, E messages, bit-error rate.
#pragma once

#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::cli {

/// What one analysis takes: 327680 samples (0.51 s at 639375 Hz).
inline constexpr std::size_t kRdsMaxSamples = 327680;

struct RdsReport {
    std::size_t samples = 0;
    double rate_hz = 0.0;
    std::optional<std::uint16_t> pi;
    std::optional<unsigned> pty;
    std::string call_letters;
    std::vector<std::string> pi_strings;
    std::string radiotext;
    std::string e_text;
    bool ber_computed = false;
    double ber = 0.0;
    std::string ber_message;
};

struct RdsOptionsForReport {
    std::optional<std::string> ref;  ///< reference RadioText of the bit-error rate
    bool rbds = false;               ///< North American table and call letters
    bool ask_for_ref = false;        ///< without a reference, say how to give one
};

/// "4001": a PI as readable reports spell it (the JSON outputs add "0x").
[[nodiscard]] std::string rds_pi_digits(std::uint16_t pi);

/// Runs fm_vsa_RDS_analysis on the I/Q samples (at most kRdsMaxSamples are
/// used). Throws std::runtime_error with the library's message on failure.
[[nodiscard]] RdsReport decode_rds(Engine& engine, std::vector<double>& i, std::vector<double>& q, double rate_hz,
                                   const RdsOptionsForReport& options);

/// The readable lines of the report (without a heading).
void print_rds(std::ostream& out, const RdsReport& report, const RdsOptionsForReport& options);

/// The report as JSON.
[[nodiscard]] nlohmann::ordered_json rds_json(const RdsReport& report, const RdsOptionsForReport& options);

}  // namespace fmana::cli
