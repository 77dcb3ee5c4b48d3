// SPDX-License-Identifier: Apache-2.0
#include "api/param_table.hpp"

#include <array>
#include <cstring>
#include <type_traits>

namespace fmana {
namespace {

// Derives the kind from the declared type: a double is one number, an array of double loses its
// extent and becomes numbers, and whatever is left counts as text. A field of another arithmetic
// type, such as an int, would therefore be listed as text.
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

// Name, offset, size and kind all come from the one member name, so an entry follows the
// declaration when a field is moved or resized, and a renamed field stops the build.
#define FMANA_FIELD(member)                                                  \
    ParamFieldInfo {                                                         \
#member, offsetof(ParamFields, member), sizeof(ParamFields::member), \
            kind_of < decltype(ParamFields::member)>()                       \
    }

// The array's length follows from the entries, but their order and completeness are kept by hand:
// the compiler does not notice a field of ParamFields that is missing or out of slot order here.
constexpr std::array kFields = {
    FMANA_FIELD(ifFilterBw),
    FMANA_FIELD(demodFs),
    FMANA_FIELD(demodHistory),
    FMANA_FIELD(demodHistoryLen),
    FMANA_FIELD(demodDecimOffset),
    FMANA_FIELD(demodLastPhase),
    FMANA_FIELD(startSample),
    FMANA_FIELD(stopSample),
    FMANA_FIELD(stereoDiffGain),
    FMANA_FIELD(subcarrierPhaseMode),
    FMANA_FIELD(stereoFs),
    FMANA_FIELD(forceStereo),
    FMANA_FIELD(rdsCarrierPhaseOffset),
    FMANA_FIELD(rdsCarrierFromPll),
    FMANA_FIELD(rdsPllGain),
    FMANA_FIELD(unusedSlot114),
    FMANA_FIELD(rdsHighPass),
    FMANA_FIELD(pilotRdsSidebandExcess_db),
    FMANA_FIELD(pilotRdsSidebandBalance_db),
    FMANA_FIELD(rdsBitInput),
    FMANA_FIELD(rdsSearchE),
    FMANA_FIELD(rdsEHeader),
    FMANA_FIELD(rdsPilotPhase),
    FMANA_FIELD(rdsPilotFreqOffset),
    FMANA_FIELD(pilotMinProminence_db),
    FMANA_FIELD(audioMode),
    FMANA_FIELD(maxHarmonic),
    FMANA_FIELD(toneRegionWidth_hz),
    FMANA_FIELD(toneKeepWithin_db),
    FMANA_FIELD(toneScanRise_db),
    FMANA_FIELD(audFreqL),
    FMANA_FIELD(audFreqH),
    FMANA_FIELD(toneFloorSmoothing),
    FMANA_FIELD(toneRunThreshold_db),
    FMANA_FIELD(toneSortKey),
    FMANA_FIELD(freqReportStep_hz),
    FMANA_FIELD(userToneFreq),
    FMANA_FIELD(userToneCount),
    FMANA_FIELD(freqTolerance),
    FMANA_FIELD(listedToneFreq),
    FMANA_FIELD(listedToneLevel),
    FMANA_FIELD(listedToneCount),
    FMANA_FIELD(tonePeakWidthFactor),
    FMANA_FIELD(toneSlopeFactor),
    FMANA_FIELD(footSlopeFactor),
    FMANA_FIELD(lastResBw_hz),
    FMANA_FIELD(delta_freq),
    FMANA_FIELD(lastNoiseBw_hz),
    FMANA_FIELD(leftToneFreq),
    FMANA_FIELD(leftToneCount),
    FMANA_FIELD(leftToneLevel),
    FMANA_FIELD(rightToneFreq),
    FMANA_FIELD(rightToneCount),
    FMANA_FIELD(rightToneLevel),
    FMANA_FIELD(crosstalkWindow),
    FMANA_FIELD(windowName),
    FMANA_FIELD(windowNameLen),
    FMANA_FIELD(resBw),
    FMANA_FIELD(fftPoints),
    FMANA_FIELD(fftOversampling),
    FMANA_FIELD(toneDetect),
    FMANA_FIELD(emissionMask),
    FMANA_FIELD(weightFilterCount),
    FMANA_FIELD(weightFilter1Name),
    FMANA_FIELD(weightFilter1Param),
    FMANA_FIELD(weightFilter2Name),
    FMANA_FIELD(weightFilter2Param),
    FMANA_FIELD(weightFilter3Name),
    FMANA_FIELD(weightFilter3Param),
    FMANA_FIELD(spectrumInvert),
    FMANA_FIELD(obwPercent),
    FMANA_FIELD(channelBw),
};

#undef FMANA_FIELD

}  // namespace

std::span<const ParamFieldInfo> param_fields() {
    // The table has static storage, so the span stays valid for the whole run.
    return kFields;
}

std::vector<double> param_numbers(const ParamStruct& params, const ParamFieldInfo& field) {
    // For numeric fields only. Their size is a whole number of doubles, so with 8-byte doubles a
    // 24-byte field gives three values and a single number gives one. The copy below writes
    // size_bytes bytes, which fits only because this division leaves no remainder.
    std::vector<double> values(field.size_bytes / sizeof(double));
    // Reads through the slot view, where a field at byte offset 16 starts at slot 2.
    std::memcpy(values.data(), &params.slot[field.first_slot()], field.size_bytes);
    return values;
}

std::string param_text(const ParamStruct& params, const ParamFieldInfo& field) {
    // The offset counts bytes from the start of ParamFields, so the pointer must be a char pointer
    // before it is added.
    const char* begin = reinterpret_cast<const char*>(&params.named) + field.offset_bytes;
    std::size_t n = 0;
    // The length test comes first, so a text that fills its field without a closing zero ends at
    // the field's edge and the next field is not read.
    while (n < field.size_bytes && begin[n] != '\0') {
        ++n;
    }
    // Built from pointer and length, since a zero at the end is not guaranteed; a field that
    // starts with a zero gives an empty string.
    return {begin, n};
}

}  // namespace fmana
