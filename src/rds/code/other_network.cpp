// SPDX-License-Identifier: Apache-2.0
#include "rds/code/other_network.hpp"
#include "rds/code/rds_types.hpp"
#include "rds/code/slow_labelling.hpp"

#include <algorithm>

namespace fmana {
namespace {

// Variants of 14A (IEC 62106, table 16).
constexpr unsigned kLastPsVariant = 3;
constexpr unsigned kAfVariant = 4;
constexpr unsigned kLastMappedFmVariant = 8;
constexpr unsigned kMappedAmVariant = 9;
constexpr unsigned kLinkageVariant = 12;
constexpr unsigned kPtyTaVariant = 13;
constexpr unsigned kItemVariant = 14;

std::uint8_t high_byte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8U);
}
std::uint8_t low_byte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFFU);
}

}  // namespace

OtherNetworks::Network& OtherNetworks::network(std::uint16_t pi) {
    ++uses_;
    auto* found =
        std::find_if(networks_.begin(), networks_.end(), [pi](const Network& n) { return n.used && n.pi == pi; });
    if (found == networks_.end()) {
        // A new network takes the place of the one heard of longest ago.
        found = std::min_element(networks_.begin(), networks_.end(), [](const Network& a, const Network& b) {
            return a.used != b.used ? !a.used : a.last_use < b.last_use;
        });
        *found = Network{};
        found->used = true;
        found->pi = pi;
    }
    found->last_use = uses_;
    return *found;
}

rds::OtherNetworkReport OtherNetworks::decode(bool version_b, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    rds::OtherNetworkReport r;
    r.pi = d;
    r.version_b = version_b;
    r.tp = rds_field<12, 1>(b) != 0;
    Network& other = network(d);
    if (version_b) {
        r.has_ta = true;  // 14B: the other network's TA, bit 13 of B
        r.ta = rds_field<13, 1>(b) != 0;
        return r;
    }
    r.variant = rds_field<13, 4>(b);
    if (r.variant <= kLastPsVariant) {
        const std::size_t at = 2 * std::size_t{r.variant};
        other.ps.chars[at] = high_byte(c);
        other.ps.chars[at + 1] = low_byte(c);
        other.ps.received[at] = true;
        other.ps.received[at + 1] = true;
        r.has_ps = true;
        r.ps = other.ps;
    } else if (r.variant == kAfVariant) {
        if (other.af.add_pair(high_byte(c), low_byte(c))) {
            const auto list = other.af.frequencies_khz();
            r.has_af = true;
            r.af_count = list.size();
            std::copy(list.begin(), list.end(), r.af_khz.begin());
        }
    } else if (r.variant <= kMappedAmVariant) {
        r.tuning_khz = rds_af_fm_khz(high_byte(c));
        r.mapped_khz = r.variant <= kLastMappedFmVariant ? rds_af_fm_khz(low_byte(c)) : rds_af_lfmf_khz(low_byte(c));
        r.has_mapped = r.tuning_khz != 0 && r.mapped_khz != 0;
    } else if (r.variant == kLinkageVariant) {
        r.has_linkage = true;
        r.linkage = c;
    } else if (r.variant == kPtyTaVariant) {
        r.has_pty = true;
        r.pty = rds_field<1, 5>(c);
        r.has_ta = true;
        r.ta = rds_field<16, 1>(c) != 0;
    } else if (r.variant == kItemVariant) {
        r.has_item = true;
        r.item = rds_programme_item(c);
    }
    return r;
}

}  // namespace fmana
