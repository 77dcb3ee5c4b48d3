// SPDX-License-Identifier: Apache-2.0
// The RDS block error rate of a whole recording: the whole-recording RDS
// decoder run over the multiplex in stream order (it carries its loops and
// block grid from block to block), its counts read after each block. Also
// keeps the PI and the programme service name for the summary.
#pragma once

#include "rds/stream/rds_stream.hpp"
#include "rds/stream/station_decoder.hpp"

#include <fmana/stream.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace fmana::stream {

/// What the RDS decoder took during one multiplex block.
struct RdsBlockCounts {
    std::uint64_t sent = 0;      ///< blocks whose last bit was decoded
    std::uint64_t received = 0;  ///< blocks clean or corrected
    bool synchronised = false;   ///< the decoder has synchronised by the end of the block
};

/// 1 - received / sent, 0..1 (a group decoded at acquisition can bring more
/// blocks than were sent in the block); NaN before the decoder has ever
/// synchronised or when nothing was sent.
[[nodiscard]] double rds_block_error_rate(std::uint64_t sent, std::uint64_t received, bool synchronised);

class RdsTracker {
public:
    RdsTracker();

    /// Decodes the next multiplex block (deviation in Hz, seamless with the one before).
    [[nodiscard]] RdsBlockCounts process(std::span<const double> multiplex_hz);
    /// Ends the recording and writes the RDS figures of the summary.
    void finish(RecordingFigures& figures);

private:
    class Station : public RdsStreamSink {
    public:
        void group(const RdsRawGroup& group) override;
        std::optional<std::uint16_t> pi;
        std::optional<std::array<std::uint8_t, 8>> ps;

    private:
        RdsStationDecoder decoder_;
    };

    RdsStreamDecoder decoder_;
    Station station_;
    std::uint64_t sent_counted_ = 0;  // blocks sent handed on so far
    std::uint64_t received_counted_ = 0;
    bool ever_synchronised_ = false;
};

}  // namespace fmana::stream
