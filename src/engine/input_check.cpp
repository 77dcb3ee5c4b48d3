// SPDX-License-Identifier: Apache-2.0
#include "engine/input_check.hpp"

#include "common/array_places.hpp"
#include "common/finite.hpp"
#include "engine/array_modes.hpp"
#include "engine/message.hpp"

#include <array>
#include <span>

namespace fmana {

bool refuse_non_finite_input(EngineResult& result, const EngineInput& input, std::string_view prefix) {
    // Only the samples that the count covers are scanned; what lies behind them in the buffer is
    // not looked at.
    const std::size_t loaded = array_places(input.count, kMaxInputSamples);
    std::string_view array = "firstArray[";
    std::size_t index = first_non_finite(std::span<const double>(input.first, loaded));
    // An index equal to loaded means nothing was found. The second array is scanned only then, so
    // a bad firstArray[500] is reported even if secondArray[2] is bad too.
    if (index == loaded && input.array_mode == kArrayModeTwoArrays) {
        array = "secondArray[";
        index = first_non_finite(std::span<const double>(input.second, loaded));
    }
    if (index == loaded) {
        return false;
    }
    // Built in place: an engine call allocates nothing.
    std::array<char, sizeof result.message> text{};
    std::size_t n = 0;
    const auto append = [&](std::string_view part) {
        for (const char c : part) {
            // Text beyond the size of the message field is dropped.
            if (n < text.size()) {
                text[n++] = c;
            }
        }
    };
    append(prefix);
    append("input holds non-finite samples; the first is ");
    append(array);
    std::array<char, 20> digits{};  // a size_t has at most 20 decimal digits
    std::size_t first_digit = digits.size();
    // Digits are filled in from the back: 307 stores 7, 0, 3 and reads 307. The do loop runs once
    // even for index 0, which gives "0".
    do {
        digits[--first_digit] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    append(std::string_view(digits.data() + first_digit, digits.size() - first_digit));
    append("]. ");
    set_message(result, std::string_view(text.data(), n));
    return true;
}

}  // namespace fmana
