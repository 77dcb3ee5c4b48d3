// SPDX-License-Identifier: Apache-2.0
// Text written into the character fields of the records.
#include "common/text_field.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace fmana::test {
namespace {

TEST(PutText, CutsAtTheFieldAndZerosTheRest) {
    std::array<char, 6> field{};
    field.fill('x');
    EXPECT_EQ(put_text(field, "ab "), 3U);
    EXPECT_EQ(std::string(field.data(), field.size()), std::string("ab \0\0\0", 6));

    field.fill('x');
    EXPECT_EQ(put_text(field, "abcdefgh"), 6U);
    EXPECT_EQ(std::string(field.data(), field.size()), "abcdef");

    field.fill('x');
    EXPECT_EQ(put_text(field, ""), 0U);
    EXPECT_EQ(std::string(field.data(), field.size()), std::string(6, '\0'));
}

}  // namespace
}  // namespace fmana::test
