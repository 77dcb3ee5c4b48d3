// fmana: command-line front end of the FM broadcast measurement library.
#include "commands.hpp"

#include <exception>
#include <iostream>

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

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "fmana: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "fmana: unexpected failure\n";
    }
    return 1;
}
