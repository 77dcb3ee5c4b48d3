// SPDX-License-Identifier: Apache-2.0
// The whole-recording RDS decoder: the multiplex in blocks of any length,
// every group out, with constant memory. Front end (57 kHz to a complex
// baseband at 10656.25 Hz), symbol recovery (carrier loop, matched filter,
// symbol timing) and block synchronisation carry all their state from one
// block to the next, so the groups do not depend on how the recording was
// cut. Also counts the blocks received in every second of the recording
// (the block error rate).
#pragma once

#include "rds/stream/pilot_reference.hpp"
#include "rds/stream/raw_group.hpp"
#include "rds/stream/stream_front_end.hpp"
#include "rds/stream/stream_sync.hpp"
#include "rds/stream/symbol_recovery.hpp"

#include <fmana/rds_decoder.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

// The decoder's interface types are public (fmana/rds_decoder.hpp).
using RdsSecondCounts = rds::SecondCounts;
using RdsStreamSink = rds::GroupSink;
using RdsCarrierSource = rds::CarrierSource;

class RdsStreamDecoder {
public:
    /// rate_hz: the multiplex rate, 127875 or 213125 Hz (within 1 Hz).
    explicit RdsStreamDecoder(double rate_hz, RdsCarrierSource carrier = RdsCarrierSource::automatic);

    /// False for a rate the front end does not take: process() then does nothing.
    [[nodiscard]] bool valid() const { return front_end_.valid(); }

    /// Decodes the next piece of the multiplex (deviation in Hz, any length,
    /// non-finite samples read as 0) and hands every group it completes to sink.
    void process(std::span<const double> multiplex, RdsStreamSink& sink);
    /// Hands on the group and the second being received (the recording ended).
    void finish(RdsStreamSink& sink);

    [[nodiscard]] const RdsSyncCounts& counts() const { return sync_.counts(); }
    [[nodiscard]] const RdsSymbolRecovery& symbols() const { return symbols_; }
    [[nodiscard]] bool synchronised() const { return sync_.synchronised(); }

private:
    void count_second(double time_s, RdsStreamSink& sink);

    RdsCarrierSource carrier_;
    RdsStreamFrontEnd front_end_;
    RdsPilotReference pilot_;
    std::complex<double> last_turn_{1.0, 0.0};  // the pilot's turn of the previous step's first sample
    RdsSymbolRecovery symbols_;
    RdsStreamSync sync_;
    RdsSecondCounts second_;
    std::uint64_t sent_at_second_start_ = 0;
    std::uint64_t received_at_second_start_ = 0;
};

}  // namespace fmana
