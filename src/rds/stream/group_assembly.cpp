// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/group_assembly.hpp"

namespace fmana {

void RdsGroupAssembly::open(std::size_t place, double first_bit_s) {
    open_ = true;
    group_.time_s = first_bit_s - static_cast<double>(place * kRdsBlockBits) / kRdsBitRate_hz;
}

void RdsGroupAssembly::store(std::size_t place, std::uint16_t info, bool corrected) {
    group_.info[place] = info;
    group_.received[place] = true;
    group_.corrected[place] = corrected;
}

bool RdsGroupAssembly::close() {
    std::size_t received = 0;
    std::size_t lone = 0;
    for (std::size_t b = 0; b < kRdsGroupBlocks; ++b) {
        if (group_.received[b]) {
            ++received;
            lone = b;
        }
    }
    const bool withdrawn = received == 1 && !vouched_[lone];
    if (withdrawn) {
        group_.received[lone] = false;
        group_.corrected[lone] = false;
        group_.info[lone] = 0;
    }
    vouched_ = {};
    const bool any = group_.received[0] || group_.received[1] || group_.received[2] || group_.received[3];
    if (open_ && any && done_count_ < done_.size()) {
        done_[done_count_++] = group_;
    }
    group_ = RdsRawGroup{};
    open_ = false;
    return withdrawn;
}

}  // namespace fmana
