#include "engine/non_finite.hpp"

#include <bit>

namespace fmana {

void NonFiniteConstants::init() {
    positive_infinity = std::bit_cast<double>(std::uint64_t{0x7ff0000000000000});
    negative_infinity = std::bit_cast<double>(std::uint64_t{0xfff0000000000000});
    not_a_number = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
    positive_infinity_f = std::bit_cast<float>(std::uint32_t{0x7f800000});
    negative_infinity_f = std::bit_cast<float>(std::uint32_t{0xff800000});
    not_a_number_f = std::bit_cast<float>(std::uint32_t{0xffc00000});
}

}  // namespace fmana
