// SPDX-License-Identifier: Apache-2.0
// `fmana analyze` on captures written by `fmana generate`: the figures are
// those of the carrier that was synthesised, and bad files fail cleanly.
#include "support/cli_test.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using CliAnalyze = fmana::test::CliTest;

struct CarrierCase {
    const char* output;
    double rate_hz;
};

class CliAnalyzeCarrier : public CliAnalyze, public ::testing::WithParamInterface<CarrierCase> {};

// An unmodulated carrier 5 kHz above the centre with amplitude 0.25.
TEST_P(CliAnalyzeCarrier, ReadsTheCarrierOffsetPowerAndDeviation) {
    const CarrierCase& c = GetParam();
    const std::string rate = std::to_string(c.rate_hz);
    ASSERT_EQ(run(std::string("generate -o ") + c.output + " --rate " + rate +
                  " --duration 0.2 --mono --silence --no-rds --carrier-offset 5000 --amplitude 0.25"),
              0)
        << text("err.txt");
    ASSERT_EQ(run(std::string("analyze ") + c.output + " --json"), 0) << text("err.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    const double total = std::round(0.2 * c.rate_hz);
    EXPECT_EQ(report.at("samples_total").get<double>(), total);
    EXPECT_EQ(report.at("samples_used").get<double>(), 65536.0);  // one engine call

    const nlohmann::json& rf = report.at("rf");
    EXPECT_NEAR(rf.at("mean_frequency_hz").get<double>(), 5000.0, 1.0);
    // Power of a constant envelope a: 20·log10(0.25) = -12.04 dB; the
    // float samples of both files change it by far less than 0.1 dB.
    EXPECT_NEAR(rf.at("total_power_db").get<double>(), 20.0 * std::log10(0.25), 0.1);
    EXPECT_NEAR(rf.at("channel_power_db").get<double>(), 20.0 * std::log10(0.25), 0.1);

    const nlohmann::json& demod = report.at("demod");
    // No modulation: the discriminator reads the offset everywhere, to the
    // decimation filter's DC gain (1e-5, 0.05 Hz) and the float rounding of
    // the samples (about 1e-7 rad per sample, a few Hz at most).
    EXPECT_NEAR(demod.at("mean_deviation_hz").get<double>(), 5000.0, 0.5);
    EXPECT_NEAR(demod.at("max_deviation_hz").get<double>(), 5000.0, 5.0);
    EXPECT_NEAR(demod.at("min_deviation_hz").get<double>(), 5000.0, 5.0);
    EXPECT_NEAR(demod.at("multiplex_rate_hz").get<double>(), 127875.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Formats, CliAnalyzeCarrier,
                         ::testing::Values(CarrierCase{"cap.sigmf-meta", 639375.0}, CarrierCase{"cap.wav", 1278750.0}));

// The analyzer's level of a sine of peak a: 20 log10(a/2) dB. 1 dB covers the
// window's scalloping off a spectrum point (at most 0.83 dB).
double level_of(double peak) {
    return 20.0 * std::log10(peak / 2.0);
}

struct PilotCase {
    const char* options;
    double offset_hz;
};

class CliAnalyzeStereo : public CliAnalyze, public ::testing::WithParamInterface<PilotCase> {};

// The generator's standard stereo capture (1 kHz at full scale in the left
// channel, 75 kHz total, 6750 Hz pilot, RDS): the pilot is detected, so the
// stereo analysis runs with forceStereo, and its figures are the truth's.
TEST_P(CliAnalyzeStereo, ReportsPilotRdsChannelsAndCrosstalk) {
    const PilotCase& c = GetParam();
    ASSERT_EQ(run(std::string("generate -o st.sigmf-meta --duration 0.11 --truth truth.json ") + c.options), 0)
        << text("err.txt");
    ASSERT_EQ(run("analyze st.sigmf-meta --stereo --json"), 0) << text("err.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    EXPECT_FALSE(report.contains("rf")) << "only --stereo was asked for";
    const nlohmann::json truth = nlohmann::json::parse(text("truth.json"));  // written by generate --truth
    const nlohmann::json& stereo = report.at("stereo");
    EXPECT_EQ(stereo.at("pilot_present"), true);
    EXPECT_EQ(stereo.at("rds_subcarrier_present"), true);
    EXPECT_EQ(stereo.at("analysis"), "stereo");
    EXPECT_EQ(stereo.at("stereo_forced"), true);
    EXPECT_EQ(stereo.at("stereo_decoded"), true);

    // A pilot of peak a has the phasor power a^2/4; 0.2 dB is the decoder's
    // tolerance through the demodulator (2.3 % of the deviation).
    const double pilot_hz = truth.at("pilot").at("deviation_hz").get<double>();
    const nlohmann::json& pilot = stereo.at("pilot");
    EXPECT_NEAR(pilot.at("pilot_level_db").get<double>(), level_of(pilot_hz), 0.2);
    EXPECT_NEAR(pilot.at("pilot_deviation_hz").get<double>(), pilot_hz, 0.023 * pilot_hz);
    EXPECT_NEAR(pilot.at("pilot_deviation_khz").get<double>(), pilot_hz / 1000.0, 0.023 * pilot_hz / 1000.0);
    // The pilot track fits 2000 samples (15.6 ms): 0.5 Hz is a small part of 1/T.
    EXPECT_NEAR(pilot.at("pilot_offset_hz").get<double>(), c.offset_hz, 0.5);

    const nlohmann::json& channels = stereo.at("channels");
    ASSERT_EQ(channels.size(), 3U);
    EXPECT_EQ(channels[0].at("channel"), "sum");
    const nlohmann::json& left = channels[1];
    ASSERT_EQ(left.at("channel"), "left");
    const double tone_hz = truth.at("tones")[0].at("deviation_hz").get<double>();
    EXPECT_NEAR(left.at("figures").at("level_db").get<double>(), level_of(tone_hz), 1.0);
    EXPECT_EQ(left.at("figures").at("fundamental_hz").get<double>(), 1000.0);
    // The sum signal carries half of the left channel.
    EXPECT_NEAR(channels[0].at("figures").at("level_db").get<double>(), level_of(tone_hz / 2.0), 1.0);
    ASSERT_GE(stereo.at("crosstalk").size(), 1U);
    EXPECT_EQ(stereo.at("crosstalk")[0].at("frequency_hz").get<double>(), 1000.0);
    EXPECT_EQ(stereo.at("crosstalk")[0].at("channel"), "left");
    EXPECT_LE(stereo.at("crosstalk")[0].at("crosstalk_db").get<double>(), -40.0);  // the broadcast target
}

INSTANTIATE_TEST_SUITE_P(Pilots, CliAnalyzeStereo,
                         ::testing::Values(PilotCase{"", 0.0}, PilotCase{"--pilot-offset 40", 40.0}));

// No pilot: the whole multiplex is one channel, here a 1 kHz tone in both
// channels at 40 kHz of audio deviation, so the mono signal carries 40 kHz.
TEST_F(CliAnalyze, MonoCaptureIsAnalyzedAsOneChannel) {
    ASSERT_EQ(run("generate -o mono.sigmf-meta --duration 0.11 --mono --no-rds --left-tone 1000:1 "
                  "--right-tone 1000:1 --audio-deviation 40000"),
              0)
        << text("err.txt");
    ASSERT_EQ(run("analyze mono.sigmf-meta --stereo --json"), 0) << text("err.txt");
    const nlohmann::json stereo = nlohmann::json::parse(text("out.txt")).at("stereo");
    EXPECT_EQ(stereo.at("pilot_present"), false);
    EXPECT_EQ(stereo.at("rds_subcarrier_present"), false);
    EXPECT_EQ(stereo.at("analysis"), "mono");
    EXPECT_FALSE(stereo.contains("pilot"));
    EXPECT_FALSE(stereo.contains("crosstalk"));
    ASSERT_EQ(stereo.at("channels").size(), 1U);
    EXPECT_EQ(stereo.at("channels")[0].at("channel"), "mono");
    EXPECT_NEAR(stereo.at("channels")[0].at("figures").at("level_db").get<double>(), level_of(40000.0), 1.0);
}

TEST_F(CliAnalyze, ReadableReportSaysHowTheProgrammeWasAnalyzed) {
    ASSERT_EQ(run("generate -o st.sigmf-meta --duration 0.11"), 0) << text("err.txt");
    ASSERT_EQ(run("analyze st.sigmf-meta"), 0) << text("err.txt");
    const std::string out = text("out.txt");
    for (const char* line : {"occupied bandwidth", "RMS deviation", "pilot present (pilot detection)     yes",
                             "RDS subcarrier present              yes", "forceStereo = 1, because a pilot is present",
                             "pilot frequency offset", "left channel", "right channel", "SINAD", "THD", "Crosstalk"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

TEST_F(CliAnalyze, ReadableReportSaysHowManySamplesWereUsed) {
    ASSERT_EQ(run("generate -o cap.sigmf-meta --duration 0.2"), 0) << text("err.txt");
    ASSERT_EQ(run("analyze cap.sigmf-meta --rf"), 0) << text("err.txt");
    const std::string out = text("out.txt");
    EXPECT_NE(out.find("samples 1..65536"), std::string::npos) << out;
    EXPECT_NE(out.find("occupied bandwidth"), std::string::npos) << out;
    EXPECT_EQ(out.find("RMS deviation"), std::string::npos) << "only --rf was asked for";
}

TEST_F(CliAnalyze, MissingAndRateLessFilesFailWithTheirName) {
    EXPECT_NE(run("analyze missing.sigmf-meta"), 0);
    EXPECT_NE(text("err.txt").find("missing"), std::string::npos) << text("err.txt");

    write_text("noise.cf32", std::string(64, '\0'));
    EXPECT_NE(run("analyze noise.cf32"), 0) << "a raw file needs its rate";
    EXPECT_NE(text("err.txt").find("noise.cf32"), std::string::npos) << text("err.txt");
}

TEST_F(CliAnalyze, ARateTheDemodulatorRefusesIsReportedAsAnError) {
    ASSERT_EQ(run("generate -o cap.sigmf-meta --rate 500000 --duration 0.05"), 0) << text("err.txt");
    EXPECT_NE(run("analyze cap.sigmf-meta --demod --json"), 0);
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    EXPECT_NE(report.at("demod").at("error").get<std::string>().find("Invalid input sampling rate"), std::string::npos);
}

}  // namespace
