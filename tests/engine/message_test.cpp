// SPDX-License-Identifier: Apache-2.0
// Messages in the engine's result block.
#include "engine/message.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fmana::test {
namespace {

TEST(SetMessage, AShorterMessageLeavesNoTailOfTheLongerOne) {
    auto result = std::make_unique<EngineResult>();
    result->status = 1.0;
    // Ten characters too many: the text is cut to the field's size and fills it completely,
    // leaving no terminating zero.
    set_message(*result, std::string(sizeof result->message + 10, 'a'));
    EXPECT_EQ(result->message_len, static_cast<double>(sizeof result->message));
    set_message(*result, "short ");
    EXPECT_EQ(message_text(*result), "short ");
    // "short " occupies indexes 0 to 5. Index 6 and the field's last byte held 'a' before, so both
    // must have been cleared.
    EXPECT_EQ(result->message[6], '\0');
    EXPECT_EQ(result->message[sizeof result->message - 1], '\0');
    EXPECT_EQ(result->status, 1.0) << "the status is left alone";
}

}  // namespace
}  // namespace fmana::test
