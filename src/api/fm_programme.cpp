// SPDX-License-Identifier: Apache-2.0
#include "api/fm_programme.hpp"

#include "api/audio_entries.hpp"
#include "api/transfer.hpp"
#include "common/array_places.hpp"
#include "engine/array_modes.hpp"

#include <algorithm>

namespace fmana {
namespace {

// One channel formed from the sum and difference signals into a signal block
// with its time axis; the block's engine value is left alone.
void publish_channel(SignalBlock& block, std::span<const double> channel, double rate_hz) {
    std::copy(channel.begin(), channel.end(), block.samples);
    // The time axis starts one sample period after zero, not at zero: at 1000 Hz the first three
    // samples get 0.001, 0.002 and 0.003 s.
    for (std::size_t k = 0; k < channel.size(); ++k) {
        block.time[k] = static_cast<double>(k + 1) / rate_hz;
    }
    block.rate = rate_hz;
    // Places past count are not written here, so a reader of the block must stop at count.
    block.count = static_cast<double>(channel.size());
}

}  // namespace

// Copies the samples into the storage before the analysis, so the record's pointer refers to
// engine memory and not to the caller's span. Each call overwrites the mono buffer and the first
// audio record.
Status analyze_mono_programme(EntryFrame& frame, std::span<const double> samples, double rate_hz,
                              const ParamStruct& caller, const FmAnaUserSettingsStruct& user) {
    Storage& storage = frame.storage();
    const std::size_t n = std::min(samples.size(), kMaxInputSamples);
    std::copy_n(samples.begin(), n, storage.audio_samples.mono);
    InputDataStruct& record = storage.audio_in[0];
    record = InputDataStruct{static_cast<double>(n), rate_hz, kArrayModeOneSignal, storage.audio_samples.mono, nullptr};
    return analyze_mono_audio(storage, frame.res(), record, caller, user);
}

Status analyze_stereo_programme(EntryFrame& frame, const EngineResult& multiplex, const ParamStruct& caller,
                                const FmAnaUserSettingsStruct& user, StereoProgrammeSettings settings) {
    Storage& storage = frame.storage();
    FmAnaRes& res = frame.res();
    // The spectrum and the decoder both take their input from here, so the load must come before
    // either of them runs.
    load_signal(storage.input, multiplex);
    if (settings.force_stereo) {
        frame.params().forceStereo = 1.0;
    }
    if (settings.spectrum == MultiplexSpectrum::upper_half_before_decoding) {
        frame.params().toneDetect = 0.0;
        (void)frame.run(Operation::spectrum);
        publish_upper_half_spectrum(res.mainSpectrum, storage.result);
    }

    // The decoder writes to storage.stereo and not to storage.result, so a spectrum run afterwards
    // leaves the decoded signals intact.
    const EngineResult& decoded = storage.stereo;
    if (!frame.run(Operation::stereo, storage.stereo, storage.input)) {
        return frame.fail(Status::stereo_failed, decoded);
    }
    // Copied before the stereo test, so the decoder's figures reach the caller for a mono signal
    // too.
    res.stereo = decoded.stereo;
    const bool stereo = decoded.stereo.stereo_flag == 1.0;
    if (stereo && settings.spectrum == MultiplexSpectrum::whole_when_stereo) {
        frame.params().toneDetect = 0.0;
        if (!frame.run(Operation::spectrum)) {
            return frame.fail(Status::stereo_failed);
        }
        publish_whole_spectrum(res.mainSpectrum, storage.result);
    }

    // Sum channel: the audio figures of a mono receiver.
    const std::size_t m = array_places(decoded.count, kHalfArray);
    const double rate_hz = decoded.rate_hz;
    // The decoder's main array holds the sum in its first half and the difference in its second,
    // which is why m is limited to kHalfArray. Both spans point into storage.stereo and are read
    // again after the sum channel's analysis, so nothing in between may overwrite that result.
    const std::span<const double> sum = decoded.main.first_half().first(m);
    const std::span<const double> difference = decoded.main.second_half().first(m);
    Status status = analyze_mono_programme(frame, sum, rate_hz, caller, user);
    // A mono signal ends here with the sum channel's status, and res.left and res.right are not
    // written.
    if (status != Status::ok || !stereo) {
        return status;
    }

    // Stereo: left = sum + difference, right = sum - difference.
    FmAudioSamples& samples = storage.audio_samples;
    for (std::size_t k = 0; k < m; ++k) {
        // No halving takes place: a sum of 0.5 and a difference of 0.25 give left 0.75 and right
        // 0.25.
        samples.left[k] = sum[k] + difference[k];
        samples.right[k] = sum[k] - difference[k];
    }
    // Both channels are published before their analysis, so they are filled in even when it fails.
    publish_channel(res.left, std::span<const double>(samples.left, m), rate_hz);
    publish_channel(res.right, std::span<const double>(samples.right, m), rate_hz);
    InputDataStruct& record = storage.audio_in[1];
    record = InputDataStruct{static_cast<double>(m), rate_hz, kChannelsBoth, samples.left, samples.right};
    status = analyze_stereo_audio(storage, res, record, caller, user);
    if (status != Status::ok) {
        // The sum channel's analysis has set the status to success; the
        // record must not read success beside a failure code.
        res.status = 0.0;
    }
    return status;
}

}  // namespace fmana
