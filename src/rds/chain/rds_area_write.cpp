// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/rds_area_write.hpp"

#include <algorithm>
#include <string_view>

namespace fmana {
namespace {

// Characters of text into row of a column-major table from column first on,
// cut at the table's width; returns the number written.
template <std::size_t Columns, std::size_t Rows>
std::size_t put_row(CharTable<Columns, Rows>& table, std::size_t row, std::size_t first, std::string_view text) {
    // Serves as the index into text and as the result. Columns past the text are neither cleared
    // nor terminated: Traffic from column 8 of a 15-column table fills 8 to 14 and returns 7.
    std::size_t written = 0;
    for (std::size_t k = first; k < Columns && written < text.size(); ++k) {
        table.at(row, k) = text[written++];
    }
    return written;
}

char hex_digit(unsigned value) {
    // The mask lets callers pass a value with higher digits still in it.
    return "0123456789ABCDEF"[value & 0xFU];
}

double as_double(std::size_t value) {
    return static_cast<double>(value);
}

// Each part is written only when its flag is set, so a row keeps its earlier content for what the
// group did not supply.
void write_group_row(const GroupFields& f, std::size_t row, RdsArea& area) {
    if (f.has_pi) {
        for (std::size_t k = 0; k < 4; ++k) {
            // The shifts run 12, 8, 4, 0: for 0x54A8 the second gives 0x54, masked to 4.
            area.pi_hex.at(row, k) = hex_digit(static_cast<unsigned>(f.pi >> (12U - 4U * k)));
        }
        if (f.call.valid) {
            put_row(area.call_letters, row, 0, std::string_view(f.call.letters.data(), f.call.letters.size()));
        }
    }
    if (f.has_type) {
        const std::string_view name = rds_pty_name_rbds(f.pty);
        // The length comes from put_row, so it never exceeds the 20 columns even if the name is
        // longer.
        area.pty_name_len[row] = as_double(put_row(area.pty_name, row, 0, name));
        area.group_type[row] = f.group_type;
        area.group_version[row] = f.version;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        if (f.radiotext_set[k]) {
            area.radiotext.at(row, k) = static_cast<char>(f.radiotext[k]);
        }
    }
}

void write_message_row(const EMessage& m, std::size_t row, RdsArea& area) {
    put_row(area.e_code, row, 0, std::string_view(m.code.data(), m.code.size()));
    area.e_running_number[row] = as_double(m.running_number);
    area.e_header_block[row] = as_double(m.header_block);
    if (m.has_flags) {
        constexpr std::size_t kSecondWord = 8;  // "Traffic"/"EWS" from column 8
        put_row(area.e_service, row, 0, m.service ? "Service" : "Test");
        put_row(area.e_service, row, kSecondWord, m.traffic ? "Traffic" : "EWS");
        put_row(area.e_coding, row, 0, m.ascii ? "ASCII" : "Translation Table");
        area.e_value3[row] = m.value3;
        area.e_value7[row] = m.value7;
    }
    // at does no range check, so text_length must not exceed the columns of e_text.
    for (std::size_t k = 0; k < m.text_length; ++k) {
        area.e_text.at(row, k) = static_cast<char>(m.text[k]);
    }
}

}  // namespace

void write_front_end(const FrontEndResult& front_end, RdsArea& area) {
    area.carrier_offset_hz = front_end.carrier.offset_hz;
}

void write_bits(std::span<const std::uint8_t> bits, std::span<const double> soft, double soft_error_power_db,
                RdsArea& area) {
    // The smallest of the three decides: 2100 bits with 2090 soft symbols store 2080 of each.
    const std::size_t count = std::min({bits.size(), soft.size(), kRdsMaxBits});
    for (std::size_t i = 0; i < count; ++i) {
        area.bits[i] = bits[i];
        area.soft[i] = soft[i];
    }
    area.bit_count = as_double(count);
    area.soft_error_power_db = soft_error_power_db;
}

void write_block_sync(const BlockSyncResult& sync, RdsArea& area) {
    // These two outcomes leave every field as it was, unlike the failures below, which store zero
    // counts and -1 positions.
    if (sync.outcome == SyncOutcome::too_short || sync.outcome == SyncOutcome::not_bits) {
        return;
    }
    if (sync.outcome != SyncOutcome::synchronised) {
        area.block_count = 0.0;
        area.all_groups = 0.0;
        area.first_a_block = -1.0;
        area.first_bit = -1.0;
        return;
    }
    area.block_count = as_double(sync.block_count);
    area.uncorrectable_count = as_double(sync.uncorrectable);
    // block_count has to be at most kRdsMaxBlocks, since the loop indexes the tables with it
    // directly.
    for (std::size_t b = 0; b < sync.block_count; ++b) {
        const RdsBlock& block = sync.blocks[b];
        // The enum's own numbers are stored, so renumbering BlockStatus or BlockType changes the
        // record.
        area.block_status[b] = static_cast<double>(static_cast<int>(block.status));
        area.block_type[b] = static_cast<double>(static_cast<int>(block.type));
        for (std::size_t i = 0; i < kRdsInfoBits; ++i) {
            // An info word of 0x8001 sets entries 0 and 15 and clears the rest.
            area.block_bits[b][i] = (block.info >> (kRdsInfoBits - 1 - i)) & 1U;
        }
    }
    area.first_a_block = sync.first_a == 0 ? -1.0 : as_double(sync.first_a);
    area.first_bit = as_double(sync.first_bit);
    area.e_indicator = sync.e_indicator;
    area.e_block_count = as_double(sync.e_blocks);
    // The difference is passed on as an unsigned size, so e_blocks must not exceed block_count; 80
    // blocks with 12 of type E give 68.
    area.non_e_blocks = as_double(sync.block_count - sync.e_blocks);
}

// Has to run after write_block_sync, which sets all_groups to 0 when synchronisation fails and
// would undo the count stored here.
void write_groups(const DecodedGroups& groups, RdsArea& area) {
    area.complete_groups = as_double(groups.complete_groups);
    area.all_groups = as_double(groups.all_groups);
    // Rows follow stored_groups, while the two counts above are stored as they were found.
    for (std::size_t g = 0; g < groups.stored_groups; ++g) {
        write_group_row(groups.groups[g], g, area);
    }
    area.call_letter_count = groups.call_letter_count;
    if (groups.zone != CountryZone::none) {
        // Only the name's characters: a shorter name leaves the rest of the field.
        const std::string_view name = rds_zone_name(groups.zone);
        // The copy does not check the 16 bytes of country_zone, so a zone name has to fit them.
        std::copy(name.begin(), name.end(), area.country_zone);
        area.country_zone_len = as_double(name.size());
    }
    area.e_message_count = as_double(groups.e_message_count);
    area.e_header_count = as_double(groups.e_headers);
    // 0 stands for no header block; the field then keeps its earlier value.
    if (groups.first_header_block != 0) {
        area.first_e_header_block = as_double(groups.first_header_block);
    }
    for (std::size_t m = 0; m < groups.stored_messages; ++m) {
        write_message_row(groups.messages[m], m, area);
    }
}

}  // namespace fmana
