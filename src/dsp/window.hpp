// SPDX-License-Identifier: Apache-2.0
// Window types, their names and the four window generators.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace fmana {

enum class WindowType { rect, hanning, blackmanharris, flattop, none };

/// The name that selects a window type in a name field (without its blank).
[[nodiscard]] std::string_view window_type_name(WindowType type);

/// Resolution bandwidth of the window in FFT bins (the unwindowed FFT
/// reports the rectangular value).
[[nodiscard]] double window_bandwidth_factor(WindowType type);

/// True when field[0 .. name.size()-1] equals name exactly (case counts) and
/// the character after it is a blank. A NUL, any other character or the end
/// of the field there gives false. A name spelt with its trailing blank is
/// accepted too. Never reads past field.size().
[[nodiscard]] bool window_name_matches(std::span<const char> field, std::string_view name);

/// The window type named in field, tried in the order rect, blackmanharris,
/// hanning, flattop, none; nullopt when none matches.
[[nodiscard]] std::optional<WindowType> window_type_from_field(std::span<const char> field);

/// Fills out (its size is the window length L >= 1) with the window of the
/// given type; WindowType::none gives all ones.
///  hanning:        0.5 (1 - cos(2 pi n / (L+1))), n = 1..L, no zero end points
///  blackmanharris: 4-term, 0.35875 - 0.48829 cos t + 0.14128 cos 2t - 0.01168 cos 3t
///  flattop:        5-term, peak 1.000000003 at the centre
/// Every window is exactly symmetric.
void make_window(WindowType type, std::span<double> out);

}  // namespace fmana
