// The two entry points that perform no analysis.
#include "api/entry_frame.hpp"

#include <fmana/engine.hpp>

#include <cstring>

namespace fmana {

int Engine::get_api_version(char* text, int* length) noexcept {
    if (text == nullptr || length == nullptr) {
        return FMANA_ERR_ARGUMENT;
    }
    Storage& storage = *storage_;
    run_defaults(storage);
    storage.result.version_tail[0] = '\0';  // the blank after the text
    *length = FMANA_VERSION_BYTES;
    std::memset(text, 0, FMANA_VERSION_BYTES + 1);
    bounded_copy({text, FMANA_VERSION_BYTES}, storage.result.version);
    return FMANA_OK;
}

int Engine::setting_param_default(ParamStruct* params) noexcept {
    if (params == nullptr) {
        return FMANA_ERR_ARGUMENT;
    }
    Storage& storage = *storage_;
    run_defaults(storage);
    storage.params = storage.result.params;
    *params = storage.params;
    return FMANA_OK;
}

}  // namespace fmana
