// SPDX-License-Identifier: Apache-2.0
// RDS groups of an encoder (IEC 62106, group types 0A, 2A/2B, 4A) and the
// RadioText reference transmission used for bit-error-rate measurements.
#include "check.hpp"

#include <fmana/synth.hpp>

#include <algorithm>
#include <cstdlib>

namespace fmana::synth {
namespace {

constexpr char kCarriageReturn = 0x0D;
// Block C of group 0A when no alternative frequencies are sent: code 224
// ("no AF exists") followed by the filler code 205.
constexpr std::uint16_t kNoAlternativeFrequencies = 0xE0CD;

// Block B common part: group type (bits 15..12), version (11), TP (10), PTY (9..5).
std::uint16_t block_b(const RdsProgram& program, int type, bool version_b) {
    detail::require(program.pty >= 0 && program.pty <= 31, "RDS programme type must be 0..31");
    return static_cast<std::uint16_t>((type << 12) | (version_b ? 1 << 11 : 0) | (program.tp ? 1 << 10 : 0) |
                                      (program.pty << 5));
}

std::uint16_t two_chars(char first, char second) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second));
}

// The RadioText as sent: the text, a carriage return when it is shorter than
// the capacity, and blanks to the end of the last segment.
std::string radiotext_as_sent(const RdsProgram& program) {
    const std::size_t capacity = program.radiotext_version_b ? 32 : 64;
    const std::size_t per_segment = program.radiotext_version_b ? 2 : 4;
    detail::require(program.radiotext.size() <= capacity,
                    "RadioText has " + std::to_string(program.radiotext.size()) + " characters, more than the " +
                        std::to_string(capacity) + " of version " + (program.radiotext_version_b ? "B" : "A"));
    std::string text = program.radiotext;
    if (text.size() < capacity) {
        text += kCarriageReturn;
    }
    text.resize((text.size() + per_segment - 1) / per_segment * per_segment, ' ');
    return text;
}

}  // namespace

RdsGroup rds_group_0a(const RdsProgram& program, int segment) {
    detail::require(segment >= 0 && segment <= 3, "PS segment must be 0..3");
    std::string ps = program.ps;
    ps.resize(8, ' ');
    // Segment s carries decoder-identification bit d(3-s).
    const bool di_bit = ((program.di >> (3 - segment)) & 1U) != 0;
    RdsGroup group;
    group.blocks[0] = program.pi;
    group.blocks[1] = static_cast<std::uint16_t>(block_b(program, 0, false) | (program.ta ? 1 << 4 : 0) |
                                                 (program.music ? 1 << 3 : 0) | (di_bit ? 1 << 2 : 0) | segment);
    group.blocks[2] = kNoAlternativeFrequencies;
    const std::size_t first = 2 * static_cast<std::size_t>(segment);
    group.blocks[3] = two_chars(ps[first], ps[first + 1]);
    return group;
}

RdsGroup rds_group_2(const RdsProgram& program, int segment) {
    detail::require(segment >= 0 && segment <= 15, "RadioText segment must be 0..15");
    const bool version_b = program.radiotext_version_b;
    const std::string text = radiotext_as_sent(program);
    const std::size_t per_segment = version_b ? 2 : 4;
    std::string chars =
        text.substr(std::min(text.size(), per_segment * static_cast<std::size_t>(segment)), per_segment);
    chars.resize(per_segment, ' ');
    RdsGroup group;
    group.blocks[0] = program.pi;
    group.blocks[1] =
        static_cast<std::uint16_t>(block_b(program, 2, version_b) | (program.radiotext_ab_flag ? 1 << 4 : 0) | segment);
    if (version_b) {
        // Version B repeats the PI code in block C' and carries two characters in D.
        group.blocks[2] = program.pi;
        group.offsets[2] = RdsOffset::Cprime;
        group.blocks[3] = two_chars(chars[0], chars[1]);
    } else {
        group.blocks[2] = two_chars(chars[0], chars[1]);
        group.blocks[3] = two_chars(chars[2], chars[3]);
    }
    return group;
}

RdsGroup rds_group_4a(const RdsProgram& program, const RdsClockTime& clock) {
    detail::require(clock.mjd < (1U << 17), "clock time: MJD must fit in 17 bits");
    detail::require(clock.hour_utc >= 0 && clock.hour_utc <= 23, "clock time: hour must be 0..23");
    detail::require(clock.minute_utc >= 0 && clock.minute_utc <= 59, "clock time: minute must be 0..59");
    detail::require(clock.local_offset_half_hours >= -31 && clock.local_offset_half_hours <= 31,
                    "clock time: local offset must be -31..31 half hours");
    const std::uint32_t hour = static_cast<std::uint32_t>(clock.hour_utc);
    const std::uint32_t offset = static_cast<std::uint32_t>(std::abs(clock.local_offset_half_hours));
    RdsGroup group;
    group.blocks[0] = program.pi;
    // B: spare bits 4..2 zero, MJD bits 16..15 in bits 1..0.
    group.blocks[1] = static_cast<std::uint16_t>(block_b(program, 4, false) | (clock.mjd >> 15));
    // C: MJD bits 14..0, then hour bit 4.
    group.blocks[2] = static_cast<std::uint16_t>(((clock.mjd & 0x7FFFU) << 1) | (hour >> 4));
    // D: hour bits 3..0, minute (6 bits), offset sign (1 = west/negative), offset (5 bits).
    group.blocks[3] =
        static_cast<std::uint16_t>(((hour & 0xFU) << 12) | (static_cast<std::uint32_t>(clock.minute_utc) << 6) |
                                   (clock.local_offset_half_hours < 0 ? 1U << 5 : 0U) | offset);
    return group;
}

std::vector<RdsGroup> rds_program_cycle(const RdsProgram& program) {
    if (!program.raw_groups.empty()) {
        return program.raw_groups;
    }
    std::vector<RdsGroup> cycle;
    cycle.reserve(4 + 16 + 1);
    for (int segment = 0; segment < 4; ++segment) {
        cycle.push_back(rds_group_0a(program, segment));
    }
    if (!program.radiotext.empty()) {
        const std::size_t per_segment = program.radiotext_version_b ? 2 : 4;
        const std::size_t segments = radiotext_as_sent(program).size() / per_segment;
        for (std::size_t segment = 0; segment < segments; ++segment) {
            cycle.push_back(rds_group_2(program, static_cast<int>(segment)));
        }
    }
    if (program.clock) {
        cycle.push_back(rds_group_4a(program, *program.clock));
    }
    return cycle;
}

std::vector<RdsGroup> rds_reference_groups(std::string_view text, int characters) {
    detail::require(characters >= 1, "the reference text needs at least 1 character");
    // At most 15 characters, so that the carriage return still fits in four groups.
    const std::size_t n = static_cast<std::size_t>(std::min(characters, 15));
    std::string chars(text.substr(0, std::min(text.size(), n)));
    chars.resize(n, ' ');
    const std::size_t groups = (n + 1 + 3) / 4;
    chars.resize(4 * groups, ' ');
    chars.back() = kCarriageReturn;
    // Block B 0x23C0: group type 2, version A, TP 0, PTY 30, A/B flag 0.
    constexpr std::uint16_t kReferencePi = 0x4413;
    constexpr std::uint16_t kReferenceB = 0x23C0;
    std::vector<RdsGroup> result(groups);
    for (std::size_t k = 0; k < groups; ++k) {
        result[k].blocks = {kReferencePi, static_cast<std::uint16_t>(kReferenceB + k),
                            two_chars(chars[4 * k], chars[4 * k + 1]), two_chars(chars[4 * k + 2], chars[4 * k + 3])};
    }
    return result;
}

}  // namespace fmana::synth
