// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the hex group log reader of `fmana rds --hex` and
// `fmana rds-sensitivity --groups`. The first byte of an input chooses the
// size of the pieces the rest is fed in; the rest is the log. A finding is
// a crash, a sanitizer report, an exception other than HexLogError, a
// result that depends on how the log was cut into pieces, or a group that
// does not read back the same from its own hex text.
#include "hex_group_log.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fmana::cli::HexGroupLogParser;
using fmana::cli::HexLogError;
using fmana::rds::RawGroup;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "hex group log: %s\n", what);
    std::abort();
}

struct Outcome {
    std::vector<RawGroup> groups;
    std::optional<std::string> error;
};

Outcome parse(std::string_view log, std::size_t piece) {
    Outcome out;
    const fmana::cli::HexGroupSink sink = [&out](const RawGroup& g) {
        out.groups.push_back(g);
        return true;
    };
    HexGroupLogParser parser;
    try {
        for (std::size_t at = 0; at < log.size(); at += piece) {
            (void)parser.feed(log.substr(at, piece), sink);
        }
        parser.finish(sink);
    } catch (const HexLogError& e) {
        out.error = e.what();
    }
    if (parser.groups() != out.groups.size() || parser.groups() > parser.lines()) {
        fail("the counts disagree with the groups handed on");
    }
    return out;
}

bool same(const RawGroup& a, const RawGroup& b) {
    return a.info == b.info && a.received == b.received && a.corrected == b.corrected;
}

std::string hex_text(const RawGroup& g) {
    std::string text;
    for (std::size_t b = 0; b < 4; ++b) {
        std::array<char, 8> word{};
        if (g.received[b]) {
            std::snprintf(word.data(), word.size(), "%04X", static_cast<unsigned>(g.info[b]));
        } else {
            std::snprintf(word.data(), word.size(), "----");
        }
        text += (b == 0 ? "" : " ") + std::string(word.data());
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 64U + 1U;
    const std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = parse(log, log.size() + 1);
    const Outcome pieces = parse(log, piece);
    if (whole.error != pieces.error || whole.groups.size() != pieces.groups.size()) {
        fail("the pieces give another result than the whole log");
    }
    for (std::size_t k = 0; k < whole.groups.size(); ++k) {
        if (!same(whole.groups[k], pieces.groups[k])) {
            fail("a group differs between the pieces and the whole log");
        }
        const std::optional<RawGroup> again = fmana::rds::parse_hex_group(hex_text(whole.groups[k]));
        if (!again || !same(*again, whole.groups[k])) {
            fail("a group does not read back from its own hex text");
        }
    }
    return 0;
}
