// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/station_decoder.hpp"

namespace fmana::rds {

struct StationDecoder::Impl {
    RdsStationDecoder decoder;
};

StationDecoder::StationDecoder() : impl_(std::make_unique<Impl>()) {}
StationDecoder::~StationDecoder() = default;
StationDecoder::StationDecoder(StationDecoder&&) noexcept = default;
StationDecoder& StationDecoder::operator=(StationDecoder&&) noexcept = default;

GroupReport StationDecoder::decode(const RawGroup& group) {
    return impl_->decoder.decode(group);
}

void StationDecoder::reset() {
    impl_->decoder.reset();
}

}  // namespace fmana::rds
