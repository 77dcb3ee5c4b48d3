// SPDX-License-Identifier: Apache-2.0
#include "engine/defaults.hpp"

#include "engine/message.hpp"

#include <algorithm>
#include <cstring>

namespace fmana {
namespace {

// Order in which the audio analysis reports its figures.
constexpr double kAudioIndexList[54] = {1,  11, 13, 14, 4,  6,  19, 20, 21, 22, 5,  10, 15, 26, 27, 28, 29, 30,
                                        3,  7,  18, 23, 32, 34, 35, 36, 37, 38, 9,  12, 16, 25, 31, 40, 41, 42,
                                        43, 44, 45, 46, 2,  8,  17, 24, 33, 39, 47, 48, 49, 50, 51, 52, 53, 54};

// The stored version literal is 25 characters (the text and two blanks);
// its 24th character is then replaced by the terminating zero.
void write_version(EngineResult& result) {
    std::fill(std::begin(result.version), std::end(result.version), '\0');
    std::fill(std::begin(result.version_tail), std::end(result.version_tail), '\0');
    put_text(result.version, kVersionText);
    result.version_tail[0] = ' ';
    // The length is 23 for the present text; the zero after it and the blank in version_tail are
    // not counted.
    result.version_len = static_cast<double>(kVersionText.size());
}

}  // namespace

// Starts from an empty ParamStruct, so a caller's earlier values do not survive and a field not
// assigned below keeps its empty value.
void write_default_params(ParamStruct& params, DefaultNames names) {
    params = ParamStruct{};
    ParamFields& p = params.named;
    p.ifFilterBw = -1.0;
    p.demodFs = 127875.0;
    p.demodLastPhase = 1000.0;  // above 100: no previous block
    p.startSample = -1.0;
    p.stopSample = -1.0;
    p.stereoDiffGain = 1.0;
    p.stereoFs = 42625.0;
    p.rdsCarrierFromPll = 1.0;
    p.rdsPllGain = -1.0;
    p.pilotRdsSidebandExcess_db = 2.0;
    p.pilotRdsSidebandBalance_db = 5.0;
    p.rdsSearchE = 1.0;
    put_text(p.rdsEHeader, "B5");
    p.pilotMinProminence_db = 10.0;
    p.audioMode = 1.0;
    p.maxHarmonic = 10.0;
    p.toneRegionWidth_hz = -1.0;
    p.toneKeepWithin_db = -1.0;
    p.toneScanRise_db = 10.0;
    p.audFreqL = 200.0;
    p.audFreqH = 20000.0;
    p.toneFloorSmoothing = 0.1;
    p.toneRunThreshold_db = 10.0;
    p.freqReportStep_hz = 5.0;
    p.userToneCount = -1.0;
    p.freqTolerance = 5.0;
    p.tonePeakWidthFactor = 100.0;
    p.toneSlopeFactor = 0.12;
    p.footSlopeFactor = 1.0;
    p.crosstalkWindow = 20.0;
    p.fftPoints = -1.0;
    p.fftOversampling = -1.0;
    p.toneDetect = 1.0;
    p.weightFilter1Param = 7.5e-5;  // 75 us de-emphasis
    p.obwPercent = 99.0;
    p.channelBw = 200000.0;
    // The two forms differ in more than the names: weightFilter3Param is 50 without names, while
    // with names that 50 stands in weightFilter2Param and the third is 0.
    if (names == DefaultNames::with) {
        put_text(p.windowName, "blackmanharris ");
        // Counts the trailing blank: 14 letters and one blank make 15.
        p.windowNameLen = 15.0;
        put_text(p.weightFilter1Name, "deemphasis ");
        put_text(p.weightFilter2Name, "hpf ");
        p.weightFilter2Param = 50.0;
        put_text(p.weightFilter3Name, "c-weighting ");
        p.weightFilter3Param = 0.0;
    } else {
        p.weightFilter3Param = 50.0;
    }
}

void reset_result_block(EngineResult& result) {
    // Has to come first, because everything below writes over the zeros and a later clear would
    // erase it.
    std::memset(&result, 0, sizeof result);
    write_version(result);

    write_default_params(result.params, DefaultNames::without);

    // The start value is half an input array, 32768.
    result.split_point = static_cast<double>(kHalfArray);

    FmRdsArea& rds = result.rds;
    rds.bit_capacity = 2080.0;
    put_text(rds.country_zone, "United States");
    // Must match the text above: "United States" has 13 characters.
    rds.country_zone_len = 13.0;
    // Leaves out the last byte, which stays zero from the memset and ends the text.
    std::fill_n(rds.radiotext_chars, sizeof rds.radiotext_chars - 1, ' ');
    rds.e_indicator = -1.0;
    // These three lengths start at 4 although this function writes no text for them.
    rds.pi_text_len = 4.0;
    rds.pty_name_len = 4.0;
    rds.call_letters_len = 4.0;
    rds.matrix_rows = 20.0;

    FmAudioArea& audio = result.audio;
    // The figures and counts below start negative, so an area that no operation has filled does
    // not read as a measured zero.
    audio.sinad_db = -10000.0;
    audio.snr_db = -10000.0;
    audio.thd_db = -1e-8;
    audio.nonharmonic_db = -1e-8;
    audio.noise_to_signal_ratio = -1e-8;
    audio.harmonic_count = -1000.0;
    audio.nonharmonic_count = -1000.0;
    // Copies all 54 entries without a bound, so index_list must have at least that many places.
    std::copy(std::begin(kAudioIndexList), std::end(kAudioIndexList), audio.index_list);

    result.summary.windowed_marker = -1.0;
    put_text(result.summary.statistic, "mean");
}

// Replaces the whole parameter echo, not just the names, and leaves the message and the result
// areas as they are.
void complete_default_params(EngineResult& result) {
    write_default_params(result.params, DefaultNames::with);
    result.status = 1.0;
}

// The order matters: the reset sets the status to zero, so the success status has to be written
// after it.
void emulate_defaults_operation(EngineResult& result) {
    reset_result_block(result);
    complete_default_params(result);
}

}  // namespace fmana
