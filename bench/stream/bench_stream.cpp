// SPDX-License-Identifier: Apache-2.0
// The whole-recording pipeline on 60 s of the standard stereo capture:
// `fmana analyze --recording` as a separate process (its real-time factor
// and peak resident memory), at 639375 Hz and from a 2.4 MHz cu8 capture
// with the station 300 kHz off centre; and the stages in this process:
// reading and demodulating, and measuring one block.
#include "stream/block_analyzer.hpp"
#include "support/child_process.hpp"

#include <fmana/capture.hpp>
#include <fmana/stream.hpp>
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kRecording_s = 60.0;

// 60 s of cu8 at rate_hz: a piece of the standard capture repeated (its 1 kHz
// tone and pilot make whole cycles in the piece, so the copies join
// smoothly), written once per run into the temporary directory.
// The captures written, removed when the benchmark ends.
struct CaptureFiles {
    std::map<double, std::filesystem::path> paths;
    CaptureFiles() = default;
    CaptureFiles(const CaptureFiles&) = delete;
    CaptureFiles& operator=(const CaptureFiles&) = delete;
    ~CaptureFiles() {
        for (const auto& [rate_hz, path] : paths) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

std::filesystem::path capture_file(double rate_hz) {
    static CaptureFiles captures;
    std::map<double, std::filesystem::path>& files = captures.paths;
    auto found = files.find(rate_hz);
    if (found != files.end()) {
        return found->second;
    }
    const double piece_s = rate_hz > 1e6 ? 2.0 : 5.0;
    fmana::synth::FmModulatorSettings modulator;
    modulator.rate_hz = rate_hz;
    modulator.carrier_offset_hz = rate_hz > 1e6 ? 300e3 : 0.0;
    const fmana::synth::Capture capture =
        fmana::synth::generate_capture(fmana::synth::default_multiplex_settings(), modulator, piece_s);
    fmana::io::IqCapture piece;
    piece.rate_hz = rate_hz;
    piece.samples = capture.iq;
    const std::filesystem::path piece_file =
        std::filesystem::temp_directory_path() / ("fmana_bench_piece_" + std::to_string(::getpid()) + ".cu8");
    fmana::io::write_raw(piece_file, piece, fmana::io::SampleType::cu8);
    std::ifstream in(piece_file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(piece_file);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("fmana_bench_" + std::to_string(::getpid()) + "_" + std::to_string(static_cast<long>(rate_hz)) + ".cu8");
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < static_cast<int>(kRecording_s / piece_s); ++k) {
        out << bytes;
    }
    files[rate_hz] = file;
    return file;
}

// Args: capture rate (Hz), threads.
void BM_AnalyzeRecording(benchmark::State& state) {
    const auto rate_hz = static_cast<double>(state.range(0));
    const std::filesystem::path file = capture_file(rate_hz);
    std::vector<std::string> arguments = {"fmana",
                                          "analyze",
                                          file.string(),
                                          "--rate",
                                          std::to_string(state.range(0)),
                                          "--recording",
                                          "--threads",
                                          std::to_string(state.range(1))};
    if (rate_hz > 1e6) {
        arguments.insert(arguments.end(), {"--offset", "300000"});
    }
    long peak_kb = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const fmana::test::ChildRun run = fmana::test::run_child(FMANA_CLI_PATH, arguments);
        if (!run.ok) {
            state.SkipWithError("fmana analyze failed");
            return;
        }
        seconds = run.seconds;
        peak_kb = run.peak_memory_kb;
        state.SetIterationTime(seconds);
    }
    state.counters["x_real_time"] = kRecording_s / seconds;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_AnalyzeRecording)
    ->Args({639375, 1})
    ->Args({639375, 2})
    ->Args({2400000, 2})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// Reading and demodulating alone: the part that runs in order.
void BM_ReadAndDemodulate(benchmark::State& state) {
    const std::filesystem::path file = capture_file(static_cast<double>(state.range(0)));
    fmana::stream::SourceOptions options;
    options.raw_rate_hz = static_cast<double>(state.range(0));
    if (state.range(0) > 1000000) {
        options.offset_hz = 300e3;
    }
    for (auto _ : state) {
        fmana::stream::MultiplexBlockSource source(file, options);
        fmana::stream::MultiplexBlock block;
        std::size_t samples = 0;
        while (source.next(block)) {
            samples += block.multiplex_hz.size();
        }
        benchmark::DoNotOptimize(samples);
    }
    state.counters["x_real_time"] =
        benchmark::Counter(kRecording_s * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndDemodulate)->Arg(639375)->Arg(2400000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Measuring one block: the part that runs on the worker threads.
void BM_AnalyzeBlock(benchmark::State& state) {
    const std::filesystem::path file = capture_file(639375.0);
    fmana::stream::SourceOptions options;
    options.raw_rate_hz = 639375.0;
    fmana::stream::MultiplexBlockSource source(file, options);
    fmana::stream::MultiplexBlock block;
    source.next(block);
    source.next(block);  // one with history
    fmana::stream::BlockAnalyzer analyzer;
    fmana::stream::BlockFigures figures;
    fmana::stream::BlockTotals totals;
    for (auto _ : state) {
        analyzer.analyze(block, figures, totals);
        benchmark::DoNotOptimize(figures);
    }
    const double block_s = static_cast<double>(block.multiplex_hz.size()) / block.rate_hz;
    state.counters["x_real_time"] =
        benchmark::Counter(block_s * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyzeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
