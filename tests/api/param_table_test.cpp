// SPDX-License-Identifier: Apache-2.0
// The table of named parameter fields that the tools list by name.
#include <fmana/param_table.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace fmana::test {
namespace {

// The fields tile the whole record in slot order; the only gap is the four
// bytes of padding after the 20-byte window name. A named field missing from
// the table leaves a gap here.
TEST(ParamTable, FieldsTileTheRecordInOrder) {
    std::size_t next = 0;
    std::set<std::string_view> names;
    for (const ParamFieldInfo& field : param_fields()) {
        if (next == 3996) {
            next = 4000;  // padding after the window name (bytes 3976..3995)
        }
        EXPECT_EQ(field.offset_bytes, next) << field.name;
        next = field.offset_bytes + field.size_bytes;
        EXPECT_TRUE(names.insert(field.name).second) << field.name;
    }
    EXPECT_EQ(next, sizeof(ParamStruct));
}

TEST(ParamTable, NamesSlotsAndKinds) {
    struct Expected {
        std::string_view name;
        std::size_t first_slot;
        std::size_t slot_count;
        ParamFieldInfo::Kind kind;
    };
    const Expected expected[] = {
        {"ifFilterBw", 0, 1, ParamFieldInfo::Kind::number},
        {"demodHistory", 2, 100, ParamFieldInfo::Kind::numbers},
        {"rdsEHeader", 120, 1, ParamFieldInfo::Kind::text},
        {"userToneFreq", 135, 50, ParamFieldInfo::Kind::numbers},
        {"delta_freq", 292, 1, ParamFieldInfo::Kind::number},
        {"windowName", 497, 3, ParamFieldInfo::Kind::text},
        {"weightFilter2Name", 512, 4, ParamFieldInfo::Kind::text},
        {"channelBw", 524, 1, ParamFieldInfo::Kind::number},
    };
    for (const Expected& e : expected) {
        bool found = false;
        for (const ParamFieldInfo& field : param_fields()) {
            if (field.name == e.name) {
                found = true;
                EXPECT_EQ(field.first_slot(), e.first_slot) << e.name;
                EXPECT_EQ(field.slot_count(), e.slot_count) << e.name;
                EXPECT_EQ(field.kind, e.kind) << e.name;
            }
        }
        EXPECT_TRUE(found) << e.name;
    }
}

TEST(ParamTable, ReadsNumbersAndTextsOfARecord) {
    ParamStruct params{};
    params.named.demodHistory[99] = 7.0;
    params.named.channelBw = 123.0;
    std::memset(params.named.windowName, 'w', sizeof params.named.windowName);  // no zero inside
    std::memcpy(params.named.weightFilter1Name, "hpf ", 4);
    for (const ParamFieldInfo& field : param_fields()) {
        if (field.name == "demodHistory") {
            const auto values = param_numbers(params, field);
            ASSERT_EQ(values.size(), 100U);
            EXPECT_EQ(values[99], 7.0);
        } else if (field.name == "channelBw") {
            EXPECT_EQ(param_numbers(params, field), std::vector<double>{123.0});
        } else if (field.name == "windowName") {
            EXPECT_EQ(param_text(params, field), std::string(20, 'w'));  // bounded by the field
        } else if (field.name == "weightFilter1Name") {
            EXPECT_EQ(param_text(params, field), "hpf ");
        }
    }
}

// What a binding offers as keyword arguments: single numbers the caller sets.
// The demodulator's carried state, the results an analysis writes, the tone
// lists and the slot kept for the layout must never be set by name, and the
// settings must all be offered.
TEST(ParamTable, OnlyTheCallersNumbersAreSettableByName) {
    const std::set<std::string_view> settable = {"ifFilterBw",        "demodFs",  "startSample", "stopSample",
                                                 "rdsCarrierFromPll", "audFreqH", "fftPoints",   "channelBw"};
    const std::set<std::string_view> not_settable = {
        "demodHistory",   "demodHistoryLen", "demodDecimOffset", "demodLastPhase",    "unusedSlot114",
        "rdsEHeader",     "userToneCount",   "listedToneCount",  "lastResBw_hz",      "delta_freq",
        "lastNoiseBw_hz", "leftToneCount",   "windowNameLen",    "weightFilterCount", "weightFilter1Param"};
    std::size_t offered = 0;
    for (const ParamFieldInfo& field : param_fields()) {
        if (field.settable_by_name()) {
            ++offered;
            EXPECT_EQ(field.slot_count(), 1U) << field.name;
            EXPECT_FALSE(not_settable.contains(field.name)) << field.name;
        } else {
            EXPECT_FALSE(settable.contains(field.name)) << field.name;
        }
        if (field.role == ParamFieldInfo::Role::state) {
            EXPECT_TRUE(field.name.starts_with("demod")) << field.name;
        }
    }
    EXPECT_EQ(offered, 43U);  // the record's settings
}

}  // namespace
}  // namespace fmana::test
