// SPDX-License-Identifier: Apache-2.0
#include "rds/code/slow_labelling.hpp"
#include "rds/code/rds_types.hpp"

namespace fmana {

rds::ProgrammeItem rds_programme_item(std::uint16_t block_d) noexcept {
    rds::ProgrammeItem item;
    item.code = block_d;
    item.day = static_cast<int>(rds_field<1, 5>(block_d));
    item.hour = static_cast<int>(rds_field<6, 5>(block_d));
    item.minute = static_cast<int>(rds_field<11, 6>(block_d));
    item.valid = item.day != 0 && item.hour < 24 && item.minute < 60;
    return item;
}

rds::SlowLabelling rds_slow_labelling(std::uint16_t block_c) noexcept {
    return {rds_field<1, 1>(block_c) != 0, rds_field<2, 3>(block_c), rds_field<5, 12>(block_c)};
}

}  // namespace fmana
