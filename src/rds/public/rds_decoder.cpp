// SPDX-License-Identifier: Apache-2.0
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
    FmDemodulator demodulator{{.input_rate_hz = kIqRate_hz, .decimation = DemodDecimation::by3}};
    RdsStreamDecoder decoder;
    std::vector<double> multiplex_hz;

    explicit Impl(CarrierSource carrier) : decoder(demodulator.output_rate_hz(), carrier) {}
};

IqDecoder::IqDecoder(CarrierSource carrier) : impl_(std::make_unique<Impl>(carrier)) {}
IqDecoder::~IqDecoder() = default;
IqDecoder::IqDecoder(IqDecoder&&) noexcept = default;
IqDecoder& IqDecoder::operator=(IqDecoder&&) noexcept = default;

void IqDecoder::process(std::span<const std::complex<double>> iq, GroupSink& sink) {
    impl_->multiplex_hz.clear();
    impl_->demodulator.process(iq, impl_->multiplex_hz);
    // The span from pointer and length: its range constructor would make
    // libfmana.so export the standard library's range access objects.
    const std::vector<double>& multiplex_hz = impl_->multiplex_hz;
    impl_->decoder.process(std::span<const double>(multiplex_hz.data(), multiplex_hz.size()), sink);
}

void IqDecoder::finish(GroupSink& sink) {
    impl_->decoder.finish(sink);
}

}  // namespace fmana::rds
