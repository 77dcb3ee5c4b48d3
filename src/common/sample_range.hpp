// SPDX-License-Identifier: Apache-2.0
// The samples an operation analyses, chosen from the caller's startSample and
// stopSample (numbered from 1). Every rule takes the caller's range only when
// start > 0 and the range is longer than the rule's minimum span, and the
// whole input otherwise. Past that the rules differ, each for its user:
//
// - The spectrum analyzer (spectrum and pilot operations) takes the bounds as
//   they are, fractions included: it truncates the first itself and checks
//   both against its arrays, so a range outside the data fails there. A
//   caller's range counts when it is longer than 16 samples.
//   The spectrum operation cuts a long range at sample 32768 of the input,
//   not 32768 samples after its start: a range that starts later keeps fewer
//   samples, while n, from which the operation chooses its resolution
//   bandwidth, stays 32768. Beside the pilot rule this reads like a slip,
//   but the published spectra depend on it.
//   The pilot detection wants a fixed length wherever the range starts (8192
//   samples: about 64 ms at 127875 Hz, enough for a 500 Hz RBW), so it cuts
//   8192 samples after the first.
// - The demodulator works in whole samples, and a range must be longer than
//   100 of them (the demodulator refuses fewer than 200 in any case). A first
//   sample below 1 is taken as 1; a range wholly past the loaded samples
//   leaves none, which the operation reports as too few.
// - The RDS entry point applies the caller's range, with the demodulator's
//   minimum span, once to its whole capture before cutting it into blocks,
//   so that the blocks join without gaps. A range that does not start on a sample of the capture (first below
//   1 or past the end) is not applied at all: the capture stays whole, as if
//   no range had been given.
#pragma once

#include "common/array_places.hpp"
#include "common/sizes.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace fmana {

/// A range for the spectrum analyzer: first and last sample (from 1, possibly
/// fractional or past the data) and n, the samples the operation counts.
struct AnalyzerRange {
    double first;
    double last;
    double n;
};

/// A range of whole samples: the first one's place (from 0) and the count.
struct WholeSampleRange {
    std::size_t offset;
    std::size_t count;
};

/// A caller's range is taken only when it is longer than this many samples.
inline constexpr double kAnalyzerMinSpan = 16.0;
inline constexpr double kDemodulatorMinSpan = 100.0;

/// The spectrum operation analyses at most this many samples (the analyzer's buffers).
inline constexpr double kSpectrumMaxSamples = static_cast<double>(kHalfArray);
/// The pilot detection analyses at most this many samples (about 64 ms at
/// 127875 Hz: enough for a 500 Hz RBW).
inline constexpr double kPilotMaxSamples = 8192.0;

/// True when the caller's range start..stop is to be used.
[[nodiscard]] constexpr bool caller_range_given(double start, double stop, double min_span) {
    return start > 0.0 && start + min_span < stop;
}

/// Spectrum operation: start..min(stop, count) when given, else 1..count; a
/// range of more than 32768 samples ends at sample 32768 with n = 32768.
[[nodiscard]] constexpr AnalyzerRange spectrum_sample_range(double start, double stop, double count) {
    AnalyzerRange range{1.0, count, 0.0};
    if (caller_range_given(start, stop, kAnalyzerMinSpan)) {
        range.first = start;
        range.last = std::min(stop, count);
    }
    range.n = range.last - range.first + 1.0;
    if (range.n > kSpectrumMaxSamples) {
        range.n = kSpectrumMaxSamples;
        range.last = kSpectrumMaxSamples;
    }
    return range;
}

/// Pilot detection: start..min(stop, count) when given, else 1..count; at most
/// 8192 samples from the first.
[[nodiscard]] constexpr AnalyzerRange pilot_sample_range(double start, double stop, double count) {
    AnalyzerRange range{1.0, count, 0.0};
    if (caller_range_given(start, stop, kAnalyzerMinSpan)) {
        range.first = start;
        range.last = std::min(stop, count);
    }
    range.n = range.last - range.first + 1.0;
    if (range.n > kPilotMaxSamples) {
        range.n = kPilotMaxSamples;
        range.last = range.first + kPilotMaxSamples - 1.0;
    }
    return range;
}

/// Demodulator: samples max(trunc(start), 1) .. min(trunc(stop), loaded) when
/// given, else all loaded samples; empty when that range is.
/// loaded: samples in the input buffer (at most kMaxInputSamples).
[[nodiscard]] constexpr WholeSampleRange demodulator_sample_range(double start, double stop, std::size_t loaded) {
    std::size_t first = 1;
    std::size_t last = loaded;
    if (caller_range_given(start, stop, kDemodulatorMinSpan)) {
        first = std::max<std::size_t>(array_places(start, loaded + 1), 1);
        last = array_places(stop, loaded);
    }
    return last >= first ? WholeSampleRange{first - 1, last - first + 1} : WholeSampleRange{0, 0};
}

/// RDS entry point: samples trunc(start) .. min(trunc(stop), count) of the
/// capture of count samples when given and when trunc(start) is a sample of
/// the capture; otherwise nothing, and the capture stays whole.
[[nodiscard]] constexpr std::optional<WholeSampleRange> rds_capture_sample_range(double start, double stop,
                                                                                 std::size_t count) {
    if (!caller_range_given(start, stop, kDemodulatorMinSpan)) {
        return std::nullopt;
    }
    const std::size_t first = array_places(start, count + 1);
    const std::size_t last = array_places(stop, count);
    if (first >= 1 && last >= first) {
        return WholeSampleRange{first - 1, last - first + 1};
    }
    return std::nullopt;
}

}  // namespace fmana
