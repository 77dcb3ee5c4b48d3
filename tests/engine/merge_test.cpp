// SPDX-License-Identifier: Apache-2.0
// Merging a caller's parameter record: each condition at its boundary.
#include "engine/merge.hpp"
#include "engine/defaults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace fmana::test {
namespace {

// Every ordered comparison with NaN is false, so a condition written as "reject if below the
// limit" would let it through; the NaN cases catch that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ParamStruct defaults() {
    ParamStruct p;
    write_default_params(p, DefaultNames::with);
    return p;
}

// One candidate value for one field, and whether the merge should accept it. A rejected value must
// differ from the field's default, and so must an accepted one, or the case passes whatever the
// merge does.
struct NumberCase {
    const char* name;
    double ParamFields::*field;
    double value;
    bool taken;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter in failure output.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name << " = " << c.value;
}

class MergeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MergeNumber, TakesTheValueOnlyWhenItsConditionHolds) {
    const NumberCase& c = GetParam();
    // Both records start from the same defaults, so the field set below is the only difference the
    // merge can carry over.
    ParamStruct working = defaults();
    ParamStruct caller = defaults();
    caller.named.*c.field = c.value;
    EXPECT_EQ(merge_params(working, caller), 0);
    const double expected = c.taken ? c.value : defaults().named.*c.field;
    const double got = working.named.*c.field;
    // Comparing bits rather than values tells 0.0 from -0.0 and stays meaningful if a NaN turns
    // up.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "got " << got << ", expected " << expected;
}

// The cases sit on and just beside each limit. emissionMask accepts exactly 1 and toneDetect
// exactly 0; channelBw and toneKeepWithin_db accept -1 and above; resBw and forceStereo must
// exceed 0, for which 1e-300 is enough; audFreqL, audFreqH, obwPercent, freqTolerance and
// toneScanRise_db accept 0. For channelBw, nextafter gives the closest double below -1, so even
// the smallest step past the limit is rejected.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, MergeNumber,
    ::testing::Values(NumberCase{"emissionMask", &ParamFields::emissionMask, 1.0, true},
                      NumberCase{"emissionMask", &ParamFields::emissionMask, 0.5, false},
                      NumberCase{"emissionMask", &ParamFields::emissionMask, 2.0, false},
                      NumberCase{"emissionMask", &ParamFields::emissionMask, kNaN, false},
                      NumberCase{"toneDetect", &ParamFields::toneDetect, 0.0, true},
                      NumberCase{"toneDetect", &ParamFields::toneDetect, 0.5, false},
                      NumberCase{"toneDetect", &ParamFields::toneDetect, -1.0, false},
                      NumberCase{"toneDetect", &ParamFields::toneDetect, kNaN, false},
                      NumberCase{"channelBw", &ParamFields::channelBw, -1.0, true},
                      NumberCase{"channelBw", &ParamFields::channelBw, std::nextafter(-1.0, -2.0), false},
                      NumberCase{"channelBw", &ParamFields::channelBw, 1e9, true},
                      NumberCase{"channelBw", &ParamFields::channelBw, kNaN, false},
                      NumberCase{"resBw", &ParamFields::resBw, 1e-300, true},
                      NumberCase{"resBw", &ParamFields::resBw, 0.0, false},
                      NumberCase{"resBw", &ParamFields::resBw, kNaN, false},
                      NumberCase{"toneKeepWithin_db", &ParamFields::toneKeepWithin_db, -1.0, true},
                      NumberCase{"toneKeepWithin_db", &ParamFields::toneKeepWithin_db, -1.5, false},
                      NumberCase{"toneKeepWithin_db", &ParamFields::toneKeepWithin_db, kNaN, false},
                      NumberCase{"audFreqL", &ParamFields::audFreqL, 0.0, true},
                      NumberCase{"audFreqL", &ParamFields::audFreqL, -1e-300, false},
                      NumberCase{"audFreqH", &ParamFields::audFreqH, 15000.0, true},
                      NumberCase{"audFreqH", &ParamFields::audFreqH, -1.0, false},
                      NumberCase{"audFreqH", &ParamFields::audFreqH, kNaN, false},
                      NumberCase{"obwPercent", &ParamFields::obwPercent, 0.0, true},
                      NumberCase{"obwPercent", &ParamFields::obwPercent, -0.001, false},
                      NumberCase{"freqTolerance", &ParamFields::freqTolerance, 0.0, true},
                      NumberCase{"freqTolerance", &ParamFields::freqTolerance, -5.0, false},
                      NumberCase{"toneScanRise_db", &ParamFields::toneScanRise_db, 0.0, true},
                      NumberCase{"toneScanRise_db", &ParamFields::toneScanRise_db, kNaN, false},
                      NumberCase{"forceStereo", &ParamFields::forceStereo, 1e-300, true},
                      NumberCase{"forceStereo", &ParamFields::forceStereo, 0.0, false},
                      NumberCase{"forceStereo", &ParamFields::forceStereo, kNaN, false},
                      // Never taken from the caller.
                      NumberCase{"demodFs", &ParamFields::demodFs, 213125.0, false},
                      NumberCase{"ifFilterBw", &ParamFields::ifFilterBw, 120.0, false},
                      NumberCase{"fftPoints", &ParamFields::fftPoints, 512.0, false},
                      NumberCase{"windowNameLen", &ParamFields::windowNameLen, 7.0, false},
                      NumberCase{"demodLastPhase", &ParamFields::demodLastPhase, 0.5, false}));

TEST(Merge, SampleRangeIsTakenTogetherWhenStartIsAtLeastMinusOne) {
    struct Case {
        double start, stop;
        bool taken;
    };
    // Only the start decides. In the first case it equals the default -1, so the stop value of 5
    // is what proves that the pair was taken; in the last two a valid stop of 700 is dropped along
    // with its start.
    for (const Case c :
         {Case{-1.0, 5.0, true}, Case{101.0, 700.0, true}, Case{-2.0, 700.0, false}, Case{kNaN, 700.0, false}}) {
        ParamStruct working = defaults();
        ParamStruct caller = defaults();
        caller.named.startSample = c.start;
        caller.named.stopSample = c.stop;
        merge_params(working, caller);
        EXPECT_EQ(working.named.startSample, c.taken ? c.start : -1.0) << c.start;
        EXPECT_EQ(working.named.stopSample, c.taken ? c.stop : -1.0) << c.start;
    }
}

TEST(Merge, WindowNameIsTakenWholeWhenItStartsWithALowerCaseLetter) {
    // In ASCII the backquote comes just before 'a' and the opening brace just after 'z', so these
    // two test both ends of the range.
    for (const char first : {'a', 'h', 'z', 'A', '`', '{', ' ', '\0'}) {
        ParamStruct working = defaults();
        ParamStruct caller = defaults();
        // Filling the whole field leaves no terminating zero, so the 20-byte comparison below
        // shows that the copy does not stop at the end of a string.
        std::memset(caller.named.windowName, 'x', sizeof caller.named.windowName);
        caller.named.windowName[0] = first;
        merge_params(working, caller);
        const bool taken = first >= 'a' && first <= 'z';
        if (taken) {
            EXPECT_EQ(std::memcmp(working.named.windowName, caller.named.windowName, 20), 0) << first;
        } else {
            // The failure text prints the character's code, since a blank or a zero byte would not
            // be visible.
            EXPECT_EQ(std::string(working.named.windowName), "blackmanharris ") << int{first};
        }
        // The length stays at 15, the size of "blackmanharris " with its blank, even when another
        // name has replaced it.
        EXPECT_EQ(working.named.windowNameLen, 15.0);  // never taken
    }
}

TEST(Merge, WeightingFiltersComeTogetherWithAPositiveCount) {
    ParamStruct caller = defaults();
    // All 32 bytes are nonzero, so the number of 'a's that arrive shows how much of the name is
    // copied.
    std::memset(caller.named.weightFilter1Name, 'a', 32);
    std::memset(caller.named.weightFilter2Name, 0, 32);
    std::memset(caller.named.weightFilter3Name, 0, 32);
    // The lengths 12 and 5 cover the text and its blank but no terminator; the zeros set just
    // above end the strings.
    std::memcpy(caller.named.weightFilter2Name, "a-weighting ", 12);
    std::memcpy(caller.named.weightFilter3Name, "ccir ", 5);
    caller.named.weightFilter1Param = 5e-5;
    caller.named.weightFilter2Param = 0.0;
    caller.named.weightFilter3Param = kNaN;  // not tested, so taken with the rest

    // With a count of 0 the names and parameters set above must be ignored as a group, although
    // the count itself reads 0 afterwards.
    caller.named.weightFilterCount = 0.0;
    ParamStruct working = defaults();
    merge_params(working, caller);
    EXPECT_EQ(working.named.weightFilterCount, 0.0);
    EXPECT_EQ(std::string(working.named.weightFilter1Name), "deemphasis ");
    EXPECT_EQ(working.named.weightFilter1Param, 7.5e-5);

    caller.named.weightFilterCount = 2.0;
    // Starting again from the defaults keeps the first merge from influencing the second.
    working = defaults();
    merge_params(working, caller);
    EXPECT_EQ(working.named.weightFilterCount, 2.0);
    // 27 bytes of each name are copied; the rest of the field keeps the default zeros.
    EXPECT_EQ(std::string(working.named.weightFilter1Name), std::string(27, 'a'));
    EXPECT_EQ(std::string(working.named.weightFilter2Name), "a-weighting ");
    EXPECT_EQ(std::string(working.named.weightFilter3Name), "ccir ");
    EXPECT_EQ(working.named.weightFilter1Param, 5e-5);
    EXPECT_EQ(working.named.weightFilter2Param, 0.0);
    // NaN never equals itself, so an EXPECT_EQ could not confirm that it arrived.
    EXPECT_TRUE(std::isnan(working.named.weightFilter3Param));
}

TEST(Merge, AllZeroCallerRecordResetsExactlyTheZeroTolerantSlots) {
    const ParamStruct before = defaults();
    ParamStruct working = before;
    const ParamStruct caller{};
    merge_params(working, caller);
    // Zero passes conditions such as "equal to 0", "at least 0" and "at least -1", but not "above
    // 0" or "equal to 1". A field whose condition changes in this respect must be added here or
    // removed.
    const std::set<std::size_t> zeroed = {504, 524, 105, 106, 127, 128, 129, 130, 186, 523};
    for (std::size_t slot = 0; slot < FMANA_PARAM_SLOTS; ++slot) {
        if (zeroed.count(slot) != 0) {
            EXPECT_EQ(working.slot[slot], 0.0) << "slot " << slot;
        } else {
            // A slot that refuses zero must keep its default bit for bit; text slots are included,
            // which is why bytes are compared and not doubles.
            EXPECT_EQ(std::memcmp(&working.slot[slot], &before.slot[slot], 8), 0) << "slot " << slot;
        }
    }
}

TEST(Merge, ACallerRecordOfNaNsChangesNothing) {
    const ParamStruct before = defaults();
    ParamStruct working = before;
    ParamStruct caller;
    // The slots overlay the named fields, so this loop fills the text fields as well.
    for (double& s : caller.slot) {
        s = kNaN;
    }
    merge_params(working, caller);
    // NaN bytes do not start with a lower-case letter, so no text is taken either.
    EXPECT_EQ(std::memcmp(&working, &before, sizeof working), 0);
}

}  // namespace
}  // namespace fmana::test
