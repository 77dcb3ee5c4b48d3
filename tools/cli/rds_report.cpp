// SPDX-License-Identifier: Apache-2.0
#include "rds_report.hpp"

#include "rds_groups_json.hpp"
#include "report.hpp"

#include <fmana/rds_names.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace fmana::cli {
namespace {

constexpr double kCaptureRate_hz = 639375.0;

std::string field_text(const char* field, std::size_t size) {
    return {field, strnlen(field, size)};
}

// A count the record carries as a double, as array places: truncated, 0
// below one (NaN included), at most cap.
std::size_t places(double count, std::size_t cap) {
    return count >= 1.0 ? static_cast<std::size_t>(std::min(count, static_cast<double>(cap))) : 0;
}

// A block of the record (-1 clean, 0 corrected, 1 uncorrectable) that was received.
bool block_received(const FmRdsArea& area, std::size_t block) {
    return area.block_status[block] <= 0.0;
}

// The 16 information bits of a block, the first transmitted in bit 15.
std::uint16_t block_info(const FmRdsArea& area, std::size_t block) {
    unsigned info = 0;
    for (const double bit : area.block_bits[block]) {
        info = (info << 1U) | (bit != 0.0 ? 1U : 0U);
    }
    return static_cast<std::uint16_t>(info);
}

// PI and programme type of the first group that holds an A block, from its
// decoded blocks (the record names the type but does not keep its code).
void read_first_group(const FmRdsArea& area, RdsReport& out) {
    constexpr double kTypeB = 2.0;  // block types 1 A .. 6 E
    const std::size_t count = places(area.block_count, FMANA_RDS_MAX_BLOCKS);
    const std::size_t first_a = places(area.first_a_block, count);
    if (first_a == 0) {
        return;
    }
    if (block_received(area, first_a - 1)) {
        out.pi = block_info(area, first_a - 1);
    }
    // Block B follows A; its PTY code is its bits 7..11 (from 1 at the first sent).
    if (first_a < count && std::floor(area.block_type[first_a]) == kTypeB && block_received(area, first_a)) {
        out.pty = (block_info(area, first_a) >> 5U) & 0x1FU;
    }
}

std::string pty_name(const RdsOptionsForReport& options, unsigned code) {
    return std::string(rds::pty_name(code, options.rbds));
}

// How the rate is counted, printed beside it: the reader must not take it for
// the raw channel's bit-error rate.
constexpr std::string_view kBerNote =
    "bit errors left after block correction, over the information bits of this capture; when no group's "
    "segment address arrived intact, the group order with the fewest differing bits is taken, which biases "
    "the rate down";

}  // namespace

std::string rds_pi_digits(std::uint16_t pi) {
    return rds_pi_text(pi).substr(2);
}

RdsReport decode_rds(Engine& engine, std::vector<double>& i, std::vector<double>& q, double rate_hz,
                     const RdsOptionsForReport& options) {
    const auto res = std::make_unique<FmAnaRes>();
    const auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    const std::size_t n = std::min({i.size(), q.size(), kRdsMaxSamples});
    InputDataStruct in{static_cast<double>(n), rate_hz, 0.0, i.data(), q.data()};
    RdsRefStringStruct ref{};
    if (options.ref) {
        const std::size_t length = std::min(options.ref->size(), sizeof ref.refText - 1);
        std::copy_n(options.ref->begin(), length, ref.refText);
        ref.refTextLen = static_cast<double>(length + 1);
    }
    const Status status = engine.fm_vsa_RDS_analysis(*res, in, *params, nullptr, 0, options.ref ? &ref : nullptr);
    if (status != Status::ok) {
        std::string why = field_text(res->message, sizeof res->message);
        if (rate_hz != kCaptureRate_hz) {
            why += " (RDS needs a capture at 639375 Hz)";
        }
        throw std::runtime_error("no RDS decoded (code " + std::to_string(static_cast<int>(status)) + "): " + why);
    }

    RdsReport out;
    out.samples = n;
    out.rate_hz = rate_hz;
    read_first_group(res->rds, out);
    if (out.pi && options.rbds) {
        const rds::CallLetters call = rds::call_letters(*out.pi);
        if (call.valid) {
            out.call_letters = std::string(call.letters.data(), strnlen(call.letters.data(), call.letters.size()));
        }
    }
    const FmRdsTextArea& text = res->rdsText;
    const int count = std::clamp(text.pi_string_count, 0, 20);
    for (int j = 0; j < count; ++j) {
        out.pi_strings.push_back(field_text(text.pi_strings[j], 5));
    }
    out.radiotext = field_text(text.radiotext, sizeof text.radiotext);
    out.e_text = field_text(text.e_text, sizeof text.e_text);
    out.ber_computed = text.ber_computed == 1;
    out.ber = text.bit_error_rate;
    out.ber_message = field_text(text.ber_message, sizeof text.ber_message);
    return out;
}

void print_rds(std::ostream& out, const RdsReport& d, const RdsOptionsForReport& options) {
    out << "  PI            " << (d.pi ? rds_pi_digits(*d.pi) : std::string("n/a")) << '\n';
    if (options.rbds) {
        out << "  call letters  " << (d.call_letters.empty() ? std::string("n/a") : d.call_letters) << '\n';
    }
    out << "  programme     "
        << (d.pty ? std::to_string(*d.pty) + " " + pty_name(options, *d.pty) + (options.rbds ? " (RBDS)" : "")
                  : std::string("n/a"))
        << '\n';
    out << "  groups        " << d.pi_strings.size() << " complete\n";
    out << "  RadioText     \"" << d.radiotext << "\"\n";
    if (!d.e_text.empty()) {
        out << "  E messages    \"" << d.e_text << "\"\n";
    }
    if (d.ber_computed) {
        out << "  bit-error rate " << number_text(d.ber) << " (" << kBerNote << ")\n";
    } else {
        out << "  bit-error rate n/a: " << d.ber_message
            << (options.ref || !options.ask_for_ref ? "" : " (give --ref TEXT)") << '\n';
    }
}

nlohmann::ordered_json rds_json(const RdsReport& d, const RdsOptionsForReport& options) {
    nlohmann::ordered_json json = {{"rate_hz", d.rate_hz}, {"samples_used", d.samples}};
    json["pi"] = d.pi ? nlohmann::ordered_json(rds_pi_text(*d.pi)) : nlohmann::ordered_json(nullptr);
    if (options.rbds) {
        json["call_letters"] =
            d.call_letters.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(d.call_letters);
    }
    if (d.pty) {
        json["pty"] = {{"code", *d.pty}, {"name", pty_name(options, *d.pty)}, {"table", options.rbds ? "RBDS" : "RDS"}};
    } else {
        json["pty"] = nullptr;
    }
    nlohmann::ordered_json pis = nlohmann::ordered_json::array();
    for (const std::string& pi : d.pi_strings) {
        pis.push_back("0x" + pi);  // the record's four upper-case digits, spelled as every JSON PI
    }
    json["pi_strings"] = pis;
    json["radiotext"] = d.radiotext;
    json["e_messages"] = d.e_text;
    json["ber"] = {{"computed", d.ber_computed},
                   {"rate", d.ber_computed ? nlohmann::ordered_json(d.ber) : nlohmann::ordered_json(nullptr)},
                   {"message", d.ber_message},
                   {"note", kBerNote}};
    return json;
}

}  // namespace fmana::cli
