// Text written into the character fields of the records.
#include "engine/message.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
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

TEST(SetMessage, AShorterMessageLeavesNoTailOfTheLongerOne) {
    auto result = std::make_unique<EngineResult>();
    result->status = 1.0;
    set_message(*result, std::string(sizeof result->message + 10, 'a'));
    EXPECT_EQ(result->message_len, static_cast<double>(sizeof result->message));
    set_message(*result, "short ");
    EXPECT_EQ(message_text(*result), "short ");
    EXPECT_EQ(result->message[6], '\0');
    EXPECT_EQ(result->message[sizeof result->message - 1], '\0');
    EXPECT_EQ(result->status, 1.0) << "the status is left alone";
}

}  // namespace
}  // namespace fmana::test
