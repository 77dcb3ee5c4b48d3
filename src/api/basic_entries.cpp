// SPDX-License-Identifier: Apache-2.0
// The two entry points that perform no analysis.
#include "api/entry_frame.hpp"

#include <fmana/engine.hpp>

#include <algorithm>

namespace fmana {

Status Engine::get_api_version(std::span<char, kVersionTextBytes> text, int& length) noexcept {
    Storage& storage = *storage_;
    run_defaults(storage);
    storage.result.version_tail[0] = '\0';  // the blank after the text
    length = FMANA_VERSION_BYTES;
    std::fill(text.begin(), text.end(), '\0');
    bounded_copy(text.first<FMANA_VERSION_BYTES>(), storage.result.version);
    return Status::ok;
}

Status Engine::setting_param_default(ParamStruct& params) noexcept {
    Storage& storage = *storage_;
    run_defaults(storage);
    storage.params = storage.result.params;
    params = storage.params;
    return Status::ok;
}

}  // namespace fmana
