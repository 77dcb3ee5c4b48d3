// SPDX-License-Identifier: Apache-2.0
#include "rds_report.hpp"

#include "rds/chain/rds_area_read.hpp"
#include "rds/code/call_letters.hpp"
#include "rds/code/rds_names.hpp"
#include "report.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace fmana::cli {
namespace {

constexpr double kCaptureRate_hz = 639375.0;

// Programme types of RDS (IEC 62106, annex F, table F.1: the European codes).
constexpr std::array<std::string_view, 32> kPtyRds = {"None",
                                                      "News",
                                                      "Current Affairs",
                                                      "Information",
                                                      "Sport",
                                                      "Education",
                                                      "Drama",
                                                      "Culture",
                                                      "Science",
                                                      "Varied",
                                                      "Pop Music",
                                                      "Rock Music",
                                                      "Easy Listening",
                                                      "Light Classical",
                                                      "Serious Classical",
                                                      "Other Music",
                                                      "Weather",
                                                      "Finance",
                                                      "Children's Programmes",
                                                      "Social Affairs",
                                                      "Religion",
                                                      "Phone-in",
                                                      "Travel",
                                                      "Leisure",
                                                      "Jazz Music",
                                                      "Country Music",
                                                      "National Music",
                                                      "Oldies Music",
                                                      "Folk Music",
                                                      "Documentary",
                                                      "Alarm Test",
                                                      "Alarm"};

std::string field_text(const char* field, std::size_t size) {
    return {field, strnlen(field, size)};
}

// PI and programme type of the first group that holds an A block, from its
// decoded blocks (the record names the type but does not keep its code).
void read_first_group(const RdsArea& area, RdsReport& out) {
    const AreaBlocks blocks = rds_area_blocks(area);
    if (blocks.first_a == 0) {
        return;
    }
    const RdsBlock& a = blocks.blocks[blocks.first_a - 1];
    if (a.status != BlockStatus::uncorrectable) {
        out.pi = a.info;
    }
    if (blocks.first_a < blocks.count) {
        const RdsBlock& b = blocks.blocks[blocks.first_a];
        if (b.type == BlockType::B && b.status != BlockStatus::uncorrectable) {
            out.pty = rds_field<7, 5>(b.info);
        }
    }
}

std::string hex4(std::uint16_t value) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string s(4, '0');
    for (std::size_t k = 0; k < 4; ++k) {
        s[k] = kDigits[(value >> (12 - 4 * k)) & 0xFU];
    }
    return s;
}

std::string pty_name(const RdsOptionsForReport& options, unsigned code) {
    return std::string(options.rbds ? rds_pty_name_rbds(code) : rds_pty_name_europe(code));
}

// How the rate is counted, printed beside it: the reader must not take it for
// the raw channel's bit-error rate.
constexpr std::string_view kBerNote =
    "bit errors left after block correction, over the information bits of this capture; when no group's "
    "segment address arrived intact, the group order with the fewest differing bits is taken, which biases "
    "the rate down";

}  // namespace

std::string_view rds_pty_name_europe(unsigned code) {
    return code < kPtyRds.size() ? kPtyRds[code] : std::string_view("Unknown");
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
    const auto area = std::make_unique<RdsArea>();
    std::memcpy(static_cast<void*>(area.get()), &res->rds, sizeof(RdsArea));
    read_first_group(*area, out);
    if (out.pi && options.rbds) {
        const CallLetters call = rds_call_letters(*out.pi);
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
    out << "  PI            " << (d.pi ? hex4(*d.pi) : std::string("n/a")) << '\n';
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
    json["pi"] = d.pi ? nlohmann::ordered_json(hex4(*d.pi)) : nlohmann::ordered_json(nullptr);
    if (options.rbds) {
        json["call_letters"] =
            d.call_letters.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(d.call_letters);
    }
    if (d.pty) {
        json["pty"] = {{"code", *d.pty}, {"name", pty_name(options, *d.pty)}, {"table", options.rbds ? "RBDS" : "RDS"}};
    } else {
        json["pty"] = nullptr;
    }
    json["pi_strings"] = d.pi_strings;
    json["radiotext"] = d.radiotext;
    json["e_messages"] = d.e_text;
    json["ber"] = {{"computed", d.ber_computed},
                   {"rate", d.ber_computed ? nlohmann::ordered_json(d.ber) : nlohmann::ordered_json(nullptr)},
                   {"message", d.ber_message},
                   {"note", kBerNote}};
    return json;
}

}  // namespace fmana::cli
