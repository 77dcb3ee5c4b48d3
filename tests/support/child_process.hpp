// SPDX-License-Identifier: Apache-2.0
// A program run as a child process (no shell), its output discarded, with
// its wall time and its peak resident memory. The peak is read from the
// child's own /proc/<pid>/status (VmHWM) while it runs, once it has become
// the program: the kernel's ru_maxrss of a spawned child also counts the
// spawning process's memory, which the child shares until its exec.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fmana::test {

struct ChildRun {
    bool ok = false;          ///< started and exited with status 0
    double seconds = 0.0;     ///< wall time
    long peak_memory_kb = 0;  ///< largest VmHWM seen
};

// arguments[0] is the program's own name. In a build whose programs run under
// an emulator (FMANA_TEST_EMULATOR, set by the build), the emulator is the
// child, given its own words, then the program and the rest of the arguments.
inline ChildRun run_child(const std::string& target, const std::vector<std::string>& target_arguments) {
    std::string program = target;
    std::vector<std::string> arguments = target_arguments;
    if (const char* emulator = std::getenv("FMANA_TEST_EMULATOR"); emulator != nullptr && *emulator != '\0') {
        std::vector<std::string> words;
        std::istringstream line(emulator);
        for (std::string word; line >> word;) {
            words.push_back(word);
        }
        words.push_back(target);
        words.insert(words.end(), target_arguments.begin() + (target_arguments.empty() ? 0 : 1),
                     target_arguments.end());
        program = words.front();
        arguments = std::move(words);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun result;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    const std::string name = std::filesystem::path(program).filename().string().substr(0, 15);
    const std::string proc = "/proc/" + std::to_string(child) + "/";
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        std::string comm;
        std::getline(std::ifstream(proc + "comm"), comm);
        if (comm == name) {
            std::ifstream lines(proc + "status");
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("VmHWM:", 0) == 0) {
                    result.peak_memory_kb = std::max(result.peak_memory_kb, std::stol(line.substr(6)));
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace fmana::test
