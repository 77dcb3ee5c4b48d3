// The subcommands of the fmana tool: one line each here, one file each.
// A subcommand file defines  void add_<name>_command(CLI::App& app);
#pragma once

#include <CLI/CLI.hpp>

#define FMANA_COMMAND_LIST(X) \
    X(version)                \
    X(defaults)

namespace fmana::cli {

#define FMANA_DECLARE_COMMAND(name) void add_##name##_command(CLI::App& app);
FMANA_COMMAND_LIST(FMANA_DECLARE_COMMAND)
#undef FMANA_DECLARE_COMMAND

}  // namespace fmana::cli
