// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/group_decode.hpp"
#include "rds/chain/e_messages.hpp"

namespace fmana {
namespace {

// A first digit up to A leaves a zone that is already set unchanged: C201 followed by 54A8 stays
// Canada, while 54A8 on its own gives United States. Digits B, D and E give world.
CountryZone zone_of(std::uint16_t pi, CountryZone current) {
    // First PI digit: 1..A North America (RBDS, NRSC-4 annex D), C Canada, F Mexico.
    const unsigned first = rds_field<1, 4>(pi);
    if (first <= 0xAU) {
        return current == CountryZone::none ? CountryZone::united_states : current;
    }
    if (first == 0xCU) {
        return CountryZone::canada;
    }
    if (first == 0xFU) {
        return CountryZone::mexico;
    }
    return CountryZone::world;
}

constexpr unsigned kRadioTextGroup = 2;  // group type 2: RadioText (IEC 62106, 3.1.5.3)

// State carried from block to block. Results are written through a reference, so the decoded
// groups must outlive the walk.
struct Walk {
    explicit Walk(DecodedGroups& decoded) : out(decoded) {}

    DecodedGroups& out;
    std::size_t group = 0;  // 0-based number of the current group
    GroupFields scratch;    // fields of a group past the table: decoded, never stored

    // Looked up anew for each block because the group number moves on; groups past the table share
    // scratch, which keeps the index in bounds.
    GroupFields& fields() { return group < out.groups.size() ? out.groups[group] : scratch; }

    void store_character(std::size_t place, std::uint8_t character) {
        GroupFields& f = fields();
        f.radiotext[place] = character;
        f.radiotext_set[place] = true;
    }

    // Characters of a group 2: per-group places 1..4, and the assembled text.
    void radiotext(const RdsBlock& block, std::size_t first_place) {
        const GroupFields& f = fields();
        // has_type is tested because segment and ab_flag outlive their group: after a lost B block
        // they still hold an earlier group's values.
        if (block.status == BlockStatus::uncorrectable || !f.has_type || f.group_type != kRadioTextGroup) {
            return;
        }
        const bool version_b = f.version == 1;
        const auto high = static_cast<std::uint8_t>(rds_field<1, 8>(block.info));
        const auto low = static_cast<std::uint8_t>(rds_field<9, 8>(block.info));
        store_character(first_place, high);
        store_character(first_place + 1, low);
        // Segment 3 puts 2A characters at places 12 and 13 from block C and 14 and 15 from block
        // D; in 2B, where only D carries text, at 6 and 7. Segment 15 reaches place 63 in 2A and
        // 31 in 2B.
        const std::size_t segment_start = static_cast<std::size_t>(segment);
        const std::size_t base = version_b ? 2 * segment_start : 4 * segment_start + first_place;
        out.radiotext.place(base, high, ab_flag, version_b);
        out.radiotext.place(base + 1, low, ab_flag, version_b);
    }

    unsigned segment = 0;
    bool ab_flag = false;
};

}  // namespace

DecodedGroups rds_decode_groups(std::span<const RdsBlock> blocks, std::array<char, 2> header) {
    DecodedGroups out;
    Walk walk(out);
    EMessageDecoder e_messages(header);
    std::size_t d_blocks = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const RdsBlock& block = blocks[b];
        const bool usable = block.status != BlockStatus::uncorrectable;
        switch (block.type) {
            case BlockType::A:
                if (usable) {
                    GroupFields& f = walk.fields();
                    f.has_pi = true;
                    f.pi = block.info;
                    f.call = rds_call_letters(block.info);
                    out.zone = zone_of(block.info, out.zone);
                    if (f.call.valid) {
                        out.call_letter_count = f.call.count;
                    }
                }
                break;
            case BlockType::B:
                if (usable) {
                    GroupFields& f = walk.fields();
                    f.has_type = true;
                    f.group_type = rds_field<1, 4>(block.info);
                    f.version = rds_field<5, 1>(block.info);
                    f.pty = rds_field<7, 5>(block.info);
                    walk.ab_flag = rds_field<12, 1>(block.info) != 0;
                    walk.segment = rds_field<13, 4>(block.info);
                }
                break;
            case BlockType::C:
            case BlockType::Cprime:
                // The version is also 0 while no B block has been decoded; radiotext() then drops
                // the characters because has_type is false. In version B groups this block repeats
                // the PI, so it holds no text.
                if (walk.fields().version == 0) {
                    walk.radiotext(block, 0);  // 2A: characters 1 and 2
                }
                break;
            case BlockType::D:
                // The text must be taken before the group number advances, or fields() would
                // return the next group's entry.
                walk.radiotext(block, walk.fields().version == 0 ? 2 : 0);  // 2A: 3 and 4; 2B: 1 and 2
                ++d_blocks;
                // Advances even when the D block is uncorrectable, so a lost block does not merge
                // two groups.
                ++walk.group;
                break;
            case BlockType::E:
                e_messages.add(block, b + 1, out);
                break;
            case BlockType::none:
                break;
        }
    }
    out.stored_groups = std::min(walk.group + 1, out.groups.size());
    if (!blocks.empty()) {
        const BlockType first = blocks.front().type;
        const BlockType last = blocks.back().type;
        const bool starts_inside =
            first == BlockType::B || first == BlockType::C || first == BlockType::Cprime || first == BlockType::D;
        // The blocks C D A B C D A hold two D blocks: one complete group and three in all. The
        // test for zero keeps the unsigned count from wrapping when a stream such as B C has no D
        // block.
        out.complete_groups = d_blocks - (starts_inside && d_blocks > 0 ? 1 : 0);
        out.all_groups = d_blocks + (last != BlockType::D && last != BlockType::E ? 1 : 0);
        // After a closing D the walk already points at the next group, which has no blocks yet and
        // must not be counted.
        if (last == BlockType::D || last == BlockType::E) {
            out.stored_groups = std::min(walk.group, out.groups.size());
        }
    }
    return out;
}

}  // namespace fmana
