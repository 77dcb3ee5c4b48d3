// SPDX-License-Identifier: Apache-2.0
#include "recording_report.hpp"

#include "rds_groups_json.hpp"
#include "report.hpp"

#include <cmath>
#include <sstream>

namespace fmana::cli {
namespace {

using Json = nlohmann::ordered_json;

std::vector<Figure> deviation_figures(const stream::RecordingFigures& f) {
    return {
        {"duration", "duration_s", f.duration_s, "s", 3},
        {"blocks of 65536 samples", "blocks", static_cast<double>(f.blocks), "", 0},
        {"peak deviation (samples)", "sample_peak_hz", f.sample_peak_hz, "Hz", 1},
        {"peak deviation (true peak, 4x)", "true_peak_hz", f.true_peak_hz, "Hz", 1},
        {"time above 75 kHz", "percent_above_75khz", f.percent_above_75khz, "%", 3},
        {"deviation exceeded 0.1 % of time", "exceeded_0_1_percent_hz", f.exceeded_0_1_percent_hz, "Hz", 1},
        {"deviation exceeded 1 % of time", "exceeded_1_percent_hz", f.exceeded_1_percent_hz, "Hz", 1},
        {"deviation exceeded 10 % of time", "exceeded_10_percent_hz", f.exceeded_10_percent_hz, "Hz", 1},
        {"RMS deviation", "rms_deviation_hz", f.rms_deviation_hz, "Hz", 1},
        {"carrier offset", "carrier_offset_hz", f.carrier_offset_hz, "Hz", 1},
        {"channel power", "channel_power_db", f.channel_power_db, "dB", 2},
        {"power in adjacent channels", "adjacent_power_db", f.adjacent_power_db, "dB relative to the station", 2},
        {"MPX power, largest 60 s (BS.412)", "mpx_power_max_dbr", f.mpx_power_max_dbr, "dBr", 2},
    };
}

std::vector<Figure> programme_figures(const stream::RecordingFigures& f) {
    return {
        {"stereo (pilot present)", "stereo_percent", f.stereo_percent, "% of blocks", 1},
        {"pilot injection", "pilot_deviation_khz", f.pilot_deviation_hz / 1000.0, "kHz", 3},
        {"pilot injection re 75 kHz", "pilot_injection_percent", f.pilot_injection_percent, "%", 2},
        {"pilot frequency error", "pilot_frequency_error_hz", f.pilot_frequency_error_hz, "Hz", 3},
        {"RDS present", "rds_percent", f.rds_percent, "% of blocks", 1},
        {"RDS injection", "rds_deviation_khz", f.rds_deviation_hz / 1000.0, "kHz", 3},
        {"pilot-RDS phase (modulo 180)", "pilot_rds_phase_deg", f.pilot_rds_phase_deg, "deg", 1},
    };
}

Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

std::string pi_text(std::uint16_t pi) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x0000";
    for (std::size_t k = 0; k < 4; ++k) {
        text[5 - k] = kDigits[(pi >> (4 * k)) & 0xFU];
    }
    return text;
}

// The whole recording's RDS blocks: counts, rate (null without RDS), PI and PS (null when not received).
Json rds_summary_json(const stream::RecordingFigures& f) {
    Json json;
    json["rds_blocks_sent"] = f.rds_blocks_sent;
    json["rds_blocks_received"] = f.rds_blocks_received;
    json["rds_block_error_rate"] = number(f.rds_block_error_rate);
    json["rds_pi"] = f.rds_pi ? Json(pi_text(*f.rds_pi)) : Json(nullptr);
    json["rds_ps"] = f.rds_ps ? Json(rds_text_utf8(*f.rds_ps)) : Json(nullptr);
    return json;
}

// An empty field for a figure that could not be measured.
std::string csv_number(double value, int decimals) {
    return std::isfinite(value) ? fixed_text(value, decimals) : std::string();
}

}  // namespace

void print_recording(std::ostream& out, const stream::RecordingReport& report) {
    const stream::SourceInfo& source = report.source;
    out << "Whole recording (" << source.capture.format << ", " << fixed_text(source.capture.rate_hz, 1) << " Hz";
    if (source.tuning_offset_hz != 0.0) {
        out << ", station at " << fixed_text(source.tuning_offset_hz, 1) << " Hz from the centre";
    }
    if (source.rate_converted) {
        out << ", converted to 639375 Hz";
    }
    if (source.channel_bw_hz != stream::kChannelBandwidth_hz) {
        out << ", channel ±" << fixed_text(source.channel_bw_hz / 2000.0, 0) << " kHz";
    }
    out << ")\n";
    print_section(out, "  Deviation", deviation_figures(report.figures));
    print_section(out, "  Pilot and RDS", programme_figures(report.figures));
    const stream::RecordingFigures& f = report.figures;
    print_section(out, "  RDS blocks",
                  {{"blocks sent", "", static_cast<double>(f.rds_blocks_sent), "", 0},
                   {"blocks received", "", static_cast<double>(f.rds_blocks_received), "", 0},
                   {"block error rate", "", 100.0 * f.rds_block_error_rate, "%", 2}});
    if (f.rds_pi) {
        out << "  PI " << pi_text(*f.rds_pi).substr(2);  // readable: the four digits
        if (f.rds_ps) {
            out << "  PS \"" << rds_text_utf8(*f.rds_ps) << '"';
        }
        out << '\n';
    }
    out << "  MPX power per 60 s (dBr re a sine of 19 kHz deviation)\n";
    for (const stream::MpxPowerWindow& window : report.figures.mpx_power) {
        out << "    " << fixed_text(window.start_s, 0) << " s  " << fixed_text(window.power_dbr, 2) << " dBr";
        if (window.duration_s < 59.999) {
            out << "  (" << fixed_text(window.duration_s, 1) << " s only)";
        }
        out << '\n';
    }
    out << '\n';
}

Json recording_source_json(const stream::SourceInfo& source) {
    return {{"format", source.capture.format},
            {"rate_hz", source.capture.rate_hz},
            {"center_frequency_hz",
             source.capture.center_frequency_hz ? Json(*source.capture.center_frequency_hz) : Json(nullptr)},
            {"tuning_offset_hz", source.tuning_offset_hz},
            {"rate_converted", source.rate_converted},
            {"channel_bw_hz", source.channel_bw_hz},
            {"multiplex_rate_hz", stream::kMultiplexRate_hz}};
}

Json recording_summary_json(const stream::RecordingFigures& f) {
    Json json;
    Json summary = figures_json(deviation_figures(f));
    summary.update(figures_json(programme_figures(f)));
    summary.update(rds_summary_json(f));
    json["summary"] = summary;
    Json histogram = Json::array();
    // Bins of 1 kHz for the report: ten of the 100 Hz counting bins each.
    for (std::size_t b = 0; b + 1 < stream::kHistogramBins; b += 10) {
        std::uint64_t count = 0;
        for (std::size_t k = b; k < b + 10 && k + 1 < stream::kHistogramBins; ++k) {
            count += f.histogram[k];
        }
        if (count > 0) {
            histogram.push_back({{"from_hz", static_cast<double>(b) * stream::kHistogramBin_hz}, {"count", count}});
        }
    }
    if (f.histogram[stream::kHistogramBins - 1] > 0) {
        histogram.push_back({{"from_hz", static_cast<double>(stream::kHistogramBins - 1) * stream::kHistogramBin_hz},
                             {"count", f.histogram[stream::kHistogramBins - 1]}});
    }
    json["deviation_histogram"] = {{"bin_hz", 1000.0}, {"bins", histogram}};
    Json power = Json::array();
    for (const stream::MpxPowerWindow& window : f.mpx_power) {
        power.push_back(
            {{"start_s", window.start_s}, {"duration_s", window.duration_s}, {"power_dbr", number(window.power_dbr)}});
    }
    json["mpx_power"] = power;
    return json;
}

Json block_json(const stream::BlockFigures& b) {
    return {{"start_s", b.start_s},
            {"carrier_offset_hz", number(b.carrier_offset_hz)},
            {"peak_positive_hz", number(b.peak_positive_hz)},
            {"peak_negative_hz", number(b.peak_negative_hz)},
            {"true_peak_hz", number(b.true_peak_hz)},
            {"rms_deviation_hz", number(b.rms_deviation_hz)},
            {"channel_power_db", number(b.channel_power_db)},
            {"adjacent_power_db", number(b.adjacent_power_db)},
            {"stereo", b.pilot_present},
            {"pilot_deviation_hz", number(b.pilot_deviation_hz)},
            {"pilot_offset_hz", number(b.pilot_offset_hz)},
            {"rds", b.rds_present},
            {"rds_deviation_hz", number(b.rds_deviation_hz)},
            {"left_level_db", number(b.left_level_db)},
            {"right_level_db", number(b.right_level_db)},
            {"rds_blocks_sent", b.rds_blocks_sent},
            {"rds_blocks_received", b.rds_blocks_received},
            {"rds_block_error_rate", number(b.rds_block_error_rate)}};
}

Json recording_json(const stream::RecordingReport& report) {
    Json json;
    json["source"] = recording_source_json(report.source);
    Json blocks = Json::array();
    for (const stream::BlockFigures& b : report.blocks) {
        blocks.push_back(block_json(b));
    }
    json["blocks"] = blocks;
    json.update(recording_summary_json(report.figures));
    return json;
}

std::string recording_csv_header() {
    return "start_s,carrier_offset_hz,peak_positive_hz,peak_negative_hz,true_peak_hz,rms_deviation_hz,"
           "channel_power_db,adjacent_power_db,stereo,pilot_deviation_hz,pilot_offset_hz,rds,rds_deviation_hz,pilot_"
           "rds_phase_deg,"
           "left_level_db,right_level_db,rds_blocks_sent,rds_blocks_received,rds_block_error_rate\n";
}

std::string recording_csv_row(const stream::BlockFigures& b) {
    std::ostringstream out;
    out << fixed_text(b.start_s, 6) << ',' << fixed_text(b.carrier_offset_hz, 2) << ','
        << fixed_text(b.peak_positive_hz, 2) << ',' << fixed_text(b.peak_negative_hz, 2) << ','
        << fixed_text(b.true_peak_hz, 2) << ',' << fixed_text(b.rms_deviation_hz, 2) << ','
        << fixed_text(b.channel_power_db, 3) << ',' << csv_number(b.adjacent_power_db, 2) << ','
        << (b.pilot_present ? 1 : 0) << ',' << fixed_text(b.pilot_deviation_hz, 2) << ','
        << fixed_text(b.pilot_offset_hz, 3) << ',' << (b.rds_present ? 1 : 0) << ','
        << fixed_text(b.rds_deviation_hz, 2) << ',' << fixed_text(b.pilot_rds_phase_deg, 2) << ','
        << fixed_text(b.left_level_db, 2) << ',' << fixed_text(b.right_level_db, 2) << ',' << b.rds_blocks_sent << ','
        << b.rds_blocks_received << ',' << csv_number(b.rds_block_error_rate, 4) << '\n';
    return out.str();
}

std::string recording_csv(const stream::RecordingReport& report) {
    std::string csv = recording_csv_header();
    for (const stream::BlockFigures& b : report.blocks) {
        csv += recording_csv_row(b);
    }
    return csv;
}

}  // namespace fmana::cli
