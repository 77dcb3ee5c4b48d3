// SPDX-License-Identifier: Apache-2.0
// fmana plot REPORT.json -o DIR [--format png|svg|both]: the pictures of a
// report of `fmana analyze --json --json-spectra`, drawn by the Python module
// fmana.plot (matplotlib) run with Debian's /usr/bin/python3. The module is
// found in $FMANA_PYTHONPATH, else in the package directory the build names
// (FMANA_PYTHON_DIR). The interpreter is started with posix_spawn and an
// argument vector, never through a shell, so no file name is ever parsed.
#include "commands.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere else

namespace fmana::cli {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

struct PlotOptions {
    std::string report;
    std::string output;
    std::string format = "png";
};

bool is_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The directory holding fmana/plot.py.
std::string package_dir() {
    const char* from_env = std::getenv("FMANA_PYTHONPATH");
    std::string dir = from_env != nullptr && *from_env != '\0' ? from_env : FMANA_PYTHON_DIR;
    if (!is_file(dir + "/fmana/plot.py")) {
        throw std::runtime_error("cannot find the fmana Python package (fmana/plot.py) in " + dir +
                                 "; set FMANA_PYTHONPATH to the directory that holds it");
    }
    return dir;
}

// This process's environment with PYTHONPATH led by `dir`.
std::vector<std::string> environment_with(const std::string& dir) {
    std::vector<std::string> env;
    std::string python_path = "PYTHONPATH=" + dir;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("PYTHONPATH=")) {
            if (text.size() > std::string_view("PYTHONPATH=").size()) {
                python_path += ":" + std::string(text.substr(std::string_view("PYTHONPATH=").size()));
            }
        } else {
            env.emplace_back(text);
        }
    }
    env.push_back(python_path);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

// Runs the argument vector with the environment and waits: its exit status.
int run(std::vector<std::string> args, std::vector<std::string> env, bool quiet) {
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(error));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno));
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void run_plot(const PlotOptions& options) {
    if (::access(kPython, X_OK) != 0) {
        throw std::runtime_error(std::string("fmana plot needs ") + kPython + " (Debian: apt-get install python3)");
    }
    const std::string dir = package_dir();
    if (run({kPython, "-c", "import matplotlib"}, environment_with(dir), true) != 0) {
        throw std::runtime_error("fmana plot needs matplotlib (Debian: apt-get install python3-matplotlib)");
    }
    const int status =
        run({kPython, "-m", "fmana.plot", options.report, "-o", options.output, "--format", options.format},
            environment_with(dir), false);
    if (status != 0) {
        throw std::runtime_error("the pictures were not drawn (fmana.plot exit status " + std::to_string(status) + ")");
    }
}

}  // namespace

void add_plot_command(CLI::App& app) {
    auto options = std::make_shared<PlotOptions>();
    auto* cmd = app.add_subcommand("plot", "Pictures of a JSON report of fmana analyze (needs python3-matplotlib)");
    cmd->add_option("report", options->report, "Report of fmana analyze --json (with --json-spectra for the spectra)")
        ->required();
    cmd->add_option("-o,--output", options->output, "Directory for the pictures")->required();
    cmd->add_option("--format", options->format, "png, svg or both")->check(CLI::IsMember({"png", "svg", "both"}));
    cmd->callback([options] { run_plot(*options); });
}

}  // namespace fmana::cli
