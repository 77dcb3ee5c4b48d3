// SPDX-License-Identifier: Apache-2.0
// Engine operation 'r': RF measurements on the spectrum that the RF entry
// point has loaded into the input buffer (frequencies in the first array,
// levels in dB in the second).
#include "common/array_places.hpp"
#include "engine/core.hpp"
#include "spectrum/rf_analysis.hpp"
#include "spectrum/spectrum_work.hpp"

namespace fmana {

void rf_operation(OperationContext& ctx) {
    const EngineInput& input = ctx.input;
    const ParamFields& params = ctx.params.named;

    const std::size_t points = array_places(input.count, kMaxInputSamples);
    RfSettings settings;
    settings.noise_bw_hz = params.lastNoiseBw_hz;
    settings.occupied_percent = params.obwPercent;
    settings.channel_bw_hz = params.channelBw;
    settings.rate_hz = input.rate_hz;

    const RfFigures figures =
        rf_power_analysis(std::span<const double>(input.first, points), std::span<const double>(input.second, points),
                          settings, spectrum_work(ctx.work).rf_power);

    FmRfArea& rf = ctx.result.rf;
    rf.occupied_bw_hz = figures.occupied_bw_hz;
    rf.occupied_high_hz = figures.occupied_high_hz;
    rf.occupied_low_hz = figures.occupied_low_hz;
    rf.mean_frequency_hz = figures.mean_frequency_hz;
    rf.occupied_fraction = figures.occupied_fraction;
    rf.total_power_db = figures.total_power_db;
    rf.channel_power_db = figures.channel_power_db;
    rf.occupied_power_db = figures.occupied_power_db;
    rf.total_vs_outside_channel_db = figures.total_vs_outside_channel_db;
    rf.total_vs_outside_occupied_db = figures.total_vs_outside_occupied_db;
    rf.total_vs_below_edge_db = figures.total_vs_below_edge_db;
    rf.signal_half_width_hz = figures.signal_half_width_hz;
    ctx.result.status = 1.0;
}

}  // namespace fmana
