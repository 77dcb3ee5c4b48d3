// SPDX-License-Identifier: Apache-2.0
#include "rds_groups_json.hpp"

#include "rds_report.hpp"

#include <fmana/rds_names.hpp>

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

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

// Trailing padding (blanks) left out.
std::string trim_right(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

nlohmann::ordered_json khz_list(std::span<const std::uint32_t> khz, std::size_t count) {
    return std::vector<std::uint32_t>(khz.begin(), khz.begin() + static_cast<std::ptrdiff_t>(count));
}

// The flags of the decoder identification that arrived.
nlohmann::ordered_json di_json(const rds::DecoderIdentification& di) {
    using Di = rds::DecoderIdentification;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    const std::array<std::pair<std::uint8_t, const char*>, 4> flags = {{{Di::kDynamicPty, "dynamic_pty"},
                                                                        {Di::kCompressed, "compressed"},
                                                                        {Di::kArtificialHead, "artificial_head"},
                                                                        {Di::kStereo, "stereo"}}};
    for (const auto& [bit, key] : flags) {
        if ((di.received & bit) != 0) {
            j[key] = (di.flags & bit) != 0;
        }
    }
    return j;
}

// "day" of the month and "time" hh:mm of a programme item's start.
nlohmann::ordered_json item_json(const rds::ProgrammeItem& item) {
    std::array<char, 8> time{};
    std::snprintf(time.data(), time.size(), "%02d:%02d", item.hour, item.minute);
    return {{"day", item.day}, {"time", std::string(time.data())}};
}

// Group 1A's slow labelling, by variant (IEC 62106, 3.1.5.2).
void slow_labelling_json(nlohmann::ordered_json& j, const rds::GroupReport& r) {
    const rds::SlowLabelling& s = r.slow_labelling;
    j["has_linkage"] = s.linkage_actuator;
    switch (s.variant) {
        case 0: {
            const unsigned ecc = s.data & 0xFFU;
            std::array<char, 8> text{};
            std::snprintf(text.data(), text.size(), "0x%02X", ecc);
            j["ecc"] = std::string(text.data());
            if (r.has_pi) {
                const std::string_view country = rds::country_code(r.pi, ecc);
                if (!country.empty()) {
                    j["country"] = std::string(country);
                }
            }
            j["paging_operator_code"] = s.data >> 8U;
            break;
        }
        case 1:
            j["tmc_id"] = s.data;
            break;
        case 2:
            j["paging_id"] = s.data;
            break;
        case 3: {
            const std::string_view language = rds::language_name(s.data & 0xFFU);
            j["language_code"] = s.data & 0xFFU;
            if (!language.empty()) {
                j["language"] = std::string(language);
            }
            break;
        }
        case 6:
            j["broadcaster_data"] = s.data;
            break;
        case 7:
            j["ews_channel"] = s.data;
            break;
        default:
            j["slow_labelling"] = {{"variant", s.variant}, {"data", s.data}};
            break;
    }
}

nlohmann::ordered_json other_network_json(const rds::OtherNetworkReport& on, const RdsGroupJsonOptions& options) {
    nlohmann::ordered_json j = {{"pi", rds_pi_text(on.pi)}, {"tp", on.tp}};
    if (on.has_ps) {
        j[on.ps.complete() ? "ps" : "partial_ps"] = rds_text_utf8(on.ps.chars, on.ps.received);
    }
    if (on.has_af) {
        j["alt_frequencies_a"] = khz_list(on.af_khz, on.af_count);
    }
    if (on.has_mapped) {
        j["kilohertz"] = on.mapped_khz;
        j["tuned_kilohertz"] = on.tuning_khz;
    }
    if (on.has_linkage) {
        j["linkage_info"] = "0x" + hex_word(on.linkage);
    }
    if (on.has_pty) {
        j["prog_type"] = std::string(rds::pty_name(on.pty, options.rbds));
    }
    if (on.has_ta) {
        j["ta"] = on.ta;
    }
    if (on.has_item) {
        j["prog_item_number"] = on.item.code;
        if (on.item.valid) {
            j["prog_item_started"] = item_json(on.item);
        }
    }
    return j;
}

// Length of the UTF-8 sequence at bytes[k], 0 where none starts there
// (RFC 3629: no overlong forms, nothing past U+10FFFF, no surrogates).
std::size_t utf8_sequence(std::span<const std::uint8_t> bytes, std::size_t k) {
    const unsigned lead = bytes[k];
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0U : 0x80U;
        high = lead == 0xED ? 0x9FU : 0xBFU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90U : 0x80U;
        high = lead == 0xF4 ? 0x8FU : 0xBFU;
    } else {
        return 0;
    }
    if (k + length > bytes.size() || bytes[k + 1] < low || bytes[k + 1] > high) {
        return 0;
    }
    for (std::size_t n = 2; n < length; ++n) {
        if (bytes[k + n] < 0x80 || bytes[k + n] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// UTF-8 as sent (long PS, eRT), up to a NUL; a byte that starts no valid
// sequence (a lost segment's zeros, a fault) reads as U+FFFD.
std::string utf8_bytes_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    std::size_t k = 0;
    while (k < bytes.size() && bytes[k] != 0) {
        const std::size_t length = utf8_sequence(bytes, k);
        if (length == 0) {
            append_utf8(out, U'\uFFFD');
            ++k;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + k), length);
        k += length;
    }
    return out;
}

// UCS-2, two bytes a character, most significant first.
std::string ucs2_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        const auto c = static_cast<char32_t>((static_cast<unsigned>(bytes[k]) << 8U) | bytes[k + 1]);
        if (c == 0) {
            break;
        }
        append_utf8(out, c >= 0xD800 && c <= 0xDFFF ? U'\uFFFD' : c);
    }
    return out;
}

std::string_view dab_mode_name(unsigned mode) {
    static constexpr std::array<std::string_view, 4> kModes = {"unspecified", "I", "II or III", "IV"};
    return kModes[mode & 3U];
}

// A traffic message's fields (ISO 14819-1); codes as numbers, the free
// format as label and value.
nlohmann::ordered_json tmc_json(const rds::TmcReport& t) {
    using Kind = rds::TmcReport::Kind;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    switch (t.kind) {
        case Kind::tuning_info:
            j["system_info"] = {{"variant", t.tuning_variant}};
            return j;
        case Kind::single_group:
        case Kind::first_group: {
            nlohmann::ordered_json m = {{"event_code", t.event},
                                        {"location", t.location},
                                        {"extent", t.extent},
                                        {"direction", t.direction_negative ? "negative" : "positive"}};
            if (t.kind == Kind::single_group) {
                m["duration"] = t.duration;
                m["diversion_advised"] = t.diversion;
                j["message"] = m;
            } else {
                m["continuity_index"] = t.continuity_index;
                j["multi_group_first"] = m;
            }
            return j;
        }
        case Kind::later_group:
            break;
    }
    j["multi_group_later"] = {{"continuity_index", t.continuity_index},
                              {"second_group", t.second_group},
                              {"groups_to_come", t.group_sequence}};
    if (t.has_message) {
        nlohmann::ordered_json fields = nlohmann::ordered_json::array();
        nlohmann::ordered_json events = nlohmann::ordered_json::array({t.message_event});
        nlohmann::ordered_json quantifiers = nlohmann::ordered_json::array();
        for (std::size_t k = 0; k < t.field_count; ++k) {
            const rds::TmcField& f = t.fields[k];
            fields.push_back({{"label", f.label}, {"value", f.value}});
            if (f.label == 9) {
                events.push_back(f.value);  // an additional event
            } else if (f.label == 4 || f.label == 5) {
                quantifiers.push_back(f.value);
            }
        }
        nlohmann::ordered_json m = {{"event_codes", events},
                                    {"location", t.message_location},
                                    {"extent", t.message_extent},
                                    {"direction", t.message_direction_negative ? "negative" : "positive"}};
        for (std::size_t k = 0; k < t.field_count; ++k) {
            const rds::TmcField& f = t.fields[k];
            if (f.label == 0) {
                m["duration"] = f.value;
            } else if (f.label == 1) {
                m["control_code"] = f.value;  // 0 urgency up, 1 urgency down, ... (ISO 14819-1, table 6)
            } else if (f.label == 2) {
                m["length_of_route"] = f.value;
            } else if (f.label == 3) {
                m["speed_limit"] = f.value;
            } else if (f.label == 10) {
                m["diversion"] = f.value;
            }
        }
        if (!quantifiers.empty()) {
            m["quantifiers"] = quantifiers;
        }
        m["free_format"] = fields;
        j["message"] = m;
    }
    return j;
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

std::string rds_pi_text(std::uint16_t pi) {
    return "0x" + hex_word(pi);
}

nlohmann::ordered_json rds_group_json(const rds::RawGroup& group, const rds::GroupReport& r,
                                      const RdsGroupJsonOptions& options, std::optional<double> bler_percent) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (r.has_pi) {
        j["pi"] = rds_pi_text(r.pi);
        if (options.rbds) {
            const std::string call = rds::call_sign(r.pi);
            if (!call.empty()) {
                j["callsign"] = call;
            }
        }
    }
    if (r.has_type) {
        j["group"] = group_name(r);
        j["tp"] = r.tp;
        j["prog_type"] = std::string(rds::pty_name(r.pty, options.rbds));
    }
    if (r.has_switches) {
        j["ta"] = r.ta;
        j["is_music"] = r.music;
    }
    if (r.has_di) {
        j["di"] = di_json(r.di);
    }
    if (r.has_ps) {
        j[r.ps_complete ? "ps" : "partial_ps"] = rds_text_utf8(r.ps.chars, r.ps.received);
    }
    if (r.has_af) {
        j["alt_frequencies_a"] = khz_list(r.af_khz, r.af_count);
    }
    if (r.has_af_b) {
        j["alt_frequencies_b"] = {{"tuned_frequency", r.af_b.tuned_khz},
                                  {"same_programme", khz_list(r.af_b.same_khz, r.af_b.same_count)},
                                  {"regional_variants", khz_list(r.af_b.variant_khz, r.af_b.variant_count)}};
    }
    if (r.has_item) {
        j["prog_item_number"] = r.item.code;
        if (r.item.valid) {
            j["prog_item_started"] = item_json(r.item);
        }
    }
    if (r.has_slow_labelling) {
        slow_labelling_json(j, r);
    }
    if (r.has_radiotext) {
        const auto length = static_cast<std::ptrdiff_t>(r.radiotext_length);
        const std::string text =
            rds_text_utf8(std::span(r.radiotext.chars).first(r.radiotext_length),
                          std::span<const bool>(r.radiotext.received.begin(), r.radiotext.received.begin() + length));
        if (r.radiotext_new) {
            j["radiotext"] = trim_right(text);
        } else {
            j["partial_radiotext"] = r.radiotext_complete ? trim_right(text) : text;
        }
    }
    if (r.has_clock) {
        j["clock_time"] = clock_text(r.clock);
    } else if (r.clock_invalid) {
        j["clock_time"] = nullptr;  // sent, but no valid date and time
    }
    if (r.has_oda) {
        j["open_data_app"] = {{"group", oda_group_name(r.oda_group_type, r.oda_version_b)},
                              {"app_id", "0x" + hex_word(r.oda_aid)}};
        const std::string_view name = rds::oda_name(r.oda_aid);
        if (!name.empty()) {
            j["open_data_app"]["app_name"] = std::string(name);
        }
        j["open_data_app"]["message"] = "0x" + hex_word(r.oda_message);
    }
    if (r.has_rt_plus) {
        nlohmann::ordered_json tags = nlohmann::ordered_json::array();
        for (std::size_t t = 0; t < r.rt_plus.tag_count; ++t) {
            const rds::RtPlusTag& tag = r.rt_plus.tags[t];
            tags.push_back(
                {{"content-type", std::string(rds::rt_plus_type_name(tag.content_type))},
                 {"data", trim_right(rds_text_utf8(std::span(r.rt_plus.radiotext).subspan(tag.start, tag.length)))}});
        }
        j["radiotext_plus"] = {
            {"item_running", r.rt_plus.item_running}, {"item_toggle", r.rt_plus.item_toggle ? 1 : 0}, {"tags", tags}};
    }
    if (r.has_ptyn) {
        const std::string name = rds_text_utf8(r.ptyn.chars, r.ptyn.received);
        if (r.ptyn.complete()) {
            j["pty_name"] = trim_right(name);
        } else {
            j["partial_pty_name"] = name;
        }
    }
    if (r.has_other_network) {
        j["other_network"] = other_network_json(r.other_network, options);
    }
    if (r.has_long_ps) {
        j[r.long_ps_complete ? "long_ps" : "partial_long_ps"] =
            utf8_bytes_text(std::span(r.long_ps).first(r.long_ps_length));
    }
    if (r.has_ert) {
        const auto bytes = std::span(r.ert).first(r.ert_length);
        const std::string text = r.ert_utf8 ? utf8_bytes_text(bytes) : ucs2_text(bytes);
        j[r.ert_complete ? "enhanced_radiotext" : "partial_enhanced_radiotext"] = trim_right(text);
    }
    if (r.has_dab) {
        if (r.dab_service) {
            j["dab"] = {{"service_id", "0x" + hex_word(r.dab_id)},
                        {"variant", r.dab_variant},
                        {"data", "0x" + hex_word(r.dab_info)}};
        } else {
            j["dab"] = {{"ensemble_id", "0x" + hex_word(r.dab_id)},
                        {"kilohertz", r.dab_frequency_khz},
                        {"mode", std::string(dab_mode_name(r.dab_mode))}};
        }
    }
    if (r.has_tmc) {
        j["tmc"] = tmc_json(r.tmc);
    }
    if (r.has_transparent) {
        nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
        for (std::size_t k = 0; k < r.transparent_count; ++k) {
            bytes.push_back(r.transparent_bytes[k]);
        }
        j["transparent_data"] = {{"address", r.transparent_channel}, {"raw", bytes}};
    }
    if (r.has_in_house) {
        j["in_house_data"] = std::vector<std::uint16_t>(
            r.in_house.begin(), r.in_house.begin() + static_cast<std::ptrdiff_t>(r.in_house_count));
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
