// SPDX-License-Identifier: Apache-2.0
// fmana: command-line front end of the FM broadcast measurement library.
#include "commands.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

namespace {

int run(int argc, char** argv) {
    CLI::App app{"fmana: measurements of FM broadcast signals"};
    app.require_subcommand(1);
#define FMANA_ADD_COMMAND(name) fmana::cli::add_##name##_command(app);
    FMANA_COMMAND_LIST(FMANA_ADD_COMMAND)
#undef FMANA_ADD_COMMAND
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return 0;
}

// A report that did not reach its reader (a full disk, a closed pipe) is a
// failure, not a success with nothing to show.
int check_output(int code) {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "fmana: cannot write the output: " << std::strerror(errno) << '\n';
        return 1;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // A file that grows past the process's size limit (ulimit -f) would end
    // the process with SIGXFSZ, leaving its temporary file behind; ignored,
    // the write fails with EFBIG and the command cleans up and says why.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return check_output(run(argc, argv));
    } catch (const std::bad_alloc&) {
        std::cerr << "fmana: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "fmana: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "fmana: unexpected failure\n";
    }
    return 1;
}
