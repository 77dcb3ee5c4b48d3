// SPDX-License-Identifier: Apache-2.0
// The engine's common start, undefined codes and operation 'p'.
#include "engine/defaults.hpp"
#include "engine/message.hpp"
#include "support/engine_test.hpp"

#include <cstring>
#include <string>

namespace fmana::test {
namespace {

// Runs operation codes through the engine and inspects the result block, the echoed parameters and
// the work arrays that they leave behind. Code 'p' succeeds and completes the echo, while 'e' has
// no operation but still passes through the common start, so the tests use it to see the start-up
// values alone. Several of them first put garbage or changed values into the storage to tell a
// real rewrite from a lucky leftover. The last two tests look at the operation table and at the
// separation of two engines.
constexpr std::string_view kUnknown = "ERROR: Unknown analysis option! ";

// EngineTest is already a fixture, so only the parameter interface is added here; TestWithParam
// would bring in a second Test base.
class UndefinedCode : public EngineTest, public ::testing::WithParamInterface<char> {};

TEST_P(UndefinedCode, FailsWithTheUnknownOptionMessage) {
    const EngineResult& result = run(GetParam());
    EXPECT_EQ(result.status, 0.0);
    // The length counts the trailing blank: 31 characters up to the exclamation mark and one more.
    EXPECT_EQ(result.message_len, 32.0);
    EXPECT_EQ(message_text(result), kUnknown);
    EXPECT_EQ(std::string(result.message), std::string(kUnknown));  // zero after the text
}

// 'e' and 'z' are letters without an operation; the others lie outside a..z,
// among them 'p' in upper case and bytes with the high bit set.
INSTANTIATE_TEST_SUITE_P(Codes, UndefinedCode,
                         ::testing::Values('e', 'z', 'w', 'P', 'A', '`', '{', '\0', '0', static_cast<char>(0x80),
                                           static_cast<char>(0xF0)));

TEST_F(EngineTest, DefaultsOperationSucceedsAndCompletesTheEcho) {
    const EngineResult& result = run('p');
    EXPECT_EQ(result.status, 1.0);
    EXPECT_EQ(result.message_len, 0.0);
    const ParamFields& echo = result.params.named;
    EXPECT_EQ(std::string(echo.windowName), "blackmanharris ");
    // This length includes the closing blank as well: 14 letters and one blank.
    EXPECT_EQ(echo.windowNameLen, 15.0);
    EXPECT_EQ(std::string(echo.weightFilter1Name), "deemphasis ");
    EXPECT_EQ(echo.weightFilter1Param, 7.5e-5);
    EXPECT_EQ(std::string(echo.weightFilter2Name), "hpf ");
    EXPECT_EQ(echo.weightFilter2Param, 50.0);
    EXPECT_EQ(std::string(echo.weightFilter3Name), "c-weighting ");
    EXPECT_EQ(echo.weightFilter3Param, 0.0);
}

// A failing code still gets the numeric defaults in its echo, but the names stay empty with length
// zero.
TEST_F(EngineTest, EchoAfterAnotherCodeLacksTheNames) {
    const EngineResult& result = run('e');
    const ParamFields& echo = result.params.named;
    EXPECT_EQ(echo.windowName[0], '\0');
    EXPECT_EQ(echo.windowNameLen, 0.0);
    EXPECT_EQ(echo.weightFilter1Name[0], '\0');
    EXPECT_EQ(echo.weightFilter2Name[0], '\0');
    EXPECT_EQ(echo.weightFilter3Name[0], '\0');
    EXPECT_EQ(echo.weightFilter1Param, 7.5e-5);
    // These two numbers stand the other way round from the echo of 'p', where filter 2 has 50 and
    // filter 3 has 0. Operation 'p' therefore changes values too and does not merely add the
    // names.
    EXPECT_EQ(echo.weightFilter2Param, 0.0);
    EXPECT_EQ(echo.weightFilter3Param, 50.0);
    // Every other default is there.
    EXPECT_EQ(echo.demodFs, 127875.0);
    EXPECT_EQ(echo.channelBw, 200000.0);
}

// Bytes of 0x7f make each double a huge finite number and leave no zero byte in the texts, so a
// field that the start forgets cannot pass for 0.0 or for a terminated string.
TEST_F(EngineTest, EveryCallRewritesTheWholeResultBlock) {
    // Leave garbage everywhere, as a previous operation might.
    std::memset(static_cast<void*>(&storage.result), 0x7f, sizeof storage.result);
    // The work arrays are not part of the result block, so they need their own garbage; they must
    // come back as zeros.
    storage.work.scratch[0].fill(3.0);
    storage.work.scratch[1].fill(-3.0);
    const EngineResult& result = run('e');

    EXPECT_EQ(std::string(result.version), std::string(kVersionText));
    EXPECT_EQ(result.version_tail[0], ' ');
    EXPECT_EQ(result.version_tail[1], '\0');
    EXPECT_EQ(result.version_len, 23.0);
    EXPECT_EQ(result.split_point, 32768.0);
    EXPECT_EQ(result.rate_hz, 0.0);
    EXPECT_EQ(result.count, 0.0);
    for (double v : result.main.values) {
        ASSERT_EQ(v, 0.0);
    }
    EXPECT_EQ(result.demod.rms_deviation_hz, 0.0);
    EXPECT_EQ(result.demod.history[99], 0.0);
    EXPECT_EQ(result.rf.total_power_db, 0.0);
    EXPECT_EQ(result.stereo.stereo_flag, 0.0);
    EXPECT_EQ(result.crosstalk.value[151], 0.0);
    EXPECT_EQ(result.summary.unwindowed_flag, 0.0);
    EXPECT_EQ(result.summary.mask_count, 0.0);
    for (const auto& array : storage.work.scratch) {
        for (double v : array) {
            ASSERT_EQ(v, 0.0);
        }
    }
}

// Not all areas start at zero. Several audio and RDS fields start at negative values, so code that
// reads them before an operation has filled them must not expect 0.
TEST_F(EngineTest, StartUpValuesOfTheResultAreas) {
    const EngineResult& result = run('e');
    const FmRdsArea& rds = result.rds;
    EXPECT_EQ(rds.subcarrier_flag, 0.0);
    EXPECT_EQ(rds.bit_capacity, 2080.0);
    EXPECT_EQ(std::string(rds.country_zone), "United States");
    // Unlike the window name, this text has no closing blank, and its length is just the 13
    // visible characters.
    EXPECT_EQ(rds.country_zone_len, 13.0);
    EXPECT_EQ(std::string(rds.radiotext_chars), std::string(79, ' '));
    EXPECT_EQ(rds.e_indicator, -1.0);
    EXPECT_EQ(rds.pi_text_len, 4.0);
    EXPECT_EQ(rds.pty_name_len, 4.0);
    EXPECT_EQ(rds.call_letters_len, 4.0);
    EXPECT_EQ(rds.matrix_rows, 20.0);

    const FmAudioArea& audio = result.audio;
    EXPECT_EQ(audio.sinad_db, -10000.0);
    EXPECT_EQ(audio.snr_db, -10000.0);
    EXPECT_EQ(audio.thd_db, -1e-8);
    EXPECT_EQ(audio.nonharmonic_db, -1e-8);
    EXPECT_EQ(audio.noise_to_signal_ratio, -1e-8);
    EXPECT_EQ(audio.harmonic_count, -1000.0);
    EXPECT_EQ(audio.nonharmonic_count, -1000.0);
    EXPECT_EQ(audio.signal_level_db, 0.0);
    // The report order is a permutation of 1..54 starting 1, 11, 13 and ending 52, 53, 54.
    std::array<bool, 55> seen{};
    // The range is asserted before the value serves as an index, because an ASSERT leaves the test
    // and so prevents a write outside the array. Slot 0 is never used. In a list of 54 entries a
    // duplicate would leave some other number unseen and bring the count below 54.
    for (double v : audio.index_list) {
        ASSERT_GE(v, 1.0);
        ASSERT_LE(v, 54.0);
        seen[static_cast<std::size_t>(v)] = true;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 54);
    EXPECT_EQ(audio.index_list[0], 1.0);
    EXPECT_EQ(audio.index_list[1], 11.0);
    EXPECT_EQ(audio.index_list[4], 4.0);
    EXPECT_EQ(audio.index_list[40], 2.0);
    EXPECT_EQ(audio.index_list[53], 54.0);

    EXPECT_EQ(result.summary.windowed_marker, -1.0);
    EXPECT_EQ(std::string(result.summary.statistic), "mean");
}

TEST_F(EngineTest, TheEngineNeverWritesItsParameterBlock) {
    write_default_params(storage.params, DefaultNames::with);
    // A value that differs from the default shows up an engine that writes its defaults back into
    // the block. The copy is taken after this change, and both a successful and a failing code are
    // then run against it.
    storage.params.named.audFreqL = 123.0;
    const ParamStruct before = storage.params;
    run('p');
    run('e');
    EXPECT_EQ(std::memcmp(&before, &storage.params, sizeof before), 0);
}

TEST(OperationTable, FindsOnlyRegisteredCodesInsideAToV) {
    EXPECT_NE(find_operation('p'), nullptr);
    // 'e' lies within the table's range but has no operation, while 'z' and 'P' lie outside it;
    // all three give a null pointer that a caller must check.
    EXPECT_EQ(find_operation('e'), nullptr);
    EXPECT_EQ(find_operation('z'), nullptr);
    EXPECT_EQ(find_operation('P'), nullptr);
}

TEST(Engines, TwoEnginesShareNoStorage) {
    Engine a;
    Engine b;
    EXPECT_NE(&engine_storage(a), &engine_storage(b));
    engine_storage(a).params.named.audFreqL = 1.0;
    // The field is zero in a fresh engine, so it would read 1.0 here only if the write to the
    // first engine had reached the second.
    EXPECT_EQ(engine_storage(b).params.named.audFreqL, 0.0);
}

}  // namespace
}  // namespace fmana::test
