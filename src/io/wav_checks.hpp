// SPDX-License-Identifier: Apache-2.0
// What a WAV file must be before its frames are read, shared by the whole
// readers and the streamed one so that both take and refuse the same files.
#pragma once

#include <filesystem>

namespace fmana::io::detail {

/// Throws CaptureError when a RIFF/WAVE file holds fewer bytes of samples
/// than its "data" chunk announces: libsndfile reads a file cut short as a
/// shorter recording. Files that leave the length open, other containers and
/// what is not a regular file (a pipe, read once, by libsndfile) pass.
void check_wav_not_truncated(const std::filesystem::path& file);

/// Checks the rate of a WAV header (> 0 and at most kMaxSampleRate_hz) and
/// that it holds frames; CaptureError naming file otherwise.
void check_wav_header(const std::filesystem::path& file, int rate_hz, long long frames);

}  // namespace fmana::io::detail
