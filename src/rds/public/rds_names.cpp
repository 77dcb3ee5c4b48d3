// SPDX-License-Identifier: Apache-2.0
#include "rds/code/rds_names.hpp"
#include "rds/code/call_letters.hpp"
#include "rds/code/country_codes.hpp"
#include "rds/code/language_codes.hpp"
#include "rds/code/oda_names.hpp"
#include "rds/code/pty_names.hpp"
#include "rds/code/rt_plus.hpp"

namespace fmana::rds {

CallLetters call_letters(std::uint16_t pi) noexcept {
    return rds_call_letters(pi);
}

std::string_view pty_name_rbds(unsigned code) noexcept {
    return rds_pty_name(code, true);
}

std::string_view pty_name(unsigned code, bool rbds) noexcept {
    return rds_pty_name(code, rbds);
}

std::string call_sign(std::uint16_t pi) {
    const CallLetters call = rds_call_letters(pi);
    if (call.valid) {
        const std::string letters(call.letters.data(), call.count == 3 ? 3U : 4U);
        return letters.find('?') == std::string::npos ? letters : std::string{};
    }
    return rds_canadian_call_letters(pi);
}

std::string_view country_code(std::uint16_t pi, unsigned ecc) noexcept {
    return rds_country_iso(static_cast<unsigned>(pi >> 12U), ecc);
}

std::string_view language_name(unsigned code) noexcept {
    return rds_language_name(code);
}

std::string_view oda_name(std::uint16_t aid) noexcept {
    return rds_oda_name(aid);
}

std::string_view rt_plus_type_name(unsigned content_type) noexcept {
    return rds_rt_plus_type_name(content_type);
}

}  // namespace fmana::rds
