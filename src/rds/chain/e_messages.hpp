// SPDX-License-Identifier: Apache-2.0
// RBDS E-block messages (NRSC-4, 6.1: E blocks replace whole groups in
// paging and emergency-alert use). A message opens with a header block whose
// hexadecimal digits are the two configured header characters and two
// decimal digits; its later blocks carry flags, values and text.
#pragma once

#include "rds/chain/group_decode.hpp"

namespace fmana {

class EMessageDecoder {
public:
    explicit EMessageDecoder(std::array<char, 2> header) : header_(header) {}
    /// Takes the E block at index block_index (from 1) into out.
    void add(const RdsBlock& block, std::size_t block_index, DecodedGroups& out);

private:
    [[nodiscard]] bool is_header(const std::array<char, 4>& digits) const;

    std::array<char, 2> header_;
    bool open_ = false;         // a header has been seen
    bool text_ = false;         // the current message's text is ASCII and intact so far
    std::size_t position_ = 0;  // of the current block after the header
    EMessage* current_ = nullptr;
};

}  // namespace fmana
