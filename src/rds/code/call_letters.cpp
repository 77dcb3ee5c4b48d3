// SPDX-License-Identifier: Apache-2.0
#include "rds/code/call_letters.hpp"

#include <algorithm>
#include <string_view>

namespace fmana {
namespace {

// PI code ranges of NRSC-4, annex D.
constexpr unsigned kFirstK = 4096;       // 0x1000: KAAA
constexpr unsigned kFirstW = 21672;      // 0x54A8: WAAA
constexpr unsigned kFirstThree = 39248;  // 0x9950: start of the three-letter signs
constexpr unsigned kPastThree = 40704;   // 0x9F00: past them

struct ThreeLetter {
    std::uint16_t pi;
    std::array<char, 3> sign;
};

// The 72 three-letter call signs with their fixed PI codes (NRSC-4, annex D, table D.6).
constexpr std::array<ThreeLetter, 72> kThreeLetter = {{
    {0x99A5, {'K', 'B', 'W'}}, {0x99A6, {'K', 'C', 'Y'}}, {0x9990, {'K', 'D', 'B'}}, {0x99A7, {'K', 'D', 'F'}},
    {0x9950, {'K', 'E', 'X'}}, {0x9951, {'K', 'F', 'H'}}, {0x9952, {'K', 'F', 'I'}}, {0x9953, {'K', 'G', 'A'}},
    {0x9991, {'K', 'G', 'B'}}, {0x9954, {'K', 'G', 'O'}}, {0x9955, {'K', 'G', 'U'}}, {0x9956, {'K', 'G', 'W'}},
    {0x9957, {'K', 'G', 'Y'}}, {0x99AA, {'K', 'H', 'Q'}}, {0x9958, {'K', 'I', 'D'}}, {0x9959, {'K', 'I', 'T'}},
    {0x995A, {'K', 'J', 'R'}}, {0x995B, {'K', 'L', 'O'}}, {0x995C, {'K', 'L', 'Z'}}, {0x995D, {'K', 'M', 'A'}},
    {0x995E, {'K', 'M', 'J'}}, {0x995F, {'K', 'N', 'X'}}, {0x9960, {'K', 'O', 'A'}}, {0x99AB, {'K', 'O', 'B'}},
    {0x9992, {'K', 'O', 'Y'}}, {0x9993, {'K', 'P', 'Q'}}, {0x9964, {'K', 'Q', 'V'}}, {0x9994, {'K', 'S', 'D'}},
    {0x9965, {'K', 'S', 'L'}}, {0x9966, {'K', 'U', 'J'}}, {0x9995, {'K', 'U', 'T'}}, {0x9967, {'K', 'V', 'I'}},
    {0x9968, {'K', 'W', 'G'}}, {0x9996, {'K', 'X', 'L'}}, {0x9997, {'K', 'X', 'O'}}, {0x996B, {'K', 'Y', 'W'}},
    {0x9999, {'W', 'B', 'T'}}, {0x996D, {'W', 'B', 'Z'}}, {0x996E, {'W', 'D', 'Z'}}, {0x996F, {'W', 'E', 'W'}},
    {0x999A, {'W', 'G', 'H'}}, {0x9971, {'W', 'G', 'L'}}, {0x9972, {'W', 'G', 'N'}}, {0x9973, {'W', 'G', 'R'}},
    {0x999B, {'W', 'G', 'Y'}}, {0x9975, {'W', 'H', 'A'}}, {0x9976, {'W', 'H', 'B'}}, {0x9977, {'W', 'H', 'K'}},
    {0x9978, {'W', 'H', 'O'}}, {0x999C, {'W', 'H', 'P'}}, {0x999D, {'W', 'I', 'L'}}, {0x997A, {'W', 'I', 'P'}},
    {0x99B3, {'W', 'I', 'S'}}, {0x997B, {'W', 'J', 'R'}}, {0x99B4, {'W', 'J', 'W'}}, {0x99B5, {'W', 'J', 'Z'}},
    {0x997C, {'W', 'K', 'Y'}}, {0x997D, {'W', 'L', 'S'}}, {0x997E, {'W', 'L', 'W'}}, {0x999E, {'W', 'M', 'C'}},
    {0x999F, {'W', 'M', 'T'}}, {0x9981, {'W', 'O', 'C'}}, {0x99A0, {'W', 'O', 'I'}}, {0x9983, {'W', 'O', 'L'}},
    {0x9984, {'W', 'O', 'R'}}, {0x99A1, {'W', 'O', 'W'}}, {0x99B9, {'W', 'R', 'C'}}, {0x99A2, {'W', 'R', 'R'}},
    {0x99A3, {'W', 'S', 'B'}}, {0x99A4, {'W', 'S', 'M'}}, {0x9988, {'W', 'W', 'J'}}, {0x9989, {'W', 'W', 'L'}},
}};

char hex_digit(unsigned value) noexcept {
    return "0123456789ABCDEF"[value & 0xFU];
}

// Canadian codes (NRSC-4-B, annex D.7).
constexpr unsigned kFirstCanadian = 0xC101;
constexpr unsigned kCanadianThird = 26;   // A..Z
constexpr unsigned kCanadianFourth = 27;  // none, A..Z
constexpr std::array<std::string_view, 5> kCanadianPrefixes = {"CF", "CH", "CI", "CJ", "CK"};

}  // namespace

std::string rds_canadian_call_letters(std::uint16_t pi) {
    if (pi < kFirstCanadian || (pi & 0xFFU) == 0) {
        return {};
    }
    const unsigned v = pi - kFirstCanadian;
    const unsigned n = v - v / 256U;  // the codes ending in 00 left out
    const unsigned prefix = n / (kCanadianThird * kCanadianFourth);
    if (prefix >= kCanadianPrefixes.size()) {
        return {};
    }
    const unsigned rest = n % (kCanadianThird * kCanadianFourth);
    std::string out(kCanadianPrefixes[prefix]);
    out += static_cast<char>('A' + rest / kCanadianFourth);
    if (rest % kCanadianFourth != 0) {
        out += static_cast<char>('A' + rest % kCanadianFourth - 1);
    }
    return out;
}

std::array<char, 3> rds_base26_letters(unsigned value) noexcept {
    // Always three digits by division: no digit count from a rounded logarithm.
    value %= 26U * 26U * 26U;
    return {static_cast<char>('A' + value / 676U), static_cast<char>('A' + (value / 26U) % 26U),
            static_cast<char>('A' + value % 26U)};
}

CallLetters rds_call_letters(std::uint16_t pi) noexcept {
    CallLetters out;
    const unsigned first = pi >> 12U;
    if (first > 0xAU) {
        return out;
    }
    out.valid = true;
    if (first == 0xAU) {
        // AxYZ stands for the letters of xYZ's station: digits, with a 0 for the dropped nibble.
        const unsigned second = (pi >> 8U) & 0xFU;
        if (second <= 9U) {
            out.letters = {hex_digit(second), '0', hex_digit(pi >> 4U), hex_digit(pi)};
        } else if (second == 0xFU) {
            out.letters = {hex_digit(pi >> 4U), hex_digit(pi), '0', '0'};
        } else {
            out.valid = false;
        }
        return out;
    }
    const unsigned value = pi;
    if (value < kFirstK || value >= kPastThree) {
        out.letters = {'?', '?', '?', '?'};
    } else if (value < kFirstW) {
        const auto digits = rds_base26_letters(value - kFirstK);
        out.letters = {'K', digits[0], digits[1], digits[2]};
    } else if (value < kFirstThree) {
        const auto digits = rds_base26_letters(value - kFirstW);
        out.letters = {'W', digits[0], digits[1], digits[2]};
    } else {
        out.count = 3;
        out.letters = {'?', '?', '?', ' '};
        const auto* match = std::find_if(kThreeLetter.begin(), kThreeLetter.end(),
                                         [pi](const ThreeLetter& entry) { return entry.pi == pi; });
        if (match != kThreeLetter.end()) {
            out.letters = {match->sign[0], match->sign[1], match->sign[2], '\0'};
        }
    }
    return out;
}

}  // namespace fmana
