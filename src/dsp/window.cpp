// SPDX-License-Identifier: Apache-2.0
#include "dsp/window.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct WindowEntry {
    WindowType type;
    std::string_view name;
    double bandwidth_bins;  // -3 dB resolution bandwidth in FFT bins
};

// In the order in which a name field is tested.
constexpr std::array<WindowEntry, 5> kWindows = {{
    {WindowType::rect, "rect", 0.884766},
    {WindowType::blackmanharris, "blackmanharris", 1.904053},
    {WindowType::hanning, "hanning", 1.432861},
    {WindowType::flattop, "flattop", 3.742188},
    {WindowType::none, "none", 0.884766},
}};

const WindowEntry& entry_of(WindowType type) {
    for (const WindowEntry& entry : kWindows) {
        if (entry.type == type) {
            return entry;
        }
    }
    return kWindows[0];
}

// Mirrors out[0 .. half-1] onto the upper half so the window is exactly symmetric.
void mirror(std::span<double> out, std::size_t computed) {
    const std::size_t length = out.size();
    for (std::size_t i = computed; i < length; ++i) {
        out[i] = out[length - 1 - i];
    }
}

void hanning(std::span<double> out) {
    const std::size_t length = out.size();
    const double denominator = static_cast<double>(length + 1);
    const std::size_t computed = (length + 1) / 2;  // the middle value too for odd L
    for (std::size_t i = 0; i < computed; ++i) {
        const double n = static_cast<double>(i + 1);
        out[i] = 0.5 * (1.0 - std::cos(kTwoPi * n / denominator));
    }
    mirror(out, computed);
}

// 4-term Blackman-Harris (-92 dB side lobes); the upper half is mirrored so
// that rounding in cos() cannot make the window asymmetric.
void blackmanharris(std::span<double> out) {
    constexpr std::array<double, 4> a = {0.35875, -0.48829, 0.14128, -0.01168};
    const std::size_t length = out.size();
    const double span = static_cast<double>(length) - 1.0;
    const std::size_t computed = (length + 1) / 2;
    for (std::size_t i = 0; i < computed; ++i) {
        const double theta = kTwoPi * static_cast<double>(i) / span;
        double value = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            value += a[k] * std::cos(static_cast<double>(k) * theta);
        }
        out[i] = value;
    }
    mirror(out, computed);
}

// 5-term flat top (amplitude error below 0.01 dB between bins).
void flattop(std::span<double> out) {
    constexpr std::array<double, 5> a = {0.21557895, -0.41663158, 0.277263158, -0.083578947, 0.006947368};
    const std::size_t length = out.size();
    const double span = static_cast<double>(length) - 1.0;
    const std::size_t computed = (length + 1) / 2;
    for (std::size_t i = 0; i < computed; ++i) {
        const double x = static_cast<double>(i) / span;
        double value = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            value += a[k] * std::cos(kTwoPi * static_cast<double>(k) * x);
        }
        out[i] = value;
    }
    mirror(out, computed);
}

}  // namespace

std::string_view window_type_name(WindowType type) {
    return entry_of(type).name;
}

double window_bandwidth_factor(WindowType type) {
    return entry_of(type).bandwidth_bins;
}

bool window_name_matches(std::span<const char> field, std::string_view name) {
    if (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    if (name.size() >= field.size()) {
        return false;  // no room for the blank that must follow the name
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (field[i] != name[i]) {
            return false;
        }
    }
    return field[name.size()] == ' ';
}

std::optional<WindowType> window_type_from_field(std::span<const char> field) {
    for (const WindowEntry& entry : kWindows) {
        if (window_name_matches(field, entry.name)) {
            return entry.type;
        }
    }
    return std::nullopt;
}

void make_window(WindowType type, std::span<double> out) {
    switch (type) {
        case WindowType::hanning:
            hanning(out);
            return;
        case WindowType::blackmanharris:
            blackmanharris(out);
            return;
        case WindowType::flattop:
            flattop(out);
            return;
        case WindowType::rect:
        case WindowType::none:
            break;
    }
    for (double& value : out) {
        value = 1.0;
    }
}

}  // namespace fmana
