#include "engine/message.hpp"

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
    const double len = result.message_len;
    std::size_t n = 0;
    if (len > 0.0) {
        n = len >= static_cast<double>(sizeof result.message) ? sizeof result.message
                                                              : static_cast<std::size_t>(len);
    }
    return {result.message, n};
}

void bounded_copy(std::span<char> dst, std::span<const char> src) {
    std::size_t i = 0;
    for (; i < dst.size() && i < src.size() && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(i), dst.end(), '\0');
}

}  // namespace fmana
