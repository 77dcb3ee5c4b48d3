// SPDX-License-Identifier: Apache-2.0
// Counts carried as doubles, turned into array places.
#include "common/array_places.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace fmana::test {
namespace {

TEST(ArrayPlaces, CountsBecomeWholePlacesWithinTheCap) {
    EXPECT_EQ(array_places(0.0, 10), 0U);
    EXPECT_EQ(array_places(0.99, 10), 0U);
    EXPECT_EQ(array_places(-3.0, 10), 0U);
    EXPECT_EQ(array_places(std::numeric_limits<double>::quiet_NaN(), 10), 0U);
    EXPECT_EQ(array_places(7.9, 10), 7U);
    EXPECT_EQ(array_places(10.0, 10), 10U);
    EXPECT_EQ(array_places(std::numeric_limits<double>::infinity(), 10), 10U);
}

}  // namespace
}  // namespace fmana::test
