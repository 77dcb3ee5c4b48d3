// SPDX-License-Identifier: Apache-2.0
#include "spectrum/analyzer_result.hpp"

#include "common/text_field.hpp"

namespace fmana {
namespace {

// On failure only the message, its length and the status are written, so the count and the figures
// in the summary keep whatever they held before. On success the message fields are left alone in
// the same way.
void publish(const AnalyzerOutcome& outcome, EngineResult& result) {
    SpectrumSummary& summary = result.summary;
    if (outcome.error != AnalyzerError::none) {
        summary.message_len = static_cast<double>(put_text(summary.message, analyzer_message(outcome.error)));
        result.status = 0.0;
        return;
    }
    const AnalyzerFigures& figures = outcome.figures;
    result.status = 1.0;
    result.count = figures.points;
    summary.points = figures.points;
    summary.rbw_hz = figures.rbw_hz;
    summary.noise_bw_hz = figures.noise_bw_hz;
    summary.first_freq_hz = figures.first_freq_hz;
    summary.last_freq_hz = figures.last_freq_hz;
    summary.bin_width_hz = figures.bin_width_hz;
    summary.fft_ratio = figures.fft_ratio;
    // Each branch writes only its own fields and does not reset those of the other branch.
    if (figures.windowed) {
        summary.windowed_marker = -1.0;
        summary.bw_correction_db = figures.bw_correction_db;
        summary.zero_marker = 0.0;
    } else {
        summary.unwindowed_flag = 1.0;
    }
}

void run_instance(std::span<const char> name_field, const AnalyzerRequest& request, AnalyzerBuffers& buffers,
                  SpectrumWork& work, EngineResult& result) {
    // The status reads as failure until publish() has an outcome to report. The two halves of the
    // main array are handed to the analysis as its outputs, so publish() adds only scalars.
    result.status = 0.0;
    const AnalyzerOutcome outcome =
        analyze_spectrum(name_field, request, buffers, work, result.main.first_half(), result.main.second_half());
    publish(outcome, result);
}

}  // namespace

// The fixed extent of name_field selects the overload: 20 characters take operation_analyzer, 15
// take pilot_analyzer.
void spectrum_analyzer(std::span<const char, 20> name_field, const AnalyzerRequest& request, SpectrumWork& work,
                       EngineResult& result) {
    run_instance(name_field, request, work.operation_analyzer, work, result);
}

void spectrum_analyzer(std::span<const char, 15> name_field, const AnalyzerRequest& request, SpectrumWork& work,
                       EngineResult& result) {
    run_instance(name_field, request, work.pilot_analyzer, work, result);
}

}  // namespace fmana
