// SPDX-License-Identifier: Apache-2.0
#include "report.hpp"

#include <cmath>
#include <iomanip>

namespace fmana::cli {

std::vector<Figure> rf_figures(const FmRfArea& rf) {
    return {
        {"occupied bandwidth", "occupied_bandwidth_hz", rf.occupied_bw_hz, "Hz", 1},
        {"occupied band lower edge", "occupied_low_hz", rf.occupied_low_hz, "Hz", 1},
        {"occupied band upper edge", "occupied_high_hz", rf.occupied_high_hz, "Hz", 1},
        {"power inside occupied band", "occupied_fraction", rf.occupied_fraction * 100.0, "%", 3},
        {"mean frequency (carrier offset)", "mean_frequency_hz", rf.mean_frequency_hz, "Hz", 1},
        {"total power", "total_power_db", rf.total_power_db, "dB", 2},
        {"channel power", "channel_power_db", rf.channel_power_db, "dB", 2},
        {"occupied-band power", "occupied_power_db", rf.occupied_power_db, "dB", 2},
        {"total / outside channel", "total_vs_outside_channel_db", rf.total_vs_outside_channel_db, "dB", 2},
        {"total / outside occupied band", "total_vs_outside_occupied_db", rf.total_vs_outside_occupied_db, "dB", 2},
        {"total / twice below signal edge", "total_vs_below_edge_db", rf.total_vs_below_edge_db, "dB", 2},
        {"signal half-width from lower edge", "signal_half_width_hz", rf.signal_half_width_hz, "Hz", 1},
    };
}

std::vector<Figure> demod_figures(const FmDemodArea& demod) {
    return {
        {"maximum deviation", "max_deviation_hz", demod.max_deviation_hz, "Hz", 1},
        {"minimum deviation", "min_deviation_hz", demod.min_deviation_hz, "Hz", 1},
        {"half peak-to-peak deviation", "half_peak_to_peak_hz", demod.half_peak_to_peak_hz, "Hz", 1},
        {"RMS deviation", "rms_deviation_hz", demod.rms_deviation_hz, "Hz", 1},
        {"mean deviation (carrier offset)", "mean_deviation_hz", demod.mean_deviation_hz, "Hz", 1},
    };
}

void print_section(std::ostream& out, std::string_view title, const std::vector<Figure>& figures) {
    out << title << '\n';
    for (const Figure& f : figures) {
        out << "  " << std::left << std::setw(36) << f.label << std::right << std::setw(16)
            << (std::isfinite(f.value) ? fixed_text(f.value, f.decimals) + (f.unit.empty() ? "" : " ") + f.unit
                                       : std::string("n/a"))
            << '\n';
    }
}

nlohmann::ordered_json figures_json(const std::vector<Figure>& figures) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const Figure& f : figures) {
        json[f.key] = std::isfinite(f.value) ? nlohmann::ordered_json(f.value) : nlohmann::ordered_json(nullptr);
    }
    return json;
}

}  // namespace fmana::cli
