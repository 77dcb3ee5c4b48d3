// SPDX-License-Identifier: Apache-2.0
// Every export's record, byte for byte, against digests saved from an earlier
// build: a change meant to keep behaviour (a restructuring, a faster kernel)
// must leave every byte of every record as it was, the bytes an export
// leaves alone included. The calls go through libfmana.so as a caller's do,
// on fixed captures from the generator at both capture rates (seeded noise,
// stereo programme, RDS) and on 48 kHz audio, with the automatic and the
// caller's tone lists.
//
// The digests are of IEEE doubles computed on x86-64 with glibc's libm; a
// 32-bit or other build computes some values a last bit differently, so the
// comparison runs on x86-64 only. A deliberate change of results rewrites the
// file (and the commit says why):
//   FMANA_WRITE_RECORD_DIGESTS=tests/api/data/record_digests.txt build/.../record_digest_test
#include <fmana/fmana.h>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// FNV-1a, 64 bits: enough to tell a changed byte, and written out here.
std::uint64_t digest(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t k = 0; k < size; ++k) {
        h = (h ^ bytes[k]) * 0x100000001b3ULL;
    }
    return h;
}

// A record starts as this byte everywhere, so bytes an export never writes
// are pinned too (a zeroed record would hide a stray write of zero).
constexpr unsigned char kFill = 0x3C;

struct Member {
    const char* name;
    std::size_t offset;
    std::size_t size;
};

#define FMANA_MEMBER(m)                                \
    Member {                                           \
#m, offsetof(FmAnaRes, m), sizeof(FmAnaRes::m) \
    }
const Member kMembers[] = {
    FMANA_MEMBER(status),        FMANA_MEMBER(message),    FMANA_MEMBER(messageLength), FMANA_MEMBER(version),
    FMANA_MEMBER(versionEnd),    FMANA_MEMBER(params),     FMANA_MEMBER(demod),         FMANA_MEMBER(rf),
    FMANA_MEMBER(stereo),        FMANA_MEMBER(rds),        FMANA_MEMBER(audioMono),     FMANA_MEMBER(audioLeft),
    FMANA_MEMBER(audioRight),    FMANA_MEMBER(crosstalk),  FMANA_MEMBER(rdsBaseband),   FMANA_MEMBER(multiplex),
    FMANA_MEMBER(left),          FMANA_MEMBER(right),      FMANA_MEMBER(mainSpectrum),  FMANA_MEMBER(leftSpectrum),
    FMANA_MEMBER(rightSpectrum), FMANA_MEMBER(rfSpectrum), FMANA_MEMBER(rdsText),
};
#undef FMANA_MEMBER

// One line per record member, and one for the whole record (which covers
// the reserved places between members).
using Digests = std::map<std::string, std::uint64_t>;

void add_record(Digests& out, const std::string& call, int code, const FmAnaRes& res) {
    out[call + " return"] = static_cast<std::uint64_t>(code);
    for (const Member& m : kMembers) {
        out[call + " " + m.name] = digest(reinterpret_cast<const unsigned char*>(&res) + m.offset, m.size);
    }
    out[call + " whole"] = digest(&res, sizeof res);
}

struct Iq {
    std::vector<double> i, q;
    double rate_hz = 0.0;
    InputDataStruct input() { return InputDataStruct{static_cast<double>(i.size()), rate_hz, 0.0, i.data(), q.data()}; }
};

// The standard stereo programme (1 kHz left) with a 400 Hz tone right, RDS
// with PS and RadioText, 30 kHz audio deviation, C/N 45 dB in 200 kHz, a carrier 2 kHz off centre.
Iq capture(double rate_hz, std::size_t count) {
    fmana::synth::MultiplexSettings spec = fmana::synth::default_multiplex_settings();
    spec.right.tones = {{400.0, 0.5, 0.3}};
    // 30 kHz of audio deviation: the stereo decision (sum power against the
    // pilot's) takes this programme for stereo.
    spec.audio_deviation_hz = 30000.0;
    spec.rds.program.pi = 0x4413;
    spec.rds.program.ps = "DIGEST  ";
    spec.rds.program.radiotext = "Records byte for byte";
    fmana::synth::FmModulatorSettings modulator;
    modulator.rate_hz = rate_hz;
    modulator.carrier_offset_hz = 2000.0;
    modulator.initial_phase_rad = 0.7;
    modulator.carrier_to_noise_db = 45.0;
    modulator.seed = 20261218;
    const fmana::synth::Capture generated =
        fmana::synth::generate_capture(spec, modulator, static_cast<double>(count) / rate_hz);
    Iq out;
    out.rate_hz = rate_hz;
    for (std::size_t k = 0; k < count; ++k) {
        out.i.push_back(generated.iq[k].real());
        out.q.push_back(generated.iq[k].imag());
    }
    return out;
}

Digests compute() {
    Digests out;
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();

    char version[64];
    std::memset(version, kFill, sizeof version);
    int length = static_cast<int>(sizeof version);
    out["get_api_version return"] = static_cast<std::uint64_t>(get_api_version(version, &length));
    out["get_api_version text"] = digest(version, sizeof version);
    out["get_api_version length"] = static_cast<std::uint64_t>(length);

    std::memset(params.get(), kFill, sizeof *params);
    out["setting_param_default return"] = static_cast<std::uint64_t>(setting_param_default(params.get()));
    out["setting_param_default params"] = digest(params.get(), sizeof *params);

    FmAnaUserSettingsStruct automatic{};
    FmAnaUserSettingsStruct listed{};
    listed.toneCount = 2;
    listed.toneFreq[0] = 1000.0;
    listed.toneChannel[0] = 0.0;
    listed.toneFreq[1] = 400.0;
    listed.toneChannel[1] = 1.0;
    RdsRefStringStruct reference{};
    std::memcpy(reference.refText, "DIGEST  ", 8);
    reference.refTextLen = 9.0;

    const auto run = [&](const std::string& call, const std::function<int()>& body) {
        std::memset(res.get(), kFill, sizeof *res);
        const int code = body();
        add_record(out, call, code, *res);
    };

    for (const double rate_hz : {fmana::synth::kCaptureRateLow_hz, fmana::synth::kCaptureRateHigh_hz}) {
        const std::string at = rate_hz < 1e6 ? "@639375" : "@1278750";
        Iq iq = capture(rate_hz, 65536);
        InputDataStruct in = iq.input();
        run("fm_vsa_rf_analysis" + at, [&] { return fm_vsa_rf_analysis(res.get(), &in, params.get()); });
        run("fm_vsa_fmdemod_spectrum" + at, [&] { return fm_vsa_fmdemod_spectrum(res.get(), &in, params.get()); });
        run("fm_vsa_mono_analysis" + at,
            [&] { return fm_vsa_mono_analysis(res.get(), &in, params.get(), &automatic); });
        run("fm_vsa_stereo_analysis" + at,
            [&] { return fm_vsa_stereo_analysis(res.get(), &in, params.get(), &automatic); });
        EXPECT_EQ(res->stereo.stereo_flag, 1.0) << "the capture is stereo" << at;
        run("fm_vsa_stereo_analysis/listed" + at,
            [&] { return fm_vsa_stereo_analysis(res.get(), &in, params.get(), &listed); });
        run("fm_vsa_analysis" + at, [&] { return fm_vsa_analysis(res.get(), &in, params.get(), &automatic); });

        // RDS: a whole call's worth of samples at the low rate; the high rate
        // gives the export's refusal, a record too.
        Iq rds = capture(rate_hz, rate_hz < 1e6 ? 327680 : 65536);
        InputDataStruct rds_in = rds.input();
        for (const FM_ANALYSIS_TYPE type : {0, 1, 2, 3}) {
            run("fm_vsa_RDS_analysis/type" + std::to_string(type) + at,
                [&] { return fm_vsa_RDS_analysis(res.get(), &rds_in, params.get(), &automatic, type, &reference); });
            // The digests pin decoding, not a refusal: the groups were read.
            if (rate_hz < 1e6) {
                EXPECT_EQ(std::string(res->rdsText.pi_strings[0]), "4413") << "RDS type " << type;
            }
        }
    }

    fmana::synth::ChannelSettings left;
    left.harmonics = {{1000.0, {0.8, 0.0, 0.01}}};  // 1 kHz with a third harmonic at -38 dB
    left.noise = {0.001, 11, 0.0};
    fmana::synth::ChannelSettings right;
    right.tones = {{400.0, 0.5, 0.0}};
    right.noise = {0.001, 12, 0.0};
    fmana::synth::AudioSignal audio =
        fmana::synth::generate_audio(left, right, fmana::synth::PreEmphasis::none, 48000.0, 65536);
    InputDataStruct mono_in{65536.0, 48000.0, 1.0, audio.left.data(), nullptr};
    InputDataStruct stereo_in{65536.0, 48000.0, -1.0, audio.left.data(), audio.right.data()};
    run("audio_vsa_mono_analysis@48000",
        [&] { return audio_vsa_mono_analysis(res.get(), &mono_in, params.get(), &automatic); });
    run("audio_vsa_stereo_analysis@48000",
        [&] { return audio_vsa_stereo_analysis(res.get(), &stereo_in, params.get(), &automatic); });
    run("audio_vsa_stereo_analysis/listed@48000",
        [&] { return audio_vsa_stereo_analysis(res.get(), &stereo_in, params.get(), &listed); });
    return out;
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

#if defined(__x86_64__)
constexpr bool kX86_64 = true;
#else
constexpr bool kX86_64 = false;
#endif

TEST(RecordDigests, EveryExportGivesTheSavedRecord) {
    if (!kX86_64) {
        GTEST_SKIP() << "the saved digests are of x86-64 arithmetic";
    }
    const Digests now = compute();
    if (const char* path = std::getenv("FMANA_WRITE_RECORD_DIGESTS")) {
        std::ofstream file(path);
        file << "# call member FNV-1a-64, written by record_digest_test\n";
        for (const auto& [key, value] : now) {
            file << key << ' ' << hex(value) << '\n';
        }
        ASSERT_TRUE(file.good()) << path;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream file(FMANA_RECORD_DIGESTS);
    ASSERT_TRUE(file.good()) << FMANA_RECORD_DIGESTS;
    Digests saved;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string call, member, value;
        fields >> call >> member >> value;
        saved[call + " " + member] = std::stoull(value, nullptr, 16);
    }
    EXPECT_EQ(saved.size(), now.size());
    for (const auto& [key, value] : saved) {
        const auto found = now.find(key);
        ASSERT_NE(found, now.end()) << key;
        EXPECT_EQ(hex(found->second), hex(value)) << key << " differs from the saved record";
    }
}

}  // namespace
