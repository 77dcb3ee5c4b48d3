// SPDX-License-Identifier: Apache-2.0
// The sample ranges of the four operations that take the caller's
// startSample/stopSample. Every expected value is worked out by hand from the
// rule in sample_range.hpp; the rows marked "differs" are where the rules part.
#include "common/sample_range.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>

namespace fmana {
namespace {

// Checks four rules that turn a requested start and stop, counted from 1 and both inclusive, into
// the samples to use. The spectrum and pilot rules answer in doubles and share one table runner.
// The demodulator and RDS rules answer with a whole offset and count, compared through same and
// printed through text. Rows common to several tables pin the shared behaviour, so changing one
// rule to match another breaks the rows where they part.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Ordered comparisons with NaN are false, so a NaN bound cannot pass a test such as stop - start >
// 16 and counts as no range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inputs first, then the expected bounds, which stay 1-based and may be fractional. As a rule n is
// last - first + 1, so 10.5 to 100.25 gives 90.75; it is checked separately because the spectrum
// cut breaks that relation.
struct AnalyzerCase {
    const char* what;
    double start, stop, count;
    double first, last, n;
};

// Takes the rule as a function pointer, so both double-valued rules run through the same checks.
// EXPECT_EQ lets the remaining rows run after a mismatch, and the row's label tells which one
// failed. Exact equality works because the bounds are whole numbers or binary fractions such as
// 0.25.
void expect_analyzer_cases(AnalyzerRange (*rule)(double, double, double), std::span<const AnalyzerCase> cases) {
    for (const AnalyzerCase& c : cases) {
        const AnalyzerRange r = rule(c.start, c.stop, c.count);
        EXPECT_EQ(r.first, c.first) << c.what;
        EXPECT_EQ(r.last, c.last) << c.what;
        EXPECT_EQ(r.n, c.n) << c.what;
    }
}

// The span is stop - start, not the number of samples: 10 to 26 spans 16 and is ignored, while 10
// to 27 spans 17 and yields 18 samples. It is judged on the stop as requested, before that is
// lowered to the count. That is why 2000 to 3000 of 1000 samples gives last 1000 and n = 1000 -
// 2000 + 1 = -999 instead of the whole input.
TEST(SampleRange, SpectrumRule) {
    // The cap of 32768 sets last and n alike, without regard to first. For 1000 to 60000, n would
    // be 59001, so both become 32768, although 1000 to 32768 holds only 31769 samples. An empty
    // input shows as first 1, last 0, n 0.
    const AnalyzerCase cases[] = {
        {"no range (-1, -1): whole input", -1.0, -1.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"start 0 is no range", 0.0, 500.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"NaN start is no range", kNaN, 500.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"span of exactly 16 is not taken", 10.0, 26.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"span just over 16 is taken", 10.0, 27.0, 1000.0, 10.0, 27.0, 18.0},
        {"fractional bounds kept as they are", 10.5, 100.25, 1000.0, 10.5, 100.25, 90.75},
        {"start below 1 kept (the analyzer refuses it)", 0.5, 100.0, 1000.0, 0.5, 100.0, 100.5},
        {"stop beyond the count ends at the count", 100.0, 2000.0, 1000.0, 100.0, 1000.0, 901.0},
        {"infinite stop ends at the count", 10.0, kInf, 1000.0, 10.0, 1000.0, 991.0},
        {"start beyond the count: n negative", 2000.0, 3000.0, 1000.0, 2000.0, 1000.0, -999.0},
        {"start > stop: whole input", 500.0, 100.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"count 0", -1.0, -1.0, 0.0, 1.0, 0.0, 0.0},
        {"exactly 32768 samples are not cut", 1.0, 32768.0, 65536.0, 1.0, 32768.0, 32768.0},
        {"whole input cut at 32768", -1.0, -1.0, 65536.0, 1.0, 32768.0, 32768.0},
        {"differs: a late range is cut at sample 32768, n stays 32768", 1000.0, 60000.0, 65536.0, 1000.0, 32768.0,
         32768.0},
    };
    expect_analyzer_cases(spectrum_sample_range, cases);
}

// Selection works as in the spectrum rule, but the cap of 8192 is counted from the start, so n
// stays equal to last - first + 1. A start of 1000 gives last = 1000 + 8191 = 9191, and 10.5 gives
// 8201.5.
TEST(SampleRange, PilotRule) {
    const AnalyzerCase cases[] = {
        {"no range (-1, -1): whole input", -1.0, -1.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"start 0 is no range", 0.0, 500.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"span of exactly 16 is not taken", 10.0, 26.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"span just over 16 is taken", 10.0, 27.0, 1000.0, 10.0, 27.0, 18.0},
        {"fractional bounds kept as they are", 10.5, 100.25, 1000.0, 10.5, 100.25, 90.75},
        {"stop beyond the count ends at the count", 100.0, 2000.0, 1000.0, 100.0, 1000.0, 901.0},
        {"start beyond the count: n negative", 2000.0, 3000.0, 1000.0, 2000.0, 1000.0, -999.0},
        {"start > stop: whole input", 500.0, 100.0, 1000.0, 1.0, 1000.0, 1000.0},
        {"count 0", -1.0, -1.0, 0.0, 1.0, 0.0, 0.0},
        {"exactly 8192 samples are not cut", 1.0, 8192.0, 10000.0, 1.0, 8192.0, 8192.0},
        {"8193 samples are cut to 8192", 1.0, 8193.0, 10000.0, 1.0, 8192.0, 8192.0},
        {"whole input cut to 8192", -1.0, -1.0, 65536.0, 1.0, 8192.0, 8192.0},
        {"differs: a late range keeps 8192 samples from its start", 1000.0, 60000.0, 65536.0, 1000.0, 9191.0, 8192.0},
        {"a fractional start moves the cut with it", 10.5, 20000.0, 65536.0, 10.5, 8201.5, 8192.0},
    };
    expect_analyzer_cases(pilot_sample_range, cases);
}

// The expected range uses a zero-based offset and a number of samples, so samples 10 to 111 become
// offset 9 and count 102. An unset range and {0, 0} are different results: the first means no cut
// is made, the second that no samples remain.
struct WholeCase {
    const char* what;
    double start, stop;
    std::size_t count;
    std::optional<WholeSampleRange> range;  // RDS: none when the capture stays whole
};

// Written through a stream: g++ 12 at -O3 for 32 bits warns falsely on
// "{" + std::string (-Wrestrict).
std::string text(const std::optional<WholeSampleRange>& r) {
    // The unset case has to leave first, because the lines below dereference the optional.
    if (!r) {
        return "none";
    }
    std::ostringstream out;
    out << '{' << r->offset << ", " << r->count << '}';
    return out.str();
}

// Once both sides agree on being set, !a settles the case where both are unset before either is
// dereferenced. An unset range therefore never equals {0, 0}.
bool same(const std::optional<WholeSampleRange>& a, const std::optional<WholeSampleRange>& b) {
    return a.has_value() == b.has_value() && (!a || (a->offset == b->offset && a->count == b->count));
}

// A stop past the data is lowered to the loaded count: 100 to 2000 of 1000 gives offset 99 and
// count 1000 - 99 = 901. A start of 1000 still leaves one sample, and 1001 leaves none. The start
// of 1e12 does not fit a 32-bit size_t, and converting such a double is undefined, so it has to be
// compared before it is converted.
TEST(SampleRange, DemodulatorRule) {
    // The rule never leaves a range unset: an empty one is {0, 0}.
    const WholeCase cases[] = {
        {"no range (-1, -1): all loaded", -1.0, -1.0, 1000, WholeSampleRange{0, 1000}},
        {"start 0 is no range", 0.0, 500.0, 1000, WholeSampleRange{0, 1000}},
        {"NaN stop is no range", 10.0, kNaN, 1000, WholeSampleRange{0, 1000}},
        {"span of exactly 100 is not taken", 10.0, 110.0, 1000, WholeSampleRange{0, 1000}},
        {"span just over 100: samples 10..111", 10.0, 111.0, 1000, WholeSampleRange{9, 102}},
        {"fractional bounds truncated to 10..111", 10.9, 111.9, 1000, WholeSampleRange{9, 102}},
        {"differs: start below 1 starts at sample 1", 0.5, 150.0, 1000, WholeSampleRange{0, 150}},
        {"stop beyond the loaded samples ends there", 100.0, 2000.0, 1000, WholeSampleRange{99, 901}},
        {"infinite stop ends at the loaded samples", 10.0, kInf, 1000, WholeSampleRange{9, 991}},
        {"start on the last sample", 1000.0, 3000.0, 1000, WholeSampleRange{999, 1}},
        {"differs: start one past the data leaves nothing", 1001.0, 3000.0, 1000, WholeSampleRange{0, 0}},
        {"differs: start far beyond the data leaves nothing", 1e12, 2e12, 65536, WholeSampleRange{0, 0}},
        {"start > stop: all loaded", 500.0, 100.0, 1000, WholeSampleRange{0, 1000}},
        {"nothing loaded", -1.0, -1.0, 0, WholeSampleRange{0, 0}},
        {"a range with nothing loaded", 10.0, 200.0, 0, WholeSampleRange{0, 0}},
    };
    for (const WholeCase& c : cases) {
        // Holding the result in an optional lets same and text serve this rule and the RDS rule
        // alike.
        const std::optional<WholeSampleRange> got = demodulator_sample_range(c.start, c.stop, c.count);
        EXPECT_TRUE(same(got, c.range)) << c.what << ": got " << text(got) << ", want " << text(c.range);
    }
}

// The span is measured before the bounds are truncated: 1 to 101.5 spans 100.5 and is taken,
// giving 101 samples, though the truncated 1 to 101 spans only 100. A start of 0.5 truncates to 0,
// which is no sample, and the capture stays whole where the demodulator rule would begin at sample
// 1.
TEST(SampleRange, RdsCaptureRule) {
    const WholeCase cases[] = {
        {"no range (-1, -1): capture whole", -1.0, -1.0, 1000, std::nullopt},
        {"start 0 is no range", 0.0, 500.0, 1000, std::nullopt},
        {"span of exactly 100 is not taken", 10.0, 110.0, 1000, std::nullopt},
        {"span just over 100: samples 10..111", 10.0, 111.0, 1000, WholeSampleRange{9, 102}},
        {"fractional bounds truncated to 10..111", 10.9, 111.9, 1000, WholeSampleRange{9, 102}},
        {"fractional stop truncated: samples 1..101", 1.0, 101.5, 1000, WholeSampleRange{0, 101}},
        {"differs: start below 1 leaves the capture whole", 0.5, 150.0, 1000, std::nullopt},
        {"stop beyond the capture ends there", 100.0, 2000.0, 1000, WholeSampleRange{99, 901}},
        {"start on the last sample", 1000.0, 3000.0, 1000, WholeSampleRange{999, 1}},
        {"differs: start one past the capture leaves it whole", 1001.0, 3000.0, 1000, std::nullopt},
        {"differs: start far beyond the capture leaves it whole", 1e12, 2e12, 327680, std::nullopt},
        {"start > stop: capture whole", 500.0, 100.0, 1000, std::nullopt},
        {"empty capture", 10.0, 200.0, 0, std::nullopt},
    };
    for (const WholeCase& c : cases) {
        const std::optional<WholeSampleRange> got = rds_capture_sample_range(c.start, c.stop, c.count);
        // Comparing the optional itself makes a returned {0, 0} fail where nullopt is wanted, as
        // with a start past the end or an empty capture.
        EXPECT_TRUE(same(got, c.range)) << c.what << ": got " << text(got) << ", want " << text(c.range);
    }
}

}  // namespace
}  // namespace fmana
