// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/raw_group.hpp"

namespace fmana {
namespace {

constexpr std::size_t kWordChars = 4;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<RdsRawGroup> rds_parse_hex_group(std::string_view line) {
    RdsRawGroup group;
    std::size_t at = 0;
    for (std::size_t block = 0; block < 4; ++block) {
        while (at < line.size() && is_blank(line[at])) {
            ++at;
        }
        if (line.size() - at < kWordChars) {
            return std::nullopt;
        }
        const std::string_view word = line.substr(at, kWordChars);
        at += kWordChars;
        if (at < line.size() && !is_blank(line[at])) {
            return std::nullopt;  // a longer word is no block
        }
        if (word == "----") {
            continue;
        }
        unsigned value = 0;
        for (const char c : word) {
            const int digit = hex_digit(c);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16U + static_cast<unsigned>(digit);
        }
        group.info[block] = static_cast<std::uint16_t>(value);
        group.received[block] = true;
    }
    return group;
}

}  // namespace fmana
