// SPDX-License-Identifier: Apache-2.0
// fmana rds-sensitivity [--cn FROM:TO:STEP | --cn A,B,...] [--seeds N]
//     [--duration S] [--groups LOG.spy] [--conditions pilot,free,rate+,rate-]
//     [--threads N] [--json FILE]:
// the share of RDS blocks and groups the whole-recording decoder gives back
// at each carrier-to-noise ratio, and the blocks it gives back wrong. Each
// run sends the groups (the generator's programme, or a hex group log's)
// on the generator's stereo multiplex, FM-modulates it at 639375 Hz with
// white noise at the C/N (in 200 kHz), demodulates it with the plain
// discriminator and decodes it. Conditions: the decoder's carrier from the
// pilot (pilot) or from its own loop (free), and a transmitter bit clock
// 300 ppm fast (rate+) or slow (rate-). The JSON is what `fmana plot` draws.
#include "commands.hpp"
#include "hex_group_log.hpp"
#include "number_list.hpp"
#include "progress_bar.hpp"
#include "rds_sensitivity.hpp"
#include "report.hpp"

#include <fmana/capture.hpp>
#include <fmana/rds_group.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fmana::cli {
namespace {

constexpr double kRateError_ppm = 300.0;  // ±0.03 % of 1187.5 Hz
constexpr std::size_t kMaxPoints = 200;
constexpr double kReference90_db = 13.6;
constexpr double kReference50_db = 12.0;

struct SensitivityOptions {
    std::string cn = "8:16:0.5";
    std::size_t seeds = 5;
    double duration_s = 20.0;
    std::string groups_path;
    std::vector<std::string> conditions{"pilot", "free", "rate+", "rate-"};
    unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    std::string json_path;
};

// "FROM:TO:STEP" or "A,B,...", in dB.
std::vector<double> parse_cn(const std::string& text) {
    std::vector<double> values;
    if (text.find(':') != std::string::npos) {
        const std::vector<double> range = parse_number_list(text, "rds-sensitivity: --cn", ':');
        if (range.size() != 3 || !(range[2] > 0.0) || range[1] < range[0] ||
            (range[1] - range[0]) / range[2] >= static_cast<double>(kMaxPoints)) {
            throw std::runtime_error(
                "rds-sensitivity: --cn FROM:TO:STEP needs FROM <= TO, a positive STEP and at most " +
                std::to_string(kMaxPoints) + " points");
        }
        const auto count = static_cast<std::size_t>(std::floor((range[1] - range[0]) / range[2] + 1e-9)) + 1;
        for (std::size_t k = 0; k < count; ++k) {
            values.push_back(range[0] + static_cast<double>(k) * range[2]);
        }
    } else {
        values = parse_number_list(text, "rds-sensitivity: --cn");
    }
    if (values.empty() || values.size() > kMaxPoints) {
        throw std::runtime_error("rds-sensitivity: --cn gives no C/N or more than " + std::to_string(kMaxPoints));
    }
    for (const double v : values) {
        if (v < -10.0 || v > 60.0) {
            throw std::runtime_error("rds-sensitivity: C/N " + number_text(v) + " dB is outside -10 to 60 dB");
        }
    }
    return values;
}

SensitivityCondition condition_named(const std::string& name) {
    if (name == "pilot") {
        return {"carrier from the pilot", rds::CarrierSource::automatic, 0.0};
    }
    if (name == "free") {
        return {"free carrier loop", rds::CarrierSource::free, 0.0};
    }
    if (name == "rate+") {
        return {"bit clock +300 ppm", rds::CarrierSource::automatic, kRateError_ppm};
    }
    if (name == "rate-") {
        return {"bit clock -300 ppm", rds::CarrierSource::automatic, -kRateError_ppm};
    }
    throw std::runtime_error("rds-sensitivity: unknown condition '" + name + "' (pilot, free, rate+, rate-)");
}

// A hex group log's groups as sent: version B groups carry C' in the third
// block; a block the log's receiver lost is sent with four information bits
// inverted, no five-bit burst apart, so that it is sent damaged (and not counted).
// The groups are sent cyclically, so those past the longest run's signal
// (the bit clock 300 ppm fast) are not read.
void read_groups(const std::string& path, SensitivitySettings& settings) {
    const double bits = settings.duration_s * synth::kRdsBitRate_hz * (1.0 + 2.0 * kRateError_ppm * 1e-6);
    const auto wanted = static_cast<std::size_t>(std::ceil(bits / 104.0)) + 1;
    (void)read_hex_group_log(path, [&](const rds::RawGroup& g) {
        synth::RdsGroup group;
        group.blocks = g.info;
        const bool version_b = g.received[1] && (g.info[1] & 0x0800U) != 0;
        group.offsets[2] = version_b ? synth::RdsOffset::Cprime : synth::RdsOffset::C;
        for (std::size_t b = 0; b < 4; ++b) {
            if (!g.received[b]) {
                const std::size_t first_bit = (settings.groups.size() * 4 + b) * 26;
                for (const std::size_t bit : {0U, 6U, 12U, 18U}) {
                    settings.bit_errors.push_back(first_bit + bit);
                }
            }
        }
        settings.groups.push_back(group);
        return settings.groups.size() < wanted;
    });
}

std::string pad_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string db_text(const std::optional<double>& value) {
    return value ? fixed_text(*value, 1) + " dB" : std::string("not reached");
}

void print_curve(const SensitivityCurve& curve) {
    std::cout << "\n" << curve.condition.name << "\n   C/N dB   blocks %   groups %   wrong %\n";
    for (const SensitivityPoint& p : curve.points) {
        std::cout << pad_left(fixed_text(p.cn_db, 1), 9) << pad_left(fixed_text(100.0 * p.block_rate(), 1), 11)
                  << pad_left(fixed_text(100.0 * p.group_rate(), 1), 11)
                  << pad_left(fixed_text(100.0 * p.wrong_rate(), 2), 10) << "\n";
    }
    std::cout << "  90 % of blocks at " << db_text(curve.cn90_db) << ", 50 % at " << db_text(curve.cn50_db) << "\n";
}

nlohmann::ordered_json curve_json(const SensitivityCurve& curve, const std::string& key) {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const SensitivityPoint& p : curve.points) {
        points.push_back({{"cn_db", p.cn_db},
                          {"blocks_sent", p.blocks_sent},
                          {"blocks_decoded", p.blocks_decoded},
                          {"blocks_wrong", p.blocks_wrong},
                          {"groups_sent", p.groups_sent},
                          {"groups_decoded", p.groups_decoded},
                          {"block_rate", p.block_rate()},
                          {"group_rate", p.group_rate()},
                          {"wrong_rate", p.wrong_rate()}});
    }
    auto optional = [](const std::optional<double>& v) { return v ? nlohmann::ordered_json(*v) : nullptr; };
    return {{"condition", key},
            {"name", curve.condition.name},
            {"carrier", curve.condition.carrier == rds::CarrierSource::free ? "free" : "pilot"},
            {"bit_rate_error_ppm", curve.condition.bit_rate_error_ppm},
            {"cn90_db", optional(curve.cn90_db)},
            {"cn50_db", optional(curve.cn50_db)},
            {"points", points}};
}

void run(const SensitivityOptions& options) {
    SensitivitySettings settings;
    settings.cn_db = parse_cn(options.cn);
    settings.seeds = options.seeds;
    settings.duration_s = options.duration_s;
    settings.threads = options.threads;
    if (options.seeds < 1 || options.seeds > 1000) {
        throw std::runtime_error("rds-sensitivity: --seeds must be 1 to 1000");
    }
    if (!(options.duration_s >= 1.0 && options.duration_s <= 600.0)) {
        throw std::runtime_error("rds-sensitivity: --duration must be 1 to 600 s");
    }
    // The JSON file is reserved before the long measurement, so that a
    // target that cannot be written (or is the log itself) fails at once.
    io::PendingFiles files;
    if (!options.groups_path.empty()) {
        files.protect(options.groups_path);
    }
    if (!options.json_path.empty()) {
        (void)files.reserve(options.json_path);
    }
    if (!options.groups_path.empty()) {
        read_groups(options.groups_path, settings);
    }
    std::vector<SensitivityCondition> conditions;
    conditions.reserve(options.conditions.size());
    for (const std::string& name : options.conditions) {
        conditions.push_back(condition_named(name));
    }
    const std::string source = options.groups_path.empty() ? "the generator's programme" : options.groups_path;
    std::cout << "RDS sensitivity of the whole-recording decoder\n  " << number_text(settings.duration_s) << " s of "
              << source << " per run, " << settings.seeds << (settings.seeds == 1 ? " noise seed" : " noise seeds")
              << "; RDS at 3 kHz deviation on a stereo multiplex, FM I/Q at 639375 Hz, C/N in 200 kHz\n";

    const std::size_t total = conditions.size() * settings.cn_db.size() * settings.seeds;
    std::size_t done = 0;
    ProgressBar bar(stderr_is_terminal());
    std::vector<SensitivityCurve> curves;
    curves.reserve(conditions.size());
    for (const SensitivityCondition& condition : conditions) {
        curves.push_back(measure_sensitivity(condition, settings, [&] {
            ++done;
            bar.update(static_cast<double>(done) / static_cast<double>(total),
                       static_cast<double>(done) * settings.duration_s);
        }));
    }
    bar.finish();
    for (const SensitivityCurve& curve : curves) {
        print_curve(curve);
    }
    if (options.json_path.empty()) {
        return;
    }
    nlohmann::ordered_json json = {{"kind", "rds_sensitivity"},
                                   {"capture_rate_hz", 639375.0},
                                   {"noise_bandwidth_hz", 200000.0},
                                   {"rds_deviation_hz", synth::kDefaultRdsDeviation_hz},
                                   {"duration_s", settings.duration_s},
                                   {"seeds", settings.seeds},
                                   {"groups", source}};
    // The best open decoder's figures measured under the same conditions
    // (20 s of a real station's groups, 5 seeds), for the plot to compare.
    json["reference"] = nlohmann::ordered_json::array(
        {{{"decoder", "redsea 1.3.1"}, {"cn90_db", kReference90_db}, {"cn50_db", kReference50_db}}});
    json["curves"] = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < curves.size(); ++k) {
        json["curves"].push_back(curve_json(curves[k], options.conditions[k]));
    }
    files.write(options.json_path, json.dump(2) + "\n");
    files.commit();
}

}  // namespace

void add_rds_sensitivity_command(CLI::App& app) {
    auto options = std::make_shared<SensitivityOptions>();
    auto* cmd =
        app.add_subcommand("rds-sensitivity", "Share of RDS blocks the whole-recording decoder gives back against C/N");
    cmd->add_option("--cn", options->cn, "C/N values in 200 kHz, dB: FROM:TO:STEP or A,B,... (default 8:16:0.5)");
    cmd->add_option("--seeds", options->seeds, "Noise seeds per C/N (default 5)");
    cmd->add_option("--duration", options->duration_s, "Seconds of signal per run (default 20)");
    cmd->add_option("--groups", options->groups_path, "Send the groups of this hex group log (.spy)");
    cmd->add_option("--conditions", options->conditions, "pilot, free, rate+, rate- (default all)")->delimiter(',');
    cmd->add_option("--threads", options->threads, "Runs at a time (default: one per core)");
    cmd->add_option("--json", options->json_path, "Also write the curves as JSON (for fmana plot)");
    cmd->callback([options] { run(*options); });
}

}  // namespace fmana::cli
