// SPDX-License-Identifier: Apache-2.0
// The RDS chain on 65536 multiplex samples at 127875 Hz (0.51 s of signal,
// the most one RDS analysis receives): the front end alone, bit detection
// with synchronisation and decoding, and the whole chain. The goal is 1000
// times real time: the whole chain under 0.51 ms.
#include "rds/chain/bit_detect.hpp"
#include "rds/chain/block_sync.hpp"
#include "rds/chain/front_end.hpp"
#include "rds/chain/group_decode.hpp"
#include "rds/chain/rds_receive.hpp"

#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace fmana;

// Times the RDS chain in three cuts over one cached test signal. Each benchmark allocates its work
// buffers ahead of its loop, so allocation stays out of the iterations, and the stages fill those
// buffers through spans. The middle cut runs the front end once beforehand and loops only over the
// later stages, each taking the output of the one before. Every loop hands a result to
// DoNotOptimize, which keeps the compiler from dropping the work.
constexpr double kRate_hz = 127875.0;
constexpr std::size_t kSamples = 65536;

const std::vector<double>& multiplex() {
    static const std::vector<double> signal =
        synth::compose_multiplex(synth::default_multiplex_settings(), kRate_hz, kSamples).multiplex_hz;
    return signal;
}

// Two views of 32768 samples into the static vector, without a copy; they stay valid because that
// vector lives until the program ends. first() needs kSamples to be at least 32768, and the second
// half takes whatever remains.
SplitSignal split() {
    const std::span<const double> x(multiplex());
    return {x.first(32768), x.subspan(32768)};
}

void BM_FrontEnd(benchmark::State& state) {
    std::vector<double> baseband(kSamples / 12);
    std::vector<double> quadrature(kSamples / 12);
    FrontEndSettings settings;
    settings.carrier_from_signal = state.range(0) != 0;
    for (auto _ : state) {
        const auto r = rds_front_end(split(), settings, baseband, quadrature);
        benchmark::DoNotOptimize(r.baseband_count);
    }
}
BENCHMARK(BM_FrontEnd)->Arg(0)->Arg(1)->ArgName("carrier_from_signal")->Unit(benchmark::kMicrosecond);

void BM_BitsSyncDecode(benchmark::State& state) {
    std::vector<double> baseband(kSamples / 12);
    std::vector<double> quadrature(kSamples / 12);
    const auto fe = rds_front_end(split(), FrontEndSettings{}, baseband, quadrature);
    std::vector<std::uint8_t> bits(kRdsMaxBits);
    std::vector<double> soft(kRdsMaxBits);
    for (auto _ : state) {
        // Only the first baseband_count values are passed on, not the full buffer of 65536 / 12 =
        // 5461.
        const auto d = rds_detect_bits(std::span(baseband).first(fe.baseband_count), fe.baseband_rate_hz, bits, soft);
        const auto sync = rds_block_sync(std::span(bits).first(d.bit_count), true);
        const auto groups = rds_decode_groups(sync.decoded(), {'B', '5'});
        benchmark::DoNotOptimize(groups.all_groups);
    }
}
BENCHMARK(BM_BitsSyncDecode)->Unit(benchmark::kMicrosecond);

void BM_WholeChain(benchmark::State& state) {
    std::vector<double> baseband(kSamples / 12);
    std::vector<double> quadrature(kSamples / 12);
    std::vector<std::uint8_t> bits(kRdsMaxBits);
    std::vector<double> soft(kRdsMaxBits);
    for (auto _ : state) {
        const auto r = rds_receive(split(), RdsReceiveSettings{}, {baseband, quadrature, bits, soft});
        benchmark::DoNotOptimize(r.groups.all_groups);
    }
    // kIsRate divides by the measured time: 1000 iterations stand for 512.5 s of signal, so 0.5 s
    // of measuring gives 1025.
    state.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kSamples) / kRate_hz,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeChain)->Unit(benchmark::kMicrosecond);

}  // namespace
