// SPDX-License-Identifier: Apache-2.0
// Blocks for the group-level tests: hexadecimal groups in, typed blocks out,
// as block synchronisation would hand them on.
#pragma once

#include "rds/code/rds_types.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fmana::test {

/// One block per word of text: "A:1234" gives a clean A block; "----" after
/// a type ("C:----") an uncorrectable one.
inline std::vector<RdsBlock> typed_blocks(const std::string& text) {
    std::vector<RdsBlock> blocks;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        RdsBlock block;
        const std::string type = word.substr(0, word.find(':'));
        const std::string hex = word.substr(word.find(':') + 1);
        block.type = type == "A"    ? BlockType::A
                     : type == "B"  ? BlockType::B
                     : type == "C"  ? BlockType::C
                     : type == "C'" ? BlockType::Cprime
                     : type == "D"  ? BlockType::D
                                    : BlockType::E;
        if (hex == "----") {
            block.status = BlockStatus::uncorrectable;
        } else {
            block.status = BlockStatus::clean;
            block.info = static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
        }
        blocks.push_back(block);
    }
    return blocks;
}

/// The groups of a hex group log ("AAAA BBBB CCCC DDDD @time" per line,
/// "----" for a block the receiver could not correct; lines starting with
/// '#' or '<' are comments) as blocks A B C D (C' for version B groups).
inline std::vector<RdsBlock> spy_log_blocks(const std::string& path) {
    std::ifstream file(path);
    std::vector<RdsBlock> blocks;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '<') {
            continue;
        }
        std::istringstream words(line);
        std::string a, b, c, d;
        words >> a >> b >> c >> d;
        const bool version_b = b != "----" && (std::stoul(b, nullptr, 16) & 0x0800U) != 0;
        for (const auto& piece : typed_blocks("A:" + a + " B:" + b + (version_b ? " C':" : " C:") + c + " D:" + d)) {
            blocks.push_back(piece);
        }
    }
    return blocks;
}

}  // namespace fmana::test
