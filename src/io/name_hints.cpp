// SPDX-License-Identifier: Apache-2.0
// Rate and centre frequency from the names SDR programs give their
// recordings (see capture.hpp for the patterns). The names are matched by a
// small cursor over the text: the patterns are fixed runs of digits and
// literals, which need no regular expressions.
#include <fmana/capture.hpp>

#include <string>
#include <string_view>

namespace fmana::io {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a name from left to right; a failed step leaves it failed, so a
// pattern is a chain of steps checked once at the end.
class NameCursor {
public:
    explicit NameCursor(std::string_view text) : rest_(text) {}

    // The literal text next.
    NameCursor& literal(std::string_view text) {
        if (ok_ && rest_.substr(0, text.size()) == text) {
            rest_.remove_prefix(text.size());
        } else {
            ok_ = false;
        }
        return *this;
    }
    // Exactly count digits next.
    NameCursor& digits(std::size_t count) {
        for (std::size_t k = 0; k < count && ok_; ++k) {
            ok_ = !rest_.empty() && is_digit(rest_.front());
            if (ok_) {
                rest_.remove_prefix(1);
            }
        }
        return *this;
    }
    // One or more digits next, as a number of Hz. std::stod would take
    // "1e5" and signs, which the patterns never contain; a very long run
    // gives a huge (or infinite) rate, which the readers refuse by its size.
    NameCursor& number(double& value_hz) {
        value_hz = 0.0;
        std::size_t count = 0;
        while (ok_ && count < rest_.size() && is_digit(rest_[count])) {
            value_hz = value_hz * 10.0 + static_cast<double>(rest_[count] - '0');
            ++count;
        }
        ok_ = ok_ && count > 0;
        if (ok_) {
            rest_.remove_prefix(count);
        }
        return *this;
    }
    // True when every step matched and the whole name was taken.
    [[nodiscard]] bool matched() const { return ok_ && rest_.empty(); }

private:
    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace

NameHints hints_from_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    NameHints hints;
    double frequency_hz = 0.0;
    double rate_hz = 0.0;
    // gqrx writes complex float32 samples in a .raw file and puts the
    // frequency and the rate in the name:
    // gqrx_YYYYMMDD_HHMMSS_<frequency>_<rate>_fc.raw
    NameCursor gqrx(name);
    gqrx.literal("gqrx_")
        .digits(8)
        .literal("_")
        .digits(6)
        .literal("_")
        .number(frequency_hz)
        .literal("_")
        .number(rate_hz);
    if (gqrx.literal("_fc.raw").matched()) {
        hints.center_frequency_hz = frequency_hz;
        hints.rate_hz = rate_hz;
        hints.type = SampleType::cf32;
        return hints;
    }
    // SDR# and SDR++ name the frequency; their WAV files carry the rate.
    // SDRSharp_YYYYMMDD_HHMMSSZ_<frequency>Hz_IQ.wav
    NameCursor sdrsharp(name);
    sdrsharp.literal("SDRSharp_").digits(8).literal("_").digits(6).literal("Z_").number(frequency_hz);
    if (sdrsharp.literal("Hz_IQ.wav").matched()) {
        hints.center_frequency_hz = frequency_hz;
        return hints;
    }
    // baseband_<frequency>Hz_HH-MM-SS_DD-MM-YYYY.wav
    NameCursor sdrpp(name);
    sdrpp.literal("baseband_").number(frequency_hz).literal("Hz_").digits(2).literal("-").digits(2).literal("-");
    sdrpp.digits(2).literal("_").digits(2).literal("-").digits(2).literal("-").digits(4);
    if (sdrpp.literal(".wav").matched()) {
        hints.center_frequency_hz = frequency_hz;
    }
    return hints;
}

}  // namespace fmana::io
