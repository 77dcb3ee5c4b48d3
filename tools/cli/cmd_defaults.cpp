// SPDX-License-Identifier: Apache-2.0
// fmana defaults: the default parameter record as a table or as JSON.
#include "commands.hpp"

#include <fmana/engine.hpp>
#include <fmana/number_text.hpp>
#include <fmana/param_table.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

namespace fmana::cli {
namespace {

// 17 significant digits read back as the same double.
constexpr int kRoundTripDigits = 17;

// "v" for a constant array, else the values separated by blanks.
std::string format_numbers(const std::vector<double>& values) {
    if (std::all_of(values.begin(), values.end(), [&](double v) { return v == values.front(); })) {
        return std::to_string(values.size()) + " x " + number_text(values.front(), kRoundTripDigits);
    }
    std::string text;
    for (double v : values) {
        text += (text.empty() ? "" : " ") + number_text(v, kRoundTripDigits);
    }
    return text;
}

std::string slot_range(const ParamFieldInfo& field) {
    const std::size_t first = field.first_slot();
    const std::size_t count = field.slot_count();
    return count == 1 ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(first + count - 1);
}

void print_table(const ParamStruct& params) {
    std::cout << std::left << std::setw(10) << "slot" << std::setw(28) << "name"
              << "value\n";
    for (const ParamFieldInfo& field : param_fields()) {
        std::string value;
        switch (field.kind) {
            case ParamFieldInfo::Kind::number:
                value = number_text(param_numbers(params, field).front(), kRoundTripDigits);
                break;
            case ParamFieldInfo::Kind::numbers:
                value = format_numbers(param_numbers(params, field));
                break;
            case ParamFieldInfo::Kind::text:
                value = '"' + param_text(params, field) + '"';
                break;
        }
        std::cout << std::setw(10) << slot_range(field) << std::setw(28) << field.name << value << '\n';
    }
}

void print_json(const ParamStruct& params) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const ParamFieldInfo& field : param_fields()) {
        const std::string name(field.name);
        switch (field.kind) {
            case ParamFieldInfo::Kind::number:
                json[name] = param_numbers(params, field).front();
                break;
            case ParamFieldInfo::Kind::numbers:
                json[name] = param_numbers(params, field);
                break;
            case ParamFieldInfo::Kind::text:
                json[name] = param_text(params, field);
                break;
        }
    }
    std::cout << json.dump(2) << '\n';
}

}  // namespace

void add_defaults_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("defaults", "Print the default parameter record");
    auto json = std::make_shared<bool>(false);
    cmd->add_flag("--json", *json, "Print JSON instead of a table");
    cmd->callback([json] {
        Engine engine;
        auto params = std::make_unique<ParamStruct>();
        engine.setting_param_default(*params);
        if (*json) {
            print_json(*params);
        } else {
            print_table(*params);
        }
    });
}

}  // namespace fmana::cli
