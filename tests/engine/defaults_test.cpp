// SPDX-License-Identifier: Apache-2.0
// The default parameter record against its table.
#include "engine/defaults.hpp"
#include "support/default_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace fmana::test {
namespace {

// Reads a text field of the record through the ParamFields members.
std::string_view field_bytes(const ParamStruct& p, std::size_t offset) {
    const ParamFields& f = p.named;
    if (offset == offsetof(ParamFields, rdsEHeader))
        return {f.rdsEHeader, sizeof f.rdsEHeader};
    if (offset == offsetof(ParamFields, windowName))
        return {f.windowName, sizeof f.windowName + 4};
    if (offset == offsetof(ParamFields, weightFilter1Name))
        return {f.weightFilter1Name, sizeof f.weightFilter1Name};
    if (offset == offsetof(ParamFields, weightFilter2Name))
        return {f.weightFilter2Name, sizeof f.weightFilter2Name};
    // Reached by elimination: an offset that matches none of the members above also ends up here,
    // so a new text field needs its own branch.
    return {f.weightFilter3Name, sizeof f.weightFilter3Name};
}

TEST(DefaultParams, EveryNumericSlotMatchesTheTable) {
    ParamStruct p;
    // With every byte 0x55, a slot that write_default_params leaves alone reads as a huge nonzero
    // double and fails below, even where the expected default is 0.
    std::memset(&p, 0x55, sizeof p);
    write_default_params(p, DefaultNames::with);
    // The table lists only nonzero defaults; a slot missing from this map must therefore come out
    // as 0.0.
    std::map<std::size_t, double> expected(nonzero_default_slots().begin(), nonzero_default_slots().end());
    for (std::size_t slot = 0; slot < FMANA_PARAM_SLOTS; ++slot) {
        // Text slots hold characters, not doubles; the next test compares them as bytes.
        if (slot_holds_text(slot)) {
            continue;
        }
        const double want = expected.count(slot) != 0 ? expected[slot] : 0.0;
        EXPECT_EQ(p.slot[slot], want) << "slot " << slot;
    }
}

TEST(DefaultParams, TextsEndWithOneBlankAndZeros) {
    ParamStruct p;
    std::memset(&p, 0x55, sizeof p);
    write_default_params(p, DefaultNames::with);
    for (const TextDefault& t : text_defaults()) {
        const std::string_view bytes = field_bytes(p, t.offset_bytes);
        std::string want(t.text);
        // Padding to the field's full width makes the comparison cover the bytes after the text
        // too, so leftover 0x55 filler fails.
        want.resize(t.field_bytes, '\0');
        EXPECT_EQ(bytes, want) << "text at byte " << t.offset_bytes;
    }
}

TEST(DefaultParams, WithoutNamesDiffersOnlyInTheCompletedFields) {
    ParamStruct full;
    ParamStruct bare;
    write_default_params(full, DefaultNames::with);
    write_default_params(bare, DefaultNames::without);
    EXPECT_EQ(bare.named.windowName[0], '\0');
    EXPECT_EQ(bare.named.windowNameLen, 0.0);
    EXPECT_EQ(bare.named.weightFilter2Param, 0.0);
    EXPECT_EQ(bare.named.weightFilter3Param, 50.0);
    EXPECT_EQ(std::string(bare.named.rdsEHeader), "B5");
    // Slots that may differ between the two forms. The loop demands bit equality everywhere else,
    // but does not demand that a listed slot really differs.
    const std::set<std::size_t> differing = {497, 498, 499, 500, 507, 508, 512, 516, 517, 518, 521};
    for (std::size_t slot = 0; slot < FMANA_PARAM_SLOTS; ++slot) {
        if (differing.count(slot) == 0) {
            EXPECT_EQ(std::memcmp(&full.slot[slot], &bare.slot[slot], 8), 0) << "slot " << slot;
        }
    }
}

}  // namespace
}  // namespace fmana::test
