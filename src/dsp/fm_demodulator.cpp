// SPDX-License-Identifier: Apache-2.0
#include "dsp/fm_demodulator.hpp"

#include <algorithm>

namespace fmana {

FmDemodulator::FmDemodulator(const FmDemodSettings& settings) : chain_(settings) {}

void FmDemodulator::run_piece(std::size_t count, std::vector<double>& out) {
    // At most one value per factor() inputs, plus one for the phase. The
    // spans are made from pointer and length: a span made from a container
    // goes through std::ranges::data and size, whose objects the shared
    // library would then export.
    const std::size_t start = out.size();
    const std::size_t room = count / chain_.factor() + 1;
    out.resize(start + room);
    const std::span<double> i(i_.data(), count);
    const std::span<double> q(q_.data(), count);
    const std::size_t produced = chain_.process(i, q, i, q, std::span<double>(out.data() + start, room));
    out.resize(start + produced);
}

void FmDemodulator::process(std::span<const std::complex<double>> iq, std::vector<double>& out) {
    for (std::size_t from = 0; from < iq.size(); from += kPieceSamples) {
        const std::size_t count = std::min(kPieceSamples, iq.size() - from);
        for (std::size_t k = 0; k < count; ++k) {
            i_[k] = iq[from + k].real();
            q_[k] = iq[from + k].imag();
        }
        run_piece(count, out);
    }
}

void FmDemodulator::process(std::span<const double> i, std::span<const double> q, std::vector<double>& out) {
    const std::size_t n = std::min(i.size(), q.size());
    for (std::size_t from = 0; from < n; from += kPieceSamples) {
        const std::size_t count = std::min(kPieceSamples, n - from);
        std::copy_n(i.begin() + static_cast<std::ptrdiff_t>(from), count, i_.begin());
        std::copy_n(q.begin() + static_cast<std::ptrdiff_t>(from), count, q_.begin());
        run_piece(count, out);
    }
}

}  // namespace fmana
