// SPDX-License-Identifier: Apache-2.0
// Enhanced other networks (group 14A/14B, IEC 62106, 3.1.5.19): what a
// station says of the other stations of its network, one field a group,
// with the PS and AF lists of each kept across groups.
#pragma once

#include "rds/code/af_list.hpp"

#include <fmana/rds_station.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

namespace fmana {

class OtherNetworks {
public:
    /// Decodes one 14A group (blocks B, C, D) or 14B group (B and D; c is
    /// then unused).
    rds::OtherNetworkReport decode(bool version_b, std::uint16_t b, std::uint16_t c, std::uint16_t d);
    void reset() noexcept { *this = OtherNetworks{}; }

private:
    struct Network {
        std::uint16_t pi = 0;
        bool used = false;
        rds::SegmentText<rds::kPsChars> ps;
        AfListA af;
        std::uint64_t last_use = 0;
    };
    Network& network(std::uint16_t pi);

    static constexpr std::size_t kNetworks = 16;  // more than any station names
    std::array<Network, kNetworks> networks_{};
    std::uint64_t uses_ = 0;
};

}  // namespace fmana
