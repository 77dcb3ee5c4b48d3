// SPDX-License-Identifier: Apache-2.0
// The text arguments of `fmana generate` (tones, harmonics, RDS groups,
// clock, pre-emphasis) turned into the generator's settings. A malformed
// argument throws std::invalid_argument with a message naming it.
#pragma once

#include <fmana/synth.hpp>

#include <cstdint>
#include <string>

namespace fmana::cli {

// Throws std::invalid_argument(message).
[[noreturn]] void bad_argument(const std::string& message);

// "FREQ_HZ:AMPLITUDE[:PHASE_RAD]"
[[nodiscard]] synth::ToneSettings parse_tone(const std::string& text);

// "FREQ_HZ:A1,A2,..." (fundamental and the amplitudes of its harmonics)
[[nodiscard]] synth::HarmonicSettings parse_harmonics(const std::string& text);

// Up to four hexadecimal digits, with or without 0x; what names the value in the message.
[[nodiscard]] std::uint16_t parse_hex16(const std::string& text, const std::string& what);

// "HHHH[/OFFSET],HHHH[/OFFSET],HHHH[/OFFSET],HHHH[/OFFSET]", OFFSET one of A B C C' (Cp) D E.
[[nodiscard]] synth::RdsGroup parse_group(const std::string& text);

// "YYYY-MM-DDTHH:MM" (UTC) and "+HH:MM" (local offset, whole half hours).
[[nodiscard]] synth::RdsClockTime parse_clock(const std::string& when, const std::string& offset);

// "none" (or 0), "50" (50us) or "75" (75us).
[[nodiscard]] synth::PreEmphasis parse_emphasis(const std::string& text);

}  // namespace fmana::cli
