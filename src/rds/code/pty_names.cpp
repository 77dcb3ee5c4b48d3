// SPDX-License-Identifier: Apache-2.0
#include "rds/code/pty_names.hpp"

#include <array>

namespace fmana {
namespace {

// IEC 62106, annex F, table F.1 (the 16-character display names).
constexpr std::array<std::string_view, 32> kRds = {
    "None",
    "News",
    "Current affairs",
    "Information",
    "Sport",
    "Education",
    "Drama",
    "Culture",
    "Science",
    "Varied",
    "Pop music",
    "Rock music",
    "Easy listening",
    "Light classical",
    "Serious classical",
    "Other music",
    "Weather",
    "Finance",
    "Children's programmes",
    "Social affairs",
    "Religion",
    "Phone-in",
    "Travel",
    "Leisure",
    "Jazz music",
    "Country music",
    "National music",
    "Oldies music",
    "Folk music",
    "Documentary",
    "Alarm test",
    "Alarm",
};

// NRSC-4-B, annex F (the 16-character display names).
constexpr std::array<std::string_view, 32> kRbds = {
    "None",
    "News",
    "Information",
    "Sports",
    "Talk",
    "Rock",
    "Classic Rock",
    "Adult Hits",
    "Soft Rock",
    "Top 40",
    "Country",
    "Oldies",
    "Soft",
    "Nostalgia",
    "Jazz",
    "Classical",
    "Rhythm and Blues",
    "Soft Rhythm and Blues",
    "Language",
    "Religious Music",
    "Religious Talk",
    "Personality",
    "Public",
    "College",
    "Spanish Talk",
    "Spanish Music",
    "Hip Hop",
    "Unassigned",
    "Unassigned",
    "Weather",
    "Emergency Test",
    "Emergency",
};

}  // namespace

std::string_view rds_pty_name(unsigned code, bool rbds) noexcept {
    const auto& table = rbds ? kRbds : kRds;
    return code < table.size() ? table[code] : std::string_view("Unknown");
}

}  // namespace fmana
