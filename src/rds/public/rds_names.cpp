// SPDX-License-Identifier: Apache-2.0
#include "rds/code/rds_names.hpp"
#include "rds/code/call_letters.hpp"
#include "rds/code/rt_plus.hpp"

namespace fmana::rds {

CallLetters call_letters(std::uint16_t pi) noexcept {
    return rds_call_letters(pi);
}

std::string_view pty_name_rbds(unsigned code) noexcept {
    return rds_pty_name_rbds(code);
}

std::string_view rt_plus_type_name(unsigned content_type) noexcept {
    return rds_rt_plus_type_name(content_type);
}

}  // namespace fmana::rds
