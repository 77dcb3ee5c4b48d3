// SPDX-License-Identifier: Apache-2.0
// One station's channel out of the I/Q around it: a linear-phase low-pass on
// I and Q, carried from block to block, with the power it keeps and the
// power it removes measured on the way.
//
// An FM broadcast with stereo and RDS at full deviation reaches ±130 kHz
// (Carson: 75 kHz + 57 kHz); a neighbour 200 kHz away reaches as far into
// the station's side: the two overlap, and no filter takes one without a
// part of the other. Two filters of the same length (so the same delay)
// share the work:
//  - wide: passes the channel, ±bandwidth/2, and stops from 70 kHz further
//    out by 70 dB (±200 kHz for the standard ±130 kHz channel): the
//    station's deviation peaks read within a few tenths of a percent;
//  - narrow: stops from 30 kHz inside the channel's edge (±100 kHz for the
//    standard channel) and passes to 60 kHz inside it: it cuts into the
//    station's outer sidebands (its deviation figures read 1.5 to 4 % low)
//    but keeps a neighbour up to 20 dB stronger, whose pilot sidebands
//    reach 20 kHz further in than its carrier swings, from capturing the
//    discriminator, and the RDS is decoded as from the station alone.
// The narrow one takes over while the power outside the channel is more
// than half the power in it, and hands back when it falls below a quarter:
// a station's own sidebands outside the channel are 30 dB down, and noise
// outside it reaches -7 dB only at a C/N (in 200 kHz) of 8 dB, where
// nothing can be decoded any more.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace fmana {

class ChannelSelector {
public:
    /// A station's channel: ±130 kHz, what a station at full deviation with
    /// RDS occupies (75 kHz + 57 kHz).
    static constexpr double kStationChannel_hz = 260000.0;
    static constexpr double kWideTransition_hz = 70000.0;    // from the channel's edge outwards
    static constexpr double kNarrowInside_hz = 30000.0;      // the narrow stop edge inside the channel's
    static constexpr double kNarrowTransition_hz = 30000.0;  // and its passband inside that
    static constexpr double kStopBand_db = 70.0;

    /// Sums of squares over the samples filtered.
    struct Powers {
        double channel = 0.0;  ///< of the output
        /// Of the input (delayed as the filter delays it) minus the output:
        /// what the filter removed.
        double outside = 0.0;
    };

    /// rate_hz: the I/Q rate; bandwidth_hz: the channel, twice its edge,
    /// wider than 120 kHz (the narrow filter's passband and transition);
    /// the wide filter's stop edge must lie below rate/2.
    ChannelSelector(double rate_hz, double bandwidth_hz);

    /// Output n is the filtered input n - delay(): the filters' group delay.
    [[nodiscard]] std::size_t delay() const noexcept { return (wide_.size() - 1) / 2; }
    [[nodiscard]] std::span<const double> wide_taps() const noexcept { return wide_; }
    [[nodiscard]] std::span<const double> narrow_taps() const noexcept { return narrow_; }
    /// The narrow filter is at work (a strong neighbour).
    [[nodiscard]] bool narrow() const noexcept { return narrow_on_; }

    /// The input before the first sample taken as i0 + j q0 held, instead
    /// of zeros: a stream that starts mid-signal then starts without the
    /// amplitude ramp and phase twist of a half-filled filter, which a
    /// discriminator would read as a spike. Call before the first process().
    void prime(double i0, double q0);

    /// Filters i and q (the same length) into out_i and out_q (as long; they
    /// must not overlap the input) and returns the powers of this piece.
    Powers process(std::span<const double> i, std::span<const double> q, std::span<double> out_i,
                   std::span<double> out_q);

private:
    // Input samples filtered per pass over the work arrays, and the filter
    // chosen anew after each: 3.2 ms at 639375 Hz.
    static constexpr std::size_t kPiece = 2048;
    // Smoothing of the powers the choice is made on: over about 8 pieces.
    static constexpr double kPowerSmoothing = 1.0 / 8.0;
    static constexpr double kNarrowAbove = 0.5;  // outside / channel (-3 dB)
    static constexpr double kWideBelow = 0.25;   // (-6 dB)

    void filter_piece(std::size_t count, std::span<double> out_i, std::span<double> out_q, Powers& powers) const;
    void choose(const Powers& piece);

    std::vector<double> wide_;  // zero outside first_wide_ .. size - 1 - first_wide_
    std::vector<double> narrow_;
    std::size_t first_wide_ = 0;  // the wide filter's first tap that is not zero
    bool narrow_on_ = false;
    double channel_power_ = 0.0;  // per piece, smoothed over pieces
    double outside_power_ = 0.0;
    Powers piece_;              // of the piece being filled
    std::size_t in_piece_ = 0;  // its samples so far
    // The last taps - 1 inputs, then the piece being filtered.
    std::vector<double> work_i_;
    std::vector<double> work_q_;
};

}  // namespace fmana
