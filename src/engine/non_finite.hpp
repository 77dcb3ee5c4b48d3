// The non-finite constants that several operations compare values against.
#pragma once

#include <cstdint>

namespace fmana {

struct NonFiniteConstants {
    double positive_infinity = 0.0;
    double negative_infinity = 0.0;
    double not_a_number = 0.0;
    float positive_infinity_f = 0.0F;
    float negative_infinity_f = 0.0F;
    float not_a_number_f = 0.0F;

    // Sets the six values from their IEEE 754 bit patterns; the engine does
    // this immediately before every call.
    void init();

    // True when value equals either infinity.
    [[nodiscard]] bool is_infinite(double value) const {
        return value == positive_infinity || value == negative_infinity;
    }
};

}  // namespace fmana
