// SPDX-License-Identifier: Apache-2.0
// fmana version: the library's version text.
#include "commands.hpp"

#include <fmana/engine.hpp>

#include <iostream>

namespace fmana::cli {

void add_version_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("version", "Print the library version");
    cmd->callback([] {
        Engine engine;
        char text[FMANA_VERSION_BYTES + 1] = {};
        int length = 0;
        engine.get_api_version(text, length);
        std::cout << "fmana " << text << '\n';
    });
}

}  // namespace fmana::cli
