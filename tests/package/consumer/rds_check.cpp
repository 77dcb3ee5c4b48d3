// SPDX-License-Identifier: Apache-2.0
// The installed static libraries and their headers: a capture made with
// fmana::synth, decoded from its I/Q by fmana::rds, written with fmana::io
// and read back by fmana::stream, whose multiplex goes through the RDS
// decoder again and whose whole-recording analysis names the station. Each
// path must give back the PI and PS that were sent, and the PI's call
// letters must be the ones NRSC-4 assigns it.
#include <fmana/capture.hpp>
#include <fmana/rds_decoder.hpp>
#include <fmana/rds_names.hpp>
#include <fmana/rds_station.hpp>
#include <fmana/stream.hpp>
#include <fmana/synth.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// 0x54A8 is the first W call sign (K runs from 0x1000 to 0x54A7): WAAA.
constexpr std::uint16_t kPi = 0x54A8;
constexpr const char* kPs = "INSTALL ";
// Two cycles of the generator's programme (PS, then RadioText): the decoder
// synchronises within the first, so the second's PS is received whole.
constexpr double kDuration_s = 4.0;
constexpr std::size_t kPiece = 65536;

// The station as its groups describe it.
class Station : public fmana::rds::GroupSink {
public:
    void group(const fmana::rds::RawGroup& group) override {
        const fmana::rds::GroupReport report = decoder_.decode(group);
        if (report.has_pi) {
            pi = report.pi;
        }
        if (report.has_ps && report.ps_complete) {
            ps.assign(report.ps.chars.begin(), report.ps.chars.end());
        }
    }

    std::optional<std::uint16_t> pi;
    std::string ps;

private:
    fmana::rds::StationDecoder decoder_;
};

bool check(const char* path, const Station& station) {
    if (station.pi != kPi || station.ps != kPs) {
        std::fprintf(stderr, "installed fmana::rds (%s): PI %04X, PS \"%s\"; sent %04X, \"%s\"\n", path,
                     station.pi.value_or(0), station.ps.c_str(), kPi, kPs);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace fmana;
    if (argc != 2) {
        std::fprintf(stderr, "usage: rds_check WORK_DIR\n");
        return 2;
    }
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    settings.rds.program.pi = kPi;
    settings.rds.program.ps = kPs;
    const synth::Capture capture = synth::generate_capture(settings, synth::FmModulatorSettings{}, kDuration_s);

    Station direct;
    rds::IqDecoder iq_decoder;
    for (std::size_t from = 0; from < capture.iq.size(); from += kPiece) {
        const std::size_t count = std::min(kPiece, capture.iq.size() - from);
        iq_decoder.process(std::span(capture.iq).subspan(from, count), direct);
    }
    iq_decoder.finish(direct);

    const std::filesystem::path file = std::filesystem::path(argv[1]) / "consumer.sigmf-meta";
    (void)io::write_sigmf(file, io::IqCapture{capture.rate_hz, capture.iq, std::nullopt, "", std::nullopt},
                          io::SampleType::cf32);
    Station streamed;
    rds::StreamDecoder stream_decoder(stream::kMultiplexRate_hz);
    stream::MultiplexBlockSource blocks(file, {});
    stream::MultiplexBlock block;
    while (blocks.next(block)) {
        stream_decoder.process(block.multiplex_hz, streamed);
    }
    stream_decoder.finish(streamed);

    stream::MultiplexBlockSource again(file, {});
    const stream::RecordingReport report = stream::analyze_recording(again, {.keep_blocks = false});
    const auto& ps = report.figures.rds_ps;
    const bool analysed = report.figures.rds_pi == kPi && ps && std::equal(ps->begin(), ps->end(), kPs);
    if (!analysed) {
        std::fprintf(stderr, "installed fmana::stream: the recording's PI and PS are not the ones sent\n");
    }

    const rds::CallLetters call = rds::call_letters(kPi);
    const std::string letters(call.letters.data(), static_cast<std::size_t>(call.count));
    if (!call.valid || letters != "WAAA") {
        std::fprintf(stderr, "installed fmana::rds: call letters \"%s\" for %04X\n", letters.c_str(), kPi);
        return 1;
    }
    if (!check("I/Q", direct) || !check("multiplex", streamed) || !analysed) {
        return 1;
    }
    std::printf("installed fmana (RDS): %04X %s \"%s\" from I/Q, multiplex and analysis\n", kPi, letters.c_str(), kPs);
    return 0;
}
