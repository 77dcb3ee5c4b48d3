// SPDX-License-Identifier: Apache-2.0
// End-to-end RDS signals: the generator's multiplex with RDS, FM-modulated
// with noise at a carrier-to-noise ratio, and demodulated by the library's
// FM demodulator to the 127875 Hz multiplex that the RDS chain receives.
#pragma once

#include "dsp/fm_demodulator.hpp"
#include "rds/code/rds_types.hpp"

#include <fmana/synth.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace fmana::test {

struct RdsScenario {
    bool stereo = true;
    double rds_phase_deg = 0.0;
    double free_offset_hz = 0.0;  // mono only
    std::optional<double> carrier_to_noise_db;
    std::uint64_t seed = 20240612;  // the committed seed of the noise
};

struct RdsSignal {
    std::vector<double> multiplex;  // at 127875 Hz
    synth::GroundTruth truth;
};

/// 327680 I/Q samples at 639375 Hz (0.5125 s, the most one RDS analysis
/// takes), demodulated to 65536 multiplex samples.
inline RdsSignal make_rds_signal(const RdsScenario& s) {
    synth::MultiplexSettings spec = synth::default_multiplex_settings();
    spec.stereo = s.stereo;
    spec.rds.phase_rad = s.rds_phase_deg * 3.14159265358979323846 / 180.0;
    spec.rds.free_frequency_offset_hz = s.free_offset_hz;
    spec.rds.program.pi = 0x54A8;
    spec.rds.program.pty = 5;
    spec.rds.program.radiotext = "Test text";
    synth::FmModulatorSettings modulator;
    modulator.carrier_to_noise_db = s.carrier_to_noise_db;
    modulator.seed = s.seed;
    constexpr std::size_t kSamples = 327680;
    const synth::Capture capture = synth::generate_capture(spec, modulator, kSamples / modulator.rate_hz);
    FmDemodulator demodulator({.input_rate_hz = modulator.rate_hz});
    RdsSignal out;
    demodulator.process(capture.iq, out.multiplex);
    out.multiplex.resize(std::min<std::size_t>(out.multiplex.size(), 65536));
    out.truth = capture.truth;
    return out;
}

}  // namespace fmana::test
