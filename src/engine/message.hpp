// SPDX-License-Identifier: Apache-2.0
// Messages in the engine's result block.
#pragma once

#include "common/text_field.hpp"
#include "engine/blocks.hpp"

#include <string_view>

namespace fmana {

// Writes text (exactly its characters, a trailing blank included) from
// byte 8 on and its length as a double; the status is left alone.
void set_message(EngineResult& result, std::string_view text);

// The text of the current message (message_len characters, bounded).
[[nodiscard]] std::string_view message_text(const EngineResult& result);

}  // namespace fmana
