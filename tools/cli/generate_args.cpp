// SPDX-License-Identifier: Apache-2.0
#include "generate_args.hpp"

#include "number_list.hpp"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmana::cli {

// Turns the text of command arguments into the generator's settings, each parser working on its
// own without shared state. The tone, harmonic and group parsers cut the text with split_list,
// check the number of parts before they index them, then convert the parts through parse_number or
// parse_hex16. The clock is read with sscanf and checked against the calendar, while offsets and
// pre-emphasis are matched as whole words. Text refused here ends in bad_argument, which throws;
// being [[noreturn]], it may stand last in a function that returns a value.
[[noreturn]] void bad_argument(const std::string& message) {
    throw std::invalid_argument(message);
}

// "FREQ:AMPLITUDE[:PHASE]"
synth::ToneSettings parse_tone(const std::string& text) {
    const std::vector<std::string> parts = split_list(text, ':');
    // The count guards the indexing below; "1000:0.5" has two parts and gets phase 0.0.
    if (parts.size() < 2 || parts.size() > 3) {
        bad_argument("tone '" + text + "' must be FREQ_HZ:AMPLITUDE[:PHASE_RAD]");
    }
    return {parse_number(parts[0], "tone frequency"), parse_number(parts[1], "tone amplitude"),
            parts.size() == 3 ? parse_number(parts[2], "tone phase") : 0.0};
}

// "FREQ:A1,A2,A3..."
synth::HarmonicSettings parse_harmonics(const std::string& text) {
    const std::vector<std::string> parts = split_list(text, ':');
    if (parts.size() != 2) {
        bad_argument("harmonics '" + text + "' must be FREQ_HZ:A1,A2,...");
    }
    synth::HarmonicSettings settings;
    settings.fundamental_hz = parse_number(parts[0], "harmonic fundamental");
    // The order is kept: "100:1,0.5" gives the fundamental 100 and the amplitudes 1 and 0.5.
    for (const std::string& a : split_list(parts[1], ',')) {
        settings.amplitudes.push_back(parse_number(a, "harmonic amplitude"));
    }
    return settings;
}

std::uint16_t parse_hex16(const std::string& text, const std::string& what) {
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
        digits = digits.substr(2);
    }
    // Checked before std::stoul, which would take a sign or leading blanks and stop quietly at a
    // foreign character. Four digits at most keep the value within 0xFFFF, so the cast loses
    // nothing; leading zeros count as digits, and a bare "0x" is refused as empty.
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        bad_argument(what + ": '" + text + "' is not a 16-bit hexadecimal number");
    }
    return static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
}

namespace {

synth::RdsOffset parse_offset(const std::string& text) {
    if (text == "A") {
        return synth::RdsOffset::A;
    }
    if (text == "B") {
        return synth::RdsOffset::B;
    }
    if (text == "C") {
        return synth::RdsOffset::C;
    }
    // Cp needs no quoting in a shell, where the apostrophe of C' does.
    if (text == "C'" || text == "Cp") {
        return synth::RdsOffset::Cprime;
    }
    if (text == "D") {
        return synth::RdsOffset::D;
    }
    if (text == "E") {
        return synth::RdsOffset::E;
    }
    bad_argument("RDS offset '" + text + "' must be A, B, C, C' (or Cp), D or E");
}

}  // namespace

// "HHHH[/OFFSET],HHHH[/OFFSET],HHHH[/OFFSET],HHHH[/OFFSET]"
synth::RdsGroup parse_group(const std::string& text) {
    const std::vector<std::string> blocks = split_list(text, ',');
    if (blocks.size() != 4) {
        bad_argument("RDS group '" + text + "' must have four blocks HHHH[/OFFSET] separated by commas");
    }
    synth::RdsGroup group;
    for (std::size_t b = 0; b < 4; ++b) {
        const std::vector<std::string> parts = split_list(blocks[b], '/');
        if (parts.empty() || parts.size() > 2) {
            bad_argument("RDS block '" + blocks[b] + "' must be HHHH or HHHH/OFFSET");
        }
        group.blocks[b] = parse_hex16(parts[0], "RDS block");
        // A block without /OFFSET keeps the offset a new RdsGroup starts with.
        if (parts.size() == 2) {
            group.offsets[b] = parse_offset(parts[1]);
        }
    }
    return group;
}

// "YYYY-MM-DDTHH:MM" (UTC) and "+HH:MM" (local offset, whole half hours).
synth::RdsClockTime parse_clock(const std::string& when, const std::string& offset) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hour = 0;
    int minute = 0;
    char tail = 0;
    // Exactly five conversions means that nothing follows the minutes: the "Z" of
    // "2024-01-05T07:30Z" would fill tail and make six.
    if (std::sscanf(when.c_str(), "%d-%u-%uT%d:%d%c", &year, &month, &day, &hour, &minute, &tail) != 5) {
        bad_argument("clock '" + when + "' must be YYYY-MM-DDTHH:MM (UTC)");
    }
    // std::chrono::year holds -32767..32767 only (a larger year would wrap to
    // another date); the 17-bit MJD ends long before 10000 anyway.
    if (year < 0 || year > 9999) {
        bad_argument("clock '" + when + "' is outside the range of RDS dates");
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // date.ok() knows the length of months, so 2023-02-29 is refused.
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        bad_argument("clock '" + when + "' is not a valid date and time");
    }
    // Modified Julian Day: days since 1858-11-17.
    const auto mjd =
        (std::chrono::sys_days{date} - std::chrono::sys_days{std::chrono::year{1858} / std::chrono::November / 17})
            .count();
    // 1858-11-17 is day 0 and 1970-01-01 is day 40587; an earlier date is negative and must not
    // reach the unsigned cast below.
    if (mjd < 0 || mjd >= (1 << 17)) {
        bad_argument("clock '" + when + "' is outside the range of RDS dates");
    }
    int offset_hours = 0;
    int offset_minutes = 0;
    char sign = 0;
    // %d reads a sign of its own, so "+-2:00" passes the sign test and is caught by offset_hours <
    // 0.
    if (std::sscanf(offset.c_str(), "%c%d:%d%c", &sign, &offset_hours, &offset_minutes, &tail) != 3 ||
        (sign != '+' && sign != '-') || offset_minutes % 30 != 0 || offset_hours < 0 || offset_minutes < 0) {
        bad_argument("local offset '" + offset + "' must be +HH:MM or -HH:MM in whole half hours");
    }
    const int half_hours = (offset_hours * 60 + offset_minutes) / 30;
    // The magnitude has five bits in the RDS clock group, hence 31 half hours. The sign is applied
    // afterwards: "-03:30" gives 210 / 30 = 7, returned as -7.
    if (half_hours > 31) {
        bad_argument("local offset '" + offset + "' exceeds 15:30");
    }
    return {static_cast<std::uint32_t>(mjd), hour, minute, sign == '-' ? -half_hours : half_hours};
}

synth::PreEmphasis parse_emphasis(const std::string& text) {
    if (text == "none" || text == "0") {
        return synth::PreEmphasis::none;
    }
    if (text == "50" || text == "50us") {
        return synth::PreEmphasis::us50;
    }
    if (text == "75" || text == "75us") {
        return synth::PreEmphasis::us75;
    }
    bad_argument("pre-emphasis '" + text + "' must be none, 50 or 75");
}

}  // namespace fmana::cli
