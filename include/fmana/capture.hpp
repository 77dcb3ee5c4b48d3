// SPDX-License-Identifier: Apache-2.0
// fmana::io — capture and audio files.
//
// Provided by the fmana_io static library (link fmana::io from the installed
// package; it is not part of libfmana.so, whose interface is the C API of
// fmana.h). It needs libsndfile (and nlohmann-json to build).
//
// Complex captures: SigMF recordings (a .sigmf-meta JSON file beside a
// .sigmf-data file) with cf32_le, ci16_le, ci8 or cu8 samples; raw interleaved I/Q
// files of the same sample types with a rate given by the caller; and WAV
// files whose two channels are I and Q (32-bit float or 16-bit PCM). Audio:
// mono or stereo WAV.
//
// Full scale: cf32 stores the values as they are (a value beyond the 32-bit
// float range is refused, as a non-finite one is); ci16 maps ±1.0 to ±32767;
// ci8 maps ±1.0 to ±127;
// cu8 maps -1.0..+1.0 to the bytes 0..255 around 127.5
// (value = (byte - 127.5) / 127.5). Integer formats clip values beyond full
// scale and report how many.
//
// Errors: every function throws CaptureError, whose message names the file
// and the problem ("capture.sigmf-meta: unknown datatype 'ri8'"), and
// std::bad_alloc only when memory runs out below the read limits. Writers
// write to a temporary file beside the target and rename it, so a failed
// write leaves no file behind and an existing file untouched; PendingFiles
// does the same for several files that belong together.
//
// Rates: every reader and writer takes rates above 0 and up to
// kMaxSampleRate_hz (100 MHz, beyond any FM broadcast receiver's capture);
// a higher one, from the caller, a SigMF file, a WAV header or a file name,
// is refused with a message rather than spent hours converting.
//
// Readers load at most ReadLimit::max_samples samples (by default 2^26,
// 1 GiB of complex<double>): a longer capture is refused with a message, or
// with ReadLimit::first_samples_only read from its start and the rest left
// unread, so a huge file or an endless device never exhausts the memory.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::io {

/// A file that cannot be read or written, with the file and the problem.
class CaptureError : public std::runtime_error {
public:
    CaptureError(const std::filesystem::path& file, const std::string& problem);
    [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

private:
    std::filesystem::path file_;
    std::string problem_;
};

/// Sample types of SigMF and raw files: interleaved I, Q pairs, little-endian.
enum class SampleType { cf32, ci16, cu8, ci8 };

/// SigMF datatype name: "cf32_le", "ci16_le", "cu8" or "ci8".
[[nodiscard]] std::string_view sigmf_datatype(SampleType type) noexcept;
/// Bytes of one complex sample (8, 4 or 2).
[[nodiscard]] std::size_t sample_bytes(SampleType type) noexcept;
/// Parses "cf32", "cf32_le", "ci16", "ci16_le", "cs16", "cu8", "ci8", "cs8"; nullopt otherwise.
[[nodiscard]] std::optional<SampleType> parse_sample_type(std::string_view name) noexcept;

/// A complex capture.
struct IqCapture {
    double rate_hz = 0.0;
    std::vector<std::complex<double>> samples;
    std::optional<double> center_frequency_hz;  ///< SigMF core:frequency of the capture
    std::string description;                    ///< SigMF core:description
    /// Samples the file holds from the first one read on, when that can be
    /// known (not for a device or a pipe); more than samples.size() when a
    /// ReadLimit with first_samples_only cut the read short.
    std::optional<std::uint64_t> available_samples;
};

/// The most samples (or audio frames) a reader loads unless told otherwise:
/// 2^26, 1 GiB as complex<double>, 105 s at 639375 Hz.
inline constexpr std::size_t kDefaultMaxSamples = std::size_t{1} << 26;

/// The highest sample rate fmana reads or writes, Hz.
inline constexpr double kMaxSampleRate_hz = 100e6;

/// How much of a capture a reader loads.
struct ReadLimit {
    std::size_t max_samples = kDefaultMaxSamples;
    /// false: a capture of more than max_samples throws CaptureError; true:
    /// its first max_samples are read and the rest is left unread.
    bool first_samples_only = false;
};

/// Files written under temporary names beside their targets and renamed onto
/// them together by commit(). Until then no target is touched; a set
/// destroyed without commit() removes its temporary files, so a command that
/// fails part-way changes nothing and removes only what it created. A target
/// that is a symbolic link is written through to the file it leads to (the
/// link stays); one that is a FIFO or a character device (/dev/stdout) is
/// written into in place at commit(); a directory, block device or socket is
/// refused.
class PendingFiles {
public:
    PendingFiles();
    ~PendingFiles();
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;

    /// Reserves target and creates its empty temporary file now, so that a
    /// target that is a directory, a missing or read-only directory, or a
    /// target that is the same file as one reserved before or as a protected
    /// input (by another name or through a link, too) throws CaptureError
    /// before anything is computed. Returns the temporary file's path.
    std::filesystem::path reserve(const std::filesystem::path& target);
    /// Names a file the command reads: from now on a target that is the same
    /// file (by any name or link; either file of a SigMF recording stands for
    /// both) throws CaptureError instead of replacing the input.
    void protect(const std::filesystem::path& input);
    /// Writes bytes as the whole content of target, reserving it unless it
    /// was reserved by this very name; the message of a failure gives the
    /// system's reason ("No space left on device").
    void write(const std::filesystem::path& target, std::string_view bytes);
    /// Renames every temporary file onto its target, in the order reserved.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// True when a and b name the same file: both exist and are one file (links
/// followed), or neither exists and their absolute paths with the links of
/// existing directories resolved are equal.
[[nodiscard]] bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

/// What a writer did.
struct WriteReport {
    std::size_t samples = 0;  ///< complex samples or audio frames written
    std::size_t clipped = 0;  ///< values limited to full scale
};

/// The meta and data paths of a recording named by either file or by the
/// common stem ("x", "x.sigmf", "x.sigmf-meta", "x.sigmf-data").
struct SigmfPaths {
    std::filesystem::path meta;
    std::filesystem::path data;
};
[[nodiscard]] SigmfPaths sigmf_paths(const std::filesystem::path& path);

/// Writes the .sigmf-data and .sigmf-meta files (core:version 1.0.0); the
/// overload with PendingFiles leaves the commit to the caller.
WriteReport write_sigmf(const std::filesystem::path& path, const IqCapture& capture, SampleType type);
WriteReport write_sigmf(PendingFiles& files, const std::filesystem::path& path, const IqCapture& capture,
                        SampleType type);
/// Reads a recording; needs core:datatype, core:sample_rate and core:version.
/// Single-channel recordings only (core:num_channels 1); the first capture
/// segment's core:header_bytes and core:sample_start are honoured (the
/// samples are read from there on), later segments must have no header bytes.
[[nodiscard]] IqCapture read_sigmf(const std::filesystem::path& path, ReadLimit limit = {});

/// Writes the samples as raw interleaved I/Q (the rate is not stored).
WriteReport write_raw(const std::filesystem::path& path, const IqCapture& capture, SampleType type);
WriteReport write_raw(PendingFiles& files, const std::filesystem::path& path, const IqCapture& capture,
                      SampleType type);
/// Reads raw interleaved I/Q at the stated rate (finite and > 0).
[[nodiscard]] IqCapture read_raw(const std::filesystem::path& path, SampleType type, double rate_hz,
                                 ReadLimit limit = {});

/// Sample formats of WAV files.
enum class WavSampleType { float32, pcm16 };

/// Writes I and Q as the two channels of a WAV file; the rate must be a whole number of Hz.
WriteReport write_iq_wav(const std::filesystem::path& path, const IqCapture& capture, WavSampleType type);
WriteReport write_iq_wav(PendingFiles& files, const std::filesystem::path& path, const IqCapture& capture,
                         WavSampleType type);
/// Reads a two-channel WAV file as I and Q.
[[nodiscard]] IqCapture read_iq_wav(const std::filesystem::path& path, ReadLimit limit = {});

/// Audio: one or two channels of equal length, full scale ±1.
struct AudioData {
    double rate_hz = 0.0;
    std::vector<std::vector<double>> channels;
};
/// Writes a mono or stereo WAV file; the rate must be a whole number of Hz.
WriteReport write_audio_wav(const std::filesystem::path& path, const AudioData& audio, WavSampleType type);
WriteReport write_audio_wav(PendingFiles& files, const std::filesystem::path& path, const AudioData& audio,
                            WavSampleType type);
/// Reads a mono or stereo WAV file (limit counts frames).
[[nodiscard]] AudioData read_audio_wav(const std::filesystem::path& path, ReadLimit limit = {});
/// The same, also setting available_frames to the frames the file holds (more
/// than were read when a ReadLimit with first_samples_only cut the read short).
[[nodiscard]] AudioData read_audio_wav(const std::filesystem::path& path, ReadLimit limit,
                                       std::uint64_t& available_frames);

/// Capture file kinds recognised by their names.
enum class CaptureFormat { sigmf, raw, wav };
/// .sigmf-meta, .sigmf-data, .sigmf: SigMF; .wav: WAV; .cf32, .cs16, .ci16,
/// .cs8, .ci8, .cu8, .raw, .iq, .bin: raw. Anything else throws CaptureError.
[[nodiscard]] CaptureFormat capture_format_from_path(const std::filesystem::path& path);
/// The sample type an extension names (.cf32, .cs16/.ci16, .cs8/.ci8, .cu8), if any.
[[nodiscard]] std::optional<SampleType> sample_type_from_path(const std::filesystem::path& path);

/// Reads any capture by its name: SigMF and WAV carry their rate and sample
/// type, and giving raw_type or raw_rate_hz for them throws CaptureError;
/// raw files need a rate (raw_rate_hz, else the file name's) and a sample type
/// (raw_type, else the extension's, else the file name's), as CaptureStream.
[[nodiscard]] IqCapture read_capture(const std::filesystem::path& path, std::optional<SampleType> raw_type = {},
                                     std::optional<double> raw_rate_hz = {}, ReadLimit limit = {});

/// What a capture's file name tells about it, as the common SDR programs
/// name their recordings:
///   gqrx_YYYYMMDD_HHMMSS_<frequency Hz>_<rate Hz>_fc.raw  (cf32 samples)
///   SDRSharp_YYYYMMDD_HHMMSSZ_<frequency>Hz_IQ.wav
///   baseband_<frequency>Hz_HH-MM-SS_DD-MM-YYYY.wav        (SDR++)
/// Anything else gives no hints.
struct NameHints {
    std::optional<double> rate_hz;
    std::optional<double> center_frequency_hz;
    std::optional<SampleType> type;
};
[[nodiscard]] NameHints hints_from_name(const std::filesystem::path& path);

/// What a streamed capture is.
struct CaptureInfo {
    double rate_hz = 0.0;
    std::optional<double> center_frequency_hz;  ///< SigMF core:frequency or the file name's
    std::optional<std::uint64_t> samples;       ///< the samples it holds, when known
    std::string format;                         ///< "SigMF cu8", "raw ci16", "WAV pcm16", ...
};

/// A capture read piece by piece, in constant memory whatever its length:
/// SigMF, raw (sample type and rate from the caller, else from the
/// extension and the file name's hints) and I/Q WAV. Errors as the whole
/// readers give them (CaptureError naming the file); a sample that is not a
/// finite number throws CaptureError naming it, counting from 0.
class CaptureStream {
public:
    CaptureStream(const std::filesystem::path& path, std::optional<SampleType> raw_type = {},
                  std::optional<double> raw_rate_hz = {});
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    [[nodiscard]] const CaptureInfo& info() const noexcept;
    /// The capture as the caller named it.
    [[nodiscard]] const std::filesystem::path& path() const noexcept;
    /// Samples read so far.
    [[nodiscard]] std::uint64_t position() const noexcept;
    /// Reads the next samples into out, as many as there are up to
    /// out.size(); returns how many (0 at the end).
    std::size_t read(std::span<std::complex<double>> out);
    /// Reads the next samples into out as read() does but keeps them (in
    /// memory, out.size() samples): the next read() gives them again. A pipe
    /// can be read only once, so its start is looked at this way before the
    /// whole stream is handed on. position() does not change.
    std::size_t peek(std::span<std::complex<double>> out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fmana::io
