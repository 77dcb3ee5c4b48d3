// fmana::Engine — one analysis engine with its own working storage.
//
// The C exports share one process-wide engine and serialise their calls. A
// C++ caller that wants to analyse several captures in parallel makes one
// Engine per thread and calls the entry points on it; engines share nothing.
// Every entry point behaves exactly like the C export of the same name.
#pragma once

#include <fmana/fmana.h>

#include <memory>

namespace fmana {

struct Storage;

class FMANA_API Engine {
public:
    /// Allocates the engine's working storage (about 9 MB) once.
    /// Throws std::bad_alloc when it cannot.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    Engine(Engine&&) = delete;
    Engine& operator=(Engine&&) = delete;

    /// Version text into text[0..24] (23 characters, zero-filled), 24 into *length.
    /// Returns 0; 10 with nothing written when a pointer is null.
    int get_api_version(char* text, int* length) noexcept;

    /// The default parameter record into *params. Returns 0; 10 when params is null.
    int setting_param_default(ParamStruct* params) noexcept;

    /// RF spectrum of an I/Q capture (RF SpectrumBlock with emission mask) and
    /// the RF measurements (res->rf). Returns 0, 1 when the spectrum or the RF
    /// operation failed (message in res), 10 with res untouched when a record
    /// pointer or a needed sample array is null.
    int fm_vsa_rf_analysis(FmAnaRes* res, InputDataStruct* in, ParamStruct* params) noexcept;

    /// FM demodulation of an I/Q capture (res->demod, res->multiplex) and the
    /// multiplex spectrum from 0 Hz (res->mainSpectrum). Returns 0, 2 when the
    /// demodulation failed, 1 when the spectrum failed, 10 as above.
    int fm_vsa_fmdemod_spectrum(FmAnaRes* res, InputDataStruct* in, ParamStruct* params) noexcept;

    /// The engine's working storage, for fmana's own entry points and tests.
    [[nodiscard]] Storage& storage() noexcept { return *storage_; }

private:
    std::unique_ptr<Storage> storage_;
};

}  // namespace fmana
