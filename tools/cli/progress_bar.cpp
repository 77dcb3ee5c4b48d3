// SPDX-License-Identifier: Apache-2.0
#include "progress_bar.hpp"

#include <fmana/number_text.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

namespace fmana::cli {
namespace {

constexpr double kQuietFor_s = 1.0;  // a shorter run draws nothing
constexpr double kRedrawEvery_s = 0.1;
constexpr std::size_t kWidth = 30;

// m:ss. Written to a stream: g++ 12 at -O3 warns falsely (-Wrestrict)
// about short string concatenations.
void put_minutes(std::ostream& out, double seconds) {
    const auto whole = static_cast<long>(std::lround(seconds));
    const long s = whole % 60;
    out << whole / 60 << ':' << (s < 10 ? "0" : "") << s;
}

}  // namespace

bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::update(std::optional<double> fraction, double recording_s) {
    if (!enabled_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    const double elapsed_s = std::chrono::duration<double>(now - start_).count();
    if (elapsed_s < kQuietFor_s || std::chrono::duration<double>(now - last_draw_).count() < kRedrawEvery_s) {
        return;
    }
    last_draw_ = now;
    std::ostringstream line;
    line << '\r';
    if (fraction) {
        const auto filled = static_cast<std::size_t>(std::clamp(*fraction, 0.0, 1.0) * static_cast<double>(kWidth));
        line << '[' << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] "
             << fixed_text(*fraction * 100.0, 0) << " %";
    }
    line << "  " << fixed_text(recording_s, 0) << " s analysed, " << fixed_text(recording_s / elapsed_s, 1)
         << "x real time";
    if (fraction && *fraction > 0.0) {
        line << ", ";
        put_minutes(line, elapsed_s * (1.0 - *fraction) / *fraction);
        line << " left";
    }
    std::cerr << line.str() << "   " << std::flush;
    drawn_ = true;
}

void ProgressBar::finish() {
    if (drawn_) {
        // Blanks over the longest line drawn; no allocation in a destructor's path.
        static constexpr char kBlank[] =
            "\r                                                                                                    \r";
        std::cerr << kBlank << std::flush;
        drawn_ = false;
    }
}

}  // namespace fmana::cli
