// SPDX-License-Identifier: Apache-2.0
// The capture as blocks: I/Q at 639375 Hz, then the demodulated multiplex.
#include "dsp/fm_demodulator.hpp"
#include "stream/resampler.hpp"
#include "stream/tuner.hpp"

#include <fmana/number_text.hpp>

#include <fmana/stream.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace fmana::stream {
namespace {

// Capture samples read at once.
constexpr std::size_t kReadSamples = 32768;
// Rates within this of 639375 Hz are taken as it, as the demodulator does.
constexpr double kRateTolerance_hz = 1.0;
// Multiplex samples of the decimator's start-up, dropped as the demodulation export drops them.
constexpr std::size_t kStartupDrop = 39;

double tuning_offset(const io::CaptureInfo& capture, const SourceOptions& options) {
    if (options.station_hz && options.offset_hz) {
        throw std::invalid_argument("give the station's frequency or its offset, not both");
    }
    double offset_hz = 0.0;
    if (options.offset_hz) {
        offset_hz = *options.offset_hz;
    } else if (options.station_hz) {
        if (!capture.center_frequency_hz) {
            throw std::invalid_argument(
                "the capture states no centre frequency (SigMF core:frequency or an SDR file name): give the "
                "station's offset instead of its frequency");
        }
        offset_hz = *options.station_hz - *capture.center_frequency_hz;
    }
    if (!std::isfinite(offset_hz) || std::abs(offset_hz) > capture.rate_hz / 2.0 - 100000.0) {
        throw std::invalid_argument("the station's offset " + std::to_string(offset_hz) +
                                    " Hz puts its channel (±100 kHz) outside the capture's band (±" +
                                    std::to_string(capture.rate_hz / 2.0) + " Hz)");
    }
    return offset_hz;
}

}  // namespace

struct IqBlockSource::Impl {
    std::unique_ptr<io::CaptureStream> capture;
    SourceInfo info;
    std::optional<Tuner> tuner;
    std::optional<Resampler> resampler;
    std::vector<std::complex<double>> raw;
    std::vector<std::complex<double>> tuned;
    std::vector<std::complex<double>> ready;  // at 639375 Hz, not yet handed out
    std::size_t ready_start = 0;
    bool ended = false;
    std::uint64_t blocks = 0;
    std::uint64_t handed = 0;

    Impl(std::unique_ptr<io::CaptureStream> stream, const SourceOptions& options) : capture(std::move(stream)) {
        if (!capture) {
            throw std::invalid_argument("IqBlockSource: no capture stream");
        }
        info.capture = capture->info();
        const double rate_hz = info.capture.rate_hz;
        const std::filesystem::path& path = capture->path();
        if (rate_hz < kMinCaptureRate_hz) {
            throw io::CaptureError(path, "sample rate " + number_text(rate_hz) +
                                             " Hz is below the 200000 Hz an FM broadcast channel needs");
        }
        // The readers refuse such rates already; the tuner and the rate
        // converter are sized by the rate, so they are not built for one.
        if (!(rate_hz <= io::kMaxSampleRate_hz)) {
            throw io::CaptureError(path, "sample rate " + number_text(rate_hz) + " Hz is above the " +
                                             number_text(io::kMaxSampleRate_hz) + " Hz maximum fmana reads");
        }
        info.tuning_offset_hz = tuning_offset(info.capture, options);
        double stage_rate_hz = rate_hz;
        if (options.station_hz || options.offset_hz) {
            tuner.emplace(rate_hz, info.tuning_offset_hz);
            stage_rate_hz = tuner->output_rate_hz();
        }
        if (std::abs(stage_rate_hz - kIqRate_hz) > kRateTolerance_hz) {
            resampler.emplace(stage_rate_hz, kIqRate_hz);
            info.rate_converted = true;
        }
        raw.resize(kReadSamples);
    }

    // Reads and converts until a block is ready or the capture has ended.
    void fill() {
        while (!ended && ready.size() - ready_start < kBlockSamples) {
            if (ready_start > 0) {
                ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(ready_start));
                ready_start = 0;
            }
            const std::size_t got = capture->read(raw);
            std::span<const std::complex<double>> piece(raw.data(), got);
            if (tuner) {
                tuned.clear();
                tuner->process(piece, tuned);
                piece = tuned;
            }
            if (resampler) {
                if (got == 0) {
                    resampler->flush(ready);
                } else {
                    resampler->process(piece, ready);
                }
            } else {
                ready.insert(ready.end(), piece.begin(), piece.end());
            }
            ended = got == 0;
        }
    }
};

IqBlockSource::IqBlockSource(const std::filesystem::path& path, const SourceOptions& options)
    : IqBlockSource(std::make_unique<io::CaptureStream>(path, options.raw_type, options.raw_rate_hz), options) {}

IqBlockSource::IqBlockSource(std::unique_ptr<io::CaptureStream> capture, const SourceOptions& options)
    : impl_(std::make_unique<Impl>(std::move(capture), options)) {}

IqBlockSource::~IqBlockSource() = default;

const SourceInfo& IqBlockSource::info() const noexcept {
    return impl_->info;
}

bool IqBlockSource::peek(IqBlock& block) {
    Impl& impl = *impl_;
    impl.fill();
    const std::size_t count = std::min(kBlockSamples, impl.ready.size() - impl.ready_start);
    if (count == 0) {
        return false;
    }
    block.index = impl.blocks;
    block.first_sample = impl.handed;
    block.i.resize(count);
    block.q.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
        block.i[n] = impl.ready[impl.ready_start + n].real();
        block.q[n] = impl.ready[impl.ready_start + n].imag();
    }
    return true;
}

bool IqBlockSource::next(IqBlock& block) {
    if (!peek(block)) {
        return false;
    }
    Impl& impl = *impl_;
    ++impl.blocks;
    impl.ready_start += block.i.size();
    impl.handed += block.i.size();
    return true;
}

std::optional<double> IqBlockSource::progress() const noexcept {
    const std::optional<std::uint64_t> total = impl_->info.capture.samples;
    if (!total || *total == 0) {
        return std::nullopt;
    }
    return std::min(1.0, static_cast<double>(impl_->capture->position()) / static_cast<double>(*total));
}

struct MultiplexBlockSource::Impl {
    std::unique_ptr<IqBlockSource> iq;
    FmDemodulator demodulator{{.input_rate_hz = kIqRate_hz, .decimation = DemodDecimation::by3}};
    IqBlock iq_block;
    std::vector<double> history;  // the last kHistorySamples multiplex values handed out
    std::uint64_t blocks = 0;
    std::uint64_t handed = 0;
    std::size_t to_drop = kStartupDrop;

    explicit Impl(std::unique_ptr<IqBlockSource> source) : iq(std::move(source)) {
        if (!iq) {
            throw std::invalid_argument("MultiplexBlockSource: no I/Q block source");
        }
    }
};

MultiplexBlockSource::MultiplexBlockSource(const std::filesystem::path& path, const SourceOptions& options)
    : MultiplexBlockSource(std::make_unique<IqBlockSource>(path, options)) {}

MultiplexBlockSource::MultiplexBlockSource(std::unique_ptr<IqBlockSource> iq)
    : impl_(std::make_unique<Impl>(std::move(iq))) {}

MultiplexBlockSource::~MultiplexBlockSource() = default;

const SourceInfo& MultiplexBlockSource::info() const noexcept {
    return impl_->iq->info();
}

std::optional<double> MultiplexBlockSource::progress() const noexcept {
    return impl_->iq->progress();
}

bool MultiplexBlockSource::next(MultiplexBlock& block) {
    Impl& impl = *impl_;
    block.multiplex_hz.clear();
    while (block.multiplex_hz.empty()) {
        if (!impl.iq->next(impl.iq_block)) {
            return false;
        }
        const std::vector<double>& i = impl.iq_block.i;
        const std::vector<double>& q = impl.iq_block.q;
        double power = 0.0;
        for (std::size_t n = 0; n < i.size(); ++n) {
            power += i[n] * i[n] + q[n] * q[n];
        }
        block.channel_power_db = 10.0 * std::log10(power / static_cast<double>(i.size()));
        impl.demodulator.process(i, q, block.multiplex_hz);
        const std::size_t dropped = std::min(impl.to_drop, block.multiplex_hz.size());
        impl.to_drop -= dropped;
        block.multiplex_hz.erase(block.multiplex_hz.begin(),
                                 block.multiplex_hz.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    block.index = impl.blocks++;
    block.rate_hz = impl.demodulator.output_rate_hz();
    block.first_sample = impl.handed;
    block.start_s = static_cast<double>(impl.handed) / block.rate_hz;
    block.history_hz = impl.history;
    impl.handed += block.multiplex_hz.size();
    // The history for the next block: the last kHistorySamples values.
    const std::vector<double>& values = block.multiplex_hz;
    if (values.size() >= kHistorySamples) {
        impl.history.assign(values.end() - static_cast<std::ptrdiff_t>(kHistorySamples), values.end());
    } else {
        impl.history.insert(impl.history.end(), values.begin(), values.end());
        if (impl.history.size() > kHistorySamples) {
            impl.history.erase(impl.history.begin(), impl.history.end() - static_cast<std::ptrdiff_t>(kHistorySamples));
        }
    }
    return true;
}

}  // namespace fmana::stream
