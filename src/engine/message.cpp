#include "engine/message.hpp"

#include "engine/array_places.hpp"

#include <algorithm>
#include <cstring>

namespace fmana {

void set_message(EngineResult& result, std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof result.message);
    std::memset(result.message, 0, sizeof result.message);
    std::memcpy(result.message, text.data(), n);
    result.message_len = static_cast<double>(n);
}

std::string_view message_text(const EngineResult& result) {
    return {result.message, array_places(result.message_len, sizeof result.message)};
}

void bounded_copy(std::span<char> dst, std::span<const char> src) {
    std::size_t i = 0;
    for (; i < dst.size() && i < src.size() && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(i), dst.end(), '\0');
}

}  // namespace fmana
