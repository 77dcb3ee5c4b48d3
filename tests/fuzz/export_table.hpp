// SPDX-License-Identifier: Apache-2.0
// The C exports a fuzz target can call, with the records each takes. To fuzz
// another export, add a line to kExports and its name to FMANA_FUZZ_EXPORTS in
// tests/fuzz/CMakeLists.txt (and a few seed files in corpus/fuzz_<name>/).
#pragma once

#include <fmana/fmana.h>

#include <cstddef>
#include <string_view>

namespace fmana::fuzz {

/// Bytes get_api_version may write: the version text and its zeros.
inline constexpr std::size_t kVersionTextBytes = 25;

/// Every record an export may take; any of the pointers may be null.
struct Records {
    FmAnaRes* res = nullptr;
    InputDataStruct* in = nullptr;
    ParamStruct* params = nullptr;
    FmAnaUserSettingsStruct* user = nullptr;
    FM_ANALYSIS_TYPE type = 0;
    RdsRefStringStruct* ref = nullptr;
    char* version_text = nullptr;  ///< kVersionTextBytes
    int* version_length = nullptr;
};

struct ExportEntry {
    std::string_view name;
    int (*call)(const Records& records);
    /// Samples per array the export may read when the count claims more:
    /// one engine call takes at most 65536; 0 for exports without samples.
    std::size_t max_samples_read;
    /// True when the export must leave InputDataStruct and the sample arrays
    /// as they were (the audio exports rewrite the mode and the pointers).
    bool input_read_only;
};

inline constexpr ExportEntry kExports[] = {
    {"get_api_version", [](const Records& r) { return get_api_version(r.version_text, r.version_length); }, 0, true},
    {"setting_param_default", [](const Records& r) { return setting_param_default(r.params); }, 0, true},
    {"fm_vsa_rf_analysis", [](const Records& r) { return fm_vsa_rf_analysis(r.res, r.in, r.params); },
     FMANA_MAX_INPUT_SAMPLES, true},
    {"fm_vsa_fmdemod_spectrum", [](const Records& r) { return fm_vsa_fmdemod_spectrum(r.res, r.in, r.params); },
     FMANA_MAX_INPUT_SAMPLES, true},
    {"audio_vsa_mono_analysis", [](const Records& r) { return audio_vsa_mono_analysis(r.res, r.in, r.params, r.user); },
     FMANA_MAX_INPUT_SAMPLES, false},
    {"audio_vsa_stereo_analysis",
     [](const Records& r) { return audio_vsa_stereo_analysis(r.res, r.in, r.params, r.user); }, FMANA_MAX_INPUT_SAMPLES,
     false},
    {"fm_vsa_mono_analysis", [](const Records& r) { return fm_vsa_mono_analysis(r.res, r.in, r.params, r.user); },
     FMANA_MAX_INPUT_SAMPLES, true},
    {"fm_vsa_stereo_analysis", [](const Records& r) { return fm_vsa_stereo_analysis(r.res, r.in, r.params, r.user); },
     FMANA_MAX_INPUT_SAMPLES, true},
    {"fm_vsa_analysis", [](const Records& r) { return fm_vsa_analysis(r.res, r.in, r.params, r.user); },
     FMANA_MAX_INPUT_SAMPLES, true},
};

/// The entry called name; a name without entry stops the build.
consteval const ExportEntry& find_export(std::string_view name) {
    for (const ExportEntry& entry : kExports) {
        if (entry.name == name) {
            return entry;
        }
    }
    throw "no such export in kExports";
}

/// The return codes an export may give (fmana.h).
inline bool documented_code(int code) {
    switch (code) {
        case FMANA_OK:
        case FMANA_ERR_SPECTRUM:
        case FMANA_ERR_DEMOD:
        case FMANA_ERR_AUDIO:
        case FMANA_ERR_STEREO:
        case FMANA_ERR_RDS:
        case FMANA_ERR_ARGUMENT:
        case FMANA_ERR_PILOT:
        case FMANA_ERR_MEMORY:
            return true;
        default:
            return false;
    }
}

}  // namespace fmana::fuzz
