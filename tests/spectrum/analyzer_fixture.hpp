// SPDX-License-Identifier: Apache-2.0
// Shared fixture of the analyzer tests: work buffers, a result block and
// 65536-sample input arrays, all on the heap.
#pragma once

#include "spectrum/analyzer_result.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::test {

template <std::size_t N>
std::array<char, N> name_field(std::string_view text, char pad = ' ') {
    std::array<char, N> out{};
    out.fill(pad);
    std::memcpy(out.data(), text.data(), std::min(text.size(), N));
    return out;
}

class AnalyzerTest : public ::testing::Test {
protected:
    std::unique_ptr<SpectrumWork> work = std::make_unique<SpectrumWork>();
    std::unique_ptr<EngineResult> result = std::make_unique<EngineResult>();
    std::vector<double> i_samples = std::vector<double>(kMaxInputSamples);
    std::vector<double> q_samples = std::vector<double>(kMaxInputSamples);

    AnalyzerRequest request(double rate_hz, double rbw_hz, double first, double last) const {
        AnalyzerRequest r;
        r.i_samples = i_samples;
        r.q_samples = q_samples;
        r.rate_hz = rate_hz;
        r.rbw_hz = rbw_hz;
        r.first_sample = first;
        r.last_sample = last;
        return r;
    }

    void run(std::string_view name, const AnalyzerRequest& r) {
        const std::array<char, 20> field = name_field<20>(name);
        spectrum_analyzer(std::span<const char, 20>(field), r, *work, *result);
    }

    // a * exp(i 2 pi f t) in I/Q.
    void complex_tone(double amplitude, double f_hz, double rate_hz) {
        for (std::size_t k = 0; k < i_samples.size(); ++k) {
            const double phase = 2.0 * std::numbers::pi * f_hz * static_cast<double>(k) / rate_hz;
            i_samples[k] = amplitude * std::cos(phase);
            q_samples[k] = amplitude * std::sin(phase);
        }
    }

    [[nodiscard]] std::size_t points() const { return static_cast<std::size_t>(result->summary.points); }
    [[nodiscard]] double level_at(std::size_t index) const { return result->main.second_half()[index]; }
    [[nodiscard]] double frequency_at(std::size_t index) const { return result->main.first_half()[index]; }
    [[nodiscard]] std::string summary_message() const {
        return {result->summary.message, static_cast<std::size_t>(result->summary.message_len)};
    }
};

}  // namespace fmana::test
