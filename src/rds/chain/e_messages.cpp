// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/e_messages.hpp"

namespace fmana {
namespace {

// Splits the 16-bit word into four hexadecimal digits, the most significant first: 0xB142 gives
// 'B', '1', '4', '2'. Letters come out in upper case, so configured header letters match only in
// upper case.
std::array<char, 4> hex_digits(std::uint16_t info) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    return {kDigits[rds_field<1, 4>(info)], kDigits[rds_field<5, 4>(info)], kDigits[rds_field<9, 4>(info)],
            kDigits[rds_field<13, 4>(info)]};
}

bool is_decimal(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::size_t kCountEvery = 4;  // the message count steps at positions 0, 4, 8, ...

void put_text(EMessage& message, std::uint8_t character) {
    // The field holds kMaxText characters: the rest of a longer text is not stored.
    if (message.text_length < EMessage::kMaxText) {
        message.text[message.text_length++] = character;
    }
}

}  // namespace

bool EMessageDecoder::is_header(const std::array<char, 4>& digits) const {
    if (!is_decimal(digits[2]) || !is_decimal(digits[3]) || digits[1] != header_[1]) {
        return false;
    }
    if (header_[0] >= 'B') {
        return digits[0] == header_[0];  // the configured header
    }
    // A configured first character below '1', such as '0', stands for B to F: with '0' and '1'
    // configured, B142 and F107 both open a message, A142 does not.
    return header_[0] < '1' && digits[0] > 'A';  // any letter header with the configured second character
}

void EMessageDecoder::add(const RdsBlock& block, std::size_t block_index, DecodedGroups& out) {
    const bool usable = block.status != BlockStatus::uncorrectable;
    const auto digits = hex_digits(block.info);
    // Tested on every usable E block, so a header also ends the message before it, even in the
    // middle of its text.
    if (usable && is_header(digits)) {
        open_ = true;
        text_ = false;
        position_ = 0;
        ++out.e_message_count;
        ++out.e_headers;
        if (out.first_header_block == 0) {
            out.first_header_block = block_index;
        }
        // Cleared first: when the table is full, later blocks are still counted but must not be
        // written into the previous message.
        current_ = nullptr;
        if (out.stored_messages < out.messages.size()) {
            current_ = &out.messages[out.stored_messages++];
            current_->code = digits;
            current_->running_number = out.e_message_count;
            current_->header_block = block_index;
        }
        return;
    }
    if (!open_) {
        return;
    }
    // Lost blocks advance the position too, so the blocks after a gap keep their places. A header
    // and five more blocks add 2 to the message count, at positions 0 and 4.
    ++position_;
    if (position_ % kCountEvery == 0) {
        ++out.e_message_count;
    }
    if (!usable) {
        text_ = false;  // a lost block leaves a gap: the text stops here
        return;
    }
    if (current_ == nullptr) {
        return;
    }
    EMessage& m = *current_;
    if (position_ == 1) {
        m.has_flags = true;
        m.service = rds_field<3, 1>(block.info) != 0;
        m.traffic = rds_field<9, 1>(block.info) != 0;
        m.ascii = rds_field<10, 1>(block.info) == 0;
        m.value3 = rds_field<11, 3>(block.info);
        // Text is switched on only here: if this block is lost or the text is not ASCII, value7
        // stays 0 and no characters are stored.
        text_ = m.ascii;
    } else if (position_ == 2 && text_) {
        m.value7 = rds_field<2, 7>(block.info);
        put_text(m, static_cast<std::uint8_t>(rds_field<9, 8>(block.info)));
    } else if (position_ > 2 && text_) {
        put_text(m, static_cast<std::uint8_t>(rds_field<1, 8>(block.info)));
        put_text(m, static_cast<std::uint8_t>(rds_field<9, 8>(block.info)));
    }
}

}  // namespace fmana
