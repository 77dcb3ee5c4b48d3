// SPDX-License-Identifier: Apache-2.0
#include "engine/message.hpp"

#include "common/array_places.hpp"

namespace fmana {

// The stored length is what put_text returns, not the size of text.
void set_message(EngineResult& result, std::string_view text) {
    result.message_len = static_cast<double>(put_text(result.message, text));
}

// The view points into result, so the next message changes what it shows.
std::string_view message_text(const EngineResult& result) {
    return {result.message, array_places(result.message_len, sizeof result.message)};
}

}  // namespace fmana
