// SPDX-License-Identifier: Apache-2.0
// The named fields of the parameter record, in slot order, for tools that
// list or read parameters by name.
#pragma once

#include <fmana/fmana.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fmana {

struct ParamFieldInfo {
    enum class Kind { number, numbers, text };
    std::string_view name;
    std::size_t offset_bytes;
    std::size_t size_bytes;
    Kind kind;

    [[nodiscard]] std::size_t first_slot() const { return offset_bytes / sizeof(double); }
    [[nodiscard]] std::size_t slot_count() const { return (size_bytes + sizeof(double) - 1) / sizeof(double); }
};

// Every field of ParamFields, in slot order, padding excluded.
[[nodiscard]] std::span<const ParamFieldInfo> param_fields();

// The numbers of a numeric field.
[[nodiscard]] std::vector<double> param_numbers(const ParamStruct& params, const ParamFieldInfo& field);

// The text of a text field up to its first zero (a trailing blank kept).
[[nodiscard]] std::string param_text(const ParamStruct& params, const ParamFieldInfo& field);

}  // namespace fmana
