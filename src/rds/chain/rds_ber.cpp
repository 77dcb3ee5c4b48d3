// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/rds_ber.hpp"
#include "rds/chain/rds_messages.hpp"

#include <algorithm>
#include <bit>

namespace fmana {
namespace {

constexpr std::size_t kBlocksPerGroup = 4;
constexpr std::size_t kMinBlocks = 7;  // fewer cannot hold one whole group after the first A block

std::uint16_t two_characters(char high, char low) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(high) << 8U) | static_cast<unsigned char>(low));
}

unsigned differing_bits(std::uint16_t a, std::uint16_t b) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned>(a ^ b)));
}

// The received stream from the first A block on, cut into groups of four.
class GroupGrid {
public:
    GroupGrid(const ReceivedBlocks& received, std::size_t reference_groups)
        : blocks_(received.blocks.subspan(received.first_a - 1)), reference_groups_(reference_groups) {
        // The complete groups that group decoding counted, less one when the
        // blocks after the first A block cannot hold them all (the stream
        // began inside a group), and never more than the blocks hold.
        complete_ = received.complete_groups;
        if (complete_ > 0 && received.blocks.size() < received.first_a - 1 + kBlocksPerGroup * complete_) {
            --complete_;
        }
        complete_ = std::min(complete_, blocks_.size() / kBlocksPerGroup);
    }

    [[nodiscard]] std::size_t complete() const { return complete_; }
    [[nodiscard]] std::size_t groups() const { return (blocks_.size() + kBlocksPerGroup - 1) / kBlocksPerGroup; }
    [[nodiscard]] std::span<const RdsBlock> blocks() const { return blocks_; }

    // Group j's B block arrived without error: its segment address is trusted.
    [[nodiscard]] bool trusted(std::size_t j) const {
        const std::size_t b = kBlocksPerGroup * j + 1;
        return b < blocks_.size() && blocks_[b].status == BlockStatus::clean;
    }
    // Segment address of group j's B block, modulo the reference groups.
    [[nodiscard]] std::size_t segment(std::size_t j) const {
        return rds_field<13, 4>(blocks_[kBlocksPerGroup * j + 1].info) % reference_groups_;
    }

private:
    std::span<const RdsBlock> blocks_;
    std::size_t reference_groups_;
    std::size_t complete_ = 0;
};

// Differing bits of the blocks of the complete groups that are not
// uncorrectable, with every group j mapped to (j + shift) mod groups.
std::size_t arrangement_errors(const GroupGrid& grid, const ReferenceGroups& reference, std::size_t shift) {
    std::size_t errors = 0;
    for (std::size_t i = 0; i < kBlocksPerGroup * grid.complete(); ++i) {
        const RdsBlock& block = grid.blocks()[i];
        if (block.status == BlockStatus::uncorrectable) {
            continue;
        }
        const std::size_t target = (i / kBlocksPerGroup + shift) % reference.group_count;
        errors += differing_bits(block.info, reference.blocks[target][i % kBlocksPerGroup]);
    }
    return errors;
}

// The cyclic shift r (group j -> reference group (j + r) mod groups) that
// most trusted complete groups agree on, the earliest on a tie; with no
// trusted group, the shift with the fewest differing bits, the smallest on a
// tie. Deterministic: the same blocks always give the same shift.
std::size_t choose_arrangement(const GroupGrid& grid, const ReferenceGroups& reference) {
    const std::size_t n = reference.group_count;
    std::array<std::size_t, kRdsRefMaxGroups> votes{};
    std::array<std::size_t, kRdsRefMaxGroups> first_vote{};
    bool any_trusted = false;
    for (std::size_t j = 0; j < grid.complete(); ++j) {
        if (!grid.trusted(j)) {
            continue;
        }
        const std::size_t shift = (grid.segment(j) + n - j % n) % n;
        if (votes[shift]++ == 0) {
            first_vote[shift] = j;
        }
        any_trusted = true;
    }
    if (any_trusted) {
        std::size_t best = n;
        for (std::size_t r = 0; r < n; ++r) {
            const bool better =
                best == n || votes[r] > votes[best] || (votes[r] == votes[best] && first_vote[r] < first_vote[best]);
            if (votes[r] > 0 && better) {
                best = r;
            }
        }
        return best;
    }
    std::size_t best = 0;
    std::size_t fewest = arrangement_errors(grid, reference, 0);
    for (std::size_t r = 1; r < n; ++r) {
        const std::size_t errors = arrangement_errors(grid, reference, r);
        if (errors < fewest) {
            fewest = errors;
            best = r;
        }
    }
    return best;
}

}  // namespace

ReferenceGroups rds_reference_groups(std::span<const char> text, std::size_t characters) {
    ReferenceGroups ref;
    const std::size_t n = std::min(characters, kRdsRefMaxChars);
    ref.group_count = (n + 1 + kBlocksPerGroup - 1) / kBlocksPerGroup;
    const std::size_t places = kBlocksPerGroup * ref.group_count;
    std::fill(ref.text.begin(), ref.text.end(), ' ');
    for (std::size_t k = 0; k < n && k < text.size() && text[k] != '\0'; ++k) {
        ref.text[k] = text[k];
    }
    ref.text[places - 1] = static_cast<char>(kRdsRefEnd);
    for (std::size_t g = 0; g < ref.group_count; ++g) {
        const char* four = ref.text.data() + kBlocksPerGroup * g;
        ref.blocks[g] = {kRdsRefPi, static_cast<std::uint16_t>(kRdsRefBlockB + g), two_characters(four[0], four[1]),
                         two_characters(four[2], four[3])};
    }
    return ref;
}

BerResult rds_ber_align(const ReceivedBlocks& received, const ReferenceGroups& reference) {
    BerResult result;
    if (received.blocks.size() < kMinBlocks) {
        result.message = rds_message::kBerTooFewBlocks;
        return result;
    }
    if (received.first_a < 1 || received.first_a > received.blocks.size()) {
        result.outcome = BerOutcome::no_group;
        result.message = rds_message::kBerNoGroup;
        return result;
    }
    const std::size_t n = std::clamp<std::size_t>(reference.group_count, 1, kRdsRefMaxGroups);
    const GroupGrid grid(received, n);
    const std::size_t shift = choose_arrangement(grid, reference);

    // A group whose B block is error-free (a trailing partial group too)
    // maps by its own address, every other group by the shift.
    for (std::size_t i = 0; i < grid.blocks().size(); ++i) {
        const std::size_t j = i / kBlocksPerGroup;
        const std::size_t target = grid.trusted(j) ? grid.segment(j) : (j + shift) % n;
        result.errors += differing_bits(grid.blocks()[i].info, reference.blocks[target][i % kBlocksPerGroup]);
        result.compared_bits += kRdsInfoBits;
    }
    result.arrangement = shift;
    result.outcome = BerOutcome::computed;
    return result;
}

BerResult rds_ber(const ReceivedBlocks& received, std::span<const char> text, std::size_t characters) {
    if (received.blocks.size() >= kMinBlocks && received.first_a >= 1 && characters < 1) {
        BerResult result;
        result.outcome = BerOutcome::no_characters;
        result.message = rds_message::kBerNoCharacters;
        return result;
    }
    return rds_ber_align(received, rds_reference_groups(text, characters));
}

}  // namespace fmana
