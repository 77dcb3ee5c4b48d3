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

bool AfMethodB::add_pair(unsigned first, unsigned second) noexcept {
    if (first >= kNoAf && first <= kMostAf) {
        list_ = rds::AfListB{};
        tuned_code_ = second;
        list_.tuned_khz = rds_af_fm_khz(second);
        expected_codes_ = first - kNoAf;
        codes_ = 1;
        method_b_ = list_.tuned_khz != 0;
        return false;
    }
    if (expected_codes_ == 0 || codes_ >= expected_codes_ || !method_b_) {
        return false;
    }
    codes_ += 2;
    // Ascending (tuned first, or the alternative below it first): the same
    // programme; descending: a regional variant.
    unsigned other = 0;
    if (first == tuned_code_ && second != tuned_code_) {
        other = second;
    } else if (second == tuned_code_ && first != tuned_code_) {
        other = first;
    } else {
        method_b_ = false;  // a pair without the tuned frequency: a method A list
        return false;
    }
    const std::uint32_t khz = rds_af_fm_khz(other);
    if (khz == 0) {
        // LF/MF and filler codes take a place in the count but list nothing;
        // the pair may still be the list's last.
        return codes_ == expected_codes_;
    }
    if (first < second && list_.same_count < list_.same_khz.size()) {
        list_.same_khz[list_.same_count++] = khz;
    } else if (first > second && list_.variant_count < list_.variant_khz.size()) {
        list_.variant_khz[list_.variant_count++] = khz;
    }
    return codes_ == expected_codes_;
}

}  // namespace fmana
