// SPDX-License-Identifier: Apache-2.0
#include "dsp/channel_selector.hpp"

#include "dsp/lowpass_design.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace fmana {

ChannelSelector::ChannelSelector(double rate_hz, double bandwidth_hz) {
    const double edge_hz = bandwidth_hz / 2.0;
    const double narrow_stop_hz = edge_hz - kNarrowInside_hz;
    const double narrow_pass_hz = narrow_stop_hz - kNarrowTransition_hz;
    const double wide_stop_hz = edge_hz + kWideTransition_hz;
    if (!(narrow_pass_hz > 0.0) || !(wide_stop_hz < rate_hz / 2.0)) {
        // snprintf, not std::to_string: its inline helper would be exported
        // from the shared library with this code.
        char message[128];
        std::snprintf(message, sizeof message, "a channel of %.0f Hz does not fit the I/Q band of %.0f Hz",
                      bandwidth_hz, rate_hz);
        throw std::invalid_argument(message);
    }
    narrow_ = kaiser_lowpass_taps(rate_hz, narrow_pass_hz, narrow_stop_hz, kStopBand_db,
                                  kaiser_taps(rate_hz, narrow_pass_hz, narrow_stop_hz, kStopBand_db));
    // The wide filter needs fewer taps; centred in the narrow one's length,
    // it has the same delay, so the two can take turns sample for sample.
    const std::size_t wide_length = kaiser_taps(rate_hz, edge_hz, wide_stop_hz, kStopBand_db);
    const std::vector<double> wide = kaiser_lowpass_taps(rate_hz, edge_hz, wide_stop_hz, kStopBand_db, wide_length);
    first_wide_ = (narrow_.size() - wide_length) / 2;
    wide_.assign(narrow_.size(), 0.0);
    std::copy(wide.begin(), wide.end(), wide_.begin() + static_cast<std::ptrdiff_t>(first_wide_));
    work_i_.assign(narrow_.size() - 1 + kPiece, 0.0);
    work_q_.assign(work_i_.size(), 0.0);
}

void ChannelSelector::prime(double i0, double q0) {
    const std::size_t history = narrow_.size() - 1;
    std::fill_n(work_i_.begin(), history, i0);
    std::fill_n(work_q_.begin(), history, q0);
}

ChannelSelector::Powers ChannelSelector::process(std::span<const double> i, std::span<const double> q,
                                                 std::span<double> out_i, std::span<double> out_q) {
    if (q.size() != i.size() || out_i.size() < i.size() || out_q.size() < i.size()) {
        throw std::invalid_argument("ChannelSelector: I, Q and the outputs differ in length");
    }
    Powers powers;
    const std::size_t history = narrow_.size() - 1;
    for (std::size_t start = 0; start < i.size();) {
        // Pieces end where the stream's pieces of kPiece end, whatever the
        // caller's blocks, so the choices fall on the same samples.
        const std::size_t count = std::min(kPiece - in_piece_, i.size() - start);
        const auto at = static_cast<std::ptrdiff_t>(start);
        std::copy_n(i.begin() + at, count, work_i_.begin() + static_cast<std::ptrdiff_t>(history));
        std::copy_n(q.begin() + at, count, work_q_.begin() + static_cast<std::ptrdiff_t>(history));
        Powers piece;
        filter_piece(count, out_i.subspan(start, count), out_q.subspan(start, count), piece);
        powers.channel += piece.channel;
        powers.outside += piece.outside;
        piece_.channel += piece.channel;
        piece_.outside += piece.outside;
        in_piece_ += count;
        if (in_piece_ == kPiece) {
            choose(piece_);
            piece_ = {};
            in_piece_ = 0;
        }
        // The last inputs become the history of what follows.
        std::copy_n(work_i_.begin() + static_cast<std::ptrdiff_t>(count), history, work_i_.begin());
        std::copy_n(work_q_.begin() + static_cast<std::ptrdiff_t>(count), history, work_q_.begin());
        start += count;
    }
    return powers;
}

void ChannelSelector::choose(const Powers& piece) {
    channel_power_ += kPowerSmoothing * (piece.channel - channel_power_);
    outside_power_ += kPowerSmoothing * (piece.outside - outside_power_);
    if (!narrow_on_ && outside_power_ > kNarrowAbove * channel_power_) {
        narrow_on_ = true;
    } else if (narrow_on_ && outside_power_ < kWideBelow * channel_power_) {
        narrow_on_ = false;
    }
}

void ChannelSelector::filter_piece(std::size_t count, std::span<double> out_i, std::span<double> out_q,
                                   Powers& powers) const {
    // The taps are symmetric: each pair of inputs the same distance from the
    // centre shares one product.
    const std::vector<double>& taps = narrow_on_ ? narrow_ : wide_;
    const std::size_t first = narrow_on_ ? 0 : first_wide_;
    const std::size_t last = taps.size() - 1;
    const std::size_t centre = delay();
    for (std::size_t n = 0; n < count; ++n) {
        const double* wi = work_i_.data() + n;
        const double* wq = work_q_.data() + n;
        double yi = taps[centre] * wi[centre];
        double yq = taps[centre] * wq[centre];
        for (std::size_t k = first; k < centre; ++k) {
            yi += taps[k] * (wi[k] + wi[last - k]);
            yq += taps[k] * (wq[k] + wq[last - k]);
        }
        out_i[n] = yi;
        out_q[n] = yq;
        const double ri = wi[centre] - yi;
        const double rq = wq[centre] - yq;
        powers.channel += yi * yi + yq * yq;
        powers.outside += ri * ri + rq * rq;
    }
}

}  // namespace fmana
