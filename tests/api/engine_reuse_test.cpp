// SPDX-License-Identifier: Apache-2.0
// An engine that has run other analyses gives every export exactly the
// record a new engine gives: nothing a previous call left in the engine's
// storage (longer inputs, other rates, other operations) shows through.
#include "fm_entries_fixture.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fmana::test {
namespace {

// Generates FM and audio signals and compares, for each of eight analysis calls, the record from a
// new engine with the record from an engine that has already run all eight on longer inputs. A
// capture owns its samples and hands out an input record pointing into them, so it must outlive
// the call that uses it. One integer selects the export everywhere: in the dispatching switch, in
// the choice of signal and in the test's name. Both result records start out alike, so areas a
// call does not write compare equal too.
struct Capture {
    std::vector<double> i;
    std::vector<double> q;
    double rate_hz = 0.0;

    InputDataStruct input() { return InputDataStruct{static_cast<double>(i.size()), rate_hz, 0.0, i.data(), q.data()}; }
};

// Composes the multiplex, modulates it at the same rate and splits the complex samples into the
// two arrays that the input record needs.
Capture fm_capture(double rate_hz, std::size_t count, double tone_hz, bool rds) {
    synth::MultiplexSettings spec = left_tone();
    spec.left.tones = {{tone_hz, 1.0, 0.0}};
    // The right channel gets another pitch at half the amplitude, 1050 Hz beside 700 Hz on the
    // left, so that sum and difference signals are both present.
    spec.right.tones = {{tone_hz * 1.5, 0.5, 0.0}};
    // The starting settings switch RDS off, so it has to be set here for the captures that want
    // it.
    spec.rds.enabled = rds;
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = rate_hz;
    const synth::GroundTruth composed = synth::compose_multiplex(spec, rate_hz, count);
    const std::vector<std::complex<double>> iq = synth::fm_modulate(composed.multiplex_hz, modulator);
    Capture c;
    c.rate_hz = rate_hz;
    for (const std::complex<double>& v : iq) {
        c.i.push_back(v.real());
        c.q.push_back(v.imag());
    }
    return c;
}

// Audio at 48 kHz: a tone in each channel.
Capture audio_capture(std::size_t count, double tone_hz) {
    Capture c;
    c.rate_hz = 48000.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / c.rate_hz;
        c.i.push_back(0.5 * std::sin(2.0 * std::numbers::pi * tone_hz * t));
        c.q.push_back(0.25 * std::sin(2.0 * std::numbers::pi * 2.0 * tone_hz * t));
    }
    return c;
}

using Call = std::function<Status(Engine&, FmAnaRes&, Capture&)>;

struct ReuseCase {
    std::string name;
    Call call;
    std::function<Capture()> small;  // the call compared
};

Status call_with_defaults(Engine& engine, FmAnaRes& res, Capture& c, int export_index) {
    // Parameters are rebuilt for every call because an export may change the caller's record, as
    // the automatic analysis does with forceStereo; only the engine carries anything over.
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    // Zeroed settings mean a tone count of 0, which selects automatic tone detection.
    FmAnaUserSettingsStruct user{};
    InputDataStruct in = c.input();
    switch (export_index) {
        case 0:
            return engine.fm_vsa_rf_analysis(res, in, *params);
        case 1:
            return engine.fm_vsa_fmdemod_spectrum(res, in, *params);
        case 2:
            return engine.audio_vsa_mono_analysis(res, in, *params, user);
        case 3:
            return engine.audio_vsa_stereo_analysis(res, in, *params, user);
        case 4:
            return engine.fm_vsa_mono_analysis(res, in, *params, user);
        case 5:
            return engine.fm_vsa_stereo_analysis(res, in, *params, user);
        case 6:
            return engine.fm_vsa_analysis(res, in, *params, user);
        default:
            return engine.fm_vsa_RDS_analysis(res, in, *params, &user, FM_ANALYSIS_TYPE{}, nullptr);
    }
}

// The order must follow the switch in call_with_defaults, since the same index picks the export
// and its name.
constexpr const char* kExportNames[] = {"rf",      "fmdemod",   "audio_mono", "audio_stereo",
                                        "fm_mono", "fm_stereo", "fm_auto",    "rds"};

class EngineReuse : public ::testing::TestWithParam<int> {};

TEST_P(EngineReuse, UsedEngineGivesTheRecordOfANewOne) {
    const int index = GetParam();
    // Exports 2 and 3 take audio samples; the others take I/Q.
    const bool audio = index == 2 || index == 3;
    // The compared call: a short input (a fraction of what the engine held before).
    Capture small =
        audio ? audio_capture(12000, 700.0) : fm_capture(kLowRate_hz, index == 7 ? 140000 : 20000, 700.0, true);

    auto expected = std::make_unique<FmAnaRes>();
    {
        auto fresh = std::make_unique<Engine>();
        call_with_defaults(*fresh, *expected, small, index);
    }

    // A used engine: every export on full-length inputs at both capture
    // rates (and audio) first, with other signals.
    auto used = std::make_unique<Engine>();
    // The tones differ from the 700 Hz of the compared call, so leftovers would change the result
    // rather than happen to match it.
    Capture full_low = fm_capture(kLowRate_hz, 65536, 2500.0, true);
    Capture full_high = fm_capture(kHighRate_hz, 65536, 3100.0, false);
    Capture rds_long = fm_capture(kLowRate_hz, 327680, 1500.0, true);
    Capture audio_full = audio_capture(65536, 2200.0);
    auto scratch = std::make_unique<FmAnaRes>();
    // Includes the export under test, so its own earlier run is part of the history as well.
    for (int other = 0; other < 8; ++other) {
        const bool other_audio = other == 2 || other == 3;
        if (other_audio) {
            call_with_defaults(*used, *scratch, audio_full, other);
        } else if (other == 7) {
            call_with_defaults(*used, *scratch, rds_long, other);
        } else {
            // High rate first, then low, so the engine also has to switch rates between calls.
            call_with_defaults(*used, *scratch, full_high, other);
            call_with_defaults(*used, *scratch, full_low, other);
        }
    }
    auto actual = std::make_unique<FmAnaRes>();
    call_with_defaults(*used, *actual, small, index);

    const auto* a = reinterpret_cast<const unsigned char*>(expected.get());
    const auto* b = reinterpret_cast<const unsigned char*>(actual.get());
    // The record size stands for "no difference", as real offsets end one below it; the loop
    // replaces it with the first offset that differs.
    std::size_t first = sizeof(FmAnaRes);
    for (std::size_t k = 0; k < sizeof(FmAnaRes); ++k) {
        if (a[k] != b[k]) {
            first = k;
            break;
        }
    }
    EXPECT_EQ(first, sizeof(FmAnaRes)) << "first differing byte of the record at offset " << first;
}

// The end of the range is exclusive, giving indices 0 to 7, one for each name.
INSTANTIATE_TEST_SUITE_P(Exports, EngineReuse, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                             return std::string(kExportNames[case_info.param]);
                         });

}  // namespace
}  // namespace fmana::test
