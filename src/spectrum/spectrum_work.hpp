// SPDX-License-Identifier: Apache-2.0
// Fixed work buffers of the spectrum subsystem, one set per engine. Each of
// the two analyzer instances (spectrum operation, pilot detection) has its
// own window, data and periodogram buffers; they share the transform buffer,
// the transform plan and the RF power buffer.
#pragma once

#include "common/sizes.hpp"
#include "dsp/fft.hpp"
#include "dsp/window.hpp"

#include <array>
#include <complex>

namespace fmana {

// The window depends only on its type and length, and its coherent gain
// only on them and the transform length: both are kept between calls and
// made again only when one of these changes.
struct AnalyzerBuffers {
    std::array<double, kHalfArray> window{};
    std::array<std::complex<double>, kHalfArray> data{};  // unwindowed samples, or the padded window
    std::array<double, kHalfArray> periodogram{};
    std::array<double, kHalfArray> periodogram_second{};  // the second segment of a real pair
    WindowType window_type = WindowType::none;            // what window holds: none yet
    std::size_t window_length = 0;
    std::size_t coherent_points = 0;  // transform length coherent_gain was taken at; 0: none
    double coherent_gain = 0.0;
};

struct SpectrumWork {
    AnalyzerBuffers operation_analyzer;                        // 20-character instance
    AnalyzerBuffers pilot_analyzer;                            // 15-character instance
    std::array<std::complex<double>, kHalfArray> transform{};  // periodogram transform buffer
    FftPlan fft;                                               // tables and split work arrays of the transform
    std::array<double, kMaxInputSamples> rf_power{};           // linear power of each spectrum point
    // The last windowed spectrum in dB and, in rf_power, the linear powers it
    // was converted from: an RF analysis of exactly these levels takes the
    // powers from there instead of converting the dB values back.
    std::array<double, kHalfArray> linear_levels_db{};
    std::size_t linear_points = 0;  // 0: rf_power holds no analyzer powers
};

struct Workspace;

/// The spectrum subsystem's area of an engine's workspace.
[[nodiscard]] SpectrumWork& spectrum_work(Workspace& work);

}  // namespace fmana
