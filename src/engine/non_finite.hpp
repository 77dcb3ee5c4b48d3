// The non-finite constants that several operations compare values against.
#pragma once

#include <bit>
#include <cstdint>

namespace fmana {

struct NonFiniteConstants {
    // IEEE 754 bit patterns: +infinity, -infinity and a quiet NaN with the
    // sign bit set, in double and single precision. They hold from
    // construction on, so an object nobody has initialised yet never takes
    // zero for an infinity.
    double positive_infinity = std::bit_cast<double>(std::uint64_t{0x7ff0000000000000});
    double negative_infinity = std::bit_cast<double>(std::uint64_t{0xfff0000000000000});
    double not_a_number = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
    float positive_infinity_f = std::bit_cast<float>(std::uint32_t{0x7f800000});
    float negative_infinity_f = std::bit_cast<float>(std::uint32_t{0xff800000});
    float not_a_number_f = std::bit_cast<float>(std::uint32_t{0xffc00000});

    // Sets the six values again; the engine does this immediately before
    // every call.
    void init();

    // True when value equals either infinity.
    [[nodiscard]] bool is_infinite(double value) const {
        return value == positive_infinity || value == negative_infinity;
    }
};

}  // namespace fmana
