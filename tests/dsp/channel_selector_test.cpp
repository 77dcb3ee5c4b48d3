// SPDX-License-Identifier: Apache-2.0
// The channel filter against its design: the gain of tones inside and
// outside the channel (measured from the output, not from the taps), the
// powers it reports against the tones' own, the change to the narrow filter
// when a strong neighbour appears and back when it goes, and outputs that do
// not depend on how the input is cut into pieces.
#include "dsp/channel_selector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace fmana {
namespace {

constexpr double kRate_hz = 639375.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Iq {
    std::vector<double> i;
    std::vector<double> q;
};

// Complex tones a·exp(j2πft), summed.
Iq tones(std::size_t count, std::initializer_list<std::pair<double, double>> frequency_amplitude) {
    Iq x{std::vector<double>(count, 0.0), std::vector<double>(count, 0.0)};
    for (const auto& [frequency_hz, amplitude] : frequency_amplitude) {
        for (std::size_t n = 0; n < count; ++n) {
            const double phase = kTwoPi * frequency_hz * static_cast<double>(n) / kRate_hz;
            x.i[n] += amplitude * std::cos(phase);
            x.q[n] += amplitude * std::sin(phase);
        }
    }
    return x;
}

struct Filtered {
    Iq out;
    ChannelSelector::Powers powers;
    bool narrow = false;
};

Filtered filter(const Iq& x, double bandwidth_hz = 260000.0, std::size_t piece = 0) {
    ChannelSelector selector(kRate_hz, bandwidth_hz);
    Filtered run{{std::vector<double>(x.i.size()), std::vector<double>(x.i.size())}, {}, false};
    const std::size_t step = piece == 0 ? x.i.size() : piece;
    for (std::size_t start = 0; start < x.i.size(); start += step) {
        const std::size_t count = std::min(step, x.i.size() - start);
        const ChannelSelector::Powers p =
            selector.process(std::span(x.i).subspan(start, count), std::span(x.q).subspan(start, count),
                             std::span(run.out.i).subspan(start, count), std::span(run.out.q).subspan(start, count));
        run.powers.channel += p.channel;
        run.powers.outside += p.outside;
    }
    run.narrow = selector.narrow();
    return run;
}

// Mean power of the output after the filter has filled.
double settled_power(const Iq& y, std::size_t from) {
    double sum = 0.0;
    for (std::size_t n = from; n < y.i.size(); ++n) {
        sum += y.i[n] * y.i[n] + y.q[n] * y.q[n];
    }
    return sum / static_cast<double>(y.i.size() - from);
}

double gain_db(double frequency_hz, double bandwidth_hz = 260000.0) {
    const Filtered run = filter(tones(20000, {{frequency_hz, 0.01}}), bandwidth_hz);
    return 10.0 * std::log10(settled_power(run.out, 1000) / 1e-4);
}

TEST(ChannelSelector, PassesTheChannelAndStopsTheNeighbours) {
    // A weak tone never calls up the narrow filter: this is the wide one.
    // The standard channel: ±130 kHz passed, from ±200 kHz stopped.
    for (const double f : {0.0, 30000.0, -60000.0, 100000.0, -130000.0}) {
        EXPECT_NEAR(gain_db(f), 0.0, 0.01) << f;
    }
    for (const double f : {200000.0, -200000.0, 250000.0, -300000.0}) {
        EXPECT_LT(gain_db(f), -60.0) << f;
    }
    // Widened: a tone at 200 kHz passes, 270 kHz is stopped.
    EXPECT_NEAR(gain_db(200000.0, 400000.0), 0.0, 0.01);
    EXPECT_LT(gain_db(-270000.0, 400000.0), -60.0);
}

TEST(ChannelSelector, TheOutputIsTheInputDelayed) {
    // In the passband the output is the input, delay() samples later.
    ChannelSelector selector(kRate_hz, 260000.0);
    const Iq x = tones(4000, {{20000.0, 0.3}, {-45000.0, 0.2}});
    const Filtered run = filter(x);
    const std::size_t d = selector.delay();
    for (std::size_t n = 500; n < x.i.size(); n += 97) {
        EXPECT_NEAR(run.out.i[n], x.i[n - d], 1e-3) << n;
        EXPECT_NEAR(run.out.q[n], x.q[n - d], 1e-3) << n;
    }
}

TEST(ChannelSelector, ReportsThePowerKeptAndThePowerRemoved) {
    // 0.3 in the channel, 0.03 (-20 dB) at 220 kHz: channel 0.09 and
    // outside 0.0009 a sample.
    const std::size_t count = 40000;
    const Filtered run = filter(tones(count, {{10000.0, 0.3}, {220000.0, 0.03}}));
    EXPECT_NEAR(run.powers.channel / count, 0.09, 0.09 * 0.01);
    EXPECT_NEAR(run.powers.outside / count, 0.0009, 0.0009 * 0.02);
    EXPECT_FALSE(run.narrow);
}

TEST(ChannelSelector, ANeighbourStrongerThanTheStationCallsUpTheNarrowFilter) {
    // A tone at 110 kHz stands for the part of a 20 dB stronger neighbour
    // at 200 kHz that reaches into the channel (its carrier swung 75 kHz
    // towards the station, less its pilot's 19 kHz): the wide filter lets
    // it through, the narrow one stops it.
    const std::size_t count = 60000;
    const Iq x = tones(count, {{10000.0, 0.1}, {110000.0, 0.001}, {200000.0, 1.0}});
    const Filtered strong = filter(x);
    EXPECT_TRUE(strong.narrow);
    // After the change: the station alone, the 110 kHz tone more than 30 dB down
    // (the wide filter lets it through within a few dB).
    Iq station = tones(count, {{10000.0, 0.1}});
    ChannelSelector reference(kRate_hz, 260000.0);
    double error = 0.0;
    for (std::size_t n = count / 2; n < count; ++n) {
        const std::size_t d = reference.delay();
        const double di = strong.out.i[n] - station.i[n - d];
        const double dq = strong.out.q[n] - station.q[n - d];
        error += di * di + dq * dq;
    }
    EXPECT_LT(10.0 * std::log10(error / static_cast<double>(count / 2) / 1e-6), -30.0)
        << "the 110 kHz tone left in the output";
    // Without the neighbour, the wide filter stays at work.
    EXPECT_FALSE(filter(tones(count, {{10000.0, 0.1}, {110000.0, 0.001}})).narrow);
    // The neighbour gone, the wide filter comes back.
    Iq gone = x;
    const Iq after = tones(2 * count, {{10000.0, 0.1}});
    gone.i.insert(gone.i.end(), after.i.begin(), after.i.end());
    gone.q.insert(gone.q.end(), after.q.begin(), after.q.end());
    EXPECT_FALSE(filter(gone).narrow);
}

TEST(ChannelSelector, PiecesGiveTheSameOutputAsOneCall) {
    const Iq x = tones(30000, {{10000.0, 0.1}, {200000.0, 1.0}});
    const Filtered whole = filter(x);
    for (const std::size_t piece : {1UL, 777UL, 2048UL, 5000UL}) {
        const Filtered cut = filter(x, 260000.0, piece);
        EXPECT_EQ(cut.out.i, whole.out.i) << piece;
        EXPECT_EQ(cut.out.q, whole.out.q) << piece;
    }
}

TEST(ChannelSelector, RefusesAChannelThatDoesNotFit) {
    EXPECT_THROW(ChannelSelector(kRate_hz, 500000.0), std::invalid_argument);
    EXPECT_THROW(ChannelSelector(kRate_hz, 0.0), std::invalid_argument);
    EXPECT_THROW(ChannelSelector(kRate_hz, std::nan("")), std::invalid_argument);
    ChannelSelector selector(kRate_hz, 260000.0);
    std::vector<double> a(10);
    std::vector<double> b(9);
    EXPECT_THROW((void)selector.process(a, b, a, a), std::invalid_argument);
}

}  // namespace
}  // namespace fmana
