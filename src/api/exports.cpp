// The C exports. They share one process-wide engine; a mutex serialises
// calls, so overlapping calls from several threads wait for each other
// instead of corrupting the shared storage. Nothing is thrown across this
// boundary.
#include <fmana/engine.hpp>
#include <fmana/fmana.h>

#include <mutex>
#include <new>

namespace {

std::mutex& engine_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Made on first use; if its storage cannot be allocated the call fails and
// the next call tries again.
fmana::Engine& shared_engine() {
    static fmana::Engine engine;
    return engine;
}

template <typename Call>
int with_shared_engine(Call&& call) noexcept {
    try {
        const std::lock_guard lock(engine_mutex());
        return call(shared_engine());
    } catch (...) {
        return FMANA_ERR_ARGUMENT;
    }
}

}  // namespace

extern "C" {

FMANA_API int get_api_version(char* text, int* length) {
    return with_shared_engine([&](fmana::Engine& engine) { return engine.get_api_version(text, length); });
}

FMANA_API int setting_param_default(ParamStruct* params) {
    return with_shared_engine([&](fmana::Engine& engine) { return engine.setting_param_default(params); });
}

FMANA_API int fm_vsa_rf_analysis(FmAnaRes* res, InputDataStruct* in, ParamStruct* params) {
    return with_shared_engine([&](fmana::Engine& engine) { return engine.fm_vsa_rf_analysis(res, in, params); });
}

FMANA_API int fm_vsa_fmdemod_spectrum(FmAnaRes* res, InputDataStruct* in, ParamStruct* params) {
    return with_shared_engine([&](fmana::Engine& engine) { return engine.fm_vsa_fmdemod_spectrum(res, in, params); });
}

}  // extern "C"
