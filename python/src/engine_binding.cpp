// SPDX-License-Identifier: Apache-2.0
// _fmana.Engine: one fmana::Engine and one result record per Python object.
// run() calls an engine method with the GIL released, so engines on
// different threads analyze in parallel; the figures are then read from the
// record. The record is cleared before every call, as a fresh record would
// be, so a result never depends on the call before.
//
// One engine shared by several threads is serialised by its own lock, held
// from the copy of the parameters until the figures are read out, so no call
// sees another's record, parameters or I/Q buffers. A thread waits for the
// lock with the GIL released: the holder needs the GIL back to build its
// figures, and waiting with the GIL held would deadlock against it.
#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/stl.h>
#include <fmana/engine.hpp>
#include <fmana/param_table.hpp>

#include "bindings.hpp"

namespace fmana::python {
namespace {

py::dict param_slots() {
    py::dict slots;
    for (const ParamFieldInfo& field : kParamFields) {
        if (field.settable_by_name()) {
            slots[py::str(field.name.data(), field.name.size())] = field.first_slot();
        }
    }
    return slots;
}

void clear_signal(SignalBlock& block) {
    block.rate = 0.0;
    block.count = 0.0;
}

void clear_spectrum(SpectrumBlock& block) {
    block.valid = 0.0;
    block.rate = 0.0;
    block.points = 0.0;
    block.summary = SpectrumSummary{};
    block.toneCount = 0.0;
}

void clear_figures(FmAnaRes& res) {
    res.status = 0.0;
    std::memset(res.message, 0, sizeof res.message);
    res.messageLength = 0.0;
    res.demod = FmDemodArea{};
    res.rf = FmRfArea{};
    res.stereo = FmStereoArea{};
    std::memset(static_cast<void*>(&res.rds), 0, sizeof res.rds);
    res.audioMono = FmAudioArea{};
    res.audioLeft = FmAudioArea{};
    res.audioRight = FmAudioArea{};
    res.crosstalk = FmCrosstalkArea{};
    for (SignalBlock* block : {&res.rdsBaseband, &res.multiplex, &res.left, &res.right}) {
        clear_signal(*block);
    }
    for (SpectrumBlock* block : {&res.mainSpectrum, &res.leftSpectrum, &res.rightSpectrum, &res.rfSpectrum}) {
        clear_spectrum(*block);
    }
    res.rdsText = FmRdsTextArea{};
}

// What an analysis call of the binding has at hand; each export takes the
// part its parameter list names.
struct CallArguments {
    FmAnaRes& res;
    InputDataStruct& in;
    ParamStruct& params;
    FmAnaUserSettingsStruct& user;
    FM_ANALYSIS_TYPE analysis_type;
    RdsRefStringStruct* ref;
};

// Calls the engine method by the shape of its parameter list: (record, input,
// parameters), then the user settings, then the RDS analysis type and
// reference. The two exports that analyze nothing have no runner.
template <auto Method>
constexpr Status (*runner())(Engine&, CallArguments&) {
    using M = decltype(Method);
    if constexpr (std::is_invocable_v<M, Engine&, FmAnaRes&, InputDataStruct&, ParamStruct&>) {
        return [](Engine& e, CallArguments& a) { return (e.*Method)(a.res, a.in, a.params); };
    } else if constexpr (std::is_invocable_v<M, Engine&, FmAnaRes&, InputDataStruct&, ParamStruct&,
                                             FmAnaUserSettingsStruct&>) {
        return [](Engine& e, CallArguments& a) { return (e.*Method)(a.res, a.in, a.params, a.user); };
    } else if constexpr (std::is_invocable_v<M, Engine&, FmAnaRes&, InputDataStruct&, ParamStruct&,
                                             FmAnaUserSettingsStruct*, FM_ANALYSIS_TYPE, RdsRefStringStruct*>) {
        return [](Engine& e, CallArguments& a) {
            return (e.*Method)(a.res, a.in, a.params, &a.user, a.analysis_type, a.ref);
        };
    } else {
        return nullptr;
    }
}

struct Analysis {
    std::string_view name;  // the export's name
    Status (*run)(Engine&, CallArguments&);
};

// The analyses the binding offers are the export list itself: a new export
// is one more line there.
#define FMANA_PYTHON_ANALYSIS(name, parameters, arguments) Analysis{#name, runner<&Engine::name>()},
constexpr Analysis kAnalyses[] = {FMANA_EXPORTS(FMANA_PYTHON_ANALYSIS)};
#undef FMANA_PYTHON_ANALYSIS

const Analysis& analysis_named(const std::string& name) {
    for (const Analysis& analysis : kAnalyses) {
        if (analysis.run != nullptr && analysis.name == name) {
            return analysis;
        }
    }
    throw std::invalid_argument("unknown analysis '" + name + "'");
}

py::list analysis_names() {
    py::list names;
    for (const Analysis& analysis : kAnalyses) {
        if (analysis.run != nullptr) {
            names.append(std::string(analysis.name));
        }
    }
    return names;
}

py::dict return_codes() {
    py::dict codes;
    for (const Status status : kStatuses) {
        codes[py::int_(static_cast<int>(status))] = std::string(status_meaning(status));
    }
    return codes;
}

class PyEngine {
    // body() with this engine's lock held and the GIL held; the lock is
    // taken with the GIL released (see the top of the file). Defined before
    // the members whose return types are deduced from it.
    template <class Body>
    auto locked(const Body& body) const {
        std::optional<py::gil_scoped_release> unlocked(std::in_place);
        const std::lock_guard<std::mutex> hold(mutex_);
        unlocked.reset();
        return body();
    }

public:
    PyEngine() : res_(std::make_unique<FmAnaRes>()) {}

    py::array_t<double> defaults() {
        return locked([&] {
            ParamStruct params{};
            (void)engine_.setting_param_default(params);
            return py::array_t<double>(FMANA_PARAM_SLOTS, params.slot);
        });
    }

    std::string version() {
        return locked([&] {
            char text[kVersionTextBytes] = {};
            int length = 0;
            (void)engine_.get_api_version(std::span<char, kVersionTextBytes>(text), length);
            return std::string(text, strnlen(text, sizeof text));
        });
    }

    // Runs one analysis: (0, its figures as a dict) or (the engine's code, its
    // message). first/second are the I and Q (or left and right audio) arrays
    // of equal length; second may be None.
    py::tuple run(const std::string& name, const DoubleArray& first, const std::optional<DoubleArray>& second,
                  double rate_hz, double array_mode, const DoubleArray& params, const DoubleArray& tone_hz,
                  const DoubleArray& tone_channel, int analysis_type, const std::optional<std::string>& ref_text) {
        if (second && second->size() != first.size()) {
            throw std::invalid_argument("the two sample arrays differ in length");
        }
        InputDataStruct in{};
        in.sampleCount = static_cast<double>(first.size());
        in.samplingRate = rate_hz;
        in.arrayMode = array_mode;
        // The engine reads the arrays only; the C record type is not const.
        in.firstArray = const_cast<double*>(first.data());
        in.secondArray = second ? const_cast<double*>(second->data()) : nullptr;
        const Analysis& call = analysis_named(name);
        return locked(
            [&] { return outcome(call, in, params, tone_hz, tone_channel, analysis_type, ref_text, nullptr); });
    }

    // The same on a complex I/Q array, split into I and Q by this engine
    // (its buffers grow once to the largest capture and are reused).
    py::tuple run_iq(const std::string& name, const ComplexArray& iq, double rate_hz, const DoubleArray& params,
                     const DoubleArray& tone_hz, const DoubleArray& tone_channel, int analysis_type,
                     const std::optional<std::string>& ref_text) {
        const Analysis& call = analysis_named(name);
        return locked([&] {
            const auto n = static_cast<std::size_t>(iq.size());
            if (i_.size() < n) {
                i_.resize(n);
                q_.resize(n);
            }
            InputDataStruct in{};
            in.sampleCount = static_cast<double>(n);
            in.samplingRate = rate_hz;
            in.firstArray = i_.data();
            in.secondArray = q_.data();
            return outcome(call, in, params, tone_hz, tone_channel, analysis_type, ref_text, iq.data());
        });
    }

    [[nodiscard]] std::string message() const {
        return locked([&] { return message_text(); });
    }
    [[nodiscard]] py::bytes raw() const {
        return locked([&] { return py::bytes(reinterpret_cast<const char*>(res_.get()), sizeof(FmAnaRes)); });
    }

    // read(record) under the engine's lock: figures of the last call, never
    // of a call another thread is running.
    template <class Read>
    [[nodiscard]] auto read(const Read& read_record) const {
        return locked([&] { return read_record(*res_); });
    }

private:
    [[nodiscard]] std::string message_text() const {
        const std::size_t length = strnlen(res_->message, sizeof res_->message);
        return {res_->message, length};
    }

    py::tuple outcome(const Analysis& call, InputDataStruct& in, const DoubleArray& params, const DoubleArray& tone_hz,
                      const DoubleArray& tone_channel, int analysis_type, const std::optional<std::string>& ref_text,
                      const std::complex<double>* iq) {
        const int code = execute(call, in, params, tone_hz, tone_channel, analysis_type, ref_text, iq);
        if (code != 0) {
            return py::make_tuple(code, message_text());
        }
        return py::make_tuple(code, call_figures(call.name, *res_));
    }

    int execute(const Analysis& call, InputDataStruct& in, const DoubleArray& params, const DoubleArray& tone_hz,
                const DoubleArray& tone_channel, int analysis_type, const std::optional<std::string>& ref_text,
                const std::complex<double>* iq) {
        if (params.size() != FMANA_PARAM_SLOTS) {
            throw std::invalid_argument("params must hold " + std::to_string(FMANA_PARAM_SLOTS) + " values");
        }
        if (tone_hz.size() != tone_channel.size() || tone_hz.size() > FMANA_USER_TONE_PLACES) {
            throw std::invalid_argument("tones: at most 60 frequencies, each with its channel");
        }
        std::memcpy(&params_, params.data(), sizeof params_);
        user_ = FmAnaUserSettingsStruct{};
        user_.toneCount = static_cast<std::int32_t>(tone_hz.size());
        std::memcpy(user_.toneFreq, tone_hz.data(), static_cast<std::size_t>(tone_hz.size()) * sizeof(double));
        std::memcpy(user_.toneChannel, tone_channel.data(),
                    static_cast<std::size_t>(tone_channel.size()) * sizeof(double));
        RdsRefStringStruct ref{};
        if (ref_text) {
            const std::size_t n = std::min(ref_text->size(), sizeof ref.refText - 1);
            std::memcpy(ref.refText, ref_text->data(), n);
            ref.refTextLen = static_cast<double>(n + 1);
        }
        Status status = Status::ok;
        {
            py::gil_scoped_release unlocked;
            if (iq != nullptr) {
                split_iq(iq, static_cast<std::size_t>(in.sampleCount));
            }
            clear_figures(*res_);
            CallArguments arguments{*res_, in, params_, user_, analysis_type, ref_text ? &ref : nullptr};
            status = call.run(engine_, arguments);
        }
        return static_cast<int>(status);
    }

    // I and Q of a complex array into the reused buffers, one pass with no
    // aliasing between the three (the compiler vectorises it without checks).
    void split_iq(const std::complex<double>* iq, std::size_t n) {
        const double* __restrict from = reinterpret_cast<const double*>(iq);  // complex: re, im (array-oriented access)
        double* __restrict i = i_.data();
        double* __restrict q = q_.data();
        for (std::size_t k = 0; k < n; ++k) {
            i[k] = from[2 * k];
            q[k] = from[2 * k + 1];
        }
    }

    Engine engine_;
    std::unique_ptr<FmAnaRes> res_;
    ParamStruct params_{};
    FmAnaUserSettingsStruct user_{};
    std::vector<double> i_;
    std::vector<double> q_;
    mutable std::mutex mutex_;
};

}  // namespace

void add_engine(py::module_& m) {
    m.def("param_slots", &param_slots, "Slot numbers of the parameters settable by name");
    m.attr("PARAM_SLOTS") = static_cast<int>(FMANA_PARAM_SLOTS);
    m.attr("MAX_INPUT_SAMPLES") = static_cast<int>(FMANA_MAX_INPUT_SAMPLES);
    m.attr("ANALYSES") = analysis_names();
    m.attr("RETURN_CODES") = return_codes();
    py::class_<PyEngine>(m, "Engine")
        .def(py::init<>())
        .def("defaults", &PyEngine::defaults)
        .def("version", &PyEngine::version)
        .def("run", &PyEngine::run, py::arg("name"), py::arg("first"), py::arg("second"), py::arg("rate_hz"),
             py::arg("array_mode"), py::arg("params"), py::arg("tone_hz"), py::arg("tone_channel"),
             py::arg("analysis_type") = 0, py::arg("ref") = py::none())
        .def("run_iq", &PyEngine::run_iq, py::arg("name"), py::arg("iq"), py::arg("rate_hz"), py::arg("params"),
             py::arg("tone_hz"), py::arg("tone_channel"), py::arg("analysis_type") = 0, py::arg("ref") = py::none())
        .def("message", &PyEngine::message)
        .def("raw", &PyEngine::raw)
        .def("rf", [](const PyEngine& e) { return e.read([](const FmAnaRes& r) { return rf_figures(r.rf); }); })
        .def("demod",
             [](const PyEngine& e) { return e.read([](const FmAnaRes& r) { return demod_figures(r.demod); }); })
        .def("stereo",
             [](const PyEngine& e) { return e.read([](const FmAnaRes& r) { return stereo_figures(r.stereo); }); })
        .def("crosstalk",
             [](const PyEngine& e) { return e.read([](const FmAnaRes& r) { return crosstalk_values(r.crosstalk); }); })
        .def("rds", [](const PyEngine& e) { return e.read([](const FmAnaRes& r) { return rds_figures(r); }); })
        .def("spectrum",
             [](const PyEngine& e, const std::string& which) {
                 const SpectrumBlock FmAnaRes::*block = which == "rf"      ? &FmAnaRes::rfSpectrum
                                                        : which == "main"  ? &FmAnaRes::mainSpectrum
                                                        : which == "left"  ? &FmAnaRes::leftSpectrum
                                                        : which == "right" ? &FmAnaRes::rightSpectrum
                                                                           : nullptr;
                 if (block == nullptr) {
                     throw std::invalid_argument("unknown spectrum '" + which + "'");
                 }
                 return e.read([&](const FmAnaRes& r) { return spectrum_figures(r.*block); });
             })
        .def("audio",
             [](const PyEngine& e, const std::string& which) {
                 const FmAudioArea FmAnaRes::*area = which == "mono"    ? &FmAnaRes::audioMono
                                                     : which == "left"  ? &FmAnaRes::audioLeft
                                                     : which == "right" ? &FmAnaRes::audioRight
                                                                        : nullptr;
                 if (area == nullptr) {
                     throw std::invalid_argument("unknown audio channel '" + which + "'");
                 }
                 return e.read([&](const FmAnaRes& r) { return audio_figures(r.*area); });
             })
        .def("signal", [](const PyEngine& e, const std::string& which) {
            const SignalBlock FmAnaRes::*block = which == "multiplex"      ? &FmAnaRes::multiplex
                                                 : which == "left"         ? &FmAnaRes::left
                                                 : which == "right"        ? &FmAnaRes::right
                                                 : which == "rds_baseband" ? &FmAnaRes::rdsBaseband
                                                                           : nullptr;
            if (block == nullptr) {
                throw std::invalid_argument("unknown signal '" + which + "'");
            }
            return e.read([&](const FmAnaRes& r) { return signal_figures(r.*block); });
        });
}

}  // namespace fmana::python
