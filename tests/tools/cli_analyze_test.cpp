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
