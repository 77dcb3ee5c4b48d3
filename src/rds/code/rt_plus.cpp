// SPDX-License-Identifier: Apache-2.0
#include "rds/code/rt_plus.hpp"
#include "rds/code/rds_types.hpp"

namespace fmana {
namespace {

// Content types of the RT+ standard, annex A (codes 0..63).
constexpr std::array<std::string_view, 64> kContentTypes = {
    "dummy_class",
    "item.title",
    "item.album",
    "item.tracknumber",
    "item.artist",
    "item.composition",
    "item.movement",
    "item.conductor",
    "item.composer",
    "item.band",
    "item.comment",
    "item.genre",
    "info.news",
    "info.news.local",
    "info.stockmarket",
    "info.sport",
    "info.lottery",
    "info.horoscope",
    "info.daily_diversion",
    "info.health",
    "info.event",
    "info.scene",
    "info.cinema",
    "info.stupidity.machine",
    "info.date_time",
    "info.weather",
    "info.traffic",
    "info.alarm",
    "info.advertisement",
    "info.url",
    "info.other",
    "stationname.short",
    "stationname.long",
    "programme.now",
    "programme.next",
    "programme.part",
    "programme.host",
    "programme.editorial_staff",
    "programme.frequency",
    "programme.homepage",
    "programme.subchannel",
    "phone.hotline",
    "phone.studio",
    "phone.other",
    "sms.studio",
    "sms.other",
    "email.hotline",
    "email.studio",
    "email.other",
    "mms.other",
    "chat",
    "chat.centre",
    "vote.question",
    "vote.centre",
    "rfu.1",
    "rfu.2",
    "private.1",
    "private.2",
    "private.3",
    "place",
    "appointment",
    "identifier",
    "purchase",
    "get_data",
};

}  // namespace

RtPlusGroup rds_rt_plus(std::uint16_t block_b, std::uint16_t block_c, std::uint16_t block_d) noexcept {
    RtPlusGroup g;
    g.item_toggle = rds_field<12, 1>(block_b) != 0;
    g.item_running = rds_field<13, 1>(block_b) != 0;
    g.tags[0].content_type = (rds_field<14, 3>(block_b) << 3U) | rds_field<1, 3>(block_c);
    g.tags[0].start = rds_field<4, 6>(block_c);
    g.tags[0].length = rds_field<10, 6>(block_c) + 1U;
    g.tags[1].content_type = (rds_field<16, 1>(block_c) << 5U) | rds_field<1, 5>(block_d);
    g.tags[1].start = rds_field<6, 6>(block_d);
    g.tags[1].length = rds_field<12, 5>(block_d) + 1U;
    return g;
}

std::string_view rds_rt_plus_type_name(unsigned content_type) noexcept {
    return content_type < kContentTypes.size() ? kContentTypes[content_type] : std::string_view{};
}

}  // namespace fmana
