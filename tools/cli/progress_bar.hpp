// SPDX-License-Identifier: Apache-2.0
// A progress bar on stderr with the rate and the time left, for runs longer
// than a second, and only when stderr is a terminal (a log or a pipe gets
// no carriage-return clutter).
#pragma once

#include <chrono>
#include <optional>

namespace fmana::cli {

class ProgressBar {
public:
    /// enabled: false draws nothing (e.g. stderr is not a terminal).
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// fraction: of the capture read (nullopt when unknown); recording_s: of
    /// the recording analyzed.
    void update(std::optional<double> fraction, double recording_s);
    /// Clears the bar's line.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
};

/// True when stderr is a terminal.
[[nodiscard]] bool stderr_is_terminal();

}  // namespace fmana::cli
