// Messages in the engine's result block and their copies into the caller's.
#pragma once

#include "engine/blocks.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace fmana {

// Writes text (exactly its characters, a trailing blank included) from
// byte 8 on and its length as a double; the status is left alone.
void set_message(EngineResult& result, std::string_view text);

// The text of the current message (message_len characters, bounded).
[[nodiscard]] std::string_view message_text(const EngineResult& result);

// Writes text into a character field, cut at the field's end, with zeros
// after it; returns the number of characters written.
std::size_t put_text(std::span<char> field, std::string_view text);

// strncpy-like bounded copy: copies characters of src up to its first zero or
// up to dst.size(), then fills the rest of dst with zeros.
void bounded_copy(std::span<char> dst, std::span<const char> src);

}  // namespace fmana
