// SPDX-License-Identifier: Apache-2.0
// The named fields of the parameter record, in slot order, with what each one
// is for: tools that list, read or set parameters by name use this table, so
// a field added to ParamFields is one line here. Header-only: it needs
// nothing from the library but the record's layout.
#pragma once

#include <fmana/fmana.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fmana {

struct ParamFieldInfo {
    enum class Kind { number, numbers, text };
    /// What the field is for, which tells a binding whether a caller may set
    /// it by name.
    enum class Role {
        setting,       ///< one number the caller sets by name
        text_setting,  ///< a name given as text, or the length, count or value that goes with it
        tone_list,     ///< a list of tones, filled from the tone arguments of a call
        state,         ///< carried from one block to the next by the demodulator
        result,        ///< written by an analysis for the caller to read
        unused,        ///< kept for the layout, echoed only
    };
    std::string_view name;
    std::size_t offset_bytes;
    std::size_t size_bytes;
    Kind kind;
    Role role;

    [[nodiscard]] constexpr std::size_t first_slot() const { return offset_bytes / sizeof(double); }
    [[nodiscard]] constexpr std::size_t slot_count() const {
        return (size_bytes + sizeof(double) - 1) / sizeof(double);
    }
    /// A number the caller may set by name (a binding's keyword arguments).
    [[nodiscard]] constexpr bool settable_by_name() const { return role == Role::setting && kind == Kind::number; }
};

namespace param_table_detail {
template <typename Field>
constexpr ParamFieldInfo::Kind kind_of() {
    if constexpr (std::is_same_v<Field, double>) {
        return ParamFieldInfo::Kind::number;
    } else if constexpr (std::is_same_v<std::remove_extent_t<Field>, double>) {
        return ParamFieldInfo::Kind::numbers;
    } else {
        return ParamFieldInfo::Kind::text;
    }
}
}  // namespace param_table_detail

#define FMANA_PARAM_FIELD(member, field_role)                                                                \
    ParamFieldInfo {                                                                                         \
#member, offsetof(ParamFields, member), sizeof(ParamFields::member),                                 \
            param_table_detail::kind_of < decltype(ParamFields::member)>(), ParamFieldInfo::Role::field_role \
    }

/// Every field of ParamFields, in slot order, padding excluded.
inline constexpr std::array kParamFields = {
    FMANA_PARAM_FIELD(ifFilterBw, setting),
    FMANA_PARAM_FIELD(demodFs, setting),
    FMANA_PARAM_FIELD(demodHistory, state),
    FMANA_PARAM_FIELD(demodHistoryLen, state),
    FMANA_PARAM_FIELD(demodDecimOffset, state),
    FMANA_PARAM_FIELD(demodLastPhase, state),
    FMANA_PARAM_FIELD(startSample, setting),
    FMANA_PARAM_FIELD(stopSample, setting),
    FMANA_PARAM_FIELD(stereoDiffGain, setting),
    FMANA_PARAM_FIELD(subcarrierPhaseMode, setting),
    FMANA_PARAM_FIELD(stereoFs, setting),
    FMANA_PARAM_FIELD(forceStereo, setting),
    FMANA_PARAM_FIELD(rdsCarrierPhaseOffset, setting),
    FMANA_PARAM_FIELD(rdsCarrierFromPll, setting),
    FMANA_PARAM_FIELD(rdsPllGain, setting),
    FMANA_PARAM_FIELD(unusedSlot114, unused),
    FMANA_PARAM_FIELD(rdsHighPass, setting),
    FMANA_PARAM_FIELD(pilotRdsSidebandExcess_db, setting),
    FMANA_PARAM_FIELD(pilotRdsSidebandBalance_db, setting),
    FMANA_PARAM_FIELD(rdsBitInput, setting),
    FMANA_PARAM_FIELD(rdsSearchE, setting),
    FMANA_PARAM_FIELD(rdsEHeader, text_setting),
    FMANA_PARAM_FIELD(rdsPilotPhase, setting),
    FMANA_PARAM_FIELD(rdsPilotFreqOffset, setting),
    FMANA_PARAM_FIELD(pilotMinProminence_db, setting),
    FMANA_PARAM_FIELD(audioMode, setting),
    FMANA_PARAM_FIELD(maxHarmonic, setting),
    FMANA_PARAM_FIELD(toneRegionWidth_hz, setting),
    FMANA_PARAM_FIELD(toneKeepWithin_db, setting),
    FMANA_PARAM_FIELD(toneScanRise_db, setting),
    FMANA_PARAM_FIELD(audFreqL, setting),
    FMANA_PARAM_FIELD(audFreqH, setting),
    FMANA_PARAM_FIELD(toneFloorSmoothing, setting),
    FMANA_PARAM_FIELD(toneRunThreshold_db, setting),
    FMANA_PARAM_FIELD(toneSortKey, setting),
    FMANA_PARAM_FIELD(freqReportStep_hz, setting),
    FMANA_PARAM_FIELD(userToneFreq, tone_list),
    FMANA_PARAM_FIELD(userToneCount, tone_list),
    FMANA_PARAM_FIELD(freqTolerance, setting),
    FMANA_PARAM_FIELD(listedToneFreq, tone_list),
    FMANA_PARAM_FIELD(listedToneLevel, tone_list),
    FMANA_PARAM_FIELD(listedToneCount, tone_list),
    FMANA_PARAM_FIELD(tonePeakWidthFactor, setting),
    FMANA_PARAM_FIELD(toneSlopeFactor, setting),
    FMANA_PARAM_FIELD(footSlopeFactor, setting),
    FMANA_PARAM_FIELD(lastResBw_hz, result),
    FMANA_PARAM_FIELD(delta_freq, result),
    FMANA_PARAM_FIELD(lastNoiseBw_hz, result),
    FMANA_PARAM_FIELD(leftToneFreq, tone_list),
    FMANA_PARAM_FIELD(leftToneCount, tone_list),
    FMANA_PARAM_FIELD(leftToneLevel, tone_list),
    FMANA_PARAM_FIELD(rightToneFreq, tone_list),
    FMANA_PARAM_FIELD(rightToneCount, tone_list),
    FMANA_PARAM_FIELD(rightToneLevel, tone_list),
    FMANA_PARAM_FIELD(crosstalkWindow, setting),
    FMANA_PARAM_FIELD(windowName, text_setting),
    FMANA_PARAM_FIELD(windowNameLen, text_setting),
    FMANA_PARAM_FIELD(resBw, setting),
    FMANA_PARAM_FIELD(fftPoints, setting),
    FMANA_PARAM_FIELD(fftOversampling, setting),
    FMANA_PARAM_FIELD(toneDetect, setting),
    FMANA_PARAM_FIELD(emissionMask, setting),
    FMANA_PARAM_FIELD(weightFilterCount, text_setting),
    FMANA_PARAM_FIELD(weightFilter1Name, text_setting),
    FMANA_PARAM_FIELD(weightFilter1Param, text_setting),
    FMANA_PARAM_FIELD(weightFilter2Name, text_setting),
    FMANA_PARAM_FIELD(weightFilter2Param, text_setting),
    FMANA_PARAM_FIELD(weightFilter3Name, text_setting),
    FMANA_PARAM_FIELD(weightFilter3Param, text_setting),
    FMANA_PARAM_FIELD(spectrumInvert, setting),
    FMANA_PARAM_FIELD(obwPercent, setting),
    FMANA_PARAM_FIELD(channelBw, setting),
};

#undef FMANA_PARAM_FIELD

[[nodiscard]] inline std::span<const ParamFieldInfo> param_fields() {
    return kParamFields;
}

/// The numbers of a numeric field.
[[nodiscard]] inline std::vector<double> param_numbers(const ParamStruct& params, const ParamFieldInfo& field) {
    std::vector<double> values(field.size_bytes / sizeof(double));
    std::memcpy(values.data(), &params.slot[field.first_slot()], field.size_bytes);
    return values;
}

/// The text of a text field up to its first zero (a trailing blank kept).
[[nodiscard]] inline std::string param_text(const ParamStruct& params, const ParamFieldInfo& field) {
    const char* begin = reinterpret_cast<const char*>(&params.named) + field.offset_bytes;
    std::size_t n = 0;
    while (n < field.size_bytes && begin[n] != '\0') {
        ++n;
    }
    return {begin, n};
}

}  // namespace fmana
