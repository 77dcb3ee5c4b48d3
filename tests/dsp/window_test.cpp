// SPDX-License-Identifier: Apache-2.0
#include "dsp/window.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fmana {
namespace {

// Checks how a window is chosen from a fixed-width character field and how its values are then
// computed. The name tests build their fields with the helper below, which cuts the text to N
// characters, pads the rest and adds no terminator, so a reader must rely on the width alone. The
// value tests call make_window on prefilled arrays, so that elements left unwritten or written by
// mistake show up.
template <std::size_t N>
std::array<char, N> field(const std::string& text, char pad = ' ') {
    std::array<char, N> out{};
    out.fill(pad);
    std::memcpy(out.data(), text.data(), std::min(text.size(), N));
    return out;
}

TEST(WindowName, MatchesOnlyWhenABlankFollows) {
    EXPECT_TRUE(window_name_matches(field<20>("hanning"), "hanning"));
    EXPECT_TRUE(window_name_matches(field<20>("hanning"), "hanning "));  // spelt with its blank
    // Zero padding does not count as the blank that must end a name.
    EXPECT_FALSE(window_name_matches(field<20>("hanning", '\0'), "hanning"));
    EXPECT_FALSE(window_name_matches(field<20>("Hanning"), "hanning"));
    EXPECT_FALSE(window_name_matches(field<20>("hanningx"), "hanning"));
    EXPECT_FALSE(window_name_matches(field<20>("hann"), "hanning"));
}

TEST(WindowName, NeverScansPastTheFieldWidth) {
    // 14 letters in a 15-character field: the 15th must be the blank.
    EXPECT_TRUE(window_name_matches(field<15>("blackmanharris "), "blackmanharris"));
    EXPECT_FALSE(window_name_matches(field<15>("blackmanharrisx"), "blackmanharris"));
    // All 14 characters are letters, so looking for the blank would mean reading one element past
    // the array.
    const std::array<char, 14> exact = field<14>("blackmanharris");
    EXPECT_FALSE(window_name_matches(exact, "blackmanharris"));  // no room for the blank
}

TEST(WindowName, TypesInTestOrder) {
    EXPECT_EQ(window_type_from_field(field<20>("rect")), WindowType::rect);
    EXPECT_EQ(window_type_from_field(field<20>("blackmanharris")), WindowType::blackmanharris);
    EXPECT_EQ(window_type_from_field(field<20>("hanning")), WindowType::hanning);
    EXPECT_EQ(window_type_from_field(field<20>("flattop")), WindowType::flattop);
    // "none" is a window type of its own, unlike an unknown or blank field, which gives an empty
    // optional.
    EXPECT_EQ(window_type_from_field(field<20>("none")), WindowType::none);
    EXPECT_FALSE(window_type_from_field(field<20>("nonsense")).has_value());
    EXPECT_FALSE(window_type_from_field(field<20>("")).has_value());
}

// The prefill of -99 is far from the values expected below, so an element that make_window skips
// fails its comparison.
std::vector<double> window_of(WindowType type, std::size_t length) {
    std::vector<double> w(length, -99.0);
    make_window(type, w);
    return w;
}

// The window length is the number of expected values. The tolerance follows the digits given for
// them, and 0.0 asks for exact equality.
struct WindowCase {
    WindowType type;
    std::vector<double> expected;
    double tolerance;
};

// The hanning rows fit 0.5 (1 - cos(2 pi n / (L + 1))) for n = 1..L, so the zeros fall just
// outside the array: L = 4, n = 1 gives 0.5 (1 - 0.309017) = 0.3454915. The other two tapered
// windows have their small end values on the first and last elements.
TEST(MakeWindow, ReferenceValues) {
    const std::vector<WindowCase> cases = {
        {WindowType::hanning, {1.0}, 0.0},
        {WindowType::hanning, {0.5, 1.0, 0.5}, 1e-15},
        {WindowType::hanning, {0.3454915, 0.9045085, 0.9045085, 0.3454915}, 1e-7},
        {WindowType::blackmanharris, {0.00006, 0.21747, 1.0, 0.21747, 0.00006}, 1e-5},
        {WindowType::flattop, {-0.000421051, -0.05473684, 1.000000003, -0.05473684, -0.000421051}, 1e-9},
        {WindowType::rect, {1.0, 1.0, 1.0}, 0.0},
    };
    for (const WindowCase& c : cases) {
        const std::vector<double> w = window_of(c.type, c.expected.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(w[i], c.expected[i], c.tolerance)
                << window_type_name(c.type) << " L=" << w.size() << " n=" << i + 1;
        }
    }
}

TEST(MakeWindow, ExactlySymmetricAtAnalyzerLengths) {
    for (const WindowType type : {WindowType::hanning, WindowType::blackmanharris, WindowType::flattop}) {
        for (const std::size_t length : {2436u, 4787u, 1133u, 32768u}) {
            const std::vector<double> w = window_of(type, length);
            // Equality is exact, although cosines computed separately for mirrored angles could
            // round differently. For odd lengths such as 4787 the middle element has no partner
            // and is left out.
            for (std::size_t i = 0; i < length / 2; ++i) {
                ASSERT_EQ(w[i], w[length - 1 - i]) << window_type_name(type) << " L=" << length << " i=" << i;
            }
        }
    }
}

TEST(MakeWindow, WritesExactlyTheRequestedLength) {
    std::vector<double> buffer(10, -99.0);
    make_window(WindowType::hanning, std::span<double>(buffer).first(6));
    EXPECT_EQ(buffer[6], -99.0);
    // The last hanning value is not zero: for L = 6 it is about 0.188, so a positive number shows
    // that the sixth element was written.
    EXPECT_GT(buffer[5], 0.0);
}

}  // namespace
}  // namespace fmana
