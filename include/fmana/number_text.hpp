// SPDX-License-Identifier: Apache-2.0
// fmana — numbers as text for messages and reports (header only).
//
// The capture files, the generator, the whole-recording analysis and the
// command-line tool write numbers with these, so that a value reads the same
// in each. Both use the classic "C" formatting whatever the global locale
// is: a message that says "639375.5" must not say "639375,5" on another
// machine.
#pragma once

#include <locale>
#include <sstream>
#include <string>

namespace fmana {

/// A number as a person writes it, with at most significant_digits digits
/// and no trailing zeros: "639375", "0.5", "1e+30", "nan", "-inf"
/// (as "%.*g" writes it).
[[nodiscard]] inline std::string number_text(double value, int significant_digits = 10) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(significant_digits);
    out << value;
    return out.str();
}

/// A number with a fixed number of decimals: fixed_text(0.25, 3) is "0.250"
/// (as "%.*f" writes it).
[[nodiscard]] inline std::string fixed_text(double value, int decimals) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << value;
    return out.str();
}

}  // namespace fmana
