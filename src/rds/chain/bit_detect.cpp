// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/bit_detect.hpp"
#include "rds/chain/rds_messages.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace fmana {
namespace {

constexpr double kRateTolerance_hz = 0.5;
constexpr std::size_t kMinSamples = 45;  // five bits
// Start search: first over the opening 684 starts with the level of the
// opening 702 samples, then over the rest of the signal.
constexpr std::size_t kFirstStarts = 684;
constexpr std::size_t kLevelSamples = 702;
constexpr std::size_t kSecondFrom = 693;
constexpr double kThresholdShare = 1.0 / 3.0;  // of the template's energy times the peak level
// Timing: a mid-bit transition is looked for within 2.5 samples of where
// the timing expects it, and moves the timing by an eighth of its distance.
// The fraction averages the transition's jitter in noise over about eight
// bits, yet follows a bit-rate error of 0.03 % (0.003 samples a bit) with a
// lag of 0.02 samples.
constexpr double kSearchHalfWidth = 2.5;
constexpr double kTimingGain = 0.125;

struct Correlation {
    bool found = false;
    double largest = 0.0;
    double smallest = 0.0;
    std::size_t at_largest = 0;
    std::size_t at_smallest = 0;
};

Correlation correlate(std::span<const double> w, const std::array<double, kRdsTemplateTaps>& g, std::size_t from,
                      std::size_t to) {
    Correlation c;
    for (std::size_t p = from; p < to && p + kRdsTemplateTaps <= w.size(); ++p) {
        const double value = std::inner_product(g.begin(), g.end(), w.begin() + static_cast<std::ptrdiff_t>(p), 0.0);
        if (!c.found || value > c.largest) {
            c.largest = value;
            c.at_largest = p;
        }
        if (!c.found || value < c.smallest) {
            c.smallest = value;
            c.at_smallest = p;
        }
        c.found = true;
    }
    return c;
}

class SymbolTracker {
public:
    SymbolTracker(std::span<const double> w, const std::array<double, kRdsTemplateTaps>& g, double samples_per_bit)
        : w_(w), half_(samples_per_bit / 2.0) {
        std::copy_n(g.begin(), kRdsSymbolTaps, symbol_.begin());
    }

    /// True when a symbol starting at t lies wholly in the signal.
    [[nodiscard]] bool fits(double t) const {
        return t >= -0.5 && std::floor(t + 0.5) + static_cast<double>(kRdsSymbolTaps) <= static_cast<double>(w_.size());
    }

    /// Matched filter of one symbol starting at t (rounded to a sample).
    [[nodiscard]] double soft(double t) const {
        const auto anchor = static_cast<std::size_t>(std::max(0.0, std::floor(t + 0.5)));
        return std::inner_product(symbol_.begin(), symbol_.end(), w_.begin() + static_cast<std::ptrdiff_t>(anchor),
                                  0.0);
    }

    /// Moves t towards the symbol's mid-bit transition, which falls half a
    /// bit after its start and runs from the sign of the symbol's first
    /// half to the other (a boundary transition runs the other way).
    [[nodiscard]] double retime(double t, double symbol_sign) const {
        const double expected = t + half_;
        const double lo = std::max(0.0, std::floor(expected - kSearchHalfWidth));
        const double hi = std::min(static_cast<double>(w_.size()) - 2.0, std::floor(expected + kSearchHalfWidth));
        double best = 0.0;
        bool found = false;
        const auto first = static_cast<std::size_t>(lo);
        for (std::size_t k = first; hi >= 0.0 && static_cast<double>(k) <= hi; ++k) {
            const double i = static_cast<double>(k);
            const double a = w_[k];
            const double b = w_[k + 1];
            const bool falls = symbol_sign > 0.0 && a > 0.0 && b <= 0.0;
            const bool rises = symbol_sign <= 0.0 && a < 0.0 && b >= 0.0;
            if (!falls && !rises) {
                continue;
            }
            const double x = i + a / (a - b);
            if (!found || std::abs(x - expected) < std::abs(best - expected)) {
                best = x;
                found = true;
            }
        }
        return found ? t + kTimingGain * (best - expected) : t;
    }

private:
    std::span<const double> w_;
    std::array<double, kRdsSymbolTaps> symbol_{};
    double half_;
};

BitDetectResult failure(DetectOutcome outcome, std::string_view message) {
    BitDetectResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}

}  // namespace

BitDetectResult rds_detect_bits(std::span<const double> baseband, double rate_hz, std::span<std::uint8_t> bits,
                                std::span<double> soft) {
    if (!(std::abs(rate_hz - kRdsBasebandRate_hz) <= kRateTolerance_hz)) {
        return failure(DetectOutcome::bad_rate, rds_message::kDetectRate);
    }
    if (baseband.size() < kMinSamples) {
        return failure(DetectOutcome::too_short, rds_message::kDetectTooShort);
    }
    if (!std::all_of(baseband.begin(), baseband.end(), [](double v) { return std::isfinite(v); })) {
        return failure(DetectOutcome::no_data, rds_message::kDetectNoData);
    }
    const auto g = rds_symbol_template();
    const double energy = std::inner_product(g.begin(), g.end(), g.begin(), 0.0);
    double level = 0.0;
    for (std::size_t i = 0; i < std::min(kLevelSamples, baseband.size()); ++i) {
        level = std::max(level, std::abs(baseband[i]));
    }
    const double threshold = energy * level * kThresholdShare;

    // Start: the strongest (or most negative) template match above the threshold.
    std::size_t start = 0;
    bool found = false;
    struct Range {
        std::size_t from, to;
    };
    const std::array<Range, 2> searches = {Range{0, kFirstStarts}, Range{kSecondFrom, baseband.size()}};
    for (const Range& range : searches) {
        const Correlation c = correlate(baseband, g, range.from, range.to);
        if (c.found && c.largest > threshold) {
            start = c.at_largest;
        } else if (c.found && c.smallest < -threshold) {
            start = c.at_smallest;
        } else {
            continue;
        }
        found = true;
        break;
    }
    if (!found) {
        return failure(DetectOutcome::no_data, rds_message::kDetectNoData);
    }

    const std::size_t capacity = std::min({bits.size(), soft.size(), kRdsMaxBits});
    const double samples_per_bit = rate_hz / kRdsBitRate_hz;
    const SymbolTracker tracker(baseband, g, samples_per_bit);
    struct Tracked {
        double t;     // the symbol's start, retimed
        double soft;  // its matched filter's output there
    };
    const auto track = [&](double t) {
        const double retimed = tracker.retime(t, tracker.soft(t));
        return Tracked{retimed, tracker.soft(retimed)};
    };

    // Backward from the start (nearest bit first), then reversed into place.
    std::size_t before = 0;
    for (double t = static_cast<double>(start) - samples_per_bit; before < capacity && tracker.fits(t);
         t -= samples_per_bit) {
        const Tracked tracked = track(t);
        soft[before++] = tracked.soft;
        t = tracked.t;
    }
    // By index: comparing span iterators would make the library export a
    // symbol of the standard library.
    for (std::size_t k = 0; k < before / 2; ++k) {
        std::swap(soft[k], soft[before - 1 - k]);
    }
    std::size_t count = before;
    for (double t = static_cast<double>(start); count < capacity && tracker.fits(t); t += samples_per_bit) {
        const Tracked tracked = track(t);
        soft[count++] = tracked.soft;
        t = tracked.t;
    }

    // Differential decoding: the data bit is the change of the symbol's sign.
    bool previous = false;
    for (std::size_t i = 0; i < count; ++i) {
        const bool raw = soft[i] > 0.0;
        bits[i] = raw != previous ? 1 : 0;
        previous = raw;
    }
    BitDetectResult result;
    result.outcome = DetectOutcome::detected;
    result.bit_count = count;
    result.start = start;
    return result;
}

}  // namespace fmana
