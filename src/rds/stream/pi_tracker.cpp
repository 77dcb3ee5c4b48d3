// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/pi_tracker.hpp"

namespace fmana {

bool RdsPiTracker::take(std::uint16_t pi, bool corrected, bool good_signal) {
    bool confirmed = has_pending_ && pending_ == pi;
    if (!known_) {
        // The station's PI: from one clean block A at a good signal, else
        // once two blocks A agree on it.
        known_ = confirmed || (!corrected && good_signal);
        pi_ = pi;
        pending_ = pi;
        has_pending_ = !known_;
        return true;
    }
    if (pi == pi_) {
        has_pending_ = false;
        return true;
    }
    if (corrected) {
        return true;  // a correction carries the known PI (the corrections see to it)
    }
    // Another PI (the station changed): at a good signal a clean block A
    // tells it; at a low one, where noise can turn a block into another,
    // once two clean blocks A in a row give it.
    confirmed = confirmed || good_signal;
    pi_ = confirmed ? pi : pi_;
    pending_ = pi;
    has_pending_ = !confirmed;
    return confirmed;
}

}  // namespace fmana
