// SPDX-License-Identifier: Apache-2.0
// Engine operation 'r': RF measurements on the spectrum that the RF entry
// point has loaded into the input buffer (frequencies in the first array,
// levels in dB in the second).
#include "common/array_places.hpp"
#include "engine/core.hpp"
#include "spectrum/rf_analysis.hpp"
#include "spectrum/spectrum_work.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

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

    // The levels of the spectrum the analyzer has just made come with their
    // linear powers; anything else is converted from dB (and those powers
    // then no longer belong to the analyzer's levels).
    SpectrumWork& work = spectrum_work(ctx.work);
    const std::span<const double> level_db(input.second, points);
    const bool powers_ready =
        points > 0 && points == work.linear_points &&
        std::equal(level_db.begin(), level_db.end(), work.linear_levels_db.begin(), [](double a, double b) {
            return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
        });
    if (!powers_ready) {
        work.linear_points = 0;
    }
    const RfFigures figures = rf_power_analysis(std::span<const double>(input.first, points), level_db, settings,
                                                work.rf_power, powers_ready);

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
