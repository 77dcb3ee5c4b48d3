// SPDX-License-Identifier: Apache-2.0
#include "hex_group_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fmana::cli {
namespace {

// Text holds no control byte but tab and the line breaks (a log written on
// Windows ends its lines with CR LF).
bool is_text_byte(unsigned char c) {
    // Bytes from 0x80 up pass, so UTF-8 or Latin-1 text in a header is accepted. This relies on
    // the unsigned type: as negative chars they would fail the first comparison.
    return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\r' || c == '\n';
}

std::string byte_text(unsigned char c) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(c));
    return text.data();
}

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        // A failed open leaves -1 here, which must not be closed.
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    // A copy would close the same descriptor number a second time, perhaps after it was given to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

// An unfinished line stays in line_ between calls, so a group cut by the end of a buffer is
// completed by the next one.
bool HexGroupLogParser::feed(std::string_view bytes, const HexGroupSink& sink) {
    for (const char byte : bytes) {
        if (stopped_) {
            return false;
        }
        const auto c = static_cast<unsigned char>(byte);
        ++bytes_;
        if (c == '\n') {
            if (!end_line(sink)) {
                return false;
            }
            continue;
        }
        if (!is_text_byte(c)) {
            // lines_ counts finished lines, so the current one is lines_ + 1.
            throw HexLogError("line " + std::to_string(lines_ + 1) + " holds the byte " + byte_text(c) +
                              ": not a text file");
        }
        // The line break was handled above and does not count, but a CR does; a line of exactly
        // 4096 bytes still passes.
        if (line_.size() >= kHexLogMaxLineBytes) {
            throw HexLogError("line " + std::to_string(lines_ + 1) + " is longer than " +
                              std::to_string(kHexLogMaxLineBytes) + " bytes: not a hex group log");
        }
        line_.push_back(byte);
    }
    return !stopped_;
}

// After a final line break line_ is empty, so no extra line is counted.
void HexGroupLogParser::finish(const HexGroupSink& sink) {
    if (!stopped_ && !line_.empty()) {
        (void)end_line(sink);
    }
}

bool HexGroupLogParser::end_line(const HexGroupSink& sink) {
    ++lines_;
    const std::optional<rds::RawGroup> group = rds::parse_hex_group(line_);
    line_.clear();
    if (group) {
        // Counted before the sink answers, so the group with which it stops is included in
        // groups().
        ++groups_;
        stopped_ = !sink(*group);
    } else if (groups_ == 0 && bytes_ > kHexLogMaxBytesBeforeGroup) {
        // Checked at the end of a line, so that a group on the line that
        // crosses the bound still counts; lines are bounded, and so is the read.
        throw HexLogError("no group in the first " + std::to_string(kHexLogMaxBytesBeforeGroup) +
                          " bytes: not a hex group log");
    }
    return !stopped_;
}

std::uint64_t read_hex_group_log(const std::string& path, const HexGroupSink& sink) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throw std::runtime_error(path + ": cannot open the hex group log: " + std::strerror(errno));
    }
    struct stat status {};
    // open succeeds on a directory when only reading, and the failure would come from read with a
    // less clear reason. If fstat itself fails, the reading goes on.
    if (::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw std::runtime_error(path + ": is a directory, not a hex group log");
    }
    HexGroupLogParser parser;
    std::array<char, 65536> buffer{};
    try {
        while (true) {
            const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
            // A signal may interrupt read before any data arrives; nothing is lost, so it is tried
            // again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw std::runtime_error(path + ": cannot read the hex group log: " + std::strerror(errno));
            }
            // Only the true end of the log flushes the last line; when the sink stops the reading,
            // the rest is dropped.
            if (got == 0) {
                parser.finish(sink);
                break;
            }
            if (!parser.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), sink)) {
                break;
            }
        }
    } catch (const HexLogError& error) {
        // The parser does not know the path, so it is added here. The read error thrown above is a
        // plain std::runtime_error, which this handler does not catch, so its path is not added
        // twice.
        throw std::runtime_error(path + ": " + error.what());
    }
    if (parser.groups() == 0) {
        throw std::runtime_error(path +
                                 ": no groups: no line holds four blocks of four hexadecimal digits "
                                 "(such as 4001 0D49 4001 5241)");
    }
    return parser.groups();
}

}  // namespace fmana::cli
