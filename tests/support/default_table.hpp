// SPDX-License-Identifier: Apache-2.0
// The default parameter record written out slot by slot, independently of
// the code that produces it: every non-zero numeric default and the texts.
#pragma once

#include <fmana/fmana.h>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace fmana::test {

inline const std::vector<std::pair<std::size_t, double>>& nonzero_default_slots() {
    static const std::vector<std::pair<std::size_t, double>> table = {
        {0, -1.0},   {1, 127875.0},   {104, 1000.0}, {105, -1.0}, {106, -1.0},  {107, 1.0},     {109, 42625.0},
        {112, 1.0},  {113, -1.0},     {116, 2.0},    {117, 5.0},  {119, 1.0},   {123, 10.0},    {124, 1.0},
        {125, 10.0}, {126, -1.0},     {127, -1.0},   {128, 10.0}, {129, 200.0}, {130, 20000.0}, {131, 0.1},
        {132, 10.0}, {134, 5.0},      {185, -1.0},   {186, 5.0},  {288, 100.0}, {289, 0.12},    {290, 1.0},
        {496, 20.0}, {500, 15.0},     {502, -1.0},   {503, -1.0}, {504, 1.0},   {511, 7.5e-5},  {516, 50.0},
        {523, 99.0}, {524, 200000.0},
    };
    return table;
}

struct TextDefault {
    std::size_t offset_bytes;
    std::size_t field_bytes;
    std::string_view text;  // followed by zeros up to the end of the field
};

inline const std::vector<TextDefault>& text_defaults() {
    static const std::vector<TextDefault> table = {
        {960, 8, "B5"},     {3976, 24, "blackmanharris "}, {4056, 32, "deemphasis "},
        {4096, 32, "hpf "}, {4136, 32, "c-weighting "},
    };
    return table;
}

// True when slot lies inside one of the text fields.
inline bool slot_holds_text(std::size_t slot) {
    for (const TextDefault& t : text_defaults()) {
        if (slot * 8 >= t.offset_bytes && slot * 8 < t.offset_bytes + t.field_bytes) {
            return true;
        }
    }
    return false;
}

}  // namespace fmana::test
