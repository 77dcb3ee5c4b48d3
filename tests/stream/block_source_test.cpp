// SPDX-License-Identifier: Apache-2.0
// From a capture to blocks: a wideband capture tuned and converted to
// 639375 Hz keeps its station's tone (level, frequency, phase across block
// boundaries) and loses what lies outside the channel; the multiplex blocks
// join into the signal one demodulation of the whole capture gives; bad
// tuning options are refused.
#include "dsp/channel_selector.hpp"
#include "dsp/fm_demod_chain.hpp"
#include "stream/resampler.hpp"
#include "stream_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace fmana::stream {
namespace {

using test::TempDirTest;
using test::write_capture;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

using BlockSource = TempDirTest;

// Σ x[n] exp(-j2π f n / rate) / N over a block, n counted from the stream's start.
std::complex<double> phasor(const IqBlock& block, double frequency_hz) {
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < block.i.size(); ++k) {
        const double n = static_cast<double>(block.first_sample + k);
        sum += std::complex<double>(block.i[k], block.q[k]) *
               std::polar(1.0, -kTwoPi * std::fmod(frequency_hz * n / kIqRate_hz, 1.0));
    }
    return sum / static_cast<double>(block.i.size());
}

TEST_F(BlockSource, WidebandCaptureIsTunedAndConverted) {
    // At 2.4 MHz: the station, a tone 5 kHz above 300 kHz, amplitude 0.4;
    // and a neighbour 350 kHz below it, amplitude 0.4. The neighbour would
    // fold to 289375 Hz at 639375 Hz if the channel filter and the rate
    // conversion let it through.
    constexpr double kRate_hz = 2.4e6;
    const auto count = static_cast<std::size_t>(0.5 * kRate_hz);
    std::vector<std::complex<double>> iq(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kRate_hz;
        iq[n] = std::polar(0.4, kTwoPi * 305e3 * t) + std::polar(0.4, kTwoPi * -50e3 * t);
    }
    write_capture(path("wide"), iq, kRate_hz);
    IqBlockSource source(path("wide.sigmf-meta"), SourceOptions{{}, {}, {}, 300e3});
    EXPECT_TRUE(source.info().rate_converted);
    EXPECT_EQ(source.info().tuning_offset_hz, 300e3);
    IqBlock block;
    std::vector<std::complex<double>> tones;
    std::uint64_t samples = 0;
    while (source.next(block)) {
        samples += block.i.size();
        // The first and last blocks hold the filters' start and end.
        if (block.index > 0 && block.i.size() == kBlockSamples) {
            tones.push_back(phasor(block, 5e3));
            EXPECT_LT(std::abs(phasor(block, 289375.0)), 0.4e-3) << "the neighbour is 60 dB down";
        }
    }
    // The conversion keeps the duration: 0.5 s at 639375 Hz, give or take
    // the filters' flush.
    EXPECT_NEAR(static_cast<double>(samples), 0.5 * kIqRate_hz, 64.0);
    ASSERT_GE(tones.size(), 2U);
    for (const std::complex<double>& tone : tones) {
        // The pass band of the channel filter and of soxr: flat to 0.01 dB.
        EXPECT_NEAR(std::abs(tone), 0.4, 0.4 * 0.001);
        // One phase in every block: the blocks join without a slip, and
        // the conversion kept the time (the tone starts at phase 0).
        EXPECT_NEAR(std::remainder(std::arg(tone) - std::arg(tones.front()), kTwoPi), 0.0, 1e-3);
    }
    // Neither the channel filter's delay nor soxr's is left: 0.01 rad at
    // 5 kHz is 0.3 µs, a fifth of a sample.
    EXPECT_NEAR(std::arg(tones.front()), 0.0, 0.01) << "the delays are removed";
}

TEST_F(BlockSource, MultiplexBlocksJoinIntoOneDemodulation) {
    synth::FmModulatorSettings modulator;
    modulator.carrier_offset_hz = 1200.0;
    const synth::Capture capture = synth::generate_capture(synth::default_multiplex_settings(), modulator, 0.35);
    write_capture(path("st"), capture.iq, kIqRate_hz);

    // The oracle: the whole capture through one channel filter (its delay
    // taken out, the first sample held before the start and the last after
    // the end) and one demodulator in one go.
    ChannelSelector channel(kIqRate_hz, kChannelBandwidth_hz);
    const std::size_t delay = channel.delay();
    const std::size_t count = capture.iq.size();
    std::vector<double> raw_i(count + delay, 0.0);
    std::vector<double> raw_q(count + delay, 0.0);
    for (std::size_t n = 0; n < count; ++n) {
        raw_i[n] = static_cast<double>(static_cast<float>(capture.iq[n].real()));  // as the cf32 file holds them
        raw_q[n] = static_cast<double>(static_cast<float>(capture.iq[n].imag()));
    }
    std::fill(raw_i.begin() + static_cast<std::ptrdiff_t>(count), raw_i.end(), raw_i[count - 1]);
    std::fill(raw_q.begin() + static_cast<std::ptrdiff_t>(count), raw_q.end(), raw_q[count - 1]);
    channel.prime(raw_i.front(), raw_q.front());
    std::vector<double> filtered_i(raw_i.size());
    std::vector<double> filtered_q(raw_q.size());
    (void)channel.process(raw_i, raw_q, filtered_i, filtered_q);
    const std::vector<double> i(filtered_i.begin() + static_cast<std::ptrdiff_t>(delay), filtered_i.end());
    const std::vector<double> q(filtered_q.begin() + static_cast<std::ptrdiff_t>(delay), filtered_q.end());
    FmDemodChain chain({.input_rate_hz = kIqRate_hz, .decimation = DemodDecimation::by3});
    std::vector<double> work_a(i.size());
    std::vector<double> work_b(i.size());
    std::vector<double> whole(i.size() / 3 + 1);
    whole.resize(chain.process(i, q, work_a, work_b, whole));
    whole.erase(whole.begin(), whole.begin() + 39);  // the start-up the source drops

    MultiplexBlockSource source(path("st.sigmf-meta"), {});
    MultiplexBlock block;
    std::vector<double> joined;
    std::uint64_t blocks = 0;
    while (source.next(block)) {
        EXPECT_EQ(block.index, blocks++);
        EXPECT_EQ(block.first_sample, joined.size());
        EXPECT_DOUBLE_EQ(block.start_s, static_cast<double>(joined.size()) / kMultiplexRate_hz);
        // The history is the end of what came before.
        const std::size_t history = std::min(joined.size(), kHistorySamples);
        ASSERT_EQ(block.history_hz.size(), history);
        EXPECT_TRUE(std::equal(block.history_hz.begin(), block.history_hz.end(),
                               joined.end() - static_cast<std::ptrdiff_t>(history)));
        // The channel power of an amplitude 0.5 carrier: -6.02 dB; what the
        // channel filter takes of its outer sidebands is below 0.01 dB.
        EXPECT_NEAR(block.channel_power_db, 20.0 * std::log10(0.5), 0.01);
        joined.insert(joined.end(), block.multiplex_hz.begin(), block.multiplex_hz.end());
    }
    EXPECT_EQ(blocks, 4U) << "0.35 s is three blocks of 65536 and a part";
    ASSERT_EQ(joined.size(), whole.size());
    EXPECT_TRUE(joined == whole) << "block boundaries leave no trace";
}

TEST_F(BlockSource, APeekedBlockIsHandedOnWithTheStream) {
    // The first block looked at, then the same open source measured whole:
    // the same blocks as a source of its own gives, the first among them.
    std::vector<std::complex<double>> iq(200000);
    for (std::size_t n = 0; n < iq.size(); ++n) {
        iq[n] = std::polar(0.5, 0.01 * static_cast<double>(n) + 1e-7 * static_cast<double>(n * n));
    }
    write_capture(path("c.sigmf-meta"), iq, 1e6);  // converted: the resampler's state runs on
    const SourceOptions options{{}, {}, {}, 100e3};
    auto peeked = std::make_unique<IqBlockSource>(std::make_unique<io::CaptureStream>(path("c.sigmf-meta")), options);
    IqBlock first;
    ASSERT_TRUE(peeked->peek(first));
    IqBlock again;
    ASSERT_TRUE(peeked->peek(again));
    EXPECT_EQ(first.i, again.i);
    IqBlockSource fresh(path("c.sigmf-meta"), options);
    IqBlock a;
    IqBlock b;
    std::size_t blocks = 0;
    while (fresh.next(a)) {
        ASSERT_TRUE(peeked->next(b));
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.i, b.i);
        EXPECT_EQ(a.q, b.q);
        if (blocks++ == 0) {
            EXPECT_EQ(b.i, first.i) << "the peeked block comes first";
        }
    }
    EXPECT_FALSE(peeked->next(b));
    EXPECT_GE(blocks, 2U);
}

TEST(Resampler, SetUpIsRefusedForRatesFarApart) {
    // soxr never returns from the design of a filter for 1e20 -> 639375.
    for (const double input_hz : {1e20, 1e9, 600.0, 0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(Resampler(input_hz, kIqRate_hz), std::invalid_argument) << input_hz;
    }
    EXPECT_NO_THROW(Resampler(io::kMaxSampleRate_hz, kIqRate_hz));
    EXPECT_NO_THROW(Resampler(kMinCaptureRate_hz, kIqRate_hz));
}

TEST_F(BlockSource, RatesBeyondTheReadersAreRefused) {
    // A caller's rate reaches the stream through the capture: refused there,
    // above the maximum, with the file named.
    write_text("a.cf32", std::string(8000, '\x11'));
    try {
        IqBlockSource source(path("a.cf32"), SourceOptions{{}, 1e15, {}, {}});
        ADD_FAILURE() << "taken";
    } catch (const io::CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find("a.cf32: sample rate 1e+15 Hz is above the 100000000 Hz maximum"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(BlockSource, TuningNeedsAChannelInsideTheCapture) {
    std::vector<std::complex<double>> iq(1000, {0.5, 0.0});
    write_capture(path("plain"), iq, kIqRate_hz);
    io::IqCapture centred;
    centred.rate_hz = kIqRate_hz;
    centred.samples = iq;
    centred.center_frequency_hz = 100e6;
    io::write_sigmf(path("centred"), centred, io::SampleType::cf32);
    io::IqCapture slow;
    slow.rate_hz = 150000.0;
    slow.samples = iq;
    io::write_sigmf(path("slow"), slow, io::SampleType::cf32);
    const struct {
        const char* file;
        SourceOptions options;
        const char* message;
    } cases[] = {
        {"plain.sigmf-meta", {{}, {}, 100.3e6, {}}, "states no centre frequency"},
        {"centred.sigmf-meta", {{}, {}, 100.1e6, 1e5}, "not both"},
        {"centred.sigmf-meta", {{}, {}, 100.3e6, {}}, "outside the capture's band"},
        {"plain.sigmf-meta", {{}, {}, {}, -250e3}, "outside the capture's band"},
        {"plain.sigmf-meta", {{}, {}, {}, std::nan("")}, "outside the capture's band"},
        {"slow.sigmf-meta", {}, "below the 200000 Hz"},
    };
    for (const auto& c : cases) {
        try {
            IqBlockSource source(path(c.file), c.options);
            ADD_FAILURE() << c.message << ": taken";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The station by its frequency: 0.1 MHz above the centre.
    IqBlockSource source(path("centred.sigmf-meta"), {{}, {}, 100.1e6, {}});
    EXPECT_NEAR(source.info().tuning_offset_hz, 100e3, 1e-6);
}

}  // namespace
}  // namespace fmana::stream
