// SPDX-License-Identifier: Apache-2.0
// Fixed work buffers of the spectrum subsystem, one set per engine. Each of
// the two analyzer instances (spectrum operation, pilot detection) has its
// own window, data and periodogram buffers; they share the transform buffer,
// the transform plan and the RF power buffer.
#pragma once

#include "common/sizes.hpp"
#include "spectrum/fft.hpp"

#include <array>
#include <complex>

namespace fmana {

struct AnalyzerBuffers {
    std::array<double, kHalfArray> window{};
    std::array<std::complex<double>, kHalfArray> data{};  // unwindowed samples, or the padded window
    std::array<double, kHalfArray> periodogram{};
};

struct SpectrumWork {
    AnalyzerBuffers operation_analyzer;                        // 20-character instance
    AnalyzerBuffers pilot_analyzer;                            // 15-character instance
    std::array<std::complex<double>, kHalfArray> transform{};  // periodogram transform buffer
    FftPlan fft;                                               // tables and split work arrays of the transform
    std::array<double, kMaxInputSamples> rf_power{};           // linear power of each spectrum point
};

struct Workspace;

/// The spectrum subsystem's area of an engine's workspace.
[[nodiscard]] SpectrumWork& spectrum_work(Workspace& work);

}  // namespace fmana
