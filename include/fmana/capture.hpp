// fmana::io — capture and audio files.
//
// Provided by the fmana_io static library (link fmana_io; it is not part of
// libfmana.so, whose interface is the C API of fmana.h). It needs
// nlohmann-json and libsndfile.
//
// Complex captures: SigMF recordings (a .sigmf-meta JSON file beside a
// .sigmf-data file) with cf32_le, ci16_le or cu8 samples; raw interleaved I/Q
// files of the same sample types with a rate given by the caller; and WAV
// files whose two channels are I and Q (32-bit float or 16-bit PCM). Audio:
// mono or stereo WAV.
//
// Full scale: cf32 stores the values as they are (a value beyond the 32-bit
// float range is refused, as a non-finite one is); ci16 maps ±1.0 to ±32767;
// cu8 maps -1.0..+1.0 to the bytes 0..255 around 127.5
// (value = (byte - 127.5) / 127.5). Integer formats clip values beyond full
// scale and report how many.
//
// Errors: every function throws CaptureError, whose message names the file
// and the problem ("capture.sigmf-meta: unknown datatype 'ri8'"). Writers
// write to a temporary file beside the target and rename it, so a failed
// write leaves no file behind and an existing file untouched.
#pragma once

#include <complex>
#include <cstddef>
#include <filesystem>
#include <optional>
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
enum class SampleType { cf32, ci16, cu8 };

/// SigMF datatype name: "cf32_le", "ci16_le" or "cu8".
[[nodiscard]] std::string_view sigmf_datatype(SampleType type) noexcept;
/// Bytes of one complex sample (8, 4 or 2).
[[nodiscard]] std::size_t sample_bytes(SampleType type) noexcept;
/// Parses "cf32", "cf32_le", "ci16", "ci16_le", "cs16", "cu8"; nullopt otherwise.
[[nodiscard]] std::optional<SampleType> parse_sample_type(std::string_view name) noexcept;

/// A complex capture.
struct IqCapture {
    double rate_hz = 0.0;
    std::vector<std::complex<double>> samples;
    std::optional<double> center_frequency_hz;  ///< SigMF core:frequency of the capture
    std::string description;                    ///< SigMF core:description
};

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

/// Writes the .sigmf-data and .sigmf-meta files (core:version 1.0.0).
WriteReport write_sigmf(const std::filesystem::path& path, const IqCapture& capture, SampleType type);
/// Reads a recording; needs core:datatype, core:sample_rate and core:version.
[[nodiscard]] IqCapture read_sigmf(const std::filesystem::path& path);

/// Writes the samples as raw interleaved I/Q (the rate is not stored).
WriteReport write_raw(const std::filesystem::path& path, const IqCapture& capture, SampleType type);
/// Reads raw interleaved I/Q at the stated rate (finite and > 0).
[[nodiscard]] IqCapture read_raw(const std::filesystem::path& path, SampleType type, double rate_hz);

/// Sample formats of WAV files.
enum class WavSampleType { float32, pcm16 };

/// Writes I and Q as the two channels of a WAV file; the rate must be a whole number of Hz.
WriteReport write_iq_wav(const std::filesystem::path& path, const IqCapture& capture, WavSampleType type);
/// Reads a two-channel WAV file as I and Q.
[[nodiscard]] IqCapture read_iq_wav(const std::filesystem::path& path);

/// Audio: one or two channels of equal length, full scale ±1.
struct AudioData {
    double rate_hz = 0.0;
    std::vector<std::vector<double>> channels;
};
/// Writes a mono or stereo WAV file; the rate must be a whole number of Hz.
WriteReport write_audio_wav(const std::filesystem::path& path, const AudioData& audio, WavSampleType type);
/// Reads a mono or stereo WAV file.
[[nodiscard]] AudioData read_audio_wav(const std::filesystem::path& path);

/// Capture file kinds recognised by their names.
enum class CaptureFormat { sigmf, raw, wav };
/// .sigmf-meta, .sigmf-data, .sigmf: SigMF; .wav: WAV; .cf32, .cs16, .ci16,
/// .cu8, .raw, .iq, .bin: raw. Anything else throws CaptureError.
[[nodiscard]] CaptureFormat capture_format_from_path(const std::filesystem::path& path);
/// The sample type an extension names (.cf32, .cs16/.ci16, .cu8), if any.
[[nodiscard]] std::optional<SampleType> sample_type_from_path(const std::filesystem::path& path);

/// Reads any capture by its name: SigMF and WAV carry their rate; raw files
/// need raw_rate_hz and a sample type (raw_type, else the extension's).
[[nodiscard]] IqCapture read_capture(const std::filesystem::path& path, std::optional<SampleType> raw_type = {},
                                     std::optional<double> raw_rate_hz = {});

}  // namespace fmana::io
