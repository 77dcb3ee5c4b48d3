// SPDX-License-Identifier: Apache-2.0
// The pilot and the RDS subcarrier of one block of the multiplex.
//
// The pilot: the multiplex mixed with 19 kHz and averaged over 16 Hann
// windows; the line through their phases gives the frequency error, a
// Hann-windowed average over the whole block at the corrected frequency
// gives the level and the phase. The RDS subcarrier: the multiplex mixed
// with three times the pilot's phase (57 kHz when there is no pilot),
// low-passed to ±2.4 kHz; its squared baseband gives the carrier's phase
// (RDS is double-sideband with suppressed carrier, so the phase is known
// modulo 180°) and how much of it is RDS at all.
#pragma once

#include "dsp/decimate_fir.hpp"
#include "dsp/hann_window.hpp"

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace fmana::stream {

struct PilotFigures {
    bool present = false;
    double deviation_hz = 0.0;
    double offset_hz = 0.0;
    /// Phase of the pilot as A sin(θ(n)): θ(n) = reference(n) + 2π offset (n - centre) / rate + phase_rad.
    double phase_rad = 0.0;
    double centre = 0.0;  ///< block sample the phase refers to
};

struct RdsFigures {
    bool present = false;
    double deviation_hz = 0.0;  ///< peak of the subcarrier over the block
    double phase_deg = 0.0;     ///< against 3 times the pilot, -90..90
};

struct StereoLevels {
    double left_rms_hz = 0.0;
    double right_rms_hz = 0.0;
};

/// Multiplex samples a block needs for the pilot and RDS to be looked for.
inline constexpr std::size_t kMinSubcarrierSamples = 2048;

class SubcarrierAnalyzer {
public:
    SubcarrierAnalyzer();
    SubcarrierAnalyzer(const SubcarrierAnalyzer&) = delete;
    SubcarrierAnalyzer& operator=(const SubcarrierAnalyzer&) = delete;

    /// deviation_hz: the block without its mean; first_sample: its place in
    /// the multiplex stream (the references' phases count from sample 0).
    [[nodiscard]] PilotFigures pilot(std::span<const double> deviation_hz, std::uint64_t first_sample);
    [[nodiscard]] RdsFigures rds(std::span<const double> deviation_hz, std::uint64_t first_sample,
                                 const PilotFigures& pilot);
    /// Left and right audio of a stereo block: (L+R)/2 below 15 kHz, and
    /// (L-R)/2 from the 38 kHz subcarrier in phase with the pilot's second harmonic.
    [[nodiscard]] StereoLevels stereo(std::span<const double> deviation_hz, std::uint64_t first_sample,
                                      const PilotFigures& pilot);

private:
    // exp(j θ(n)) of the pilot (sine phase) for every sample of the block.
    void pilot_phasors(std::size_t count, std::uint64_t first_sample, const PilotFigures& pilot);

    std::vector<double> rds_stage1_taps_;
    std::vector<double> rds_stage2_taps_;
    std::vector<double> audio_stage1_taps_;
    std::vector<double> audio_stage2_taps_;
    FirDecimator rds_stage1_re_;
    FirDecimator rds_stage1_im_;
    FirDecimator rds_stage2_re_;
    FirDecimator rds_stage2_im_;
    FirDecimator audio_sum1_;
    FirDecimator audio_sum2_;
    FirDecimator audio_difference1_;
    FirDecimator audio_difference2_;
    HannWindows windows_;
    std::vector<std::complex<double>> phasors_;
    std::vector<double> re_;
    std::vector<double> im_;
    std::vector<double> re2_;
    std::vector<double> im2_;
    std::vector<double> re3_;
    std::vector<double> im3_;
};

}  // namespace fmana::stream
