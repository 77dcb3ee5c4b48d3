// SPDX-License-Identifier: Apache-2.0
// Reading hex group logs: the groups of a log whatever the pieces it arrives
// in, and a bounded read of what is no log (a line without end, binary
// bytes, a long text without any group, a directory).
#include "hex_group_log.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fmana::cli::HexGroupLogParser;
using fmana::cli::HexLogError;
using fmana::cli::kHexLogMaxBytesBeforeGroup;
using fmana::cli::kHexLogMaxLineBytes;
using fmana::cli::read_hex_group_log;
using fmana::rds::RawGroup;

constexpr const char* kLog =
    "<recorder=\"test\">\r\n"
    "# a comment\r\n"
    "\r\n"
    "4001 0D49 4001 5241 @2019/05/04 19:47:04.84\r\n"
    "not a group\r\n"
    "---- 0D48 ---- ----\r\n"
    "C0DE 0548 1234 ABCD";  // no line break at the end

std::vector<std::uint16_t> first_blocks(const std::vector<RawGroup>& groups) {
    std::vector<std::uint16_t> blocks;
    for (const RawGroup& g : groups) {
        blocks.push_back(g.received[0] ? g.info[0] : 0xFFFFU);
    }
    return blocks;
}

// Feeds text in pieces of `piece` bytes; returns the groups.
std::vector<RawGroup> parse_in_pieces(const std::string& text, std::size_t piece) {
    std::vector<RawGroup> groups;
    const fmana::cli::HexGroupSink sink = [&groups](const RawGroup& g) {
        groups.push_back(g);
        return true;
    };
    HexGroupLogParser parser;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        EXPECT_TRUE(parser.feed(std::string_view(text).substr(at, piece), sink));
    }
    parser.finish(sink);
    EXPECT_EQ(parser.groups(), groups.size());
    return groups;
}

TEST(HexGroupLog, GroupsWhateverThePieces) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
        const std::vector<RawGroup> groups = parse_in_pieces(kLog, piece);
        ASSERT_EQ(first_blocks(groups), (std::vector<std::uint16_t>{0x4001, 0xFFFF, 0xC0DE})) << piece;
        EXPECT_EQ(groups[1].info[1], 0x0D48) << piece;
        EXPECT_FALSE(groups[1].received[2]);
        EXPECT_EQ(groups[2].info[3], 0xABCD) << "the last line, without a line break";
    }
}

TEST(HexGroupLog, StopsWhenNoMoreGroupsAreWanted) {
    const std::string log = "4001 0D49 4001 5241\n4002 0D49 4001 5241\n4003 0D49 4001 5241\n";
    std::vector<RawGroup> groups;
    HexGroupLogParser parser;
    const fmana::cli::HexGroupSink two = [&groups](const RawGroup& g) {
        groups.push_back(g);
        return groups.size() < 2;
    };
    EXPECT_FALSE(parser.feed(log, two));
    parser.finish(two);
    EXPECT_EQ(first_blocks(groups), (std::vector<std::uint16_t>{0x4001, 0x4002}));
}

// What is no log ends the read at a bounded point, with the line it found.
TEST(HexGroupLog, RefusesWhatIsNoLog) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string group = "4001 0D49 4001 5241\n";
    const std::string text_line(100, 'x');
    std::string no_group;
    while (no_group.size() <= kHexLogMaxBytesBeforeGroup) {
        no_group += text_line + "\n";
    }
    const Case cases[] = {
        {"line without end", group + std::string(kHexLogMaxLineBytes + 1, '0'), "line 2 is longer than 4096 bytes"},
        {"NUL bytes", std::string(10, '\0'), "line 1 holds the byte 0x00: not a text file"},
        {"binary after a group", group + group + "\x01\x02", "line 3 holds the byte 0x01"},
        {"DEL", "4001\x7F", "holds the byte 0x7F"},
        {"text without a group", no_group, "no group in the first 1048576 bytes"},
        {"empty lines without end", std::string(kHexLogMaxBytesBeforeGroup + 2, '\n'), "no group in the first"},
    };
    for (const Case& c : cases) {
        HexGroupLogParser parser;
        std::size_t groups = 0;
        const fmana::cli::HexGroupSink count = [&groups](const RawGroup&) {
            ++groups;
            return true;
        };
        try {
            (void)parser.feed(c.text, count);
            parser.finish(count);
            ADD_FAILURE() << c.name << ": read without a complaint";
        } catch (const HexLogError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // A line as long as allowed, and a long text after a first group, are read.
    EXPECT_EQ(parse_in_pieces(std::string(kHexLogMaxLineBytes, 'x') + "\n" + group, 4096).size(), 1U);
    EXPECT_EQ(parse_in_pieces(group + no_group + group, 65536).size(), 2U);
}

using HexGroupLogFile = fmana::test::TempDirTest;

TEST_F(HexGroupLogFile, ReadsAFileAndRefusesWhatIsNoLog) {
    write_text("log.spy", kLog);
    std::vector<RawGroup> groups;
    EXPECT_EQ(read_hex_group_log(path("log.spy").string(),
                                 [&groups](const RawGroup& g) {
                                     groups.push_back(g);
                                     return true;
                                 }),
              3U);
    EXPECT_EQ(groups.size(), 3U);

    write_text("empty.spy", "");
    write_text("text.spy", "<header>\nno groups here\n");
    write_text("binary.spy", std::string("\x89PNG\r\n\x1a\n", 8));
    std::filesystem::create_directory(path("dir.spy"));
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string missing = path("missing.spy").string();
    for (const Case& c : {Case{path("empty.spy").string(), "empty.spy: no groups"},
                          Case{path("text.spy").string(), "text.spy: no groups"},
                          Case{path("binary.spy").string(), "binary.spy: line 2 holds the byte 0x1A"},
                          Case{path("dir.spy").string(), "dir.spy: is a directory"},
                          Case{missing, "missing.spy: cannot open the hex group log: No such file or directory"},
                          Case{"/dev/zero", "/dev/zero: line 1 holds the byte 0x00"}}) {
        try {
            (void)read_hex_group_log(c.file, [](const RawGroup&) { return true; });
            ADD_FAILURE() << c.file << ": read without a complaint";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
