// SPDX-License-Identifier: Apache-2.0
// The engine's input buffer and result block. The result block's areas are
// the same typed areas that the caller's FmAnaRes carries, so the entry points
// copy them whole.
#pragma once

#include "common/sizes.hpp"

#include <fmana/fmana.h>

#include <cstddef>
#include <span>

namespace fmana {

static_assert(kMaxInputSamples == FMANA_MAX_INPUT_SAMPLES);
static_assert(kHalfArray == FMANA_HALF_ARRAY);
static_assert(kMaxTones == FMANA_MAX_TONES);

struct EngineInput {
    double count;  // valid samples, at most 65536 (may be fractional)
    double rate_hz;
    double first[kMaxInputSamples];   // I, the only array, or spectrum frequencies
    double second[kMaxInputSamples];  // Q, or spectrum levels
    double array_mode;                // 0: both arrays valid
    char unused[8];
};

static_assert(sizeof(EngineInput) == 1048608);
static_assert(offsetof(EngineInput, count) == 0);
static_assert(offsetof(EngineInput, rate_hz) == 8);
static_assert(offsetof(EngineInput, first) == 16);
static_assert(offsetof(EngineInput, second) == 524304);
static_assert(offsetof(EngineInput, array_mode) == 1048592);
static_assert(offsetof(EngineInput, unused) == 1048600);

// The main array: one signal of up to 65536 values, or a spectrum as two
// arrays of equal length (frequencies in the first half, levels in the second).
struct MainArray {
    double values[kMaxInputSamples];

    std::span<double, kHalfArray> first_half() { return std::span<double, kHalfArray>(values, kHalfArray); }
    std::span<double, kHalfArray> second_half() {
        return std::span<double, kHalfArray>(values + kHalfArray, kHalfArray);
    }
    std::span<const double, kHalfArray> first_half() const {
        return std::span<const double, kHalfArray>(values, kHalfArray);
    }
    std::span<const double, kHalfArray> second_half() const {
        return std::span<const double, kHalfArray>(values + kHalfArray, kHalfArray);
    }
};

struct EngineResult {
    double status;  // 0 running/failed, 1 success, -1 warning pending
    char message[FMANA_MESSAGE_BYTES];
    char reserved308[4];
    double message_len;
    char version[FMANA_VERSION_BYTES];  // 23 characters and a zero
    char version_tail[8];               // one blank, then zeros
    double version_len;
    ParamStruct params;  // parameter echo
    MainArray main;
    double split_point;  // 32768
    double rate_hz;      // rate of what the main array holds
    double count;        // count of what the main array holds
    FmDemodArea demod;
    FmRfArea rf;
    FmStereoArea stereo;
    FmRdsArea rds;  // starts with the pilot detection's RDS flag
    FmAudioArea audio;
    FmCrosstalkArea crosstalk;
    SpectrumSummary summary;
};

static_assert(sizeof(EngineResult) == 599456);
static_assert(offsetof(EngineResult, status) == 0);
static_assert(offsetof(EngineResult, message) == 8);
static_assert(sizeof(EngineResult::message) == 300);
static_assert(offsetof(EngineResult, message_len) == 312);
static_assert(offsetof(EngineResult, version) == 320);
static_assert(sizeof(EngineResult::version) == 24);
static_assert(offsetof(EngineResult, version_tail) == 344);
static_assert(offsetof(EngineResult, version_len) == 352);
static_assert(offsetof(EngineResult, params) == 360);
static_assert(offsetof(EngineResult, main) == 4560);
static_assert(sizeof(MainArray) == 2 * kHalfArray * sizeof(double));
static_assert(offsetof(EngineResult, main) + sizeof(double) * kHalfArray == 266704);
static_assert(offsetof(EngineResult, split_point) == 528848);
static_assert(offsetof(EngineResult, rate_hz) == 528856);
static_assert(offsetof(EngineResult, count) == 528864);
static_assert(offsetof(EngineResult, demod) == 528872);
static_assert(offsetof(EngineResult, rf) == 529736);
static_assert(offsetof(EngineResult, stereo) == 529832);
static_assert(offsetof(EngineResult, rds) == 529864);
static_assert(offsetof(EngineResult, audio) == 577912);
static_assert(offsetof(EngineResult, crosstalk) == 583608);
static_assert(offsetof(EngineResult, summary) == 584824);

// Start-up defaults inside the areas, at their engine offsets.
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, bit_capacity) == 546520);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, country_zone) == 574832);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, country_zone_len) == 574848);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, radiotext_chars) == 576056);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, e_indicator) == 576136);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, pi_text_len) == 576160);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, pty_name_len) == 576200);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, call_letters_len) == 576216);
static_assert(offsetof(EngineResult, rds) + offsetof(FmRdsArea, matrix_rows) == 576224);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, sinad_db) == 577912);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, snr_db) == 577920);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, thd_db) == 578736);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, nonharmonic_db) == 578744);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, noise_to_signal_ratio) == 578752);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, harmonic_count) == 578760);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, nonharmonic_count) == 579968);
static_assert(offsetof(EngineResult, audio) + offsetof(FmAudioArea, index_list) == 583176);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, windowed_marker) == 584960);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, statistic) == 584992);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, points) == 584936);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, tone_count) == 586224);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, mask_freq_hz) == 587664);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, mask_level_db) == 593040);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, mask_count) == 599440);
static_assert(offsetof(EngineResult, summary) + offsetof(SpectrumSummary, unwindowed_flag) == 599448);

// FmAnaRes carries the engine areas at the engine offset less 524312.
inline constexpr std::size_t kAreaShift = 524312;
static_assert(offsetof(EngineResult, demod) - kAreaShift == offsetof(FmAnaRes, demod));
static_assert(offsetof(EngineResult, rf) - kAreaShift == offsetof(FmAnaRes, rf));
static_assert(offsetof(EngineResult, stereo) - kAreaShift == offsetof(FmAnaRes, stereo));
static_assert(offsetof(EngineResult, rds) - kAreaShift == offsetof(FmAnaRes, rds));
static_assert(offsetof(EngineResult, audio) - kAreaShift == offsetof(FmAnaRes, audioMono));

}  // namespace fmana
