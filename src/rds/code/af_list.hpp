// SPDX-License-Identifier: Apache-2.0
// Alternative frequencies sent by method A (IEC 62106, 3.2.1.6): pairs of
// 8-bit codes in block C of group 0A; a list opens with a count code
// (224 + number of frequencies), then the frequencies follow two a group.
// Method B lists (one for each tuned frequency) are read beside them.
#pragma once

#include <fmana/rds_station.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

inline constexpr std::size_t kRdsMaxAlternatives = rds::kMaxAlternatives;  // count codes 224..249

/// Frequency of an FM code 1..204, kHz (87.6 MHz + 0.1 MHz steps); 0 for any other code.
[[nodiscard]] std::uint32_t rds_af_fm_khz(unsigned code) noexcept;
/// Frequency of an LF/MF code that follows the code 250: 1..15 LF (153 kHz +
/// 9 kHz steps), 16..135 MF (531 kHz + 9 kHz steps), kHz; 0 for any other.
[[nodiscard]] std::uint32_t rds_af_lfmf_khz(unsigned code) noexcept;

/// The method A list being received.
class AfListA {
public:
    /// Takes the pair of codes of one group 0A (block C's high and low
    /// byte). Returns true when this pair completes a list: as many distinct
    /// frequencies as its count code announced.
    bool add_pair(unsigned first, unsigned second) noexcept;
    /// The list as received so far, in the order received, kHz.
    [[nodiscard]] std::span<const std::uint32_t> frequencies_khz() const { return std::span(khz_).first(count_); }
    void reset() noexcept { *this = AfListA{}; }

private:
    void add(std::uint32_t khz) noexcept;

    std::array<std::uint32_t, kRdsMaxAlternatives> khz_{};
    std::size_t count_ = 0;
    std::size_t expected_ = 0;  // 0: no count code received yet
};

/// The method B list being received (IEC 62106, 3.2.1.6.3): a count code
/// with the tuned frequency, then pairs that each hold the tuned frequency
/// and one alternative, in ascending order for the same programme and
/// descending for a regional variant. The count is of every code sent after
/// it, the tuned frequency's repeats included.
class AfMethodB {
public:
    /// Takes the pair of codes of one group 0A. Returns true when this pair
    /// completes a list that is plainly of method B (every pair held the
    /// tuned frequency).
    bool add_pair(unsigned first, unsigned second) noexcept;
    /// The list as received since its count code.
    [[nodiscard]] const rds::AfListB& list() const noexcept { return list_; }
    /// True once a pair after the count code held the tuned frequency and none failed to.
    [[nodiscard]] bool plainly_b() const noexcept { return expected_codes_ != 0 && codes_ > 1 && method_b_; }
    void reset() noexcept { *this = AfMethodB{}; }

private:
    rds::AfListB list_;
    unsigned tuned_code_ = 0;
    std::size_t expected_codes_ = 0;  // 0: no count code received yet
    std::size_t codes_ = 0;
    bool method_b_ = true;  // every pair so far held the tuned frequency
};

}  // namespace fmana
