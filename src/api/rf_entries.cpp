// The RF view of a capture (spectrum and RF measurements) and the
// demodulated multiplex signal with its spectrum.
#include "api/entry_frame.hpp"
#include "api/result_blocks.hpp"

#include <fmana/engine.hpp>

#include <algorithm>
#include <cmath>

namespace fmana {
namespace {

constexpr double kSingleRate_hz = 639375.0;  // the RF block holds the spectrum points only at this rate

// Largest power of two not above n, at most 32768.
double fft_points_for(double n) {
    const double points = std::exp2(std::floor(std::log2(n)));
    return std::min(points, static_cast<double>(kHalfArray));
}

}  // namespace

int Engine::fm_vsa_fmdemod_spectrum(FmAnaRes* res, InputDataStruct* in, ParamStruct* params) noexcept {
    if (!entry_arguments_valid(res, in, params, SampleArrays::iq)) {
        return FMANA_ERR_ARGUMENT;
    }
    Storage& storage = *storage_;
    EntryFrame frame(storage, *res, *in, *params);
    EngineResult& result = storage.result;
    EngineInput& input = storage.input;

    if (!frame.run(Operation::demodulate)) {
        return frame.fail(FMANA_ERR_DEMOD);
    }
    res->demod = result.demod;

    // The multiplex signal with its time axis.
    publish_signal(res->multiplex, result);
    const double rate_hz = result.rate_hz;
    const double count = result.count;

    // The multiplex signal becomes the spectrum input (real samples).
    input.count = count;
    std::copy_n(result.main.values, array_places(count, kMaxInputSamples), input.first);
    input.rate_hz = rate_hz;
    input.array_mode = 1.0;
    ParamFields& working = storage.params.named;
    working.fftPoints = fft_points_for(count);
    working.fftOversampling = 1.0;
    working.toneDetect = 0.0;

    if (!frame.run(Operation::spectrum)) {
        return frame.fail(FMANA_ERR_SPECTRUM);
    }

    // Upper half of the two-sided spectrum, from 0 Hz.
    publish_upper_half_spectrum(res->mainSpectrum, result);

    return frame.succeed();
}

int Engine::fm_vsa_rf_analysis(FmAnaRes* res, InputDataStruct* in, ParamStruct* params) noexcept {
    if (!entry_arguments_valid(res, in, params, SampleArrays::iq)) {
        return FMANA_ERR_ARGUMENT;
    }
    Storage& storage = *storage_;
    EntryFrame frame(storage, *res, *in, *params, ExtraBlocks{.split_input = true});
    EngineResult& result = storage.result;
    EngineInput& input = storage.input;
    ParamFields& working = storage.params.named;

    working.toneDetect = 0.0;
    working.emissionMask = 1.0;
    if (!frame.run(Operation::spectrum)) {
        return frame.fail(FMANA_ERR_SPECTRUM);
    }

    // The whole two-sided spectrum.
    SpectrumBlock& block = res->rfSpectrum;
    block.valid = 1.0;
    if (input.rate_hz == kSingleRate_hz) {
        const double points = std::ceil(result.summary.points);
        const std::size_t n = array_places(points, kHalfArray);
        block.points = points;
        block.rate = result.rate_hz;
        std::copy_n(result.main.first_half().begin(), n, block.frequency);
        std::copy_n(result.main.second_half().begin(), n, block.level);
    } else {
        // The whole main array with its split point, rate and count.
        std::copy(result.main.first_half().begin(), result.main.first_half().end(), block.frequency);
        std::copy(result.main.second_half().begin(), result.main.second_half().end(), block.level);
        block.engineValue = result.split_point;
        block.rate = result.rate_hz;
        block.points = result.count;
    }
    block.summary = result.summary;

    // The spectrum becomes the input of the RF measurements.
    const double points = result.count;
    const std::size_t n = array_places(points, kHalfArray);
    input.count = points;
    std::copy_n(result.main.first_half().begin(), n, input.first);
    std::copy_n(result.main.second_half().begin(), n, input.second);
    input.rate_hz = in->samplingRate;
    input.array_mode = 0.0;
    working.delta_freq = result.summary.bin_width_hz;
    working.lastResBw_hz = result.summary.rbw_hz;
    working.lastNoiseBw_hz = result.summary.noise_bw_hz;

    if (!frame.run(Operation::rf)) {
        return frame.fail(FMANA_ERR_SPECTRUM);
    }
    res->rf = result.rf;
    return frame.succeed();
}

}  // namespace fmana
