// SPDX-License-Identifier: Apache-2.0
// fmana rds CAPTURE [--json] [--ref TEXT] [--rbds]: what fm_vsa_RDS_analysis
// decodes from an I/Q capture at 639375 Hz (one call takes the first 327680
// samples, 0.51 s): PI code, programme type, RadioText, RBDS E-message text
// and the bit-error rate against the reference transmission of --ref TEXT.
// With --rbds the programme type is named by the North American table and
// the call letters are shown; without it the European table names it. The
// record itself always carries the North American names, as the library
// writes them.
//
// fmana rds CAPTURE --jsonl [--raw] [--bler] [--rbds] [--station HZ | --offset HZ]:
// every group of the whole recording (any format and rate the stream source
// reads), one JSON line each, from the whole-recording decoder.
// fmana rds --hex FILE.spy: the same lines from a hex group log (lines of at
// most 4096 bytes; a file without any group fails).
#include "commands.hpp"
#include "hex_group_log.hpp"
#include "progress_bar.hpp"
#include "rds_groups_json.hpp"
#include "rds_report.hpp"
#include "report.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>
#include <fmana/rds_decoder.hpp>
#include <fmana/rds_group.hpp>
#include <fmana/rds_station.hpp>
#include <fmana/stream.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmana::cli {
namespace {

struct RdsOptions {
    std::string path;
    bool json = false;
    bool jsonl = false;
    bool raw = false;
    bool bler = false;
    std::string hex_path;
    RdsOptionsForReport report;
    std::string raw_type;
    std::optional<double> raw_rate_hz;
    std::optional<double> station_hz;  // --jsonl: tuning in a wideband capture
    std::optional<double> offset_hz;
    double channel_bw_hz = stream::kChannelBandwidth_hz;
};

// --type of a raw capture; none for SigMF and WAV, which state their own.
std::optional<io::SampleType> raw_sample_type(const RdsOptions& options) {
    if (options.raw_type.empty()) {
        return std::nullopt;
    }
    const std::optional<io::SampleType> type = io::parse_sample_type(options.raw_type);
    if (!type) {
        throw std::runtime_error("unknown sample type '" + options.raw_type + "' (cf32, ci16, ci8, cu8)");
    }
    return type;
}

RdsReport decode(const RdsOptions& options) {
    const std::optional<io::SampleType> type = raw_sample_type(options);
    const io::IqCapture capture =
        io::read_capture(options.path, type, options.raw_rate_hz, io::ReadLimit{kRdsMaxSamples, true});
    if (capture.samples.empty()) {
        throw std::runtime_error(options.path + ": the capture holds no samples");
    }
    std::vector<double> i(capture.samples.size());
    std::vector<double> q(capture.samples.size());
    std::transform(capture.samples.begin(), capture.samples.end(), i.begin(), [](auto s) { return s.real(); });
    std::transform(capture.samples.begin(), capture.samples.end(), q.begin(), [](auto s) { return s.imag(); });
    Engine engine;
    try {
        return decode_rds(engine, i, q, capture.rate_hz, options.report);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(options.path + ": " + error.what());
    }
}

void print_text(const RdsOptions& options, const RdsReport& d) {
    std::cout << "RDS of " << options.path << "\n  " << d.samples << " samples at " << fixed_text(d.rate_hz, 1)
              << " Hz analysed (" << fixed_text(static_cast<double>(d.samples) / d.rate_hz * 1000.0, 1)
              << " ms; one analysis takes at most " << kRdsMaxSamples << ")\n\n";
    print_rds(std::cout, d, options.report);
}

void print_json(const RdsOptions& options, const RdsReport& d) {
    nlohmann::ordered_json json = {{"file", options.path}};
    json.update(rds_json(d, options.report));
    std::cout << json.dump(2) << '\n';
}

// Every group as one JSON line, through the group decoder.
class JsonLines : public rds::GroupSink {
public:
    explicit JsonLines(const RdsOptions& options) : options_{options.report.rbds, options.raw}, bler_(options.bler) {}

    void group(const rds::RawGroup& g) override {
        const rds::GroupReport report = station_.decode(g);
        std::cout << rds_group_json(g, report, options_, bler_ ? last_bler_percent_ : std::nullopt).dump() << '\n';
        ++count_;
    }
    void second(const rds::SecondCounts& counts) override { last_bler_percent_ = 100.0 * counts.error_rate(); }
    /// Groups written.
    [[nodiscard]] std::uint64_t count() const noexcept { return count_; }

private:
    rds::StationDecoder station_;
    RdsGroupJsonOptions options_;
    bool bler_;
    std::optional<double> last_bler_percent_;
    std::uint64_t count_ = 0;
};

// The recording is read, tuned and converted to 639375 Hz by the stream
// source (any format and rate it takes), demodulated seamlessly block after
// block and decoded group by group, in constant memory. A recording without
// any sample or with nothing but zeros fails, as `analyze` fails on it; one
// with a signal but no RDS is a measurement ("no RDS"), said on stderr.
void decode_whole_recording(const RdsOptions& options) {
    const std::optional<io::SampleType> type = raw_sample_type(options);
    stream::MultiplexBlockSource source(
        options.path,
        stream::SourceOptions{type, options.raw_rate_hz, options.station_hz, options.offset_hz, options.channel_bw_hz});
    rds::StreamDecoder decoder(stream::kMultiplexRate_hz);
    JsonLines lines(options);
    ProgressBar bar(stderr_is_terminal());
    stream::MultiplexBlock block;
    std::uint64_t blocks = 0;
    bool signal = false;
    double end_s = 0.0;
    while (source.next(block)) {
        ++blocks;
        // The mean |I/Q|^2 of a block of zeros is -inf dB.
        signal = signal || std::isfinite(block.channel_power_db);
        decoder.process(block.multiplex_hz, lines);
        end_s = block.start_s + static_cast<double>(block.multiplex_hz.size()) / block.rate_hz;
        bar.update(source.progress(), end_s);
    }
    bar.finish();
    decoder.finish(lines);
    if (blocks == 0) {
        throw std::runtime_error(options.path + ": too short to demodulate");
    }
    if (!signal) {
        throw std::runtime_error(options.path + ": no signal: all samples are zero");
    }
    if (lines.count() == 0) {
        std::cerr << "fmana: " << options.path << ": no RDS group decoded in " << fixed_text(end_s, 1)
                  << " s of signal\n";
    }
}

void decode_hex_log(const RdsOptions& options) {
    JsonLines lines(options);
    (void)read_hex_group_log(options.hex_path, [&lines](const rds::RawGroup& group) {
        lines.group(group);
        return true;
    });
}

}  // namespace

void add_rds_command(CLI::App& app) {
    auto options = std::make_shared<RdsOptions>();
    options->report.ask_for_ref = true;
    auto* cmd = app.add_subcommand("rds", "RDS/RBDS data and bit-error rate of a capture at 639375 Hz");
    cmd->add_option("capture", options->path, "SigMF, WAV (I and Q channels) or raw I/Q capture");
    auto* json = cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    auto* jsonl = cmd->add_flag("--jsonl", options->jsonl,
                                "Decode the whole recording (any rate from 200 kHz): one JSON line per group");
    cmd->add_flag("--raw", options->raw, "With --jsonl or --hex: each group's blocks as hex (raw_data)");
    cmd->add_flag("--bler", options->bler, "With --jsonl: the block error rate of the last second, % (bler)");
    auto* hex = cmd->add_option("--hex", options->hex_path,
                                "Decode a hex group log (AAAA BBBB CCCC DDDD a line, ---- for a lost block)");
    json->excludes(jsonl)->excludes(hex);
    jsonl->excludes(hex);
    cmd->add_option("--ref", options->report.ref, "Reference RadioText of the test transmission (up to 15 characters)");
    cmd->add_flag("--rbds", options->report.rbds, "North American programme types and call letters (RBDS)");
    cmd->add_option("--type", options->raw_type, "Sample type of a raw capture: cf32, ci16, ci8 or cu8");
    cmd->add_option("--rate", options->raw_rate_hz, "Sampling rate of a raw capture, Hz (not for SigMF or WAV)");
    auto* station =
        cmd->add_option("--station", options->station_hz,
                        "With --jsonl: tune to the station at this frequency, Hz (the capture states its centre)");
    auto* offset = cmd->add_option("--offset", options->offset_hz,
                                   "With --jsonl: tune to the station this far from the capture's centre, Hz");
    auto* channel_bw = cmd->add_option("--channel-bw", options->channel_bw_hz,
                                       "With --jsonl: the channel the demodulation sees, Hz (default 260000: ±130 kHz "
                                       "passed, neighbours from 200 kHz away stopped; 160000 to 400000)");
    station->excludes(offset)->needs(jsonl);
    offset->needs(jsonl);
    channel_bw->needs(jsonl);
    cmd->callback([options] {
        if (!options->hex_path.empty()) {
            if (!options->path.empty()) {
                throw std::runtime_error("rds: give a capture or --hex FILE, not both");
            }
            decode_hex_log(*options);
            return;
        }
        if (options->path.empty()) {
            throw std::runtime_error("rds: give a capture (or --hex FILE)");
        }
        if (options->jsonl) {
            decode_whole_recording(*options);
            return;
        }
        const RdsReport decoded = decode(*options);
        if (options->json) {
            print_json(*options, decoded);
        } else {
            print_text(*options, decoded);
        }
    });
}

}  // namespace fmana::cli
