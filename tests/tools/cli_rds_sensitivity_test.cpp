// SPDX-License-Identifier: Apache-2.0
// fmana rds-sensitivity: at 30 dB C/N nearly every block comes back and none
// wrong, at 0 dB (an RDS symbol SNR near -11 dB) none at all; the 90 % and
// 50 % points lie where the straight line between the two measured points
// crosses them; bad arguments are refused with a message.
#include "support/cli_test.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using CliRdsSensitivity = fmana::test::CliTest;

std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(CliRdsSensitivity, StrongSignalDecodesAndNoiseGivesNothing) {
    ASSERT_EQ(run("rds-sensitivity --cn 30,0 --seeds 1 --duration 2 --conditions pilot,free --threads 2 --json s.json"),
              0)
        << text_of(path("err.txt"));
    const auto json = nlohmann::json::parse(text_of(path("s.json")));
    EXPECT_EQ(json["kind"], "rds_sensitivity");
    ASSERT_EQ(json["curves"].size(), 2U);
    EXPECT_EQ(json["curves"][0]["carrier"], "pilot");
    EXPECT_EQ(json["curves"][1]["carrier"], "free");
    for (const auto& curve : json["curves"]) {
        const auto& strong = curve["points"][0];
        const auto& none = curve["points"][1];
        ASSERT_EQ(strong["cn_db"], 30.0);
        // 2 s hold 22 groups (91 blocks); the loops and the grid take the
        // first few blocks (under 0.2 s), the end of the signal none counted.
        EXPECT_GE(strong["blocks_sent"].get<int>(), 84);
        EXPECT_GE(strong["block_rate"].get<double>(), 0.9);
        EXPECT_EQ(strong["blocks_wrong"], 0);
        EXPECT_EQ(strong["groups_sent"].get<int>() * 4, strong["blocks_sent"].get<int>());
        EXPECT_EQ(none["blocks_decoded"], 0);
        EXPECT_EQ(none["blocks_wrong"], 0);
        // Linear between (0 dB, 0) and (30 dB, rate): rate·c/30 = 0.9 at c = 27/rate.
        const double rate = strong["block_rate"];
        EXPECT_NEAR(curve["cn90_db"].get<double>(), 0.9 * 30.0 / rate, 1e-9);
        EXPECT_NEAR(curve["cn50_db"].get<double>(), 0.5 * 30.0 / rate, 1e-9);
    }
    const std::string out = text_of(path("out.txt"));
    EXPECT_NE(out.find("carrier from the pilot"), std::string::npos) << out;
    EXPECT_NE(out.find("free carrier loop"), std::string::npos) << out;
}

TEST_F(CliRdsSensitivity, LogGroupsWithLostBlocksAreSentDamagedAndNotCounted) {
    // 60 numbered groups (5.3 s), block C of group 3 and block B of group 40
    // lost in the log; 2 s of signal send the first 22 (91 whole blocks).
    {
        std::ofstream log(path("groups.spy"));
        log << "<recorder=\"test\">\n";
        for (int g = 0; g < 60; ++g) {
            char line[40];
            std::snprintf(line, sizeof line, "C0DE %s %04X %04X\n", g == 40 ? "----" : "0548", static_cast<unsigned>(g),
                          static_cast<unsigned>(0xFFFF ^ g));
            std::string text = line;
            if (g == 3) {
                text.replace(10, 4, "----");
            }
            log << text;
        }
    }
    ASSERT_EQ(
        run("rds-sensitivity --cn 30 --seeds 1 --duration 2 --conditions pilot --groups groups.spy --json s.json"), 0)
        << text_of(path("err.txt"));
    const auto point = nlohmann::json::parse(text_of(path("s.json")))["curves"][0]["points"][0];
    // Groups ending before 1.95 s: 22 (22 · 87.6 ms = 1.93 s), one of them damaged.
    EXPECT_EQ(point["groups_sent"], 21);
    EXPECT_EQ(point["blocks_sent"], 22 * 4 - 1);
    EXPECT_EQ(point["blocks_wrong"], 0);
    EXPECT_GE(point["block_rate"].get<double>(), 0.9);
}

TEST_F(CliRdsSensitivity, RefusesBadArguments) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    for (const Case& c :
         {Case{"--cn 12:8:1", "FROM <= TO"}, Case{"--cn 12,x", "'x' is not a number"},
          Case{"--cn 70", "outside -10 to 60 dB"}, Case{"--conditions pilot,bogus", "'bogus'"},
          Case{"--seeds 0", "--seeds must be 1 to 1000"}, Case{"--duration 0.5", "--duration"},
          Case{"--groups missing.spy", "cannot open"}, Case{"--cn 1,,2", "--cn: item 2 of '1,,2' is empty"},
          Case{"--cn 1,", "item 2 of '1,' is empty"}, Case{"--cn 8:16:", "item 3 of '8:16:' is empty"},
          Case{"--cn 1,inf", "'inf' is not a finite number"}, Case{"--cn 12dB", "'12dB' is not a number"},
          Case{"--groups /dev/zero", "/dev/zero: line 1 holds the byte 0x00"}}) {
        EXPECT_NE(run(std::string("rds-sensitivity ") + c.arguments), 0) << c.arguments;
        EXPECT_NE(text_of(path("err.txt")).find(c.message), std::string::npos)
            << c.arguments << ": " << text_of(path("err.txt"));
    }
}

// The JSON file goes through the pending files: a write error fails the
// command, and a log named as the output is refused before it is touched.
TEST_F(CliRdsSensitivity, JsonOutputErrors) {
    const std::string log = "C0DE 0548 0000 2020\n";
    write_text("groups.spy", log);
    EXPECT_EQ(run("rds-sensitivity --cn 30 --seeds 1 --duration 1 --conditions pilot --json /dev/full"), 1);
    EXPECT_NE(text_of(path("err.txt")).find("/dev/full"), std::string::npos) << text_of(path("err.txt"));
    EXPECT_EQ(run("rds-sensitivity --cn 30 --seeds 1 --duration 1 --conditions pilot --groups groups.spy "
                  "--json ./groups.spy"),
              1);
    EXPECT_NE(text_of(path("err.txt")).find("is the same file as the input"), std::string::npos)
        << text_of(path("err.txt"));
    EXPECT_EQ(text_of(path("groups.spy")), log);
}

}  // namespace
