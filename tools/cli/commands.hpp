// SPDX-License-Identifier: Apache-2.0
// The subcommands of the fmana tool, one file each: cmd_<name>.cpp defines
//   void add_<name>_command(CLI::App& app);
// and the build generates FMANA_COMMAND_LIST from the file names.
#pragma once

#include "command_list.hpp"

#include <CLI/CLI.hpp>

namespace fmana::cli {

#define FMANA_DECLARE_COMMAND(name) void add_##name##_command(CLI::App& app);
FMANA_COMMAND_LIST(FMANA_DECLARE_COMMAND)
#undef FMANA_DECLARE_COMMAND

}  // namespace fmana::cli
