// The non-finite constants that operations compare values against.
#include "engine/non_finite.hpp"
#include "engine/storage.hpp"

#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fmana::test {
namespace {

void expect_ieee_patterns(const NonFiniteConstants& c) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.positive_infinity), 0x7ff0000000000000U);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.negative_infinity), 0xfff0000000000000U);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.not_a_number), 0xfff8000000000000U);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.positive_infinity_f), 0x7f800000U);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.negative_infinity_f), 0xff800000U);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.not_a_number_f), 0xffc00000U);
}

void expect_infinity_test(const NonFiniteConstants& c) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(c.is_infinite(kInf));
    EXPECT_TRUE(c.is_infinite(-kInf));
    EXPECT_FALSE(c.is_infinite(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(c.is_infinite(std::numeric_limits<double>::max()));
    EXPECT_FALSE(c.is_infinite(-std::numeric_limits<double>::max()));
    EXPECT_FALSE(c.is_infinite(0.0));
    EXPECT_FALSE(c.is_infinite(-0.0));
}

TEST(NonFiniteConstants, InitSetsTheSixBitPatterns) {
    NonFiniteConstants c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);  // as if overwritten
    c.init();
    expect_ieee_patterns(c);
    expect_infinity_test(c);
}

// A fresh engine (or a constants object nobody has initialised yet) already
// holds the right values: zero must never count as an infinity.
TEST(NonFiniteConstants, AreRightBeforeTheFirstInit) {
    const NonFiniteConstants c;
    expect_ieee_patterns(c);
    expect_infinity_test(c);

    Engine engine;
    expect_ieee_patterns(engine.storage().work.constants);
}

}  // namespace
}  // namespace fmana::test
