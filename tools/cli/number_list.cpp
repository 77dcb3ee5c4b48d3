// SPDX-License-Identifier: Apache-2.0
#include "number_list.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace fmana::cli {

double parse_number(std::string_view text, std::string_view option) {
    const std::string quoted = std::string(option) + ": '" + std::string(text) + "'";
    // from_chars takes no '+' and no leading blank, and never reads hex
    // floats in the general format; a sign is allowed once, here.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            throw std::invalid_argument(quoted + " is not a number");
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::invalid_argument(quoted + " is out of the range of numbers");
    }
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        throw std::invalid_argument(quoted + " is not a number");
    }
    if (!std::isfinite(value)) {
        throw std::invalid_argument(quoted + " is not a finite number");
    }
    return value;
}

std::vector<std::string> split_list(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<double> parse_number_list(std::string_view text, std::string_view option, char separator) {
    const std::vector<std::string> items = split_list(text, separator);
    std::vector<double> values;
    values.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].empty()) {
            throw std::invalid_argument(std::string(option) + ": item " + std::to_string(k + 1) + " of '" +
                                        std::string(text) + "' is empty");
        }
        values.push_back(parse_number(items[k], option));
    }
    return values;
}

}  // namespace fmana::cli
