// SPDX-License-Identifier: Apache-2.0
// FM demodulation of a capture of any length: the demodulation chain run
// over it in pieces, with work arrays of its own. The chain carries its
// state from piece to piece and from call to call, so the multiplex does not
// depend on how the capture is cut into calls.
#pragma once

#include "dsp/fm_demod_chain.hpp"

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace fmana {

class FmDemodulator {
public:
    /// Samples demodulated at a time: the work arrays hold this many.
    static constexpr std::size_t kPieceSamples = 8192;

    /// No previous block; allocates the work arrays.
    explicit FmDemodulator(const FmDemodSettings& settings);

    /// No previous block (see FmDemodChain::reset).
    void reset() { chain_.reset(); }

    /// Demodulates the samples and appends their multiplex values (Hz) to out.
    void process(std::span<const std::complex<double>> iq, std::vector<double>& out);
    /// The same for I and Q in two arrays (the shorter one's length is used).
    void process(std::span<const double> i, std::span<const double> q, std::vector<double>& out);

    /// The multiplex rate, Hz.
    [[nodiscard]] double output_rate_hz() const { return chain_.output_rate_hz(); }
    [[nodiscard]] const FmDemodChain& chain() const { return chain_; }

private:
    // Runs the chain over the piece in i_ and q_ (count samples).
    void run_piece(std::size_t count, std::vector<double>& out);

    FmDemodChain chain_;
    std::vector<double> i_ = std::vector<double>(kPieceSamples);
    std::vector<double> q_ = std::vector<double>(kPieceSamples);
};

}  // namespace fmana
