/*
 * Restores the constants by assigning a freshly built object, so their bit patterns stand only in
 * the header.
 */
#include "engine/non_finite.hpp"

namespace fmana {

void NonFiniteConstants::init() {
    *this = NonFiniteConstants{};
}

}  // namespace fmana
