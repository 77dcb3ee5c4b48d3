// SPDX-License-Identifier: Apache-2.0
// The fmana tool run in a fresh directory per test (FMANA_CLI_PATH names it).
#pragma once

#include "support/temp_dir.hpp"

#include <sys/wait.h>
#include <cstdlib>
#include <string>

namespace fmana::test {

/// The shell words that start the tool: in a build whose programs run under
/// an emulator (32-bit code on a kernel that cannot run it, FMANA_TEST_EMULATOR
/// set by the build), the emulator's command line goes first.
inline std::string cli_command() {
    const char* emulator = std::getenv("FMANA_TEST_EMULATOR");
    return (emulator != nullptr && *emulator != '\0' ? std::string(emulator) + " " : std::string()) + "'" FMANA_CLI_PATH
                                                                                                      "'";
}

class CliTest : public TempDirTest {
protected:
    // Runs the tool in the test directory with its output in out.txt and
    // err.txt; returns its exit code, -1 when it did not exit normally.
    int run(const std::string& arguments) const {
        const std::string command =
            "cd '" + path("").string() + "' && " + cli_command() + " " + arguments + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace fmana::test
