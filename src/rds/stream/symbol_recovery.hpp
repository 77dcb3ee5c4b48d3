// SPDX-License-Identifier: Apache-2.0
// Symbol recovery of the whole-recording RDS decoder, on the complex
// baseband at 10656.25 Hz:
//  - a Costas loop takes out the residual carrier (the data are double
//    sideband with suppressed carrier, IEC 62106, 1.4, so the carrier is
//    known only up to the data's sign; the sign is left to differential
//    decoding). Its error is Re·Im of the matched filter's output, which
//    needs no symbol timing; its bandwidth is wide until the loop locks and
//    narrow after;
//  - a matched filter: the biphase symbol as the transmitter shapes it
//    (IEC 62106, 1.6: cos(πfT/4) up to 2/T), the optimum for white noise;
//  - symbol timing by a second-order loop on the matched filter's slope at
//    the symbol centre (the maximum-likelihood timing detector), with the
//    decided symbol's sign; it coasts while the carrier is not locked;
//  - an amplitude estimate that scales the soft symbols to about ±1.
// Everything is carried from block to block in fixed storage.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

struct RdsSoftSymbol {
    double value = 0.0;              ///< matched filter at the symbol centre over the amplitude: about ±1
    double time_s = 0.0;             ///< the symbol centre, s from the first baseband sample
    bool locked = false;             ///< the carrier loop was locked
    std::uint64_t timing_moves = 0;  ///< half-bit moves of the timing before this symbol
};

class RdsSymbolRecovery {
public:
    static constexpr std::size_t kHalfTaps = 8;  ///< the matched filter spans ±8 samples (±0.9 bit)
    static constexpr std::size_t kTaps = 2 * kHalfTaps + 1;
    static constexpr std::size_t kMaxSymbols = 8;  ///< per process() call of up to 64 samples

    /// rate_hz: the baseband rate (10656.25 Hz for the decoder's front end).
    explicit RdsSymbolRecovery(double rate_hz);

    /// Takes up to 64 baseband samples; writes the symbols whose centres
    /// they complete into out and returns their number.
    std::size_t process(std::span<const std::complex<double>> baseband, std::span<RdsSoftSymbol, kMaxSymbols> out);

    /// With a reference the baseband comes already turned by the carrier
    /// taken from the pilot: the locked loop only holds the constant phase
    /// between the two (bandwidth kReference_hz). Without, it follows the
    /// carrier itself. turn: the reference's turn of the next sample (taken
    /// up by the loop's phase when the reference comes or goes).
    void set_reference(bool reference, std::complex<double> turn = {1.0, 0.0});
    [[nodiscard]] bool reference() const { return reference_; }

    /// Carrier offset that the loop follows, Hz (relative to 57 kHz).
    [[nodiscard]] double carrier_offset_hz() const;
    [[nodiscard]] bool locked() const { return locked_; }
    /// Samples a symbol, as the timing loop estimates it.
    [[nodiscard]] double samples_per_symbol() const { return period_; }
    /// Times the timing was found halfway between the symbols and moved by half a bit.
    [[nodiscard]] std::uint64_t half_bit_moves() const { return half_bit_moves_; }

    /// The matched filter's taps: the shaped biphase symbol, centred,
    /// sampled at the baseband rate, unit energy.
    [[nodiscard]] const std::array<double, kTaps>& taps() const { return taps_; }

private:
    void carrier_step(std::complex<double> y);
    bool symbol_at(double centre, RdsSoftSymbol& out);
    [[nodiscard]] double interpolate(double t) const;

    double rate_hz_;
    std::array<double, kTaps> taps_{};
    // Carrier loop.
    std::complex<double> turn_{1.0, 0.0};  // e^{-jφ}: the carrier's phase φ taken out of the next sample
    double frequency_ = 0.0;               // rad a sample
    double correction_ = 0.0;              // the proportional path's phase step, rad
    double power_ = 0.0;                   // smoothed |y|²
    double lock_ = 0.0;                    // smoothed (Re² - Im²) / |y|²: 1 locked, 0 not
    bool locked_ = false;
    bool reference_ = false;
    // Derotated baseband, the last kTaps samples (a doubled ring so the filter reads one run).
    std::array<std::complex<double>, 2 * kTaps> window_{};
    std::size_t window_at_ = 0;
    // Matched filter's in-phase output, the last kRing values.
    static constexpr std::size_t kRing = 16;
    std::array<double, kRing> y_{};
    std::uint64_t count_ = 0;  // samples of y_ written
    // Symbol timing, in samples of y_ (sample n written as the count_-th).
    double next_centre_;
    double period_;
    double nominal_period_;
    double amplitude_ = 0.0;
    bool primed_ = false;
    // Half-bit check: mean squares at the centres and halfway before them.
    double centre_power_ = 0.0;
    double halfway_power_ = 0.0;
    std::uint32_t settled_symbols_ = 0;
    std::uint64_t half_bit_moves_ = 0;
};

}  // namespace fmana
