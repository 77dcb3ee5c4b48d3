// SPDX-License-Identifier: Apache-2.0
#include "api/audio_tones.hpp"

#include "common/array_places.hpp"

#include <algorithm>

namespace fmana {
namespace {

// Gathers tones from the caller's settings or a spectrum summary into fixed-size lists, then
// copies a list into a spectrum block or the working parameters. The list's count bounds each
// copy, so destination entries past it keep their old content. Looking levels up needs a block
// whose points are already filled.
constexpr double kLeftMark = 0.0;
constexpr double kRightMark = 1.0;
constexpr double kBothMark = -1.0;
constexpr double kUserSortKey = -1.0;  // the search's table sorted by frequency, descending

// A mark other than 0, 1 or -1 is selected for all, yet for neither left nor right.
bool selected(double mark, ToneChannel channel) {
    switch (channel) {
        case ToneChannel::left:
            return mark == kLeftMark || mark == kBothMark;
        case ToneChannel::right:
            return mark == kRightMark || mark == kBothMark;
        case ToneChannel::all:
            break;
    }
    return true;
}

}  // namespace

bool has_caller_tones(const FmAnaUserSettingsStruct& user) {
    return user.toneCount >= 1 && user.toneCount <= kMaxCallerTones;
}

ToneList caller_tones(const FmAnaUserSettingsStruct& user, ToneChannel channel) {
    ToneList tones;
    if (!has_caller_tones(user)) {
        return tones;
    }
    const auto n = static_cast<std::size_t>(user.toneCount);
    for (std::size_t j = 0; j < n; ++j) {
        // Selected tones are packed: marks 0, 1 and -1 asked for left give two entries, taken from
        // j = 0 and j = 2.
        if (selected(user.toneChannel[j], channel)) {
            tones.frequency_hz[tones.count] = user.toneFreq[j];
            tones.level_db[tones.count] = kNoToneLevel_db;
            ++tones.count;
        }
    }
    return tones;
}

ToneList detected_tones(const SpectrumSummary& summary) {
    ToneList tones;
    tones.count = array_places(summary.tone_count, kMaxTones);
    std::copy_n(summary.tone_freq_hz, tones.count, tones.frequency_hz.begin());
    std::copy_n(summary.tone_level_db, tones.count, tones.level_db.begin());
    return tones;
}

double tone_level_in_block(const SpectrumBlock& block, double f_hz) {
    const std::size_t m = array_places(block.points, kHalfArray);
    const double* const first = block.frequency;
    // Relies on ascending frequencies. With points at 100, 200 and 300 Hz and a bin width of 100,
    // 160 Hz takes the level at 200 (40 < 50), 150 Hz the one at 100, and 300 Hz finds no point
    // above it.
    const double* const above = std::find_if(first, first + m, [f_hz](double f) { return f > f_hz; });
    if (above == first + m) {
        return kNoToneLevel_db;
    }
    const auto k = static_cast<std::size_t>(above - first);
    // The k == 0 test keeps k - 1 from wrapping when f_hz lies well below the first point.
    if (block.frequency[k] - f_hz < block.summary.bin_width_hz / 2.0 || k == 0) {
        return block.level[k];
    }
    return block.level[k - 1];
}

void put_block_tones(SpectrumBlock& block, const ToneList& tones, bool look_up) {
    block.toneCount = static_cast<double>(tones.count);
    for (std::size_t j = 0; j < tones.count; ++j) {
        block.toneFrequency[j] = tones.frequency_hz[j];
        block.toneLevel[j] = look_up ? tone_level_in_block(block, tones.frequency_hz[j]) : tones.level_db[j];
    }
}

void set_user_tones(ParamFields& working, const ToneList& tones) {
    // Insertion sort: stable, in place, and at most 50 values.
    double* const sorted = working.userToneFreq;
    // Places before j are already in order; larger values move up one place until f fits. The list
    // itself keeps the caller's order.
    for (std::size_t j = 0; j < tones.count; ++j) {
        const double f = tones.frequency_hz[j];
        std::size_t k = j;
        for (; k > 0 && sorted[k - 1] > f; --k) {
            sorted[k] = sorted[k - 1];
        }
        sorted[k] = f;
    }
    working.userToneCount = static_cast<double>(tones.count);
    working.toneSortKey = kUserSortKey;
}

void set_listed_tones(ParamFields& working, const ToneList& tones) {
    std::copy_n(tones.frequency_hz.begin(), tones.count, working.listedToneFreq);
    std::copy_n(tones.level_db.begin(), tones.count, working.listedToneLevel);
    working.listedToneCount = static_cast<double>(tones.count);
}

}  // namespace fmana
