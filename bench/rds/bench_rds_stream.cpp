// SPDX-License-Identifier: Apache-2.0
// The whole-recording RDS decoder on 60 s of signal: from the multiplex
// (127875 Hz) alone, and from I/Q at 639375 Hz with the FM demodulator in
// 65536-sample blocks in front, as `fmana rds --jsonl` runs it (without
// reading the file and writing the lines). 6 s of the generator's standard
// signal (stereo, RDS with PS and RadioText, C/N 30 dB) is decoded ten times
// in a row by one decoder, its state carried on. The counter
// real_time_factor is seconds of signal decoded per second; the goal from
// I/Q is 150. At the sensitivity limit (C/N 11 dB) most blocks are decoded
// from their soft symbols: the multiplex of such a signal decoded alone,
// and one soft block decision.
#include "dsp/fm_demodulator.hpp"
#include "rds/code/rds_code.hpp"
#include "rds/stream/rds_stream.hpp"
#include "rds/stream/soft_block.hpp"

#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <complex>
#include <random>
#include <vector>

namespace {

using namespace fmana;

constexpr double kCaptureRate_hz = 639375.0;
constexpr double kMultiplexRate_hz = 127875.0;
constexpr double kPiece_s = 6.0;
constexpr int kRepeats = 10;  // 60 s a run
constexpr std::size_t kBlock = 65536;

class CountingSink : public RdsStreamSink {
public:
    std::size_t groups = 0;
    void group(const RdsRawGroup& /*group*/) override { ++groups; }
};

const synth::Capture& capture() {
    static const synth::Capture signal = [] {
        synth::FmModulatorSettings modulator;
        modulator.carrier_to_noise_db = 30.0;
        modulator.seed = 20261215;
        return synth::generate_capture(synth::default_multiplex_settings(), modulator, kPiece_s);
    }();
    return signal;
}

const std::vector<double>& multiplex() {
    static const std::vector<double> signal =
        synth::compose_multiplex(synth::default_multiplex_settings(), kMultiplexRate_hz,
                                 static_cast<std::size_t>(kPiece_s * kMultiplexRate_hz))
            .multiplex_hz;
    return signal;
}

// The decoder over a multiplex at rate_hz, kRepeats times in a row, its state carried on.
void decode_multiplex(benchmark::State& state, const std::vector<double>& x, double rate_hz) {
    std::size_t groups = 0;
    for (auto _ : state) {
        RdsStreamDecoder decoder(rate_hz);
        CountingSink sink;
        for (int r = 0; r < kRepeats; ++r) {
            for (std::size_t from = 0; from < x.size(); from += kBlock) {
                decoder.process(std::span(x).subspan(from, std::min(kBlock, x.size() - from)), sink);
            }
        }
        decoder.finish(sink);
        groups = sink.groups;
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPiece_s * kRepeats, benchmark::Counter::kIsRate);
}

void BM_StreamFromMultiplex(benchmark::State& state) {
    decode_multiplex(state, multiplex(), kMultiplexRate_hz);
}
BENCHMARK(BM_StreamFromMultiplex)->Unit(benchmark::kMillisecond);

void BM_StreamFromIq(benchmark::State& state) {
    const std::span<const std::complex<double>> iq = capture().iq;
    std::vector<double> out;
    out.reserve(kBlock);
    std::size_t groups = 0;
    for (auto _ : state) {
        FmDemodulator demodulator({.input_rate_hz = kCaptureRate_hz});
        RdsStreamDecoder decoder(kMultiplexRate_hz);
        CountingSink sink;
        for (int r = 0; r < kRepeats; ++r) {
            for (std::size_t from = 0; from < iq.size(); from += kBlock) {
                out.clear();
                demodulator.process(iq.subspan(from, std::min(kBlock, iq.size() - from)), out);
                decoder.process(out, sink);
            }
        }
        decoder.finish(sink);
        groups = sink.groups;
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPiece_s * kRepeats, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamFromIq)->Unit(benchmark::kMillisecond);

// The demodulated multiplex (213125 Hz) of 6 s of the standard signal at C/N 11 dB.
const std::vector<double>& weak_multiplex() {
    static const std::vector<double> signal = [] {
        synth::FmModulatorSettings modulator;
        modulator.carrier_to_noise_db = 11.0;
        modulator.seed = 20261215;
        const auto weak = synth::generate_capture(synth::default_multiplex_settings(), modulator, kPiece_s);
        FmDemodulator demodulator({.input_rate_hz = kCaptureRate_hz, .decimation = DemodDecimation::by3});
        std::vector<double> multiplex;
        demodulator.process(weak.iq, multiplex);
        return multiplex;
    }();
    return signal;
}

void BM_StreamAtSensitivityLimit(benchmark::State& state) {
    decode_multiplex(state, weak_multiplex(), kCaptureRate_hz / 3.0);
}
BENCHMARK(BM_StreamAtSensitivityLimit)->Unit(benchmark::kMillisecond);

// One block's soft decision: 27 symbols of a block with noise (about six in
// a hundred of the wrong sign).
void BM_SoftBlockDecision(benchmark::State& state) {
    const RdsSoftBlockDecoder decoder;
    std::mt19937_64 random(5);
    std::normal_distribution<double> noise(0.0, 0.6);
    std::array<double, kRdsBlockSymbols> symbols{};
    for (double& v : symbols) {
        v = (random() % 2 == 0 ? 1.0 : -1.0) + noise(random);
    }
    const std::uint16_t syndrome = rds_offset_syndrome(BlockType::B);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.decode(symbols, 5.0, syndrome));
    }
}
BENCHMARK(BM_SoftBlockDecision);

}  // namespace
