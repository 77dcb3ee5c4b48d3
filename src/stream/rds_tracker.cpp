// SPDX-License-Identifier: Apache-2.0
#include "stream/rds_tracker.hpp"

#include "rds/code/rds_types.hpp"

#include <algorithm>
#include <limits>

namespace fmana::stream {

double rds_block_error_rate(std::uint64_t sent, std::uint64_t received, bool synchronised) {
    if (!synchronised || sent == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return 1.0 - static_cast<double>(std::min(received, sent)) / static_cast<double>(sent);
}

void RdsTracker::Station::group(const RdsRawGroup& group) {
    // The station decoder keeps the PS across groups: cheap (about 11 groups a second).
    const RdsGroupReport report = decoder_.decode(group);
    if (report.has_pi) {
        pi = report.pi;
    }
    if (report.has_ps && report.ps_complete) {
        ps = report.ps.chars;
    }
}

RdsTracker::RdsTracker() : decoder_(kMultiplexRate_hz) {}

RdsBlockCounts RdsTracker::process(std::span<const double> multiplex_hz) {
    decoder_.process(multiplex_hz, station_);
    ever_synchronised_ = ever_synchronised_ || decoder_.synchronised();
    const RdsSyncCounts& counts = decoder_.counts();
    RdsBlockCounts block;
    block.sent = counts.blocks_sent - sent_counted_;
    sent_counted_ = counts.blocks_sent;
    // A lone corrected block withdrawn at the end of its group can take the count back by one.
    block.received = counts.blocks_received > received_counted_ ? counts.blocks_received - received_counted_ : 0;
    received_counted_ = counts.blocks_received;
    block.synchronised = ever_synchronised_;
    return block;
}

void RdsTracker::finish(RecordingFigures& figures) {
    decoder_.finish(station_);
    const RdsSyncCounts& counts = decoder_.counts();
    ever_synchronised_ = ever_synchronised_ || counts.acquisitions > 0;
    figures.rds_blocks_sent = counts.blocks_sent;
    figures.rds_blocks_received = counts.blocks_received;
    figures.rds_block_error_rate =
        rds_block_error_rate(figures.rds_blocks_sent, figures.rds_blocks_received, ever_synchronised_);
    figures.rds_pi = station_.pi;
    figures.rds_ps = station_.ps;
}

}  // namespace fmana::stream
