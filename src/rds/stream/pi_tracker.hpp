// SPDX-License-Identifier: Apache-2.0
// The station's PI as the whole-recording decoder learns it from its blocks A
// (IEC 62106, 3.2.1.1: every group opens with the PI, and C' repeats it).
// Once known, blocks A and C' are decoded as that PI unless their symbols
// make it unlikely, so a wrong PI would turn every later block A into a wrong
// one: it is taken from one clean block A only at a good signal, else once
// two blocks A agree. A clean block A with another PI (the station changed)
// counts at once at a good signal; at a low one, where noise can turn a block
// into another that carries the same offset, once a second one in a row
// confirms it, and the first is not kept.
#pragma once

#include <cstdint>

namespace fmana {

class RdsPiTracker {
public:
    /// Takes the PI of a received block A. corrected: the block needed
    /// correction; good_signal: the symbols are clean enough that a clean
    /// block is trusted alone. Returns whether the block is kept: false only
    /// for a clean block A whose new PI awaits its confirmation.
    bool take(std::uint16_t pi, bool corrected, bool good_signal);

    /// The station's PI is known.
    [[nodiscard]] bool known() const { return known_; }
    /// The station's PI; meaningful when known().
    [[nodiscard]] std::uint16_t pi() const { return pi_; }
    /// A block that carries the PI may carry this one: none known yet, or it is the one.
    [[nodiscard]] bool admits(std::uint16_t pi) const { return !known_ || pi == pi_; }

private:
    std::uint16_t pi_ = 0;  // the PI of the latest clean block A
    bool known_ = false;
    std::uint16_t pending_ = 0;  // another PI, from one block A
    bool has_pending_ = false;
};

}  // namespace fmana
