// SPDX-License-Identifier: Apache-2.0
// The RF view of a capture (spectrum and RF measurements) and the
// demodulated multiplex signal with its spectrum.
#include "api/entry_frame.hpp"
#include "api/transfer.hpp"

#include <fmana/engine.hpp>

namespace fmana {

// Runs two engine operations in sequence for each entry point, the first one's output becoming the
// second one's input: demodulation then spectrum, or spectrum then RF measurements. Both
// operations leave their output in the same storage.result, so each result is published and handed
// on before the next run replaces it. Parameter changes go to the working set in storage, not to
// the caller's const params. A failed run ends the call at once through frame.fail.
Status Engine::fm_vsa_fmdemod_spectrum(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params) noexcept {
    if (!sample_arrays_present(in, SampleArrays::iq)) {
        return Status::bad_argument;
    }
    Storage& storage = *storage_;
    EntryFrame frame(storage, res, in, params);
    const EngineResult& result = storage.result;

    if (!frame.run(Operation::demodulate)) {
        return frame.fail(Status::demod_failed);
    }
    res.demod = result.demod;
    publish_signal(res.multiplex, result);

    // The multiplex signal becomes the spectrum input (real samples).
    load_signal(storage.input, result);
    ParamFields& working = storage.params.named;
    // Taken from the demodulated count before the next run replaces it; 5000 samples give 4096
    // points.
    working.fftPoints = fft_points_for(result.count);
    working.fftOversampling = 1.0;
    working.toneDetect = 0.0;
    if (!frame.run(Operation::spectrum)) {
        return frame.fail(Status::spectrum_failed);
    }
    // Real samples have a spectrum whose levels are symmetrical about 0 Hz, so the upper half is
    // enough.
    publish_upper_half_spectrum(res.mainSpectrum, result);
    return frame.succeed();
}

Status Engine::fm_vsa_rf_analysis(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params) noexcept {
    if (!sample_arrays_present(in, SampleArrays::iq)) {
        return Status::bad_argument;
    }
    Storage& storage = *storage_;
    EntryFrame frame(storage, res, in, params, FrameSettings{.clear = {.split_input = true}});
    const EngineResult& result = storage.result;
    ParamFields& working = storage.params.named;

    working.toneDetect = 0.0;
    working.emissionMask = 1.0;
    if (!frame.run(Operation::spectrum)) {
        return frame.fail(Status::spectrum_failed);
    }
    // Must come before load_spectrum, which replaces storage.input.rate_hz, the rate that selects
    // the block layout here, with in.samplingRate.
    publish_two_sided_spectrum(res.rfSpectrum, result, storage.input.rate_hz);

    // The spectrum becomes the input of the RF measurements.
    load_spectrum(storage.input, result, in.samplingRate);
    take_spectrum_figures(working, result.summary);
    if (!frame.run(Operation::rf)) {
        return frame.fail(Status::spectrum_failed);
    }
    res.rf = result.rf;
    return frame.succeed();
}

}  // namespace fmana
