// SPDX-License-Identifier: Apache-2.0
// Call letters of PI codes: a table of cases from the RBDS ranges, and the
// K and W ranges checked over every code by decoding the letters back.
#include "rds/code/call_letters.hpp"

#include <gtest/gtest.h>
#include <initializer_list>

#include <string>

namespace fmana {
namespace {

std::string text(const CallLetters& c) {
    std::string s;
    for (const char letter : c.letters) {
        if (letter != '\0') {
            s += letter;
        }
    }
    return s;
}

struct PiCase {
    std::uint16_t pi;
    const char* letters;
    int count;
};

TEST(CallLetters, TableOfPiCodes) {
    const PiCase cases[] = {
        {0x1234, "KAVS", 4},  // 0x1234 - 0x1000 = 564 = 0·676 + 21·26 + 18
        {0x101A, "KABA", 4},  // 26: a middle digit that a rounded digit count would lose
        {0x12A4, "KBAA", 4},  // 676 = 26²
        {0x1000, "KAAA", 4}, {0x54A8, "WAAA", 4}, {0x994F, "WZZZ", 4}, {0x9950, "KEX", 3},
        {0x99B9, "WRC", 3},  {0x9988, "WWJ", 3},  {0x9A00, "??? ", 3},  // in the three-letter range, not in the table
        {0x9F00, "????", 4}, {0x0123, "????", 4}, {0xA1C3, "10C3", 4}, {0xAF12, "1200", 4},
    };
    for (const PiCase& c : cases) {
        const CallLetters call = rds_call_letters(c.pi);
        EXPECT_TRUE(call.valid) << std::hex << c.pi;
        EXPECT_EQ(text(call), c.letters) << std::hex << c.pi;
        EXPECT_EQ(call.count, c.count) << std::hex << c.pi;
    }
}

TEST(CallLetters, OutsideNorthAmericaNoLetters) {
    for (const std::uint16_t pi :
         std::initializer_list<std::uint16_t>{0xAB12, 0xB123, 0xC123, 0xD001, 0xE123, 0xF001}) {
        EXPECT_FALSE(rds_call_letters(pi).valid) << std::hex << pi;
    }
}

// Every K and W code: the letters, read back as base-26 digits, give the PI.
TEST(CallLetters, KAndWRangesRoundTripOverEveryCode) {
    for (unsigned pi = 0x1000; pi < 0x9950; ++pi) {
        const CallLetters call = rds_call_letters(static_cast<std::uint16_t>(pi));
        ASSERT_TRUE(call.valid);
        const unsigned base = call.letters[0] == 'K' ? 0x1000U : 0x54A8U;
        ASSERT_TRUE(call.letters[0] == 'K' || call.letters[0] == 'W') << pi;
        const unsigned value = static_cast<unsigned>(call.letters[1] - 'A') * 676U +
                               static_cast<unsigned>(call.letters[2] - 'A') * 26U +
                               static_cast<unsigned>(call.letters[3] - 'A');
        ASSERT_EQ(base + value, pi) << text(call);
    }
}

}  // namespace
}  // namespace fmana
