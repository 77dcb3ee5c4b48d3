// SPDX-License-Identifier: Apache-2.0
// Whole-recording RDS signals for the streaming decoder's tests: a group
// sequence encoded by the signal generator, FM-modulated at 639375 Hz with
// noise, demodulated block by block by the library's FM demodulator, and
// the groups that the streaming decoder hands on.
#pragma once

#include "dsp/fm_demodulator.hpp"
#include "rds/stream/raw_group.hpp"
#include "rds/stream/rds_stream.hpp"

#include <fmana/synth.hpp>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fmana::test {

inline constexpr double kStreamCaptureRate_hz = 639375.0;
inline constexpr double kGroupDuration_s = 104.0 / 1187.5;  // 4 blocks of 26 bits at 1187.5 bit/s

/// The groups of a hex group log, in order (the decoder's own parser).
inline std::vector<RdsRawGroup> read_hex_log(const std::string& path, std::size_t max_groups = SIZE_MAX) {
    std::ifstream file(path);
    std::vector<RdsRawGroup> groups;
    std::string line;
    while (groups.size() < max_groups && std::getline(file, line)) {
        if (const auto group = rds_parse_hex_group(line)) {
            groups.push_back(*group);
        }
    }
    return groups;
}

/// The generator's groups for received groups: version B groups carry C'
/// in the third block; a lost block is sent with four of its information
/// bits inverted, spread so that no burst of five bits covers them (the
/// receiver must find it uncorrectable, as the log's receiver did).
struct EncodedGroups {
    std::vector<synth::RdsGroup> groups;
    std::vector<std::size_t> bit_errors;
};
inline EncodedGroups encode_groups(std::span<const RdsRawGroup> received) {
    EncodedGroups out;
    for (const RdsRawGroup& g : received) {
        synth::RdsGroup group;
        group.blocks = g.info;
        const bool version_b = g.received[1] && (g.info[1] & 0x0800U) != 0;
        group.offsets[2] = version_b ? synth::RdsOffset::Cprime : synth::RdsOffset::C;
        for (std::size_t b = 0; b < 4; ++b) {
            if (!g.received[b]) {
                const std::size_t first_bit = (out.groups.size() * 4 + b) * 26;
                for (const std::size_t bit : {0U, 6U, 12U, 18U}) {
                    out.bit_errors.push_back(first_bit + bit);
                }
            }
        }
        out.groups.push_back(group);
    }
    return out;
}

/// FM demodulation of the whole capture, the demodulator carried from piece to piece.
inline std::vector<double> demodulate(std::span<const std::complex<double>> iq, double rate_hz) {
    FmDemodulator demodulator({.input_rate_hz = rate_hz, .half_band_first = rate_hz > 1.0e6});
    std::vector<double> multiplex;
    demodulator.process(iq, multiplex);
    return multiplex;
}

/// The multiplex of groups sent cyclically from t = 0 for duration_s, with
/// stereo audio and pilot, at C/N carrier_to_noise_db (committed seed).
struct StreamSignal {
    std::vector<std::complex<double>> iq;
    double multiplex_rate_hz = 0.0;
};
inline StreamSignal make_stream_signal(const EncodedGroups& groups, double duration_s, double carrier_to_noise_db,
                                       std::uint64_t seed = 20261215) {
    synth::MultiplexSettings spec = synth::default_multiplex_settings();
    spec.rds.program.raw_groups = groups.groups;
    spec.rds.bit_errors = groups.bit_errors;
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = kStreamCaptureRate_hz;
    modulator.carrier_to_noise_db = carrier_to_noise_db;
    modulator.seed = seed;
    StreamSignal out;
    out.iq = synth::generate_capture(spec, modulator, duration_s).iq;
    out.multiplex_rate_hz = kStreamCaptureRate_hz / 5.0;
    return out;
}

/// Collects what the streaming decoder hands on.
class CollectingSink : public RdsStreamSink {
public:
    std::vector<RdsRawGroup> groups;
    std::vector<RdsSecondCounts> seconds;
    void group(const RdsRawGroup& g) override { groups.push_back(g); }
    void second(const RdsSecondCounts& c) override { seconds.push_back(c); }
};

/// Decodes a multiplex in pieces of block samples.
inline CollectingSink decode_stream(std::span<const double> multiplex, double rate_hz, std::size_t block = 65536) {
    RdsStreamDecoder decoder(rate_hz);
    CollectingSink sink;
    for (std::size_t from = 0; from < multiplex.size(); from += block) {
        decoder.process(multiplex.subspan(from, std::min(block, multiplex.size() - from)), sink);
    }
    decoder.finish(sink);
    return sink;
}

/// A group as a line of a hex log: "4001 0D49 4001 5241", "----" for a lost block.
inline std::string hex_line(const RdsRawGroup& g) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t b = 0; b < 4; ++b) {
        if (b > 0) {
            s += ' ';
        }
        for (int shift = 12; shift >= 0; shift -= 4) {
            s += g.received[b] ? kDigits[(g.info[b] >> shift) & 0xFU] : '-';
        }
    }
    return s;
}

}  // namespace fmana::test
