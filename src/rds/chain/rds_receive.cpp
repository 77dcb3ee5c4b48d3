// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/rds_receive.hpp"
#include "rds/chain/soft_quality.hpp"

namespace fmana {
namespace {

// Shared tail of both entry points. It fills r in place, so whatever earlier stages stored there
// survives a failed synchronisation.
void sync_and_decode(std::span<const std::uint8_t> bits, const RdsReceiveSettings& settings, RdsReceiveResult& r) {
    r.sync = rds_block_sync(bits, settings.search_e);
    if (r.sync.outcome != SyncOutcome::synchronised) {
        r.failed_at = RdsStage::block_sync;
        r.message = r.sync.message;
        return;
    }
    // Synchronisation can succeed with no blocks. Then failed_at stays done while groups_decoded
    // stays false, so test that flag before using groups.
    if (r.sync.block_count > 0) {
        r.groups = rds_decode_groups(r.sync.decoded(), settings.e_header);
        r.groups_decoded = true;
    }
}

}  // namespace

RdsReceiveResult rds_receive(const SplitSignal& multiplex, const RdsReceiveSettings& settings,
                             const RdsReceiveBuffers& buffers) {
    RdsReceiveResult r;
    r.front_end = rds_front_end(multiplex, settings.front_end, buffers.baseband, buffers.quadrature);
    if (r.front_end.outcome != FrontEndOutcome::done) {
        r.failed_at = RdsStage::front_end;
        r.message = r.front_end.message;
        return r;
    }
    // The baseband is cut to the count the front end reported, so places beyond it in the larger
    // buffer never reach the detector.
    r.detection = rds_detect_bits(buffers.baseband.first(r.front_end.baseband_count), r.front_end.baseband_rate_hz,
                                  buffers.bits, buffers.soft);
    if (r.detection.outcome != DetectOutcome::detected) {
        r.failed_at = RdsStage::bit_detection;
        r.message = r.detection.message;
        return r;
    }
    // Rescales buffers.soft in place, so the caller finds normalised values there. The bits are
    // left alone, and synchronisation works on them only.
    r.soft_error_power_db = rds_normalise_soft(buffers.soft.first(r.detection.bit_count));
    sync_and_decode(buffers.bits.first(r.detection.bit_count), settings, r);
    return r;
}

// The front end and detection results keep their defaults here, and the quality figure stays 0.
RdsReceiveResult rds_receive_bits(std::span<const std::uint8_t> bits, const RdsReceiveSettings& settings) {
    RdsReceiveResult r;
    sync_and_decode(bits, settings, r);
    return r;
}

}  // namespace fmana
