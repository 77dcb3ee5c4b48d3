// SPDX-License-Identifier: Apache-2.0
// Numbers and lists of numbers given on the command line ("--cn 8,10,12",
// "--tones 1000", "--tone 1000:0.5"): one strict reading for every option, so
// that "1,,2", "12dB", " 5", "inf" or "1e999" is refused with a message
// naming the option instead of being read as 0, 12 or infinity.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fmana::cli {

/// The whole text as a finite number: an optional sign, digits with an
/// optional decimal point, an optional exponent ("-3", "+2.5", "75e-6").
/// Throws std::invalid_argument "<option>: '<text>' is not a number" (or
/// "... is not a finite number" for inf, nan and values beyond double).
[[nodiscard]] double parse_number(std::string_view text, std::string_view option);

/// The text split at every separator, empty parts kept: "a,,b" gives a, "",
/// b; "" gives one empty part; "a," gives a and "".
[[nodiscard]] std::vector<std::string> split_list(std::string_view text, char separator);

/// "A,B,C": every item a finite number (parse_number); an empty item (an
/// empty list, "1,,2", "1,") throws std::invalid_argument naming the option.
[[nodiscard]] std::vector<double> parse_number_list(std::string_view text, std::string_view option,
                                                    char separator = ',');

}  // namespace fmana::cli
