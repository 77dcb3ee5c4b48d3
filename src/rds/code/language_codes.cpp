// SPDX-License-Identifier: Apache-2.0
#include "rds/code/language_codes.hpp"

#include <array>

namespace fmana {
namespace {

// IEC 62106, annex J, table J.1: European languages from 0x01 upwards,
// others from 0x7F downwards; 0x2C..0x3F and 0x41..0x44 are unassigned.
constexpr std::array<std::string_view, 128> kLanguages = {
    "Unknown",
    "Albanian",
    "Breton",
    "Catalan",
    "Croatian",
    "Welsh",
    "Czech",
    "Danish",  // 0x00
    "German",
    "English",
    "Spanish",
    "Esperanto",
    "Estonian",
    "Basque",
    "Faroese",
    "French",  // 0x08
    "Frisian",
    "Irish",
    "Gaelic",
    "Galician",
    "Icelandic",
    "Italian",
    "Lappish",
    "Latin",  // 0x10
    "Latvian",
    "Luxembourgian",
    "Lithuanian",
    "Hungarian",
    "Maltese",
    "Dutch",
    "Norwegian",  // 0x18
    "Occitan",    //
    "Polish",
    "Portuguese",
    "Romanian",
    "Romansh",
    "Serbian",
    "Slovak",
    "Slovene",
    "Finnish",  // 0x20
    "Swedish",
    "Turkish",
    "Flemish",
    "Walloon",
    "",
    "",
    "",
    "",  // 0x28
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 0x30
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 0x38
    "Background sound / clean feed",
    "",
    "",
    "",
    "",
    "Zulu",
    "Vietnamese",
    "Uzbek",  // 0x40
    "Urdu",
    "Ukrainian",
    "Thai",
    "Telugu",
    "Tatar",
    "Tamil",
    "Tadzhik",
    "Swahili",  // 0x48
    "Sranan Tongo",
    "Somali",
    "Sinhalese",
    "Shona",
    "Serbo-Croat",
    "Ruthenian",
    "Russian",  // 0x50
    "Quechua",  //
    "Pushtu",
    "Punjabi",
    "Persian",
    "Papamiento",
    "Oriya",
    "Nepali",
    "Ndebele",
    "Marathi",  // 0x58
    "Moldavian",
    "Malaysian",
    "Malagasay",
    "Macedonian",
    "Laotian",
    "Korean",
    "Khmer",
    "Kazakh",  // 0x60
    "Kannada",
    "Japanese",
    "Indonesian",
    "Hindi",
    "Hebrew",
    "Hausa",
    "Gurani",
    "Gujurati",  // 0x68
    "Greek",
    "Georgian",
    "Fulani",
    "Dari",
    "Chuvash",
    "Chinese",
    "Burmese",
    "Bulgarian",  // 0x70
    "Bengali",
    "Belorussian",
    "Bambora",
    "Azerbaijani",
    "Assamese",
    "Armenian",
    "Arabic",
    "Amharic",  // 0x78
};

}  // namespace

std::string_view rds_language_name(unsigned code) noexcept {
    return code < kLanguages.size() ? kLanguages[code] : std::string_view{};
}

}  // namespace fmana
