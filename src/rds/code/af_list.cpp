// SPDX-License-Identifier: Apache-2.0
#include "rds/code/af_list.hpp"

namespace fmana {
namespace {

// Code table of IEC 62106, 3.2.1.6.1 (tables 10 and 11).
constexpr unsigned kLastFm = 204;
constexpr unsigned kNoAf = 224;  // count code: 224 + number of frequencies
constexpr unsigned kMostAf = 249;
constexpr unsigned kLfMfFollows = 250;
constexpr unsigned kLastLf = 15;
constexpr unsigned kLastMf = 135;

}  // namespace

std::uint32_t rds_af_fm_khz(unsigned code) noexcept {
    return code >= 1 && code <= kLastFm ? 87500U + 100U * code : 0U;
}

std::uint32_t rds_af_lfmf_khz(unsigned code) noexcept {
    if (code >= 1 && code <= kLastLf) {
        return 153U + 9U * (code - 1U);
    }
    if (code > kLastLf && code <= kLastMf) {
        return 531U + 9U * (code - 16U);
    }
    return 0U;
}

void AfListA::add(std::uint32_t khz) noexcept {
    if (khz == 0 || count_ >= khz_.size()) {
        return;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        if (khz_[i] == khz) {
            return;
        }
    }
    khz_[count_++] = khz;
}

bool AfListA::add_pair(unsigned first, unsigned second) noexcept {
    const bool was_complete = expected_ != 0 && count_ == expected_;
    if (first >= kNoAf && first <= kMostAf) {
        // A count code opens the list again; the frequency beside it is its first.
        count_ = 0;
        expected_ = first - kNoAf;
        add(rds_af_fm_khz(second));
    } else if (expected_ == 0 || was_complete) {
        return false;  // no list opened, or the frequencies of one already complete
    } else if (first == kLfMfFollows) {
        add(rds_af_lfmf_khz(second));
    } else {
        add(rds_af_fm_khz(first));
        add(second == kLfMfFollows ? 0U : rds_af_fm_khz(second));
    }
    return expected_ != 0 && count_ == expected_ && !was_complete;
}

}  // namespace fmana
