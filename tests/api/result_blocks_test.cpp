// Publishing the engine's main array into the caller's signal and spectrum blocks.
#include "api/result_blocks.hpp"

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

}  // namespace
}  // namespace fmana::test
