// SPDX-License-Identifier: Apache-2.0
#include "dsp/channel_selector.hpp"
#include "dsp/fm_demodulator.hpp"
#include "rds/stream/rds_stream.hpp"

#include <vector>

namespace fmana::rds {

struct StreamDecoder::Impl {
    RdsStreamDecoder decoder;

    Impl(double rate_hz, CarrierSource carrier) : decoder(rate_hz, carrier) {}
};

StreamDecoder::StreamDecoder(double rate_hz, CarrierSource carrier) : impl_(std::make_unique<Impl>(rate_hz, carrier)) {}
StreamDecoder::~StreamDecoder() = default;
StreamDecoder::StreamDecoder(StreamDecoder&&) noexcept = default;
StreamDecoder& StreamDecoder::operator=(StreamDecoder&&) noexcept = default;

bool StreamDecoder::valid() const {
    return impl_->decoder.valid();
}

void StreamDecoder::process(std::span<const double> multiplex_hz, GroupSink& sink) {
    impl_->decoder.process(multiplex_hz, sink);
}

void StreamDecoder::finish(GroupSink& sink) {
    impl_->decoder.finish(sink);
}

bool StreamDecoder::synchronised() const {
    return impl_->decoder.synchronised();
}

struct IqDecoder::Impl {
    ChannelSelector channel{kIqRate_hz, ChannelSelector::kStationChannel_hz};
    bool primed = false;
    FmDemodulator demodulator{{.input_rate_hz = kIqRate_hz, .decimation = DemodDecimation::by3}};
    RdsStreamDecoder decoder;
    std::vector<double> i;
    std::vector<double> q;
    std::vector<double> channel_i;
    std::vector<double> channel_q;
    std::vector<double> multiplex_hz;

    explicit Impl(CarrierSource carrier) : decoder(demodulator.output_rate_hz(), carrier) {}
};

IqDecoder::IqDecoder(CarrierSource carrier) : impl_(std::make_unique<Impl>(carrier)) {}
IqDecoder::~IqDecoder() = default;
IqDecoder::IqDecoder(IqDecoder&&) noexcept = default;
IqDecoder& IqDecoder::operator=(IqDecoder&&) noexcept = default;

void IqDecoder::process(std::span<const std::complex<double>> iq, GroupSink& sink) {
    Impl& impl = *impl_;
    if (iq.empty()) {
        return;
    }
    if (!impl.primed) {
        impl.channel.prime(iq.front().real(), iq.front().imag());
        impl.primed = true;
    }
    // The channel filter's delay (some 80 µs) is left in the groups' times,
    // and its last outputs are not pushed out at the end: a fraction of a
    // bit.
    const std::size_t count = iq.size();
    impl.i.resize(count);
    impl.q.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
        impl.i[n] = iq[n].real();
        impl.q[n] = iq[n].imag();
    }
    impl.channel_i.resize(count);
    impl.channel_q.resize(count);
    (void)impl.channel.process(
        std::span<const double>(impl.i.data(), count), std::span<const double>(impl.q.data(), count),
        std::span<double>(impl.channel_i.data(), count), std::span<double>(impl.channel_q.data(), count));
    impl.multiplex_hz.clear();
    impl.demodulator.process(std::span<const double>(impl.channel_i.data(), count),
                             std::span<const double>(impl.channel_q.data(), count), impl.multiplex_hz);
    // The span from pointer and length: its range constructor would make
    // libfmana.so export the standard library's range access objects.
    const std::vector<double>& multiplex_hz = impl.multiplex_hz;
    impl.decoder.process(std::span<const double>(multiplex_hz.data(), multiplex_hz.size()), sink);
}

void IqDecoder::finish(GroupSink& sink) {
    impl_->decoder.finish(sink);
}

}  // namespace fmana::rds
