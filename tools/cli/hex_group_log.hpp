// SPDX-License-Identifier: Apache-2.0
// Reading a hex group log (one RDS group a line: "4001 0D49 4001 5241", "----"
// for a lost block, a time stamp or anything else after a blank; header,
// comment and blank lines between), as `fmana rds --hex` and
// `fmana rds-sensitivity --groups` take it. The log is read piece by piece
// in bounded memory, whatever it is: a line longer than any log writes, a
// byte no text holds (a binary file, /dev/zero) or a long stretch without
// any group ends the reading with a message instead of filling the memory.
#pragma once

#include <fmana/rds_group.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fmana::cli {

/// The longest line read: a group takes 19 characters and a receiver's time
/// stamp some 25 more; a header line with a station's notes stays far below.
inline constexpr std::size_t kHexLogMaxLineBytes = 4096;
/// The most bytes read before the first group: a log's header is a line or
/// two; a file that holds no group this far is no log.
inline constexpr std::uint64_t kHexLogMaxBytesBeforeGroup = std::uint64_t{1} << 20;

/// What is wrong with the content of a log ("line 3: ..."), without the file.
class HexLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Takes a group read; returns false when no more groups are wanted.
using HexGroupSink = std::function<bool(const rds::RawGroup&)>;

/// Splits the bytes of a log into lines and hands each group on.
class HexGroupLogParser {
public:
    /// Takes the next bytes of the log (any split). Returns false once the
    /// sink wanted no more (the rest is not looked at). Throws HexLogError
    /// for a line longer than kHexLogMaxLineBytes, a control byte other than
    /// tab, CR and LF, or kHexLogMaxBytesBeforeGroup bytes without a group.
    bool feed(std::string_view bytes, const HexGroupSink& sink);
    /// The end of the log: the last line, when no line break ends it.
    void finish(const HexGroupSink& sink);

    [[nodiscard]] std::uint64_t groups() const noexcept { return groups_; }
    [[nodiscard]] std::uint64_t lines() const noexcept { return lines_; }

private:
    bool end_line(const HexGroupSink& sink);

    std::string line_;
    std::uint64_t lines_ = 0;
    std::uint64_t groups_ = 0;
    std::uint64_t bytes_ = 0;
    bool stopped_ = false;
};

/// Reads the log at path and hands its groups to sink in order until it
/// wants no more; returns how many it was handed. Throws std::runtime_error
/// "<path>: <problem>" for a file that cannot be opened or read (with the
/// system's reason), a directory, a content HexGroupLogParser refuses, and a
/// log without a single group ("no groups").
std::uint64_t read_hex_group_log(const std::string& path, const HexGroupSink& sink);

}  // namespace fmana::cli
