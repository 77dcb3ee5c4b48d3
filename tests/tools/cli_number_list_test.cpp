// SPDX-License-Identifier: Apache-2.0
// The command line's numbers and number lists: what is read, and what is
// refused with a message naming the option.
#include "number_list.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fmana::cli::parse_number;
using fmana::cli::parse_number_list;
using fmana::cli::split_list;

TEST(NumberList, ReadsNumbers) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"0", 0.0}, Case{"12", 12.0}, Case{"-3.5", -3.5}, Case{"+2.5", 2.5}, Case{"75e-6", 75e-6},
                          Case{"1E3", 1000.0}, Case{".5", 0.5}, Case{"5.", 5.0}}) {
        EXPECT_EQ(parse_number(c.text, "--x"), c.value) << c.text;
    }
}

TEST(NumberList, RefusesWhatIsNotAFiniteNumber) {
    struct Case {
        const char* text;
        const char* problem;
    };
    for (const Case& c :
         {Case{"", "is not a number"}, Case{"x", "is not a number"}, Case{"12dB", "is not a number"},
          Case{" 5", "is not a number"}, Case{"5 ", "is not a number"}, Case{"1,5", "is not a number"},
          Case{"+-1", "is not a number"}, Case{"--1", "is not a number"}, Case{"+", "is not a number"},
          Case{"0x10", "is not a number"}, Case{"1e", "is not a number"}, Case{"inf", "is not a finite number"},
          Case{"-infinity", "is not a finite number"}, Case{"nan", "is not a finite number"},
          Case{"1e999", "is out of the range"}, Case{"-1e999", "is out of the range"}}) {
        try {
            (void)parse_number(c.text, "--cn");
            ADD_FAILURE() << "'" << c.text << "' was read";
        } catch (const std::invalid_argument& e) {
            const std::string want = std::string("--cn: '") + c.text + "' " + c.problem;
            EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << e.what() << " / " << want;
        }
    }
}

TEST(NumberList, SplitKeepsEmptyParts) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    };
    for (const Case& c : {Case{"", {""}}, Case{"a", {"a"}}, Case{"a,b", {"a", "b"}}, Case{"a,,b", {"a", "", "b"}},
                          Case{"a,", {"a", ""}}, Case{",a", {"", "a"}}, Case{",", {"", ""}}}) {
        EXPECT_EQ(split_list(c.text, ','), c.parts) << c.text;
    }
}

TEST(NumberList, ReadsLists) {
    EXPECT_EQ(parse_number_list("8,10.5,-2", "--cn"), (std::vector<double>{8.0, 10.5, -2.0}));
    EXPECT_EQ(parse_number_list("7", "--cn"), (std::vector<double>{7.0}));
    EXPECT_EQ(parse_number_list("8:16:0.5", "--cn", ':'), (std::vector<double>{8.0, 16.0, 0.5}));
}

TEST(NumberList, RefusesEmptyItemsAndBadNumbers) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"", "--cn: item 1 of '' is empty"}, Case{"1,,2", "--cn: item 2 of '1,,2' is empty"},
                          Case{"1,2,", "--cn: item 3 of '1,2,' is empty"}, Case{",1", "--cn: item 1 of ',1' is empty"},
                          Case{"1,x", "--cn: 'x' is not a number"}, Case{"1,2 ", "--cn: '2 ' is not a number"},
                          Case{"1,inf", "--cn: 'inf' is not a finite number"}, Case{"1;2", "'1;2' is not a number"}}) {
        try {
            (void)parse_number_list(c.text, "--cn");
            ADD_FAILURE() << "'" << c.text << "' was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " / " << c.message;
        }
    }
}

}  // namespace
