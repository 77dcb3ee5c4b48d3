// SPDX-License-Identifier: Apache-2.0
// Operation 'd' on one full block of 65536 I/Q samples, at both input rates:
// the operation alone, and the whole engine call (which also rewrites the
// 600 KB result block and zeroes the scratch arrays).
#include "bench_signal.hpp"
#include "dsp/decimate_fir.hpp"
#include "dsp/fir_tables.hpp"
#include "dsp/fm_discriminator.hpp"
#include "engine/core.hpp"
#include "engine/defaults.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void prepare(fmana::Storage& storage, double rate_hz) {
    fmana::write_default_params(storage.params, fmana::DefaultNames::with);
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(rate_hz);
    storage.input.count = static_cast<double>(fmana::bench::kBlockSamples);
    storage.input.rate_hz = rate_hz;
    std::copy(block.i.begin(), block.i.end(), storage.input.first);
    std::copy(block.q.begin(), block.q.end(), storage.input.second);
}

void BM_DemodulateOperation(benchmark::State& state) {
    const auto rate_hz = static_cast<double>(state.range(0));
    fmana::Engine engine;
    fmana::Storage& storage = fmana::engine_storage(engine);
    prepare(storage, rate_hz);
    // The context is built from the storage's own blocks; the check after the loop relies on the
    // operation writing its status into storage.result.
    fmana::OperationContext ctx{storage.params, storage.result, storage.input, storage.work};
    for (auto _ : state) {
        fmana::demodulate_operation(ctx);
        benchmark::DoNotOptimize(storage.result.demod.rms_deviation_hz);
    }
    if (storage.result.status != 1.0) {
        state.SkipWithError("demodulation failed");
    }
    // Items are I/Q samples, so the reported items per second can be compared directly with the
    // input rate.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fmana::bench::kBlockSamples));
}
// Arguments are integers, which both rates are; the second is exactly twice the first.
BENCHMARK(BM_DemodulateOperation)->Arg(639375)->Arg(1278750)->Unit(benchmark::kMicrosecond);

void BM_DemodulateEngineCall(benchmark::State& state) {
    const auto rate_hz = static_cast<double>(state.range(0));
    fmana::Engine engine;
    fmana::Storage& storage = fmana::engine_storage(engine);
    prepare(storage, rate_hz);
    for (auto _ : state) {
        fmana::fm_analysis_core(storage.work, storage.params, storage.result, fmana::Operation::demodulate,
                                storage.input);
        benchmark::DoNotOptimize(storage.result.demod.rms_deviation_hz);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fmana::bench::kBlockSamples));
}
BENCHMARK(BM_DemodulateEngineCall)->Arg(639375)->Arg(1278750)->Unit(benchmark::kMicrosecond);

// The two stages alone, to see where the time goes.
void BM_Discriminator(benchmark::State& state) {
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(639375.0);
    std::vector<double> out(block.i.size());
    fmana::FmDiscriminator discriminator({.rate_hz = 639375.0});
    for (auto _ : state) {
        // Resetting before each block makes every iteration start from the same state instead of
        // continuing from the end of the previous block.
        discriminator.reset();
        benchmark::DoNotOptimize(discriminator.process(block.i, block.q, out));
        // Makes the compiler assume that `out` is read, so the stores into it cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fmana::bench::kBlockSamples));
}
BENCHMARK(BM_Discriminator)->Unit(benchmark::kMicrosecond);

void BM_FirDecimatorT81(benchmark::State& state) {
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(639375.0);
    // 65536 = 5 * 13107 + 1, so a decimator that also gives an output for the last, incomplete
    // group needs 13108 places; the + 1 provides it.
    std::vector<double> out(block.i.size() / 5 + 1);
    fmana::FirDecimator decimator({.taps = fmana::kFirT81, .factor = 5});
    for (auto _ : state) {
        decimator.reset();
        benchmark::DoNotOptimize(decimator.process(block.i, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fmana::bench::kBlockSamples));
}
BENCHMARK(BM_FirDecimatorT81)->Unit(benchmark::kMicrosecond);

}  // namespace
