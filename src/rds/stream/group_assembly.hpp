// SPDX-License-Identifier: Apache-2.0
// Assembly of the whole-recording decoder's groups: the blocks decoded on
// the grid gathered into their group (IEC 62106, 2.1: A B C D), and each
// group handed on once closed. A corrected block alone in its group, with
// nothing clean or known beside it, is where noise most often passes for a
// block: it is withdrawn when the group closes.
#pragma once

#include "rds/code/rds_types.hpp"
#include "rds/stream/raw_group.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

class RdsGroupAssembly {
public:
    static constexpr std::size_t kMaxGroups = 4;  ///< groups held between two clear_done() calls

    /// Forgets the groups handed on so far.
    void clear_done() { done_count_ = 0; }
    /// The groups closed since the last clear_done().
    [[nodiscard]] std::span<const RdsRawGroup> done() const {
        return std::span<const RdsRawGroup>(done_).first(done_count_);
    }

    [[nodiscard]] bool is_open() const { return open_; }
    /// Opens a group at its block `place` (0 A .. 3 D), whose first bit is
    /// received at first_bit_s: the group starts that many blocks before.
    void open(std::size_t place, double first_bit_s);
    /// The group being assembled.
    [[nodiscard]] const RdsRawGroup& group() const { return group_; }

    /// Stores the information word of the block at `place`.
    void store(std::size_t place, std::uint16_t info, bool corrected);
    /// Marks the block at `place` as vouched for (received clean, or as the
    /// station's known PI): it is never withdrawn.
    void vouch(std::size_t place, bool vouched) { vouched_[place] = vouched; }

    /// Closes the group, handing it on when open with any block received
    /// (and room among the groups done). Returns whether a lone corrected
    /// block was withdrawn from it.
    bool close();

private:
    RdsRawGroup group_;
    std::array<bool, kRdsGroupBlocks> vouched_{};  // received clean, or as the known PI
    bool open_ = false;
    std::array<RdsRawGroup, kMaxGroups> done_{};
    std::size_t done_count_ = 0;
};

}  // namespace fmana
