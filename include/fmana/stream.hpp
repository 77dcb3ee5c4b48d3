// SPDX-License-Identifier: Apache-2.0
// fmana::stream — whole recordings measured block by block.
//
// Provided by the fmana_stream static library (link fmana::stream from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h). It brings fmana::io, fmana::core and libsoxr with it.
//
// A capture of any format fmana::io reads and any rate from 200 kHz up is
// tuned to a station (--station / --offset: mixed to 0 Hz), converted to
// 639375 Hz, cut to the station's channel (kChannelBandwidth_hz: the
// neighbours filtered away and their power measured), demodulated in blocks
// of 65536 I/Q samples with the demodulator carried across blocks, so the multiplex
// is one seamless signal at 213125 Hz, and measured as a modulation monitor
// measures a broadcast. Memory stays constant whatever the capture's length
// (the per-block series of the report excepted, unless it is handed out
// block by block: about 200 bytes a block). Capture rates above
// io::kMaxSampleRate_hz (100 MHz) are refused.
//
// Errors: a capture that cannot be read throws io::CaptureError naming the
// file; bad options throw std::invalid_argument.
#pragma once

#include <fmana/capture.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fmana::stream {

/// The I/Q rate the demodulator takes, Hz.
inline constexpr double kIqRate_hz = 639375.0;
/// I/Q samples demodulated per block: the size of one engine call.
inline constexpr std::size_t kBlockSamples = 65536;
/// The multiplex rate, Hz: the I/Q rate decimated by 3.
inline constexpr double kMultiplexRate_hz = kIqRate_hz / 3.0;
/// Multiplex samples of the previous block handed with each block, so that
/// filters over a block need no state from the one before.
inline constexpr std::size_t kHistorySamples = 256;
/// The lowest capture rate taken, Hz: a broadcast channel is ±100 kHz wide.
inline constexpr double kMinCaptureRate_hz = 200000.0;
/// The channel the demodulator sees, Hz: ±130 kHz, what a station at full
/// deviation with RDS occupies (75 kHz + 57 kHz), passed whole, and from
/// ±200 kHz stopped by 70 dB, so that a neighbour there does not capture the
/// demodulation. While the power outside the channel is above -3 dB of the
/// power in it (a neighbour as strong as the station or stronger), the
/// channel is stopped from ±100 kHz: the RDS is decoded as from the station
/// alone, and the deviation figures read 1.5 to 4 % low. A station that
/// deviates further may widen the channel.
inline constexpr double kChannelBandwidth_hz = 260000.0;
inline constexpr double kMinChannelBandwidth_hz = 160000.0;
inline constexpr double kMaxChannelBandwidth_hz = 400000.0;

/// How a capture is read and tuned.
struct SourceOptions {
    std::optional<io::SampleType> raw_type;  ///< raw files: sample type
    std::optional<double> raw_rate_hz;       ///< raw files: rate (else the file name's)
    /// The station's frequency, Hz; needs the capture's centre frequency.
    std::optional<double> station_hz;
    /// The station's offset from the capture's centre, Hz.
    std::optional<double> offset_hz;
    /// The channel the filter ahead of the demodulator passes, Hz:
    /// kMinChannelBandwidth_hz..kMaxChannelBandwidth_hz.
    double channel_bw_hz = kChannelBandwidth_hz;
};

/// What is being measured.
struct SourceInfo {
    io::CaptureInfo capture;
    double tuning_offset_hz = 0.0;                ///< the station's offset from the centre (0: not tuned)
    bool rate_converted = false;                  ///< the capture was not at 639375 Hz
    double channel_bw_hz = kChannelBandwidth_hz;  ///< the channel the filter passes
};

/// One block of I/Q samples at 639375 Hz, tuned.
struct IqBlock {
    std::uint64_t index = 0;
    std::uint64_t first_sample = 0;  ///< of the tuned 639375 Hz stream
    std::vector<double> i;
    std::vector<double> q;
};

/// Reads, tunes and converts a capture into blocks of kBlockSamples I/Q
/// samples at 639375 Hz (the last one shorter).
class IqBlockSource {
public:
    IqBlockSource(const std::filesystem::path& path, const SourceOptions& options);
    /// From a capture already open (options' raw_type and raw_rate_hz were
    /// for opening it and are not used), read on from where it stands.
    IqBlockSource(std::unique_ptr<io::CaptureStream> capture, const SourceOptions& options);
    ~IqBlockSource();
    IqBlockSource(const IqBlockSource&) = delete;
    IqBlockSource& operator=(const IqBlockSource&) = delete;

    [[nodiscard]] const SourceInfo& info() const noexcept;
    /// The next block into block (its vectors reused); false at the end.
    bool next(IqBlock& block);
    /// The block next() gives next, without taking it: a caller can measure
    /// the first block and still hand the whole stream on.
    bool peek(IqBlock& block);
    /// Fraction of the capture read, 0..1; nullopt when its length is unknown.
    [[nodiscard]] std::optional<double> progress() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The block cut to the station's channel as the demodulation of the
/// whole-recording path sees it (the filter from rest, its delay taken out,
/// as many samples out as in): one block measured alone, e.g. by the
/// exports, without the neighbours. std::invalid_argument for a bandwidth
/// out of range.
void select_channel(IqBlock& block, double channel_bw_hz = kChannelBandwidth_hz);

/// One block of the demodulated multiplex.
struct MultiplexBlock {
    std::uint64_t index = 0;
    double rate_hz = kMultiplexRate_hz;
    std::uint64_t first_sample = 0;  ///< of the multiplex stream, from 0
    double start_s = 0.0;            ///< first_sample / rate_hz
    /// Deviation in Hz (carrier offset included), seamless with the previous block.
    std::vector<double> multiplex_hz;
    /// The last (up to) kHistorySamples values of the blocks before, oldest first.
    std::vector<double> history_hz;
    double channel_power_db = 0.0;  ///< mean |I/Q|^2 of the block's channel (filtered), dB full scale
    /// What the channel filter removed (neighbours, noise outside the
    /// channel) against what it kept, dB; NaN when the channel is silent.
    double adjacent_power_db = std::numeric_limits<double>::quiet_NaN();
};

/// Capture path + options -> successive multiplex blocks. The first block
/// starts after the decimator has settled (the first 39 multiplex samples
/// are dropped, as the demodulation export does).
class MultiplexBlockSource {
public:
    MultiplexBlockSource(const std::filesystem::path& path, const SourceOptions& options);
    /// The blocks of iq from where it stands (peeked blocks included).
    explicit MultiplexBlockSource(std::unique_ptr<IqBlockSource> iq);
    ~MultiplexBlockSource();
    MultiplexBlockSource(const MultiplexBlockSource&) = delete;
    MultiplexBlockSource& operator=(const MultiplexBlockSource&) = delete;

    [[nodiscard]] const SourceInfo& info() const noexcept;
    /// The next block into block (its vectors reused); false at the end.
    bool next(MultiplexBlock& block);
    [[nodiscard]] std::optional<double> progress() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The figures of one block. Deviations are measured from the carrier
/// offset: the block's Hann-weighted mean, which a tone that does not fit a
/// whole number of times into the block does not bias.
struct BlockFigures {
    std::uint64_t index = 0;
    double start_s = 0.0;
    double duration_s = 0.0;
    double carrier_offset_hz = 0.0;
    double peak_positive_hz = 0.0;  ///< largest deviation above the carrier
    double peak_negative_hz = 0.0;  ///< largest below, as a negative number
    double true_peak_hz = 0.0;      ///< largest |deviation| 4x oversampled
    double rms_deviation_hz = 0.0;
    double channel_power_db = 0.0;  ///< of the channel, after the channel filter
    /// Power outside the channel (removed by the filter) against the
    /// channel's, dB; NaN when the channel is silent.
    double adjacent_power_db = std::numeric_limits<double>::quiet_NaN();
    /// Pilot and RDS were looked for: the block holds at least 2048
    /// multiplex samples (the last block of a recording may not).
    bool subcarriers_measured = false;
    bool pilot_present = false;  ///< also the stereo flag
    double pilot_deviation_hz = 0.0;
    double pilot_offset_hz = 0.0;  ///< from 19 kHz
    bool rds_present = false;
    double rds_deviation_hz = 0.0;     ///< peak of the RDS subcarrier
    double pilot_rds_phase_deg = 0.0;  ///< RDS carrier against 3x the pilot, -90..90
    double left_level_db = -1000.0;    ///< RMS re a 75 kHz sine; emphasis not removed
    double right_level_db = -1000.0;   ///< -1000 when no stereo pilot
    /// RDS blocks the whole-recording decoder took during the block: bits
    /// decoded / 26 (the bits left over count in the next block) and blocks
    /// received (clean or corrected). The decoder runs over the multiplex in
    /// stream order, so its figures trail the block by its filters' delay
    /// (a few ms).
    std::uint64_t rds_blocks_sent = 0;
    std::uint64_t rds_blocks_received = 0;
    /// 1 - received / sent, 0..1; NaN while the decoder has never
    /// synchronised (no RDS so far) or when no block was sent.
    double rds_block_error_rate = std::numeric_limits<double>::quiet_NaN();
};

/// Deviation histogram bins: 100 Hz wide from 0, the last one holds the rest.
inline constexpr std::size_t kHistogramBins = 2001;
inline constexpr double kHistogramBin_hz = 100.0;

/// What a block adds to the whole-recording distributions (integer counts
/// and sums combined in block order, so any number of threads gives the
/// same result).
struct BlockTotals {
    std::uint64_t oversampled = 0;  ///< samples of the 4x oversampled multiplex
    std::uint64_t above_limit = 0;  ///< of them above 75 kHz
    std::array<std::uint64_t, kHistogramBins> histogram{};
    /// Sums of squared deviation per 60 s window the block touches (at most two).
    struct WindowSum {
        std::uint64_t window = 0;
        double sum_hz2 = 0.0;
        std::uint64_t count = 0;
    };
    std::array<WindowSum, 2> windows{};
    std::size_t window_count = 0;
};

/// One 60 s integration of the multiplex power (the last may be shorter).
struct MpxPowerWindow {
    double start_s = 0.0;
    double duration_s = 0.0;
    double power_dbr = 0.0;  ///< re the power of a sine of ±19 kHz deviation
};

/// The figures of the whole recording.
struct RecordingFigures {
    std::uint64_t blocks = 0;
    double duration_s = 0.0;
    double sample_peak_hz = 0.0;
    double true_peak_hz = 0.0;
    double rms_deviation_hz = 0.0;
    double carrier_offset_hz = 0.0;
    double channel_power_db = 0.0;
    /// Power outside the channel against the channel's over the recording, dB.
    double adjacent_power_db = std::numeric_limits<double>::quiet_NaN();
    double percent_above_75khz = 0.0;
    double exceeded_0_1_percent_hz = 0.0;  ///< deviation exceeded 0.1 % of the time
    double exceeded_1_percent_hz = 0.0;
    double exceeded_10_percent_hz = 0.0;
    std::array<std::uint64_t, kHistogramBins> histogram{};
    std::vector<MpxPowerWindow> mpx_power;
    double mpx_power_max_dbr = -1000.0;
    double stereo_percent = 0.0;  ///< of the blocks with a pilot (of those where it was looked for)
    double pilot_deviation_hz = 0.0;
    double pilot_injection_percent = 0.0;  ///< of 75 kHz
    double pilot_frequency_error_hz = 0.0;
    double rds_percent = 0.0;
    double rds_deviation_hz = 0.0;
    double pilot_rds_phase_deg = 0.0;
    /// RDS blocks of the whole recording (bits decoded / 26) and received.
    std::uint64_t rds_blocks_sent = 0;
    std::uint64_t rds_blocks_received = 0;
    /// 1 - received / sent, 0..1; NaN when the decoder never synchronised.
    double rds_block_error_rate = std::numeric_limits<double>::quiet_NaN();
    std::optional<std::uint16_t> rds_pi;  ///< the PI of the last group that carried one
    /// The last programme service name received whole, as the bytes sent
    /// (the RDS character set, IEC 62106 annex E).
    std::optional<std::array<std::uint8_t, 8>> rds_ps;
};

/// The per-block series and the whole-recording figures.
struct RecordingReport {
    SourceInfo source;
    std::vector<BlockFigures> blocks;  ///< empty unless AnalysisOptions::keep_blocks
    RecordingFigures figures;
};

/// The most block analyzers a recording is measured with: 4 per processor
/// core, at least 64. More would only add threads (and their stacks) that
/// wait for the reading, which runs on one.
[[nodiscard]] unsigned max_analysis_threads() noexcept;

struct AnalysisOptions {
    /// Block analyzers working in parallel, 1..max_analysis_threads()
    /// (results do not depend on it).
    unsigned threads = 1;
    /// Called after each block with the fraction done (nullopt when unknown)
    /// and the seconds of recording analyzed.
    std::function<void(std::optional<double> fraction, double recording_s)> progress;
    /// Called with the figures of each block, in block order, as they are
    /// measured: a caller that writes them out as they come needs no series
    /// in memory.
    std::function<void(const BlockFigures& block)> block;
    /// false: RecordingReport::blocks stays empty, so memory does not grow
    /// with the recording's length (about 200 bytes a block otherwise).
    bool keep_blocks = true;
};

/// Reads the whole capture and measures it; std::invalid_argument for a
/// thread count out of range.
[[nodiscard]] RecordingReport analyze_recording(MultiplexBlockSource& source, const AnalysisOptions& options);

/// The earlier spelling of analyze_recording, kept for existing callers.
[[deprecated("use analyze_recording")]] [[nodiscard]] inline RecordingReport analyse_recording(
    MultiplexBlockSource& source, const AnalysisOptions& options) {
    return analyze_recording(source, options);
}

}  // namespace fmana::stream
