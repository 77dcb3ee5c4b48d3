// SPDX-License-Identifier: Apache-2.0
// fmana analyze CAPTURE [--rf] [--demod] [--stereo] [--recording] [--json]
// [--json-spectra] [--csv FILE] [--station HZ | --offset HZ]: by default the whole recording
// measured as a modulation monitor measures it (deviation peaks and
// distribution, MPX power, pilot and RDS; see fmana/stream.hpp), followed by
// the RF figures, the deviation statistics and the programme (pilot, RDS
// subcarrier, stereo or mono audio figures and crosstalk) of its first
// block. --rf, --demod and --stereo ask for those first-block sections
// alone, --recording for the whole recording alone. One engine call takes
// at most 65536 samples, so the first-block sections read only that much
// and the report says how many samples were used. They analyze the capture
// as it is, unless it is tuned (--station, --offset) or, in the default
// report, has a rate the exports do not take: then they analyze the first
// 65536 samples of the tuned stream at 639375 Hz.
//
// The capture is opened and read once (it may be a pipe); the CSV is never
// written over it. With --json the per-block series goes out as it is
// measured, so memory does not grow with the recording's length.
//
// Refused, with a message and exit status 1, rather than reported as figures:
// a sample that is not a finite number (the message names the first, counting
// from 0), and a capture whose analyzed samples are all zero: there is no
// signal to measure, and its "figures" (an occupied bandwidth of the whole
// span, powers of -inf dB, NaN percentages) would only mislead. A figure the
// library cannot give for another reason shows as "n/a" (null in JSON).
#include "commands.hpp"
#include "iq_analysis.hpp"
#include "programme_analysis.hpp"
#include "progress_bar.hpp"
#include "recording_report.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>
#include <fmana/stream.hpp>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fmana::cli {
namespace {

struct AnalyzeOptions {
    std::string path;
    bool rf = false;
    bool demod = false;
    bool stereo = false;
    bool json = false;
    bool json_spectra = false;
    bool recording = false;
    std::string csv_path;
    std::string raw_type;
    std::optional<double> raw_rate_hz;
    std::optional<double> station_hz;
    std::optional<double> offset_hz;
    double channel_bw_hz = stream::kChannelBandwidth_hz;
    unsigned threads = std::max(1U, std::thread::hardware_concurrency());
};

std::optional<io::SampleType> raw_type(const AnalyzeOptions& options) {
    if (options.raw_type.empty()) {
        return std::nullopt;
    }
    const std::optional<io::SampleType> type = io::parse_sample_type(options.raw_type);
    if (!type) {
        throw std::runtime_error("unknown sample type '" + options.raw_type + "' (cf32, ci16, ci8, cu8)");
    }
    return type;
}

stream::SourceOptions source_options(const AnalyzeOptions& options) {
    return {raw_type(options), options.raw_rate_hz, options.station_hz, options.offset_hz, options.channel_bw_hz};
}

// The rates the exports take (within 1 Hz, as the demodulator allows).
bool export_rate(double rate_hz) {
    return std::abs(rate_hz - 639375.0) <= 1.0 || std::abs(rate_hz - 1278750.0) <= 1.0;
}

// The first sample that is not a finite number, if any.
std::optional<std::size_t> first_non_finite(const IqBlock& block) {
    for (std::size_t n = 0; n < block.i.size(); ++n) {
        if (!std::isfinite(block.i[n]) || !std::isfinite(block.q[n])) {
            return n;
        }
    }
    return std::nullopt;
}

bool all_zero(const IqBlock& block) {
    const auto zero = [](double x) { return x == 0.0; };
    return std::all_of(block.i.begin(), block.i.end(), zero) && std::all_of(block.q.begin(), block.q.end(), zero);
}

// Checks the first block as the analysis takes it.
void check_block(const AnalyzeOptions& options, const IqBlock& block) {
    if (block.i.empty()) {
        throw std::runtime_error(options.path + ": the capture holds no samples");
    }
    if (const std::optional<std::size_t> bad = first_non_finite(block)) {
        throw std::runtime_error(options.path + ": sample " + std::to_string(*bad) + " (counting from 0) is not a " +
                                 "finite number (I " + number_text(block.i[*bad]) + ", Q " +
                                 number_text(block.q[*bad]) + "); the analysis needs finite samples");
    }
    if (all_zero(block)) {
        throw std::runtime_error(options.path + ": no signal: all " + std::to_string(block.i.size()) +
                                 " analysed samples are zero");
    }
}

// The first samples of the capture as they are, left in the stream for the
// whole recording.
IqBlock peek_capture(io::CaptureStream& capture) {
    std::vector<std::complex<double>> samples(FMANA_MAX_INPUT_SAMPLES);
    samples.resize(capture.peek(samples));
    IqBlock block = first_block(samples, capture.info().rate_hz);
    block.total = capture.info().samples;
    return block;
}

// The first block of the tuned stream at 639375 Hz, left in the source.
IqBlock peek_tuned(stream::IqBlockSource& source) {
    stream::IqBlock tuned;
    IqBlock block;
    block.rate_hz = stream::kIqRate_hz;
    if (source.peek(tuned)) {
        block.i = std::move(tuned.i);
        block.q = std::move(tuned.q);
    }
    return block;
}

// The block cut to the station's channel.
IqBlock channel_of(const IqBlock& block, double channel_bw_hz) {
    stream::IqBlock piece;
    piece.i = block.i;
    piece.q = block.q;
    stream::select_channel(piece, channel_bw_hz);
    IqBlock channel = block;
    channel.i = std::move(piece.i);
    channel.q = std::move(piece.q);
    return channel;
}

// "639375 samples", or "at least 65536 samples" for a device or pipe whose
// length shows only by reading it to the end.
std::string total_text(const IqBlock& block) {
    return block.total ? std::to_string(*block.total) + " samples"
                       : "at least " + std::to_string(block.i.size()) + " samples";
}

// What one run measured.
struct Reports {
    std::optional<stream::RecordingReport> recording;
    std::optional<Analysis> rf;
    std::optional<Analysis> demod;
    std::optional<ProgrammeAnalysis> programme;
};

void print_text(const AnalyzeOptions& options, const IqBlock& capture, const Reports& reports) {
    if (reports.recording) {
        std::cout << "Capture " << options.path << "\n\n";
        print_recording(std::cout, *reports.recording);
        if (capture.i.empty()) {
            return;
        }
        std::cout << "First block\n";
    }
    const std::size_t used = capture.i.size();
    std::cout << "Capture " << options.path << '\n'
              << "  sampling rate " << fixed_text(capture.rate_hz, 1) << " Hz, " << total_text(capture) << "\n"
              << "  analysed: samples 1.." << used << " ("
              << fixed_text(static_cast<double>(used) / capture.rate_hz * 1000.0, 2) << " ms)";
    if (!capture.total || used < *capture.total) {
        std::cout << "; one analysis takes at most " << FMANA_MAX_INPUT_SAMPLES << " samples";
    }
    std::cout << "\n\n";
    if (reports.rf) {
        print_analysis(std::cout, "RF spectrum", *reports.rf);
    }
    if (reports.demod) {
        print_analysis(std::cout, "FM deviation", *reports.demod);
    }
    if (reports.programme) {
        print_programme(std::cout, *reports.programme);
    }
}

// The first block's spectra behind its figures, for pictures.
nlohmann::ordered_json spectra_json(const Reports& reports) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (reports.rf && reports.rf->spectra) {
        json["rf"] = *reports.rf->spectra;
    }
    if (reports.demod && reports.demod->spectra) {
        json["multiplex"] = *reports.demod->spectra;
    }
    if (reports.programme && reports.programme->ok) {
        json["audio"] = programme_spectra_json(*reports.programme);
    }
    return json;
}

using Json = nlohmann::ordered_json;

// A JSON object or array written to out element by element, laid out as
// dump(2) lays out a whole document: the per-block series of a long
// recording goes out as it is measured instead of being held in memory.
class JsonWriter {
public:
    JsonWriter(std::ostream& out, int depth, char open) : out_(out), depth_(depth), close_(open == '{' ? '}' : ']') {
        out_ << open;
    }
    // A member of an object.
    void member(const std::string& key, const Json& value) {
        start(key);
        out_ << indented(value.dump(2));
    }
    // Starts a member whose value the caller writes (a nested writer).
    void start(const std::string& key) {
        next();
        out_ << Json(key).dump() << ": ";
    }
    // An element of an array.
    void element(const Json& value) {
        next();
        out_ << indented(value.dump(2));
    }
    void close() {
        if (!empty_) {
            out_ << '\n' << std::string(2 * static_cast<std::size_t>(depth_), ' ');
        }
        out_ << close_;
    }

private:
    void next() {
        out_ << (empty_ ? "\n" : ",\n") << std::string(2 * static_cast<std::size_t>(depth_ + 1), ' ');
        empty_ = false;
    }
    [[nodiscard]] std::string indented(const std::string& text) const {
        const std::string pad(2 * static_cast<std::size_t>(depth_ + 1), ' ');
        std::string result;
        result.reserve(text.size());
        for (const char c : text) {
            result += c;
            if (c == '\n') {
                result += pad;
            }
        }
        return result;
    }

    std::ostream& out_;
    int depth_;
    char close_;
    bool empty_ = true;
};

// The per-block CSV, written line by line into the temporary file of its
// target as the blocks are measured; every failure names the target.
class CsvFile {
public:
    CsvFile(std::filesystem::path target, const std::filesystem::path& temporary) : target_(std::move(target)) {
        descriptor_ = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor_ < 0) {
            throw io::CaptureError(target_, std::string("cannot write: ") + std::strerror(errno));
        }
    }
    ~CsvFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    void write(std::string_view text) {
        while (!text.empty()) {
            const ::ssize_t put = ::write(descriptor_, text.data(), text.size());
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                throw io::CaptureError(
                    target_, std::string("cannot write: ") + (put < 0 ? std::strerror(errno) : "nothing written"));
            }
            text.remove_prefix(static_cast<std::size_t>(put));
        }
    }
    // Closes the file; PendingFiles::commit() then puts it in place.
    void finish() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0) {
            throw io::CaptureError(target_, std::string("cannot write: ") + std::strerror(errno));
        }
    }

private:
    std::filesystem::path target_;
    int descriptor_ = -1;
};

// The JSON report goes out while the recording is measured: an output that
// fails (a full disk, a closed pipe) ends the run at once, with the
// system's reason taken before other calls overwrite it.
void check_output() {
    if (!std::cout) {
        throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
    }
}

// The first-block members of the JSON report.
void first_block_json(JsonWriter& json, const AnalyzeOptions& options, const IqBlock& capture, const Reports& reports) {
    if (!capture.i.empty()) {
        json.member("rate_hz", capture.rate_hz);
        json.member("samples_total", capture.total ? Json(*capture.total) : Json(nullptr));
        json.member("samples_used", capture.i.size());
    }
    if (reports.rf) {
        json.member("rf", analysis_json(*reports.rf));
    }
    if (reports.demod) {
        json.member("demod", analysis_json(*reports.demod));
    }
    if (reports.programme) {
        json.member("stereo", programme_json(*reports.programme));
    }
    if (options.json_spectra && !capture.i.empty()) {
        json.member("spectra", spectra_json(reports));
    }
}

// Measures the whole recording; each block's figures go to on_block as they
// come, and none is kept: memory does not grow with the recording.
stream::RecordingReport analyze_whole(const AnalyzeOptions& options, std::unique_ptr<stream::IqBlockSource> iq,
                                      const std::function<void(const stream::BlockFigures&)>& on_block) {
    stream::MultiplexBlockSource source(std::move(iq));
    ProgressBar bar(stderr_is_terminal());
    stream::AnalysisOptions analysis;
    analysis.threads = options.threads;
    analysis.keep_blocks = false;
    analysis.block = on_block;
    analysis.progress = [&bar](std::optional<double> fraction, double recording_s) {
        bar.update(fraction, recording_s);
    };
    stream::RecordingReport report = stream::analyze_recording(source, analysis);
    bar.finish();
    if (report.figures.blocks == 0) {
        throw std::runtime_error(options.path + ": too short to demodulate");
    }
    if (!std::isfinite(report.figures.channel_power_db)) {
        throw std::runtime_error(options.path + ": no signal: all samples are zero");
    }
    return report;
}

void check_options(const AnalyzeOptions& options, bool whole) {
    if (options.threads == 0) {
        throw std::runtime_error("--threads must be at least 1");
    }
    if (options.threads > stream::max_analysis_threads()) {
        throw std::runtime_error("--threads " + std::to_string(options.threads) + " is more than the " +
                                 std::to_string(stream::max_analysis_threads()) +
                                 " fmana measures with (4 per processor core, at least 64)");
    }
    if (options.json_spectra && !options.json) {
        throw std::runtime_error("--json-spectra adds the spectra to the JSON report: give --json too");
    }
    if (!options.csv_path.empty() && !whole) {
        throw std::runtime_error(
            "--csv writes the per-block series of the whole recording, which --rf, --demod "
            "and --stereo alone do not measure");
    }
}

void run_analyze(const AnalyzeOptions& options) {
    const bool sections = options.rf || options.demod || options.stereo;
    const bool all = !sections && !options.recording;
    const bool whole = options.recording || all;
    check_options(options, whole);
    // The CSV may not be the capture (by any name or link), and a target
    // that cannot be written fails now, before the recording is read.
    io::PendingFiles files;
    files.protect(options.path);
    std::optional<CsvFile> csv;
    if (!options.csv_path.empty()) {
        csv.emplace(options.csv_path, files.reserve(options.csv_path));
    }
    // The capture is opened once and read once: a pipe's writer is gone
    // after the first close. The first block is looked at without being
    // taken, and the whole recording read from the same stream.
    auto capture = std::make_unique<io::CaptureStream>(options.path, raw_type(options), options.raw_rate_hz);
    const bool tuned = options.station_hz || options.offset_hz || (all && !export_rate(capture->info().rate_hz));
    const bool first_block = sections || all;
    IqBlock block;
    if (first_block && !tuned) {
        block = peek_capture(*capture);
    }
    std::unique_ptr<stream::IqBlockSource> iq;
    if (tuned || whole) {
        iq = std::make_unique<stream::IqBlockSource>(std::move(capture), source_options(options));
    }
    if (first_block && tuned) {
        block = peek_tuned(*iq);
    }
    if (first_block) {
        check_block(options, block);
    }
    Engine engine;
    Reports reports;
    if (first_block && (options.rf || all)) {
        reports.rf = analyze_rf(engine, block);
    }
    // A tuned block holds the neighbours the tuner let through: the
    // demodulating analyses see the station's channel alone, as the whole
    // recording's do; the RF figures the band as tuned. A capture at an
    // export rate is measured as it is.
    const bool demodulating = first_block && (options.demod || options.stereo || all);
    IqBlock channel = demodulating && tuned ? channel_of(block, options.channel_bw_hz) : IqBlock{};
    IqBlock& demodulated = demodulating && tuned ? channel : block;
    if (first_block && (options.demod || all)) {
        reports.demod = analyze_demod(engine, demodulated);
    }
    if (first_block && (options.stereo || all)) {
        reports.programme = analyze_programme(engine, demodulated);
    }
    if (csv) {
        csv->write(recording_csv_header());
    }
    if (options.json) {
        JsonWriter json(std::cout, 0, '{');
        json.member("file", options.path);
        first_block_json(json, options, block, reports);
        check_output();
        if (whole) {
            json.start("recording");
            JsonWriter recording(std::cout, 1, '{');
            recording.member("source", recording_source_json(iq->info()));
            recording.start("blocks");
            JsonWriter blocks(std::cout, 2, '[');
            const stream::RecordingReport report =
                analyze_whole(options, std::move(iq), [&blocks, &csv](const stream::BlockFigures& figures) {
                    blocks.element(block_json(figures));
                    check_output();
                    if (csv) {
                        csv->write(recording_csv_row(figures));
                    }
                });
            blocks.close();
            const Json summary = recording_summary_json(report.figures);
            for (const auto& [key, value] : summary.items()) {
                recording.member(key, value);
            }
            recording.close();
        }
        json.close();
        std::cout << '\n' << std::flush;
        check_output();
    } else {
        if (whole) {
            reports.recording = analyze_whole(options, std::move(iq), [&csv](const stream::BlockFigures& figures) {
                if (csv) {
                    csv->write(recording_csv_row(figures));
                }
            });
        }
        print_text(options, block, reports);
    }
    if (csv) {
        csv->finish();
        files.commit();
    }
    if ((reports.rf && !reports.rf->ok) || (reports.demod && !reports.demod->ok) ||
        (reports.programme && !reports.programme->ok)) {
        throw std::runtime_error("analysis failed");
    }
}

}  // namespace

void add_analyze_command(CLI::App& app) {
    auto options = std::make_shared<AnalyzeOptions>();
    auto* cmd = app.add_subcommand("analyze", "RF figures, FM deviation, pilot, RDS and audio of a capture file");
    cmd->add_option("capture", options->path,
                    "SigMF, WAV (I and Q channels) or raw I/Q capture, any rate from 200 kHz to " +
                        number_text(io::kMaxSampleRate_hz / 1e6) + " MHz")
        ->required();
    cmd->add_flag("--rf", options->rf, "RF spectrum figures (occupied bandwidth, powers, mean frequency)");
    cmd->add_flag("--demod", options->demod, "FM deviation statistics of the demodulated signal");
    cmd->add_flag("--stereo", options->stereo,
                  "Pilot and RDS subcarrier, stereo or mono audio figures (tones, SNR, SINAD, THD) and crosstalk");
    cmd->add_flag("--recording", options->recording,
                  "The whole recording alone: deviation peaks and distribution, MPX power, pilot, RDS");
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->add_flag("--json-spectra", options->json_spectra,
                  "Add the first block's RF (with the emission mask), multiplex and audio spectra to the JSON");
    cmd->add_option("--csv", options->csv_path, "Write the whole recording's per-block series to this CSV file");
    cmd->add_option("--station", options->station_hz,
                    "Tune to the station at this frequency, Hz (the capture must state its centre frequency)");
    cmd->add_option("--offset", options->offset_hz, "Tune to the station this far from the capture's centre, Hz");
    cmd->add_option("--channel-bw", options->channel_bw_hz,
                    "The channel the demodulation sees, Hz (default 260000: ±130 kHz passed, neighbours from "
                    "200 kHz away stopped; 160000 to 400000). The RF figures see the capture unfiltered");
    cmd->add_option("--threads", options->threads,
                    "Threads measuring blocks: at most 4 per processor core, or 64 where that is more (the results "
                    "do not depend on it)");
    cmd->add_option("--type", options->raw_type,
                    "Sample type of a raw capture: cf32, ci16, ci8, cu8 (not for SigMF or WAV)");
    cmd->add_option("--rate", options->raw_rate_hz,
                    "Sampling rate of a raw capture, Hz, at most " + number_text(io::kMaxSampleRate_hz / 1e6) +
                        " MHz (not for SigMF or WAV)");
    cmd->callback([options] { run_analyze(*options); });
}

}  // namespace fmana::cli
