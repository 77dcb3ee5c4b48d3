// SPDX-License-Identifier: Apache-2.0
#include "api/rds_publish.hpp"
#include "common/array_places.hpp"
#include "common/text_field.hpp"
#include "rds/chain/rds_area_read.hpp"
#include "rds/chain/rds_ber.hpp"
#include "rds/chain/rds_work.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

namespace fmana {
namespace {

// Fills the RDS parts of the caller's record from the engine's result. publish_rds copies the
// baseband and the raw area first, then copies that area into the work area as an RdsArea; the PI
// list, radiotext, error rate and e-text are read from this typed copy, so it must be made before
// the rds_ readers run. Text fields are zeroed before they are filled, so no characters of their
// earlier contents remain.
constexpr std::string_view kNoReference = "Warning: no input string!";
constexpr std::string_view kNoCharacters = "Warning: string len set to 0!";
constexpr std::size_t kBerMessageChars = 58;  // of the 61-byte field

// The baseband the RDS front end left in the main array, with its time axis.
void publish_baseband(SignalBlock& block, const EngineResult& result) {
    // Bounds the loop by kHalfArray places, while block.count below takes the engine's count as it
    // is. Entries past the loop are left untouched.
    const std::size_t count = array_places(result.count, kHalfArray);
    for (std::size_t k = 0; k < count; ++k) {
        block.time[k] = static_cast<double>(k + 1) / result.rate_hz;
        block.samples[k] = result.main.values[k];
    }
    block.rate = result.rate_hz;
    block.count = result.count;
}

template <std::size_t Capacity, std::size_t N>
std::size_t copy_text(const ReceivedText<Capacity>& text, char (&field)[N]) {
    std::fill(std::begin(field), std::end(field), '\0');
    // One place is kept for the terminating zero: a field of 65 chars takes at most 64 characters.
    const std::size_t n = std::min(text.length, N - 1);
    std::copy_n(text.chars.begin(), n, field);
    return n;
}

// Characters of the reference: trunc(refTextLen - 1), at most 15 (an infinite
// length included); refTextLen must be above 1.
std::size_t reference_characters(double ref_text_len) {
    const double characters = ref_text_len - 1.0;
    // The comparison comes before the cast because converting an infinite or too large double to
    // size_t is undefined. A length of 6.5 gives 5.5 and so 5 characters; 1.5 gives 0.
    return characters >= static_cast<double>(kRdsRefMaxChars) ? kRdsRefMaxChars : static_cast<std::size_t>(characters);
}

void publish_ber(FmRdsTextArea& text, const RdsArea& area, const RdsRefStringStruct* ref) {
    text.ber_computed = 0;
    text.bit_error_rate = 0.0;
    std::fill(std::begin(text.ber_message), std::end(text.ber_message), '\0');
    const std::span<char> message = std::span(text.ber_message).first(kBerMessageChars);
    if (ref == nullptr) {
        put_text(message, kNoReference);
        return;
    }
    // Negated so that a NaN length is refused too and never reaches the cast in
    // reference_characters.
    if (!(ref->refTextLen > 1.0)) {
        put_text(message, kNoCharacters);
        return;
    }
    const AreaBlocks blocks = rds_area_blocks(area);
    const BerResult r = rds_ber(blocks.received(), ref->refText, reference_characters(ref->refTextLen));
    if (r.outcome != BerOutcome::computed) {
        put_text(message, r.message);
        return;
    }
    text.ber_computed = 1;
    text.bit_error_rate = r.rate();
}

}  // namespace

void publish_rds(Storage& storage, FmAnaRes& res, const RdsRefStringStruct* ref) {
    const EngineResult& result = storage.result;
    publish_baseband(res.rdsBaseband, result);
    res.rds = result.rds;

    // The area typed, in the RDS work area that the operation wrote it from.
    RdsArea& area = rds_work(storage.work).area;
    std::memcpy(static_cast<void*>(&area), &result.rds, sizeof area);
    FmRdsTextArea& text = res.rdsText;

    const PiList pis = rds_pi_list(area);
    for (auto& entry : text.pi_strings) {
        std::fill(std::begin(entry), std::end(entry), '\0');
    }
    for (std::size_t j = 0; j < pis.count; ++j) {
        std::copy(pis.codes[j].begin(), pis.codes[j].end(), text.pi_strings[j]);
    }
    text.pi_string_count = static_cast<std::int32_t>(pis.count);

    const ReceivedText radiotext = rds_radiotext(area);
    const std::size_t radiotext_chars = copy_text(radiotext, text.radiotext);
    // A text of 64 characters gives 63, and one that is present but empty gives -1. Without
    // radiotext the index is not written here.
    if (radiotext.present) {
        text.radiotext_last_index = static_cast<double>(radiotext_chars) - 1.0;
    }

    publish_ber(text, area, ref);

    const ReceivedText e_text = rds_e_text(area);
    const std::size_t e_chars = copy_text(e_text, text.e_text);
    // Unlike the radiotext index, this one is written in either case, with 0 when no text is
    // present.
    text.e_text_last_index = e_text.present ? static_cast<std::int32_t>(e_chars) - 1 : 0;
}

}  // namespace fmana
