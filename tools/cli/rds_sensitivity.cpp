// SPDX-License-Identifier: Apache-2.0
#include "rds_sensitivity.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <exception>
#include <mutex>
#include <thread>

namespace fmana::cli {
namespace {

constexpr double kCaptureRate_hz = rds::kIqRate_hz;
constexpr std::size_t kBlockBits = 26;
constexpr std::size_t kGroupBits = 4 * kBlockBits;
constexpr std::size_t kDemodBlock = 65536;
// Groups ending this close to the end of the signal are not counted: the
// decoder's filters and symbol timing hold the last few milliseconds back.
constexpr double kTail_s = 0.05;
// Seeds of the noise: far from the generator's other streams' seeds.
constexpr std::uint64_t kFirstSeed = 1000;
constexpr double kBitRate_hz = 1187.5;
constexpr double kMaxRateError = 1e-3;  // the generator's bit clock stays within ±1000 ppm

double ratio(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

class Collect : public rds::GroupSink {
public:
    std::vector<rds::RawGroup> groups;
    void group(const rds::RawGroup& g) override { groups.push_back(g); }
};

// The plain discriminator and its decimation to 213125 Hz, block by block,
// straight into the decoder.
std::vector<rds::RawGroup> demodulate_and_decode(std::span<const std::complex<double>> iq, rds::CarrierSource carrier) {
    rds::IqDecoder decoder(carrier);
    Collect sink;
    for (std::size_t from = 0; from < iq.size(); from += kDemodBlock) {
        decoder.process(iq.subspan(from, std::min(kDemodBlock, iq.size() - from)), sink);
    }
    decoder.finish(sink);
    return std::move(sink.groups);
}

}  // namespace

double SensitivityPoint::block_rate() const {
    return ratio(blocks_decoded, blocks_sent);
}

double SensitivityPoint::group_rate() const {
    return ratio(groups_decoded, groups_sent);
}

double SensitivityPoint::wrong_rate() const {
    return ratio(blocks_wrong, blocks_decoded + blocks_wrong);
}

SensitivityPoint& SensitivityPoint::operator+=(const SensitivityPoint& other) {
    blocks_sent += other.blocks_sent;
    blocks_decoded += other.blocks_decoded;
    blocks_wrong += other.blocks_wrong;
    groups_sent += other.groups_sent;
    groups_decoded += other.groups_decoded;
    return *this;
}

std::optional<double> sensitivity_crossing(std::span<const SensitivityPoint> points, double rate) {
    std::vector<SensitivityPoint> sorted(points.begin(), points.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.cn_db > b.cn_db; });
    if (sorted.empty() || sorted.front().block_rate() < rate) {
        return std::nullopt;
    }
    // From the top down, the first pair that brackets the rate.
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        const double upper = sorted[k - 1].block_rate();
        const double lower = sorted[k].block_rate();
        if (lower < rate) {
            const double share = upper > lower ? (rate - lower) / (upper - lower) : 1.0;
            return sorted[k].cn_db + share * (sorted[k - 1].cn_db - sorted[k].cn_db);
        }
    }
    return sorted.back().cn_db;
}

SensitivityPoint score_decode(std::span<const synth::RdsGroup> sent, std::span<const std::size_t> damaged,
                              double bit_rate_hz, double duration_s, std::span<const rds::RawGroup> decoded) {
    SensitivityPoint score;
    const double group_s = static_cast<double>(kGroupBits) / bit_rate_hz;
    const auto counted =
        std::min(sent.size(), static_cast<std::size_t>(std::max(0.0, std::floor((duration_s - kTail_s) / group_s))));
    std::vector<bool> intact(counted * 4, true);
    for (const std::size_t bit : damaged) {
        if (bit / kBlockBits < intact.size()) {
            intact[bit / kBlockBits] = false;
        }
    }
    std::vector<bool> right(counted * 4, false);
    std::vector<bool> wrong(counted * 4, false);
    for (const rds::RawGroup& g : decoded) {
        // Group g starts at g·104 bits; the decoder's delay is a few
        // milliseconds, far less than half a group (44 ms).
        const double place = std::round(g.time_s / group_s);
        if (!(place >= 0.0) || place >= static_cast<double>(counted)) {
            continue;  // in the uncounted tail
        }
        const auto index = static_cast<std::size_t>(place);
        for (std::size_t b = 0; b < 4; ++b) {
            const std::size_t block = index * 4 + b;
            if (!g.received[b] || !intact[block]) {
                continue;
            }
            if (g.info[b] == sent[index].blocks[b]) {
                right[block] = true;
            } else {
                wrong[block] = true;
            }
        }
    }
    for (std::size_t index = 0; index < counted; ++index) {
        bool whole = true;
        bool all_right = true;
        for (std::size_t b = 0; b < 4; ++b) {
            const std::size_t block = index * 4 + b;
            whole = whole && intact[block];
            all_right = all_right && right[block];
            if (intact[block]) {
                ++score.blocks_sent;
                score.blocks_decoded += right[block] ? 1 : 0;
                score.blocks_wrong += wrong[block] ? 1 : 0;
            }
        }
        if (whole) {
            ++score.groups_sent;
            score.groups_decoded += all_right ? 1 : 0;
        }
    }
    return score;
}

SensitivityCurve measure_sensitivity(const SensitivityCondition& condition, const SensitivitySettings& settings,
                                     const std::function<void()>& tick) {
    synth::MultiplexSettings spec = synth::default_multiplex_settings();
    if (!settings.groups.empty()) {
        spec.rds.program.raw_groups = settings.groups;
        // Damage past the bits the signal holds (a log longer than it) is not sent.
        const double bits_sent = std::floor(settings.duration_s * kBitRate_hz * (1.0 - kMaxRateError));
        for (const std::size_t bit : settings.bit_errors) {
            if (static_cast<double>(bit) < bits_sent) {
                spec.rds.bit_errors.push_back(bit);
            }
        }
    }
    spec.rds.bit_rate_error_ppm = condition.bit_rate_error_ppm;
    const auto samples = static_cast<std::size_t>(std::llround(settings.duration_s * kCaptureRate_hz));
    const synth::GroundTruth truth = synth::compose_multiplex(spec, kCaptureRate_hz, samples);

    SensitivityCurve curve;
    curve.condition = condition;
    curve.points.resize(settings.cn_db.size());
    for (std::size_t c = 0; c < settings.cn_db.size(); ++c) {
        curve.points[c].cn_db = settings.cn_db[c];
    }
    const std::size_t runs = settings.cn_db.size() * settings.seeds;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    auto run_all = [&] {
        for (std::size_t run = next++; run < runs; run = next++) {
            const std::size_t c = run / settings.seeds;
            synth::FmModulatorSettings modulator;
            modulator.rate_hz = kCaptureRate_hz;
            modulator.carrier_to_noise_db = settings.cn_db[c];
            modulator.seed = kFirstSeed + run % settings.seeds;
            const std::vector<std::complex<double>> iq = synth::fm_modulate(truth.multiplex_hz, modulator);
            const std::vector<rds::RawGroup> decoded = demodulate_and_decode(iq, condition.carrier);
            const SensitivityPoint score = score_decode(truth.rds_groups, truth.rds_bit_errors, truth.rds_bit_rate_hz,
                                                        settings.duration_s, decoded);
            const std::lock_guard lock(mutex);
            curve.points[c] += score;
            if (tick) {
                tick();
            }
        }
    };
    auto work = [&] {
        try {
            run_all();
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
            next = runs;  // the other threads stop after their run
        }
    };
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < std::max<std::size_t>(1, settings.threads); ++t) {
        workers.emplace_back(work);
    }
    work();
    workers.clear();
    if (failure) {
        std::rethrow_exception(failure);
    }
    curve.cn90_db = sensitivity_crossing(curve.points, 0.9);
    curve.cn50_db = sensitivity_crossing(curve.points, 0.5);
    return curve;
}

}  // namespace fmana::cli
