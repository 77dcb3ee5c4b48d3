// SPDX-License-Identifier: Apache-2.0
// Publishing the engine's main array into the caller's signal and spectrum blocks.
#include "api/transfer.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace fmana::test {
namespace {

class ResultBlocks : public ::testing::Test {
protected:
    std::unique_ptr<EngineResult> result = std::make_unique<EngineResult>();
    std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
};

TEST_F(ResultBlocks, SignalGetsItsSamplesAndATimeAxisFromOneSamplePeriod) {
    // A signal of 40000 values runs into the second half of the main array.
    for (std::size_t k = 0; k < 40000; ++k) {
        result->main.values[k] = static_cast<double>(k) + 0.5;
    }
    result->split_point = 32768.0;
    result->rate_hz = 127875.0;
    result->count = 40000.0;
    publish_signal(res->multiplex, *result);
    const SignalBlock& block = res->multiplex;
    EXPECT_EQ(block.count, 40000.0);
    EXPECT_EQ(block.rate, 127875.0);
    EXPECT_EQ(block.engineValue, 32768.0);
    EXPECT_EQ(block.samples[0], 0.5);
    EXPECT_EQ(block.samples[32767], 32767.5);
    EXPECT_DOUBLE_EQ(block.time[0], 1.0 / 127875.0);
    EXPECT_DOUBLE_EQ(block.time[32767], 32768.0 / 127875.0);
}

TEST_F(ResultBlocks, UpperHalfStartsAtZeroHertz) {
    // Eight points of a two-sided spectrum, -4..3 Hz with 0 Hz at point
    // N/2+1 as the analyzer lays it out; level = 10 x frequency.
    // m = 8/2 = 4 points from 0 Hz are published.
    const double frequencies[] = {-4.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0};
    for (std::size_t k = 0; k < 8; ++k) {
        result->main.first_half()[k] = frequencies[k];
        result->main.second_half()[k] = 10.0 * frequencies[k];
    }
    result->summary.points = 8.0;
    result->summary.rbw_hz = 42.0;
    result->rate_hz = 8.0;
    publish_upper_half_spectrum(res->mainSpectrum, *result);
    const SpectrumBlock& block = res->mainSpectrum;
    EXPECT_EQ(block.valid, 1.0);
    EXPECT_EQ(block.points, 4.0);
    EXPECT_EQ(block.rate, 8.0);
    EXPECT_EQ(block.frequency[0], 0.0);
    EXPECT_EQ(block.frequency[3], 3.0);
    EXPECT_EQ(block.level[3], 30.0);
    EXPECT_EQ(block.level[4], 0.0) << "nothing past the published points";
    EXPECT_EQ(block.summary.rbw_hz, 42.0);
}

// A spectrum handed to the next operation: frequencies and levels into the two
// input arrays, nothing past its points; a signal: real samples at its rate.
TEST_F(ResultBlocks, SpectrumAndSignalBecomeTheNextInput) {
    auto input = std::make_unique<EngineInput>();
    input->first[5] = -1.0;
    input->second[5] = -1.0;
    for (std::size_t k = 0; k < 5; ++k) {
        result->main.first_half()[k] = 100.0 * static_cast<double>(k);
        result->main.second_half()[k] = -static_cast<double>(k);
    }
    result->count = 5.0;
    result->rate_hz = 48000.0;
    load_spectrum(*input, *result, 639375.0);
    EXPECT_EQ(input->count, 5.0);
    EXPECT_EQ(input->rate_hz, 639375.0);
    EXPECT_EQ(input->array_mode, 0.0);
    EXPECT_EQ(input->first[4], 400.0);
    EXPECT_EQ(input->second[4], -4.0);
    EXPECT_EQ(input->first[5], -1.0) << "nothing past the spectrum's points";
    EXPECT_EQ(input->second[5], -1.0);

    const SpectrumView view = spectrum_in(*result);
    EXPECT_EQ(view.frequency_hz.size(), 5U);
    EXPECT_EQ(view.level_db[2], -2.0);
    EXPECT_EQ(view.rate_hz, 48000.0);

    // A signal of 40000 samples spans both halves of the main array.
    result->main.values[39999] = 7.0;
    result->count = 40000.0;
    load_signal(*input, *result);
    EXPECT_EQ(input->count, 40000.0);
    EXPECT_EQ(input->rate_hz, 48000.0);
    EXPECT_EQ(input->array_mode, 1.0);
    EXPECT_EQ(input->first[39999], 7.0);
    EXPECT_EQ(input->first[4], 400.0);

    ParamFields working{};
    result->summary.bin_width_hz = 1.5;
    result->summary.rbw_hz = 3.0;
    result->summary.noise_bw_hz = 3.3;
    take_spectrum_figures(working, result->summary);
    EXPECT_EQ(working.delta_freq, 1.5);
    EXPECT_EQ(working.lastResBw_hz, 3.0);
    EXPECT_EQ(working.lastNoiseBw_hz, 3.3);
}

}  // namespace
}  // namespace fmana::test
