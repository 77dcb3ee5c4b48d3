// SPDX-License-Identifier: Apache-2.0
// The fmana tool end to end: the demo's figures agree with the physics of the
// capture it synthesises, and the defaults listing agrees with the library.
#include "support/cli_test.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using CliDemo = fmana::test::CliTest;
using CliDefaults = fmana::test::CliTest;
using Cli = fmana::test::CliTest;

TEST_F(CliDemo, ReportsFiguresThatMatchTheSynthesisedCapture) {
    ASSERT_EQ(run("demo --json"), 0) << text("out.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    EXPECT_EQ(report.at("version"), "1.2.15 (2009-09-29) QVT");
    EXPECT_EQ(report.at("capture").at("analysed_samples"), 65536);

    const nlohmann::json& rf = report.at("rf");
    // The carrier sits at the centre: its power-weighted mean frequency is 0
    // (the FM spectrum is symmetric to within the tone's partial period).
    EXPECT_NEAR(rf.at("mean_frequency_hz").get<double>(), 0.0, 1.0);
    // Constant envelope 0.5: total power 20·log10(0.5) = -6.02 dB; nearly
    // all of it inside the 200 kHz channel.
    EXPECT_NEAR(rf.at("total_power_db").get<double>(), -6.0206, 0.1);
    EXPECT_NEAR(rf.at("channel_power_db").get<double>(), -6.0206, 0.1);
    // 99 % of the power lies within the peak deviation plus the highest
    // strong modulating frequency on each side.
    EXPECT_LT(rf.at("occupied_bandwidth_hz").get<double>(), 2.0 * (75000.0 + 60000.0));
    EXPECT_GT(rf.at("occupied_bandwidth_hz").get<double>(), 2.0 * 60000.0);

    const nlohmann::json& demod = report.at("demod");
    const nlohmann::json& truth = report.at("capture").at("truth");
    // The multiplex peaks at 75 kHz; the decimation filter trims the
    // sharpest peaks by about 1 %.
    EXPECT_NEAR(demod.at("max_deviation_hz").get<double>(), truth.at("peak_deviation_hz").get<double>(), 1500.0);
    EXPECT_NEAR(demod.at("min_deviation_hz").get<double>(), -truth.at("peak_deviation_hz").get<double>(), 1500.0);
    EXPECT_NEAR(demod.at("rms_deviation_hz").get<double>(), truth.at("rms_deviation_hz").get<double>(),
                0.01 * truth.at("rms_deviation_hz").get<double>());
    // About 102 periods of the 1 kHz tone are averaged: the unfinished period
    // leaves at most 45 kHz / (π·102) ≈ 140 Hz of mean.
    EXPECT_NEAR(demod.at("mean_deviation_hz").get<double>(), 0.0, 150.0);

    // Pilot, RDS and the left tone as the generator made them. The pilot of
    // peak a has the phasor power a^2/4 (within 0.2 dB through the chain); a
    // sine of peak a reads 20 log10(a/2) dB, within 1 dB off a point centre.
    const nlohmann::json& stereo = report.at("stereo");
    EXPECT_EQ(stereo.at("pilot_present"), true);
    EXPECT_EQ(stereo.at("rds_subcarrier_present"), true);
    EXPECT_EQ(stereo.at("analysis"), "stereo");
    const double pilot_hz = truth.at("pilot_deviation_hz").get<double>();
    EXPECT_NEAR(stereo.at("pilot").at("pilot_level_db").get<double>(), 20.0 * std::log10(pilot_hz / 2.0), 0.2);
    EXPECT_NEAR(stereo.at("pilot").at("pilot_offset_hz").get<double>(), 0.0, 0.5);
    const nlohmann::json& left = stereo.at("channels").at(1);
    ASSERT_EQ(left.at("channel"), "left");
    EXPECT_EQ(left.at("figures").at("fundamental_hz").get<double>(), truth.at("left_tone_hz").get<double>());
    EXPECT_NEAR(left.at("figures").at("level_db").get<double>(),
                20.0 * std::log10(truth.at("left_tone_deviation_hz").get<double>() / 2.0), 1.0);
    // A clean tone: the noise floor is the decoder's arithmetic, far below
    // the 60 dB an FM broadcast aims at.
    EXPECT_GT(left.at("figures").at("snr_db").get<double>(), 60.0);
    EXPECT_LE(stereo.at("crosstalk").at(0).at("crosstalk_db").get<double>(), -40.0);

    // RDS decoded from the first 0.51 s: the PI and programme type the
    // generator sends, and every complete group carries that PI.
    const fmana::synth::RdsProgram program = fmana::synth::default_multiplex_settings().rds.program;
    char pi_text[8];
    std::snprintf(pi_text, sizeof pi_text, "0x%04X",
                  static_cast<unsigned>(program.pi));  // JSON spells every PI with 0x
    const nlohmann::json& rds = report.at("rds");
    EXPECT_EQ(rds.at("pi"), pi_text);
    EXPECT_EQ(rds.at("pty").at("code").get<int>(), program.pty);
    ASSERT_FALSE(rds.at("pi_strings").empty());
    for (const auto& pi : rds.at("pi_strings")) {
        EXPECT_EQ(pi, pi_text);
    }
}

TEST_F(CliDemo, ReadableReportNamesItsSections) {
    ASSERT_EQ(run("demo"), 0);
    const std::string out = text("out.txt");
    for (const char* heading : {"fmana demo", "Test capture", "RF spectrum and power", "FM demodulation",
                                "occupied bandwidth", "RMS deviation", "Stereo pilot and RDS", "pilot level", "Audio",
                                "left channel", "THD", "Crosstalk", "RDS (fm_vsa_RDS_analysis", "RadioText"}) {
        EXPECT_NE(out.find(heading), std::string::npos) << heading;
    }
}

TEST_F(CliDefaults, JsonListsTheLibraryDefaults) {
    ASSERT_EQ(run("defaults --json"), 0);
    const nlohmann::json json = nlohmann::json::parse(text("out.txt"));
    fmana::Engine engine;
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    EXPECT_EQ(json.at("demodFs").get<double>(), params->named.demodFs);
    EXPECT_EQ(json.at("channelBw").get<double>(), params->named.channelBw);
    EXPECT_EQ(json.at("demodHistory").size(), 100U);
    EXPECT_EQ(json.at("windowName"), "blackmanharris ");
    EXPECT_EQ(json.at("weightFilter3Name"), "c-weighting ");
    EXPECT_EQ(json.at("rdsEHeader"), "B5");
    EXPECT_EQ(json.size(), 72U);  // every named field of the record, padding excluded
}

TEST_F(Cli, UnknownCommandFails) {
    EXPECT_NE(run("no-such-command"), 0);
    EXPECT_NE(run(""), 0);
}

}  // namespace
