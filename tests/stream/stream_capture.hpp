// SPDX-License-Identifier: Apache-2.0
// Generated captures written to files for the streaming tests.
#pragma once

#include <fmana/capture.hpp>
#include <fmana/stream.hpp>
#include <fmana/synth.hpp>

#include <filesystem>
#include <span>

namespace fmana::test {

/// A SigMF cf32 recording of iq at rate_hz.
inline void write_capture(const std::filesystem::path& file, std::span<const std::complex<double>> iq, double rate_hz,
                          io::SampleType type = io::SampleType::cf32) {
    io::IqCapture capture;
    capture.rate_hz = rate_hz;
    capture.samples.assign(iq.begin(), iq.end());
    io::write_sigmf(file, capture, type);
}

/// The whole recording measured with threads block analyzers.
inline stream::RecordingReport measure(const std::filesystem::path& file, const stream::SourceOptions& options = {},
                                       unsigned threads = 1) {
    stream::MultiplexBlockSource source(file, options);
    stream::AnalysisOptions analysis;
    analysis.threads = threads;
    return stream::analyze_recording(source, analysis);
}

}  // namespace fmana::test
