// SPDX-License-Identifier: Apache-2.0
#include "audio/crosstalk.hpp"

#include <fmana/audio_messages.hpp>

#include <algorithm>
#include <cmath>

namespace fmana {

namespace {

// Merges the left and right tone lists into one list of test tones, then reads how far the two
// spectra differ at each. The strongest level over both lists sets one shared threshold, so it
// must be known before either list is filtered. Left tones are entered first, because a right tone
// is compared with what is already listed to decide whether it is appended or marks an entry as
// both. TestTones writes straight into the result's figures, and the final loop reads the
// frequencies back from there.
std::size_t usable(const ChannelTones& tones) {
    return std::min({count_from(tones.count, kMaxTones), tones.frequency_hz.size(), tones.level_db.size()});
}

double strongest_db(const ChannelTones& tones, std::size_t n) {
    double strongest = kNoLevel_db;
    for (std::size_t k = 0; k < n; ++k) {
        if (tones.level_db[k] > strongest) {
            strongest = tones.level_db[k];
        }
    }
    return strongest;
}

class TestTones {
public:
    explicit TestTones(CrosstalkFigures& figures) : f_(figures) {}

    [[nodiscard]] bool full() const { return count_ >= kMaxTones; }

    void add(double f_hz, double channel) {
        if (full()) {
            return;
        }
        f_.frequency_hz[count_] = f_hz;
        f_.channel[count_] = channel;
        ++count_;
    }

    // A right tone: marks a listed tone within tolerance as both, else is appended.
    void add_right(double f_hz, double tolerance_hz) {
        for (std::size_t k = 0; k < count_; ++k) {
            if (std::fabs(f_.frequency_hz[k] - f_hz) < tolerance_hz) {
                f_.channel[k] = kBothChannels;
                return;
            }
        }
        add(f_hz, kRightChannel);
    }

    [[nodiscard]] std::size_t count() const { return count_; }

private:
    CrosstalkFigures& f_;
    std::size_t count_ = 0;
};

}  // namespace

CrosstalkResult analyze_crosstalk(std::span<const double> frequency_hz, std::span<const double> left_level_db,
                                  std::span<const double> right_level_db, const ChannelTones& left,
                                  const ChannelTones& right, double window_db, double tolerance_hz) {
    CrosstalkResult result;
    CrosstalkFigures& figures = result.figures;
    // The negated comparisons make a NaN count mean no tones, just like a count below 1.
    if (!(left.count >= 1.0) && !(right.count >= 1.0)) {
        result.outcome = CrosstalkOutcome::no_channel_tone;
        result.message = kCrosstalkNoChannelTone;
        return result;
    }
    const std::size_t n_left = usable(left);
    const std::size_t n_right = usable(right);
    const double max_db = std::max(strongest_db(left, n_left), strongest_db(right, n_right));
    figures.max_level_db = max_db;
    const double window = std::fabs(window_db);

    // Without any known level every tone is a test tone.
    const bool levels_known = max_db > kNoLevel_db;
    // Both bounds are strict: with a maximum of -3 dB and a window of 40 dB, a tone at -43 dB is
    // dropped and one at -42.9 dB passes. A NaN level fails once levels are known.
    const auto passes = [&](double level_db) {
        return !levels_known || (level_db > kNoLevel_db && level_db > max_db - window);
    };
    TestTones tones(figures);
    for (std::size_t k = 0; k < n_left; ++k) {
        if (passes(left.level_db[k])) {
            tones.add(left.frequency_hz[k], kLeftChannel);
        }
    }
    // The right pass stops once the list is full, whether levels are known or not.
    for (std::size_t k = 0; k < n_right && !tones.full(); ++k) {
        if (passes(right.level_db[k])) {
            tones.add_right(right.frequency_hz[k], tolerance_hz);
        }
    }
    figures.count = static_cast<double>(tones.count());
    if (tones.count() < 1) {
        result.outcome = CrosstalkOutcome::no_test_tone;
        result.message = kCrosstalkNoTestTone;
        return result;
    }

    // Each tone reads the last point at or below its frequency, from 0 Hz up.
    const std::size_t n = std::min({frequency_hz.size(), left_level_db.size(), right_level_db.size()});
    for (std::size_t k = 0; k < tones.count(); ++k) {
        const double f_hz = figures.frequency_hz[k];
        // The search starts mid-axis, where 0 Hz lies. For points at -4 to 3 Hz, n is 8 and j
        // starts at 4; a 1.5 Hz tone stops at j = 6 (2 Hz) and reads index 5 (1 Hz).
        std::size_t j = n / 2;
        while (j < n && !(frequency_hz[j] > f_hz)) {
            ++j;
        }
        // j == n means no point lies above the tone, so its figure stays 0. The j >= 1 test keeps
        // j - 1 from wrapping when n is 1.
        if (j < n && j >= 1) {
            figures.crosstalk_db[k] = -std::fabs(left_level_db[j - 1] - right_level_db[j - 1]);
        }
    }
    return result;
}

}  // namespace fmana
