// SPDX-License-Identifier: Apache-2.0
// The installed C++ header: one fmana::Engine, its version text and defaults.
#include <fmana/engine.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

// Creates an engine from the installed library, checks its version text and then one default
// parameter, exiting with 1 at the first mismatch.
int main() {
    fmana::Engine engine;
    char text[fmana::kVersionTextBytes] = {};
    int length = 0;
    if (engine.get_api_version(text, length) != fmana::Status::ok ||
        std::strcmp(text, "1.2.15 (2009-09-29) QVT") != 0) {
        std::fprintf(stderr, "installed fmana::Engine: unexpected version text\n");
        return 1;
    }
    auto params = std::make_unique<ParamStruct>();
    // The status is tested first, so demodFs is read only after the call that fills in the
    // defaults has succeeded.
    if (engine.setting_param_default(*params) != fmana::Status::ok || params->named.demodFs != 127875.0) {
        std::fprintf(stderr, "installed fmana::Engine: unexpected defaults\n");
        return 1;
    }
    std::printf("installed fmana (C++): %s\n", text);
    return 0;
}
