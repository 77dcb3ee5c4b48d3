// SPDX-License-Identifier: Apache-2.0
#include "rds_groups_json.hpp"

#include "rds_report.hpp"

#include <fmana/rds_names.hpp>

#include <array>
#include <cstdio>
#include <string_view>

namespace fmana::cli {
namespace {

constexpr char32_t kBlank = U' ';

// IEC 62106, table E.1: codes 0x80..0xFF, a row of sixteen a line.
constexpr std::array<char32_t, 128> kHighCodes = {
    U'á', U'à', U'é', U'è', U'í', U'ì', U'ó', U'ò', U'ú', U'ù', U'Ñ', U'Ç', U'Ş', U'ß', U'¡', U'Ĳ',  //
    U'â', U'ä', U'ê', U'ë', U'î', U'ï', U'ô', U'ö', U'û', U'ü', U'ñ', U'ç', U'ş', U'ğ', U'ı', U'ĳ',  //
    U'ª', U'α', U'©', U'‰', U'Ğ', U'ě', U'ň', U'ő', U'π', U'€', U'£', U'$', U'←', U'↑', U'→', U'↓',  //
    U'º', U'¹', U'²', U'³', U'±', U'İ', U'ń', U'ű', U'µ', U'¿', U'÷', U'°', U'¼', U'½', U'¾', U'§',  //
    U'Á', U'À', U'É', U'È', U'Í', U'Ì', U'Ó', U'Ò', U'Ú', U'Ù', U'Ř', U'Č', U'Š', U'Ž', U'Đ', U'Ŀ',  //
    U'Â', U'Ä', U'Ê', U'Ë', U'Î', U'Ï', U'Ô', U'Ö', U'Û', U'Ü', U'ř', U'č', U'š', U'ž', U'đ', U'ŀ',  //
    U'Ã', U'Å', U'Æ', U'Œ', U'ŷ', U'Ý', U'Õ', U'Ø', U'Þ', U'Ŋ', U'Ŕ', U'Ć', U'Ś', U'Ź', U'Ŧ', U'ð',  //
    U'ã', U'å', U'æ', U'œ', U'ŵ', U'ý', U'õ', U'ø', U'þ', U'ŋ', U'ŕ', U'ć', U'ś', U'ź', U'ŧ', kBlank,
};

char32_t code_point(std::uint8_t code) {
    // 0x20..0x7D are ASCII but for four codes of table E.1.
    switch (code) {
        case 0x24:
            return U'¤';
        case 0x5E:
            return U'―';
        case 0x60:
            return U'║';
        case 0x7E:
            return U'¯';
        default:
            break;
    }
    if (code >= 0x20 && code < 0x7F) {
        return code;
    }
    return code >= 0x80 ? kHighCodes[code - 0x80U] : kBlank;
}

void append_utf8(std::string& out, char32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0U | (u >> 6U));
        out += static_cast<char>(0x80U | (u & 0x3FU));
    } else {
        out += static_cast<char>(0xE0U | (u >> 12U));
        out += static_cast<char>(0x80U | ((u >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (u & 0x3FU));
    }
}

std::string hex_word(std::uint16_t value) {
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%04X", static_cast<unsigned>(value));
    return {text.data(), 4};
}

std::string group_name(const rds::GroupReport& r) {
    return std::to_string(r.group_type) + (r.version_b ? "B" : "A");
}

std::string oda_group_name(unsigned type, bool version_b) {
    return std::to_string(type) + (version_b ? "B" : "A");
}

// "2019-05-04T21:47:00+02:00": local time with its offset (ISO 8601).
std::string clock_text(const rds::Clock& c) {
    const int offset = c.offset_minutes < 0 ? -c.offset_minutes : c.offset_minutes;
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:00%c%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text.data();
}

}  // namespace

std::string rds_text_utf8(std::span<const std::uint8_t> chars, std::span<const bool> received) {
    std::string out;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const bool have = received.empty() || (k < received.size() && received[k]);
        append_utf8(out, have ? code_point(chars[k]) : kBlank);
    }
    return out;
}

std::string rds_raw_data(const rds::RawGroup& group) {
    std::string out;
    for (std::size_t b = 0; b < 4; ++b) {
        out += (b > 0 ? " " : "");
        out += group.received[b] ? hex_word(group.info[b]) : "----";
    }
    return out;
}

nlohmann::ordered_json rds_group_json(const rds::RawGroup& group, const rds::GroupReport& r,
                                      const RdsGroupJsonOptions& options, std::optional<double> bler_percent) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (r.has_pi) {
        j["pi"] = "0x" + hex_word(r.pi);
        if (options.rbds) {
            const rds::CallLetters call = rds::call_letters(r.pi);
            if (call.valid) {
                j["callsign"] = std::string(call.letters.data(), call.count == 3 ? 3U : 4U);
            }
        }
    }
    if (r.has_type) {
        j["group"] = group_name(r);
        j["tp"] = r.tp;
        j["prog_type"] = std::string(options.rbds ? rds::pty_name_rbds(r.pty) : rds_pty_name_europe(r.pty));
    }
    if (r.has_switches) {
        j["ta"] = r.ta;
        j["is_music"] = r.music;
    }
    if (r.has_ps) {
        j[r.ps_complete ? "ps" : "partial_ps"] = rds_text_utf8(r.ps.chars, r.ps.received);
    }
    if (r.has_af) {
        j["alt_frequencies_a"] =
            std::vector<std::uint32_t>(r.af_khz.begin(), r.af_khz.begin() + static_cast<std::ptrdiff_t>(r.af_count));
    }
    if (r.has_radiotext) {
        const auto length = static_cast<std::ptrdiff_t>(r.radiotext_length);
        j[r.radiotext_complete ? "radiotext" : "partial_radiotext"] =
            rds_text_utf8(std::span(r.radiotext.chars).first(r.radiotext_length),
                          std::span<const bool>(r.radiotext.received.begin(), r.radiotext.received.begin() + length));
    }
    if (r.has_clock) {
        j["clock_time"] = clock_text(r.clock);
    }
    if (r.has_oda) {
        j["open_data_app"] = {{"group", oda_group_name(r.oda_group_type, r.oda_version_b)},
                              {"app_id", "0x" + hex_word(r.oda_aid)}};
        if (r.oda_aid == rds::kRtPlusAid) {
            j["open_data_app"]["app_name"] = "RadioText+ (RT+)";
        }
    }
    if (r.has_rt_plus) {
        nlohmann::ordered_json tags = nlohmann::ordered_json::array();
        for (std::size_t t = 0; t < r.rt_plus.tag_count; ++t) {
            const rds::RtPlusTag& tag = r.rt_plus.tags[t];
            tags.push_back({{"content-type", std::string(rds::rt_plus_type_name(tag.content_type))},
                            {"data", rds_text_utf8(std::span(r.rt_plus.radiotext).subspan(tag.start, tag.length))}});
        }
        j["radiotext_plus"] = {
            {"item_running", r.rt_plus.item_running}, {"item_toggle", r.rt_plus.item_toggle ? 1 : 0}, {"tags", tags}};
    }
    if (r.has_ptyn) {
        j[r.ptyn.complete() ? "pty_name" : "partial_pty_name"] = rds_text_utf8(r.ptyn.chars, r.ptyn.received);
    }
    if (bler_percent) {
        j["bler"] = *bler_percent;
    }
    if (options.raw) {
        j["raw_data"] = rds_raw_data(group);
    }
    return j;
}

}  // namespace fmana::cli
