// SPDX-License-Identifier: Apache-2.0
// Engine operation 'b': the RDS chain on the multiplex signal in the input
// buffer (its first 32768 samples in the first array, the rest from the start
// of the second), or in bit-input mode on bits handed in the first array;
// every stage's results into the RDS result area, the baseband into the main
// array, and a summary of the first group with an A block and of the first
// RBDS E message.
#include "common/finite.hpp"
#include "common/numeric.hpp"
#include "common/sizes.hpp"
#include "engine/core.hpp"
#include "engine/message.hpp"
#include "rds/chain/bit_input.hpp"
#include "rds/chain/rds_area_write.hpp"
#include "rds/chain/rds_messages.hpp"
#include "rds/chain/rds_receive.hpp"
#include "rds/chain/rds_summary.hpp"
#include "rds/chain/rds_work.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace fmana {
namespace {

// The signal path needs 54 RDS bits: two groups and a block, enough for the
// start search, the carrier estimate and the first pair of offsets.
constexpr double kMinSignalBits = 54.0;

constexpr std::string_view kNonFinite = "RDS: input holds non-finite samples!";
constexpr std::string_view kBadCarrier = "RDS: pilot phase, frequency offset or carrier phase is not a finite number!";

bool fail(EngineResult& result, std::string_view message) {
    set_message(result, message);
    result.status = 0.0;
    return false;
}

// Synchronisation and group results of the chain into the area; false with
// the failing stage's message.
bool store_sync(const RdsReceiveResult& r, EngineResult& result, RdsArea& area) {
    write_block_sync(r.sync, area);
    if (r.groups_decoded) {
        write_groups(r.groups, area);
    }
    return r.failed_at == RdsStage::done || fail(result, r.message);
}

bool receive_bits(const OperationContext& ctx, const RdsReceiveSettings& settings, RdsWork& work) {
    EngineResult& result = ctx.result;
    const std::optional<std::size_t> n = rds_count(ctx.input.count, kMaxInputSamples);
    if (!n) {
        return fail(result, rds_message::kBadCount);
    }
    const std::size_t count = std::min(*n, kRdsMaxBits);
    const std::span<std::uint8_t> bits(work.bits.data(), count);
    if (!rds_bits_from_values(std::span<const double>(ctx.input.first, count), bits)) {
        return fail(result, rds_message::kNotBits);
    }
    std::copy(bits.begin(), bits.end(), work.area.bits);
    work.area.bit_count = static_cast<double>(count);
    return store_sync(rds_receive_bits(bits, settings), result, work.area);
}

bool receive_signal(const OperationContext& ctx, RdsReceiveSettings& settings, RdsWork& work) {
    const ParamFields& p = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;
    if (!std::isfinite(input.rate_hz)) {
        return fail(result, rds_message::kBadRate);
    }
    const std::optional<std::size_t> n = rds_count(input.count, kMaxInputSamples);
    if (!n) {
        return fail(result, rds_message::kBadCount);
    }
    if (static_cast<double>(*n) < round_half_away(input.rate_hz / kRdsBitRate_hz * kMinSignalBits)) {
        return fail(result, rds_message::kInsufficientData);
    }
    const SplitSignal signal{std::span<const double>(input.first, std::min(*n, kHalfArray)),
                             std::span<const double>(input.second, *n - std::min(*n, kHalfArray))};
    if (first_non_finite(signal.first) < signal.first.size() ||
        first_non_finite(signal.second) < signal.second.size()) {
        return fail(result, kNonFinite);
    }

    FrontEndSettings& fe = settings.front_end;
    fe.rate_hz = input.rate_hz;
    fe.carrier_from_signal = p.rdsCarrierFromPll != 0.0;
    fe.pilot_phase_rad = p.rdsPilotPhase;
    fe.pilot_offset_hz = p.rdsPilotFreqOffset;
    fe.phase_offset_rad = p.rdsCarrierPhaseOffset;
    fe.high_pass = p.rdsHighPass != 0.0;
    if (!fe.carrier_from_signal && !(std::isfinite(fe.pilot_phase_rad) && std::isfinite(fe.pilot_offset_hz) &&
                                     std::isfinite(fe.phase_offset_rad))) {
        return fail(result, kBadCarrier);
    }

    const RdsReceiveBuffers buffers{work.baseband, work.quadrature, work.bits, work.soft};
    const RdsReceiveResult r = rds_receive(signal, settings, buffers);
    if (r.failed_at == RdsStage::front_end) {
        return fail(result, r.message);
    }
    write_front_end(r.front_end, work.area);
    const std::size_t m = r.front_end.baseband_count;
    std::copy_n(work.baseband.begin(), m, result.main.values);
    result.rate_hz = r.front_end.baseband_rate_hz;
    result.count = static_cast<double>(m);
    if (r.failed_at == RdsStage::bit_detection) {
        return fail(result, r.message);
    }
    const std::size_t k = r.detection.bit_count;
    write_bits(std::span(work.bits).first(k), std::span(work.soft).first(k), r.soft_error_power_db, work.area);
    return store_sync(r, result, work.area);
}

}  // namespace

void rds_operation(OperationContext& ctx) {
    const ParamFields& p = ctx.params.named;
    RdsWork& work = rds_work(ctx.work);
    RdsArea& area = work.area;
    // The area as the engine's start-up left it; the stages write into it.
    std::memcpy(static_cast<void*>(&area), &ctx.result.rds, sizeof area);

    RdsReceiveSettings settings;
    settings.search_e = p.rdsSearchE >= 1.0;
    if (settings.search_e) {
        settings.e_header = {p.rdsEHeader[0], p.rdsEHeader[1]};
        area.e_code.at(0, 0) = p.rdsEHeader[0];
        area.e_code.at(0, 1) = p.rdsEHeader[1];
    } else {
        area.five_types_only = 1.0;
    }

    const bool ok = p.rdsBitInput > 0.0 ? receive_bits(ctx, settings, work) : receive_signal(ctx, settings, work);
    if (ok) {
        area.status = 1.0;
        write_summary(area);
        ctx.result.status = 1.0;
    }
    std::memcpy(&ctx.result.rds, &area, sizeof area);
}

}  // namespace fmana
