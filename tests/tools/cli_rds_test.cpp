// SPDX-License-Identifier: Apache-2.0
// `fmana rds` on a capture written from the test-signal generator: the
// reference transmission for "HELLO" (PI 0x4413, programme type 30) at
// 639375 Hz with noise at 40 dB C/N (committed seed), read back as SigMF.
#include "support/cli_test.hpp"

#include <fmana/capture.hpp>
#include <fmana/synth.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

class CliRds : public fmana::test::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        fmana::synth::MultiplexSettings spec = fmana::synth::default_multiplex_settings();
        spec.rds.program.raw_groups = fmana::synth::rds_reference_groups("HELLO", 5);
        fmana::synth::FmModulatorSettings modulator;
        modulator.carrier_to_noise_db = 40.0;
        modulator.seed = 20240612;
        const fmana::synth::Capture capture = fmana::synth::generate_capture(spec, modulator, 0.6);
        fmana::io::IqCapture file;
        file.rate_hz = capture.rate_hz;
        file.samples = capture.iq;
        fmana::io::write_sigmf(path("hello"), file, fmana::io::SampleType::cf32);
    }
};

TEST_F(CliRds, JsonWithTheEuropeanTable) {
    ASSERT_EQ(run("rds hello.sigmf-meta --json --ref HELLO"), 0) << text("err.txt");
    const nlohmann::json report = nlohmann::json::parse(text("out.txt"));
    EXPECT_EQ(report.at("samples_used").get<double>(), 327680.0);  // 0.6 s written, one call takes 0.51 s
    EXPECT_EQ(report.at("pi").get<std::string>(), "0x4413");       // JSON spells every PI with 0x
    EXPECT_EQ(report.at("pty").at("code").get<int>(), 30);
    EXPECT_EQ(report.at("pty").at("name").get<std::string>(),
              "Alarm test");  // IEC 62106 code 30, as table F.1 spells it
    EXPECT_FALSE(report.contains("call_letters"));
    EXPECT_GE(report.at("pi_strings").size(), 5U);
    const std::string radiotext = report.at("radiotext").get<std::string>();
    EXPECT_NE(radiotext.find("HELLO   "), std::string::npos) << radiotext;  // the carriage return reads as a blank
    EXPECT_TRUE(report.at("ber").at("computed").get<bool>());
    EXPECT_EQ(report.at("ber").at("rate").get<double>(), 0.0);
}

TEST_F(CliRds, ReadableReportWithTheNorthAmericanTable) {
    ASSERT_EQ(run("rds hello.sigmf-meta --rbds"), 0) << text("err.txt");
    const std::string out = text("out.txt");
    EXPECT_NE(out.find("PI            4413"), std::string::npos) << out;
    EXPECT_NE(out.find("call letters  KTST"), std::string::npos) << out;
    EXPECT_NE(out.find("30 Emergency Test (RBDS)"), std::string::npos) << out;
    // Without a reference the rate is not measured, and the report says why.
    EXPECT_NE(out.find("Warning: no input string! (give --ref TEXT)"), std::string::npos) << out;
}

TEST_F(CliRds, ARateNotOfTheRdsChainFailsWithTheLibrarysMessage) {
    fmana::io::IqCapture file;
    file.rate_hz = 48000.0;
    file.samples.assign(48000, {0.5, 0.0});
    fmana::io::write_sigmf(path("slow"), file, fmana::io::SampleType::cf32);
    EXPECT_EQ(run("rds slow.sigmf-meta"), 1);
    EXPECT_NE(text("err.txt").find("RDS needs a capture at 639375 Hz"), std::string::npos) << text("err.txt");
}

}  // namespace
