// SPDX-License-Identifier: Apache-2.0
// The amplitude and noise of the whole-recording decoder's soft symbols,
// from their second and fourth moments, and what they make of a symbol's
// sign: the log-likelihood ratio per unit of |soft| that the soft block
// decisions weigh the symbols by.
#pragma once

#include <cstddef>

namespace fmana {

class RdsSymbolStatistics {
public:
    /// The moments count the symbols' amplitude jitter (the shaped symbols'
    /// overlap at the centre, timing and phase wander) as noise, though it
    /// rarely changes a sign: the log-likelihood ratios are taken this much
    /// surer than Gaussian noise of the measured power would make them. The
    /// value, with the two least probabilities of a correction
    /// (RdsStreamSync::kMinPosterior, kMinPosteriorWithoutPi), is the one the
    /// sensitivity measurement (fmana rds-sensitivity) found best: most
    /// blocks decoded at 11 to 12 dB C/N with under 1 % of them wrong at
    /// every C/N.
    static constexpr double kLlrScale = 1.5;
    /// The symbols never count as surer than at this noise power over the
    /// squared amplitude (a symbol SNR of 10 dB): clicks and interference are
    /// not Gaussian, and a measured noise near zero would trust every sign.
    static constexpr double kMinNoiseShare = 0.1;
    /// The log-likelihood ratio per unit of |soft| while the moments find no
    /// signal: that of the noise floor above, so only symbols much weaker
    /// than the amplitude (1) are ever flipped.
    static constexpr double kCautiousLlr = kLlrScale * 2.0 / kMinNoiseShare;
    /// Smoothing of the moments: about 1024 symbols (0.9 s), where the
    /// sensitivity measurement preferred it to 256. The weight never falls
    /// below 1 / (kMomentWarmUp - kMomentSettling) though, so 512 symbols
    /// (0.45 s) is the smoothing in effect.
    static constexpr double kMomentSmoothing = 1.0 / 1024.0;
    /// Values beyond this many amplitudes (the loops settling, a click) count
    /// as this: one of them would hold the fourth moment up for seconds.
    static constexpr double kMomentClip = 4.0;
    /// Symbols left out while the loops settle (0.2 s), and symbols
    /// (these included) before the moments are used.
    static constexpr std::size_t kMomentSettling = 256;
    static constexpr std::size_t kMomentWarmUp = 768;

    /// Takes one soft symbol (about ±1; finite).
    void add(double value);

    /// The moments hold enough symbols to be used.
    [[nodiscard]] bool measured() const { return measured_ >= kMomentWarmUp; }
    /// The moments, once measured, find a signal in the symbols.
    [[nodiscard]] bool finds_signal() const { return llr_per_unit_ > 0.0; }
    /// σ²/a² of the symbols (never under kMinNoiseShare once measured): 0
    /// until measured, 1 where the moments find no signal.
    [[nodiscard]] double noise_share() const { return noise_share_; }
    /// The log-likelihood ratio of a symbol's sign per unit of |soft|:
    /// kLlrScale·2a/σ² where the moments find a signal, else kCautiousLlr.
    [[nodiscard]] double llr_per_unit() const { return finds_signal() ? llr_per_unit_ : kCautiousLlr; }

private:
    std::size_t measured_ = 0;  // symbols taken, up to kMomentWarmUp
    double moment2_ = 0.0;      // smoothed soft², soft⁴
    double moment4_ = 0.0;
    // Until the moments are measured: no check of clean blocks, and
    // corrections only of symbols much weaker than the amplitude (1), as
    // at the floor of the noise.
    double noise_share_ = 0.0;
    double llr_per_unit_ = 0.0;  // 0: no signal found (or not yet measured)
};

}  // namespace fmana
