// SPDX-License-Identifier: Apache-2.0
// fmana::rds — the whole-recording RDS decoder.
//
// Provided by the fmana_core static library (link fmana::core from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h, and a program links one or the other).
//
// The multiplex (or the I/Q it is demodulated from) goes in as pieces of any
// length and every received group comes out, with constant memory. The
// front end (57 kHz to a complex baseband), symbol recovery (carrier loop,
// matched filter, symbol timing) and block synchronisation carry all their
// state from one piece to the next, so the groups do not depend on how the
// recording was cut. The decoder also counts the blocks received in every
// second of the recording (the block error rate). What a group says:
// fmana/rds_station.hpp.
#pragma once

#include <fmana/rds_group.hpp>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace fmana::rds {

/// Blocks of one second of the recording.
struct SecondCounts {
    std::uint64_t second = 0;     ///< 0 for the first second
    std::size_t blocks_sent = 0;  ///< blocks whose last bit fell in the second
    std::size_t blocks_received = 0;
    [[nodiscard]] double error_rate() const {
        return blocks_sent == 0 ? 0.0
                                : 1.0 - static_cast<double>(std::min(blocks_received, blocks_sent)) /
                                            static_cast<double>(blocks_sent);
    }
};

/// What the decoder hands on.
class GroupSink {
public:
    GroupSink() = default;
    GroupSink(const GroupSink&) = default;
    GroupSink& operator=(const GroupSink&) = default;
    GroupSink(GroupSink&&) = default;
    GroupSink& operator=(GroupSink&&) = default;
    virtual ~GroupSink() = default;
    /// One group, in the order received.
    virtual void group(const RawGroup& group) = 0;
    /// The counts of a second once it is over.
    virtual void second(const SecondCounts& /*counts*/) {}
};

/// Where the decoder takes the 57 kHz carrier from.
enum class CarrierSource : std::uint8_t {
    automatic,  ///< three times the pilot while a pilot is received, else its own carrier loop
    free,       ///< always its own carrier loop (a subcarrier not locked to the pilot)
};

/// The decoder of a demodulated multiplex.
class StreamDecoder {
public:
    /// rate_hz: the multiplex rate, 127875 or 213125 Hz (within 1 Hz).
    explicit StreamDecoder(double rate_hz, CarrierSource carrier = CarrierSource::automatic);
    ~StreamDecoder();
    StreamDecoder(StreamDecoder&&) noexcept;
    StreamDecoder& operator=(StreamDecoder&&) noexcept;
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    /// False for a rate the front end does not take: process() then does nothing.
    [[nodiscard]] bool valid() const;
    /// Decodes the next piece of the multiplex (deviation in Hz, any length,
    /// non-finite samples read as 0) and hands every group it completes to sink.
    void process(std::span<const double> multiplex_hz, GroupSink& sink);
    /// Hands on the group and the second being received (the recording ended).
    void finish(GroupSink& sink);
    /// Block synchronisation holds.
    [[nodiscard]] bool synchronised() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The I/Q rate IqDecoder takes, Hz.
inline constexpr double kIqRate_hz = 639375.0;

/// The decoder of complex baseband: each piece is cut to the station's
/// channel (±130 kHz passed, a neighbour from ±200 kHz stopped, the channel
/// narrowed to ±100 kHz while a neighbour is as strong as the station: the
/// channel filter of the whole-recording analysis), demodulated by the
/// plain discriminator, decimated by 3 to a multiplex at 213125 Hz, and
/// decoded; the filter and the demodulator, too, carry their state from
/// piece to piece.
class IqDecoder {
public:
    explicit IqDecoder(CarrierSource carrier = CarrierSource::automatic);
    ~IqDecoder();
    IqDecoder(IqDecoder&&) noexcept;
    IqDecoder& operator=(IqDecoder&&) noexcept;
    IqDecoder(const IqDecoder&) = delete;
    IqDecoder& operator=(const IqDecoder&) = delete;

    /// Decodes the next piece of I/Q at kIqRate_hz (any scale, any length)
    /// and hands every group it completes to sink. Its multiplex is held
    /// while it is decoded: pieces of about 65536 samples keep that small.
    void process(std::span<const std::complex<double>> iq, GroupSink& sink);
    /// Hands on the group and the second being received (the recording ended).
    void finish(GroupSink& sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fmana::rds
