// SPDX-License-Identifier: Apache-2.0
// The capture as blocks: I/Q at 639375 Hz, then the demodulated multiplex.
#include "dsp/channel_selector.hpp"
#include "dsp/fm_demodulator.hpp"
#include "stream/resampler.hpp"
#include "stream/tuner.hpp"

#include <fmana/number_text.hpp>

#include <fmana/stream.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace fmana::stream {
namespace {

static_assert(kChannelBandwidth_hz == ChannelSelector::kStationChannel_hz,
              "the channel of the whole-recording analysis is the RDS decoder's");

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

void check_channel(double channel_bw_hz) {
    if (!(channel_bw_hz >= kMinChannelBandwidth_hz && channel_bw_hz <= kMaxChannelBandwidth_hz)) {
        throw std::invalid_argument("the channel bandwidth " + number_text(channel_bw_hz) + " Hz is not within " +
                                    number_text(kMinChannelBandwidth_hz) + " to " +
                                    number_text(kMaxChannelBandwidth_hz) + " Hz");
    }
}

double decibels(double power) {
    return 10.0 * std::log10(power);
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
        check_channel(options.channel_bw_hz);
        info.channel_bw_hz = options.channel_bw_hz;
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

namespace {

// The I/Q through the channel filter, its delay taken out: output n is
// input n. The first sample is held before the start and the last after the
// end, so that neither end reads as a spike once demodulated.
void filter_channel(ChannelSelector& channel, std::span<const double> i, std::span<const double> q,
                    std::vector<double>& out_i, std::vector<double>& out_q, ChannelSelector::Powers& powers) {
    const std::size_t count = i.size();
    const std::size_t delay = channel.delay();
    out_i.resize(count + delay);
    out_q.resize(count + delay);
    powers = channel.process(i, q, std::span(out_i).first(count), std::span(out_q).first(count));
    if (count > 0) {
        const std::vector<double> last_i(delay, i.back());
        const std::vector<double> last_q(delay, q.back());
        (void)channel.process(last_i, last_q, std::span(out_i).subspan(count), std::span(out_q).subspan(count));
    }
}

}  // namespace

void select_channel(IqBlock& block, double channel_bw_hz) {
    check_channel(channel_bw_hz);
    if (block.q.size() != block.i.size()) {
        throw std::invalid_argument("select_channel: I and Q differ in length");
    }
    if (block.i.empty()) {
        return;
    }
    ChannelSelector channel(kIqRate_hz, channel_bw_hz);
    channel.prime(block.i.front(), block.q.front());
    std::vector<double> i;
    std::vector<double> q;
    ChannelSelector::Powers powers;
    filter_channel(channel, block.i, block.q, i, q, powers);
    const auto delay = static_cast<std::ptrdiff_t>(channel.delay());
    block.i.assign(i.begin() + delay, i.end());
    block.q.assign(q.begin() + delay, q.end());
}

struct MultiplexBlockSource::Impl {
    std::unique_ptr<IqBlockSource> iq;
    ChannelSelector channel;
    FmDemodulator demodulator{{.input_rate_hz = kIqRate_hz, .decimation = DemodDecimation::by3}};
    IqBlock current;
    IqBlock following;  // read ahead, so that the last block is known as the last
    bool started = false;
    bool has_following = false;
    std::vector<double> channel_i;
    std::vector<double> channel_q;
    std::vector<double> history;  // the last kHistorySamples multiplex values handed out
    std::uint64_t blocks = 0;
    std::uint64_t handed = 0;
    std::size_t filter_to_skip;  // channel filter outputs before the capture's first sample
    std::size_t to_drop = kStartupDrop;

    explicit Impl(std::unique_ptr<IqBlockSource> source)
        : iq(checked(std::move(source))),
          channel(kIqRate_hz, iq->info().channel_bw_hz),
          filter_to_skip(channel.delay()) {}

    static std::unique_ptr<IqBlockSource> checked(std::unique_ptr<IqBlockSource> source) {
        if (!source) {
            throw std::invalid_argument("MultiplexBlockSource: no I/Q block source");
        }
        return source;
    }

    // The next I/Q block cut to the channel, sample for sample with the
    // capture (the filter's delay taken out; the last block pushes the
    // filter's end out). False when nothing is left.
    bool next_channel(MultiplexBlock& block) {
        if (!started) {
            started = true;
            has_following = iq->next(following);
            if (has_following && !following.i.empty()) {
                channel.prime(following.i.front(), following.q.front());
            }
        }
        if (!has_following) {
            return false;
        }
        std::swap(current, following);
        has_following = iq->next(following);
        const std::size_t count = current.i.size();
        ChannelSelector::Powers powers;
        if (has_following) {
            channel_i.resize(count);
            channel_q.resize(count);
            powers = channel.process(current.i, current.q, channel_i, channel_q);
        } else {
            filter_channel(channel, current.i, current.q, channel_i, channel_q, powers);
        }
        // The filter's first delay outputs come before the capture's first sample.
        const std::size_t dropped = std::min(filter_to_skip, channel_i.size());
        filter_to_skip -= dropped;
        channel_i.erase(channel_i.begin(), channel_i.begin() + static_cast<std::ptrdiff_t>(dropped));
        channel_q.erase(channel_q.begin(), channel_q.begin() + static_cast<std::ptrdiff_t>(dropped));
        const auto samples = static_cast<double>(count);
        block.channel_power_db = decibels(powers.channel / samples);
        block.adjacent_power_db =
            powers.channel > 0.0 ? decibels(powers.outside / powers.channel) : std::numeric_limits<double>::quiet_NaN();
        return true;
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
        if (!impl.next_channel(block)) {
            return false;
        }
        impl.demodulator.process(impl.channel_i, impl.channel_q, block.multiplex_hz);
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
