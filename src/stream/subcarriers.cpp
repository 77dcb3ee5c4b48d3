// SPDX-License-Identifier: Apache-2.0
#include "stream/subcarriers.hpp"

#include "dsp/lowpass_design.hpp"

#include <fmana/stream.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana::stream {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::uint64_t kRate_hz = 213125;  // the multiplex rate, a whole number of Hz
constexpr std::uint64_t kPilot_hz = 19000;
constexpr std::uint64_t kRdsCarrier_hz = 57000;
constexpr std::size_t kPilotWindows = 16;
// A pilot is a steady tone: its 16 window phases lie on a line within this
// (noise or audio scatter them over ±π), and it has at least this level
// (stations inject 6.75 to 7.5 kHz, 9 to 10 %).
constexpr double kPilotPhaseScatter_rad = 0.35;
constexpr double kMinPilot_hz = 500.0;
// RDS: its squared baseband is coherent (|Σu²| / Σ|u|² near 1 for a
// double-sideband signal, near 0 for noise), and at least this strong.
constexpr double kMinRdsCoherence = 0.5;
constexpr double kMinRds_hz = 200.0;
// RDS low-pass: decimate by 8 to 26640.625 Hz passing 3 kHz, then ±2.4 kHz
// (the biphase spectrum ends at 2.4 kHz) with the stereo subcarrier's top
// (53 kHz, 4 kHz from 57 kHz) stopped.
constexpr std::size_t kRdsDecimation1 = 8;
constexpr std::size_t kRdsDecimation2 = 1;
// Audio: 15 kHz passed and the pilot at 19 kHz stopped by 60 dB takes more
// taps than a filter at 213125 Hz may have, so first halve the rate
// (nothing above 87.5 kHz may fold below 19 kHz), then filter at 106562.5 Hz
// and halve again, to 53281.25 Hz.
constexpr std::size_t kAudioDecimation = 2;

// exp(-j 2π f m / rate) with the product f·m reduced exactly, so the phase
// stays exact however far into an hour-long recording m is.
std::complex<double> reference(std::uint64_t frequency_hz, std::uint64_t m) {
    const std::uint64_t cycles = (frequency_hz * (m % kRate_hz)) % kRate_hz;
    return std::polar(1.0, -kTwoPi * static_cast<double>(cycles) / static_cast<double>(kRate_hz));
}

// Σ w(k) x(k) exp(-j(2π f (first + k)/rate + 2π δ (k - centre)/rate)) / Σ w.
std::complex<double> windowed_phasor(std::span<const double> x, std::span<const double> window, std::uint64_t first,
                                     double offset_hz, double centre) {
    const double rate = static_cast<double>(kRate_hz);
    const std::complex<double> step = std::polar(1.0, -kTwoPi * (static_cast<double>(kPilot_hz) + offset_hz) / rate);
    std::complex<double> oscillator = reference(kPilot_hz, first) * std::polar(1.0, kTwoPi * offset_hz * centre / rate);
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double w = window[k];
        sum += w * x[k] * oscillator;
        weight += w;
        oscillator *= step;
    }
    return sum / weight;
}

}  // namespace

SubcarrierAnalyzer::SubcarrierAnalyzer()
    : rds_stage1_taps_(kaiser_lowpass(static_cast<double>(kRate_hz), 3000.0,
                                      static_cast<double>(kRate_hz) / kRdsDecimation1 - 4000.0, 60.0, 64)),
      rds_stage2_taps_(kaiser_lowpass(static_cast<double>(kRate_hz) / kRdsDecimation1, 2400.0, 3900.0, 50.0, 127)),
      audio_stage1_taps_(kaiser_lowpass(static_cast<double>(kRate_hz), 19000.0,
                                        static_cast<double>(kRate_hz) / kAudioDecimation - 19000.0, 70.0, 64)),
      audio_stage2_taps_(kaiser_lowpass(static_cast<double>(kRate_hz) / kAudioDecimation, 15000.0, 19000.0, 60.0, 127)),
      rds_stage1_re_({.taps = rds_stage1_taps_, .factor = kRdsDecimation1}),
      rds_stage1_im_({.taps = rds_stage1_taps_, .factor = kRdsDecimation1}),
      rds_stage2_re_({.taps = rds_stage2_taps_, .factor = kRdsDecimation2}),
      rds_stage2_im_({.taps = rds_stage2_taps_, .factor = kRdsDecimation2}),
      audio_sum1_({.taps = audio_stage1_taps_, .factor = kAudioDecimation}),
      audio_sum2_({.taps = audio_stage2_taps_, .factor = kAudioDecimation}),
      audio_difference1_({.taps = audio_stage1_taps_, .factor = kAudioDecimation}),
      audio_difference2_({.taps = audio_stage2_taps_, .factor = kAudioDecimation}) {}

PilotFigures SubcarrierAnalyzer::pilot(std::span<const double> x, std::uint64_t first_sample) {
    PilotFigures figures;
    if (x.size() < kMinSubcarrierSamples) {
        return figures;
    }
    // The 16 windows' phases and the line through them.
    const std::size_t length = x.size() / kPilotWindows;
    double phases[kPilotWindows];
    double times[kPilotWindows];
    double previous = 0.0;
    for (std::size_t w = 0; w < kPilotWindows; ++w) {
        const std::size_t start = w * length;
        const std::complex<double> p =
            windowed_phasor(x.subspan(start, length), windows_.get(length), first_sample + start, 0.0, 0.0);
        double phase = std::arg(p);
        if (w > 0) {
            phase = previous + std::remainder(phase - previous, kTwoPi);
        }
        phases[w] = phase;
        times[w] = static_cast<double>(start) + static_cast<double>(length) / 2.0;
        previous = phase;
    }
    double mean_t = 0.0;
    double mean_p = 0.0;
    for (std::size_t w = 0; w < kPilotWindows; ++w) {
        mean_t += times[w] / kPilotWindows;
        mean_p += phases[w] / kPilotWindows;
    }
    double stt = 0.0;
    double stp = 0.0;
    for (std::size_t w = 0; w < kPilotWindows; ++w) {
        stt += (times[w] - mean_t) * (times[w] - mean_t);
        stp += (times[w] - mean_t) * (phases[w] - mean_p);
    }
    const double slope = stp / stt;  // rad per sample
    double scatter = 0.0;
    for (std::size_t w = 0; w < kPilotWindows; ++w) {
        const double residual = phases[w] - mean_p - slope * (times[w] - mean_t);
        scatter += residual * residual / kPilotWindows;
    }
    figures.offset_hz = slope * static_cast<double>(kRate_hz) / kTwoPi;
    // Level and phase over the whole block at the corrected frequency. The
    // average gives (A/2) exp(j(ψ - π/2)) for A sin(θ + ψ).
    figures.centre = static_cast<double>(x.size() - 1) / 2.0;
    const std::complex<double> p =
        windowed_phasor(x, windows_.get(x.size()), first_sample, figures.offset_hz, figures.centre);
    figures.deviation_hz = 2.0 * std::abs(p);
    figures.phase_rad = std::arg(p) + std::numbers::pi / 2.0;
    figures.present = std::sqrt(scatter) < kPilotPhaseScatter_rad && figures.deviation_hz >= kMinPilot_hz;
    return figures;
}

void SubcarrierAnalyzer::pilot_phasors(std::size_t count, std::uint64_t first_sample, const PilotFigures& pilot) {
    const double rate = static_cast<double>(kRate_hz);
    const std::complex<double> step =
        std::polar(1.0, kTwoPi * (static_cast<double>(kPilot_hz) + pilot.offset_hz) / rate);
    // θ(0) = reference(first) - 2π δ centre / rate + ψ.
    std::complex<double> phasor = std::conj(reference(kPilot_hz, first_sample)) *
                                  std::polar(1.0, pilot.phase_rad - kTwoPi * pilot.offset_hz * pilot.centre / rate);
    phasors_.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
        if (n % 1024 == 0) {
            phasor /= std::abs(phasor);  // the recursion's rounding, removed now and then
        }
        phasors_[n] = phasor;
        phasor *= step;
    }
}

RdsFigures SubcarrierAnalyzer::rds(std::span<const double> x, std::uint64_t first_sample, const PilotFigures& pilot) {
    RdsFigures figures;
    if (x.size() < kMinSubcarrierSamples) {
        return figures;
    }
    re_.resize(x.size());
    im_.resize(x.size());
    if (pilot.present) {
        pilot_phasors(x.size(), first_sample, pilot);
        for (std::size_t n = 0; n < x.size(); ++n) {
            const std::complex<double> mixed = x[n] * std::conj(phasors_[n] * phasors_[n] * phasors_[n]);
            re_[n] = mixed.real();
            im_[n] = mixed.imag();
        }
    } else {
        const std::complex<double> step =
            std::polar(1.0, -kTwoPi * static_cast<double>(kRdsCarrier_hz) / static_cast<double>(kRate_hz));
        std::complex<double> oscillator = reference(kRdsCarrier_hz, first_sample);
        for (std::size_t n = 0; n < x.size(); ++n) {
            const std::complex<double> mixed = x[n] * oscillator;
            re_[n] = mixed.real();
            im_[n] = mixed.imag();
            oscillator *= step;
        }
    }
    rds_stage1_re_.reset();
    rds_stage1_im_.reset();
    rds_stage2_re_.reset();
    rds_stage2_im_.reset();
    re2_.resize(rds_stage1_re_.output_count(x.size()));
    im2_.resize(re2_.size());
    rds_stage1_re_.process(re_, re2_);
    rds_stage1_im_.process(im_, im2_);
    re3_.resize(re2_.size());
    im3_.resize(re2_.size());
    rds_stage2_re_.process(re2_, re3_);
    rds_stage2_im_.process(im2_, im3_);
    // The filters' start-up is left out.
    const std::size_t skip = rds_stage1_taps_.size() / kRdsDecimation1 + rds_stage2_taps_.size();
    if (re3_.size() <= skip + 16) {
        return figures;
    }
    std::complex<double> squared = 0.0;
    double power = 0.0;
    for (std::size_t k = skip; k < re3_.size(); ++k) {
        const std::complex<double> u(re3_[k], im3_[k]);
        squared += u * u;
        power += std::norm(u);
    }
    const double coherence = power > 0.0 ? std::abs(squared) / power : 0.0;
    // Mixed with exp(-j3θ), θ the pilot's sine phase, D d(t) sin(3θ + φ) =
    // D d(t) cos(3θ + φ - π/2) leaves (D/2) d(t) exp(jα) with α = φ - π/2;
    // the square loses the sign of d(t), so φ is known modulo 180°.
    const double alpha = std::arg(squared) / 2.0;
    const std::complex<double> derotate = std::polar(1.0, -alpha);
    double peak = 0.0;
    for (std::size_t k = skip; k < re3_.size(); ++k) {
        peak = std::max(peak, std::abs((std::complex<double>(re3_[k], im3_[k]) * derotate).real()));
    }
    figures.deviation_hz = 2.0 * peak;
    figures.present = coherence >= kMinRdsCoherence && figures.deviation_hz >= kMinRds_hz;
    if (pilot.present) {
        const double phase = std::remainder(alpha + std::numbers::pi / 2.0, std::numbers::pi);  // -π/2..π/2
        figures.phase_deg = phase * 180.0 / std::numbers::pi;
    }
    return figures;
}

StereoLevels SubcarrierAnalyzer::stereo(std::span<const double> x, std::uint64_t first_sample,
                                        const PilotFigures& pilot) {
    StereoLevels levels;
    pilot_phasors(x.size(), first_sample, pilot);
    re_.resize(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        // 2 sin(2θ) brings (L-R)/2 sin(2θ) down to (L-R)/2.
        re_[n] = 2.0 * x[n] * (phasors_[n] * phasors_[n]).imag();
    }
    audio_sum1_.reset();
    audio_sum2_.reset();
    audio_difference1_.reset();
    audio_difference2_.reset();
    re2_.resize(audio_sum1_.output_count(x.size()));
    im2_.resize(re2_.size());
    audio_sum1_.process(x, re2_);
    audio_difference1_.process(re_, im2_);
    re3_.resize(audio_sum2_.output_count(re2_.size()));
    im3_.resize(re3_.size());
    audio_sum2_.process(re2_, re3_);
    audio_difference2_.process(im2_, im3_);
    const std::size_t skip = audio_stage1_taps_.size() / (kAudioDecimation * kAudioDecimation) +
                             audio_stage2_taps_.size() / kAudioDecimation + 1;
    if (re3_.size() <= skip) {
        return levels;
    }
    double left = 0.0;
    double right = 0.0;
    for (std::size_t k = skip; k < re3_.size(); ++k) {
        left += (re3_[k] + im3_[k]) * (re3_[k] + im3_[k]);
        right += (re3_[k] - im3_[k]) * (re3_[k] - im3_[k]);
    }
    const auto count = static_cast<double>(re3_.size() - skip);
    levels.left_rms_hz = std::sqrt(left / count);
    levels.right_rms_hz = std::sqrt(right / count);
    return levels;
}

}  // namespace fmana::stream
