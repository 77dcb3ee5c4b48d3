// SPDX-License-Identifier: Apache-2.0
// The whole-recording RDS decoder end to end: real broadcast group logs
// encoded by the signal generator into FM captures (C/N 30 dB, committed
// seed), demodulated and decoded block by block, must give back the log's
// groups; a one-second gap or noise burst loses only the groups inside it;
// how the multiplex is cut into blocks changes nothing.
#include "rds/stream/station_decoder.hpp"
#include "stream_signal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fmana {
namespace {

const std::string kLogs = FMANA_RDS_LOGS;

// Groups sent around the log's groups: the decoder needs a few blocks to
// lock its loops and find the block grid, and the filters delay the end.
const RdsRawGroup kFiller = [] {
    RdsRawGroup g;
    g.info = {0x0F0F, 0xF000, 0x1234, 0x5678};
    g.received = {true, true, true, true};
    return g;
}();
constexpr std::size_t kLeadIn = 6;
constexpr std::size_t kTail = 2;

// The debug (sanitizer) build runs the first 200 groups of each log (18 s
// of capture each: generation, demodulation and decoding take 30 to 60 s
// there, about fifty times the optimised build); an optimised build runs
// every group of both logs (1657 groups, 145 s of capture, about 30 s).
#ifdef NDEBUG
constexpr std::size_t kLogGroups = std::numeric_limits<std::size_t>::max();
#else
constexpr std::size_t kLogGroups = 200;
#endif

std::vector<std::string> lines(std::span<const RdsRawGroup> groups) {
    std::vector<std::string> out;
    for (const RdsRawGroup& g : groups) {
        out.push_back(test::hex_line(g));
    }
    return out;
}

bool filler_like(const RdsRawGroup& g) {
    for (std::size_t b = 0; b < 4; ++b) {
        if (g.received[b] && g.info[b] != kFiller.info[b]) {
            return false;
        }
    }
    return true;
}

// What a listener sees: every complete PS and RadioText and every programme
// type, in order, as the group decoder reports them.
struct Texts {
    std::vector<std::string> ps;
    std::vector<std::string> radiotext;
    std::vector<unsigned> pty;
};
Texts texts(std::span<const RdsRawGroup> groups) {
    RdsStationDecoder decoder;
    Texts t;
    for (const RdsRawGroup& g : groups) {
        const RdsGroupReport r = decoder.decode(g);
        if (r.has_type) {
            t.pty.push_back(r.pty);
        }
        if (r.has_ps && r.ps_complete) {
            t.ps.emplace_back(r.ps.chars.begin(), r.ps.chars.end());
        }
        if (r.has_radiotext && r.radiotext_complete) {
            t.radiotext.emplace_back(r.radiotext.chars.begin(),
                                     r.radiotext.chars.begin() + static_cast<std::ptrdiff_t>(r.radiotext_length));
        }
    }
    return t;
}

class LogRoundTrip : public testing::TestWithParam<const char*> {};

bool all_lost(const RdsRawGroup& g) {
    return !(g.received[0] || g.received[1] || g.received[2] || g.received[3]);
}

// The log as a receiver that lost the grid hands it on. The log's receiver
// kept its block grid through outages and logged groups of which every
// block was lost; ours drops the grid after ten lost blocks and hands on no
// group that holds nothing. After an outage of three groups or more (12
// blocks) the log's receiver placed lone blocks that no receiver starting
// afresh can: the comparison stops there (ch-4001.spy ends with one).
std::vector<RdsRawGroup> as_handed_on(const std::vector<RdsRawGroup>& log) {
    constexpr std::size_t kOutage = 3;
    std::vector<RdsRawGroup> out;
    std::size_t lost_run = 0;
    for (const RdsRawGroup& g : log) {
        lost_run = all_lost(g) ? lost_run + 1 : 0;
        if (lost_run >= kOutage) {
            break;
        }
        if (!all_lost(g)) {
            out.push_back(g);
        }
    }
    return out;
}

TEST_P(LogRoundTrip, GivesTheLogsGroupsAndTexts) {
    const auto full_log = test::read_hex_log(kLogs + "/" + GetParam(), kLogGroups);
    if (full_log.empty()) {
        GTEST_SKIP() << "no RDS group logs at " << kLogs << " (configure FMANA_RDS_LOGS_DIR)";
    }
    const auto log = as_handed_on(full_log);
    ASSERT_GE(log.size(), 200U);
    std::vector<RdsRawGroup> sent(kLeadIn, kFiller);
    sent.insert(sent.end(), full_log.begin(), full_log.end());
    sent.insert(sent.end(), kTail, kFiller);
    const auto signal = test::make_stream_signal(test::encode_groups(sent),
                                                 static_cast<double>(sent.size()) * test::kGroupDuration_s, 30.0);
    const auto multiplex = test::demodulate(signal.iq, test::kStreamCaptureRate_hz);
    const test::CollectingSink sink = test::decode_stream(multiplex, signal.multiplex_rate_hz);

    std::vector<RdsRawGroup> got = sink.groups;
    while (!got.empty() && filler_like(got.front())) {
        got.erase(got.begin());
    }
    while (!got.empty() && filler_like(got.back())) {
        got.pop_back();
    }
    got.resize(std::min(got.size(), log.size()));  // what follows an outage the comparison stops at
    const auto have_lines = lines(got);
    const auto want_lines = lines(log);
    EXPECT_EQ(have_lines.size(), want_lines.size());
    for (std::size_t k = 0; k < std::min(have_lines.size(), want_lines.size()); ++k) {
        ASSERT_EQ(have_lines[k], want_lines[k])
            << "group " << k << " of the log, next: " << (k + 1 < have_lines.size() ? have_lines[k + 1] : "");
    }
    const Texts want = texts(log);
    const Texts have = texts(got);
    // The log must spell something, or the comparison below proves nothing.
    ASSERT_FALSE(want.ps.empty());
    ASSERT_FALSE(want.radiotext.empty());
    EXPECT_EQ(have.ps, want.ps);
    EXPECT_EQ(have.radiotext, want.radiotext);
    EXPECT_EQ(have.pty, want.pty);
}

INSTANTIATE_TEST_SUITE_P(RealLogs, LogRoundTrip, testing::Values("ch-4001.spy", "si-9201.spy"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                             std::string name = case_info.param;
                             return name.substr(0, 2) + name.substr(3, 4);
                         });

// Groups that number themselves (block C = k, block D = its complement),
// 7 s of them, with the capture between 3.0 and 4.0 s replaced.
constexpr double kGapStart_s = 3.0;
constexpr double kGapEnd_s = 4.0;
constexpr std::size_t kNumbered = 80;

std::vector<RdsRawGroup> numbered_groups() {
    std::vector<RdsRawGroup> groups;
    for (std::size_t k = 0; k < kNumbered; ++k) {
        RdsRawGroup g;
        g.info = {0x4001, 0x5000, static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(0xFFFFU ^ k)};
        g.received = {true, true, true, true};
        groups.push_back(g);
    }
    return groups;
}

enum class Gap { silence, noise };

class GapInTheMiddle : public testing::TestWithParam<Gap> {};

TEST_P(GapInTheMiddle, LosesOnlyTheGroupsInsideIt) {
    const auto groups = numbered_groups();
    auto signal = test::make_stream_signal(test::encode_groups(groups),
                                           static_cast<double>(kNumbered) * test::kGroupDuration_s, 30.0);
    const auto from = static_cast<std::size_t>(kGapStart_s * test::kStreamCaptureRate_hz);
    const auto to = static_cast<std::size_t>(kGapEnd_s * test::kStreamCaptureRate_hz);
    std::mt19937_64 random(20261215);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (std::size_t n = from; n < to; ++n) {
        // Noise: 10 dB above the carrier (amplitude 0.5), so the discriminator gives nothing but noise.
        signal.iq[n] = GetParam() == Gap::silence ? std::complex<double>{}
                                                  : std::complex<double>(normal(random), normal(random)) * 1.1;
    }
    const auto multiplex = test::demodulate(signal.iq, test::kStreamCaptureRate_hz);
    const test::CollectingSink sink = test::decode_stream(multiplex, signal.multiplex_rate_hz);

    std::vector<bool> seen(kNumbered, false);
    for (const RdsRawGroup& g : sink.groups) {
        // Whatever arrives is right: C and D agree, and C numbers a group sent.
        if (g.received[2] && g.received[3]) {
            EXPECT_EQ(g.info[3], 0xFFFFU ^ g.info[2]);
        }
        if (g.received[2]) {
            ASSERT_LT(g.info[2], kNumbered);
            // The group arrives when it was sent (within one group).
            EXPECT_NEAR(g.time_s, static_cast<double>(g.info[2]) * test::kGroupDuration_s, test::kGroupDuration_s);
            if (g.received[0] && g.received[1] && g.received[3]) {
                seen[g.info[2]] = true;
            }
        }
    }
    // Every group sent wholly outside the gap arrives whole; the first one
    // may fall to the loops' and the grid's start, and the last one ends
    // with the capture, inside the filters.
    for (std::size_t k = 1; k + 1 < kNumbered; ++k) {
        const double start_s = static_cast<double>(k) * test::kGroupDuration_s;
        const double end_s = start_s + test::kGroupDuration_s;
        if (end_s <= kGapStart_s || start_s >= kGapEnd_s) {
            EXPECT_TRUE(seen[k]) << "group " << k << " at " << start_s << " s";
        }
    }
    // The block error rate of the seconds: none outside the gap, nearly all inside.
    ASSERT_GE(sink.seconds.size(), 6U);
    for (const RdsSecondCounts& c : sink.seconds) {
        if (c.second >= 1 && (c.second + 1 <= 2 || c.second >= 5)) {
            EXPECT_EQ(c.error_rate(), 0.0) << "second " << c.second;
        }
        if (c.second == 3) {
            EXPECT_GT(c.error_rate(), 0.9);
        }
        EXPECT_GE(c.blocks_sent, 45U);  // 1187.5 / 26 = 45.7 blocks a second
        EXPECT_LE(c.blocks_sent, 46U);
    }
}

INSTANTIATE_TEST_SUITE_P(SilenceAndNoise, GapInTheMiddle, testing::Values(Gap::silence, Gap::noise),
                         [](const testing::TestParamInfo<Gap>& case_info) {
                             return std::string(case_info.param == Gap::silence ? "Silence" : "NoiseBurst");
                         });

TEST(StreamDecoder, HowTheMultiplexIsCutChangesNothing) {
    const auto groups = numbered_groups();
    const auto signal = test::make_stream_signal(test::encode_groups(std::span(groups).first(20)), 1.7, 30.0);
    const auto multiplex = test::demodulate(signal.iq, test::kStreamCaptureRate_hz);
    const auto whole = test::decode_stream(multiplex, signal.multiplex_rate_hz, multiplex.size());
    ASSERT_GE(whole.groups.size(), 17U);  // 1.7 s hold 19.4 groups
    for (const std::size_t block : {65536U, 1001U, 7U, 1U}) {
        const auto cut = test::decode_stream(multiplex, signal.multiplex_rate_hz, block);
        EXPECT_EQ(lines(cut.groups), lines(whole.groups)) << block;
    }
}

// Wherever the recording starts within a bit, the symbol timing ends on the
// symbol centres: half a bit away the matched filter also has a peak of its
// power (biphase symbols), where no block ever decodes. The starts step
// through one bit; every one gives every group but those of the first
// half-second (the loops settle, a timing found halfway moves), and every
// block received is the one sent.
TEST(StreamDecoder, AnyStartWithinABitLocks) {
    const auto groups = numbered_groups();
    const auto signal = test::make_stream_signal(test::encode_groups(std::span(groups).first(34)), 3.0, 30.0);
    const auto multiplex = test::demodulate(signal.iq, test::kStreamCaptureRate_hz);
    const double bit_samples = signal.multiplex_rate_hz / 1187.5;
    for (int step = 0; step < 8; ++step) {
        const auto start = static_cast<std::size_t>(std::lround(bit_samples * step / 8.0));
        const auto sink = test::decode_stream(std::span(multiplex).subspan(start), signal.multiplex_rate_hz);
        // 3 s hold 34 groups; the last ends inside the filters.
        EXPECT_GE(sink.groups.size(), 27U) << "start " << start;
        for (const RdsRawGroup& g : sink.groups) {
            const auto sent_so = [&](const RdsRawGroup& sent) {
                for (std::size_t b = 0; b < 4; ++b) {
                    if (g.received[b] && g.info[b] != sent.info[b]) {
                        return false;
                    }
                }
                return true;
            };
            EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), sent_so))
                << "start " << start << ": " << test::hex_line(g);
        }
    }
}

// The two multiplex rates of the demodulator (decimation by 5 and by 3),
// straight from the generator's multiplex: every group sent, in order, with
// the pilot-locked subcarrier at any phase and a free-running one 6 Hz off
// (the largest offset IEC 62106, 1.4 allows).
TEST(StreamDecoder, BothMultiplexRatesAndAnySubcarrier) {
    const auto groups = numbered_groups();
    struct Case {
        double rate_hz;
        bool stereo;
        double phase_rad;
        double free_offset_hz;
    };
    for (const Case c : {Case{127875.0, true, 0.0, 0.0}, Case{213125.0, true, 2.0, 0.0},
                         Case{127875.0, false, 1.0, 6.0}, Case{213125.0, false, -2.5, -6.0}}) {
        synth::MultiplexSettings spec = synth::default_multiplex_settings();
        spec.stereo = c.stereo;
        spec.rds.phase_rad = c.phase_rad;
        spec.rds.free_frequency_offset_hz = c.free_offset_hz;
        const auto encoded = test::encode_groups(std::span(groups).first(24));
        spec.rds.program.raw_groups = encoded.groups;
        const auto count = static_cast<std::size_t>(24.0 * test::kGroupDuration_s * c.rate_hz);
        const auto multiplex = synth::compose_multiplex(spec, c.rate_hz, count).multiplex_hz;
        const auto sink = test::decode_stream(multiplex, c.rate_hz);
        // All but the last group, which ends with the signal inside the filters.
        ASSERT_GE(sink.groups.size(), 23U) << c.rate_hz << " Hz, offset " << c.free_offset_hz << " Hz";
        for (std::size_t k = 0; k < 23; ++k) {
            EXPECT_EQ(test::hex_line(sink.groups[k]), test::hex_line(groups[k]))
                << c.rate_hz << " Hz, offset " << c.free_offset_hz << " Hz, group " << k;
        }
    }
}

TEST(StreamDecoder, NothingFromNothing) {
    // Silence, noise and non-finite samples give no group and do not
    // disturb what follows; a rate the front end does not take is refused.
    std::vector<double> multiplex(127875, 0.0);
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal(0.0, 3000.0);
    for (std::size_t n = 40000; n < multiplex.size(); ++n) {
        multiplex[n] = normal(random);
    }
    multiplex[100] = std::numeric_limits<double>::quiet_NaN();
    multiplex[200] = std::numeric_limits<double>::infinity();
    multiplex[300] = -std::numeric_limits<double>::infinity();
    const auto sink = test::decode_stream(multiplex, 127875.0);
    EXPECT_TRUE(sink.groups.empty());
    RdsStreamDecoder wrong_rate(100000.0);
    EXPECT_FALSE(wrong_rate.valid());
    test::CollectingSink nothing;
    wrong_rate.process(multiplex, nothing);
    wrong_rate.finish(nothing);
    EXPECT_TRUE(nothing.groups.empty());
    EXPECT_TRUE(RdsStreamDecoder(213125.0).valid());
}

}  // namespace
}  // namespace fmana
