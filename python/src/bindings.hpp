// SPDX-License-Identifier: Apache-2.0
// The parts of the _fmana extension module, each adding its functions.
#pragma once

#include <complex>

#include <fmana/fmana.h>
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace fmana::python {

namespace py = pybind11;

/// A float64 array as the engine reads it: contiguous, converted when needed.
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
/// A complex128 array, likewise.
using ComplexArray = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;


void add_engine(py::module_& m);
void add_files(py::module_& m);
void add_generator(py::module_& m);

/// The figures of the caller's result record, as Python objects (copies).
[[nodiscard]] py::dict spectrum_figures(const SpectrumBlock& block);
[[nodiscard]] py::dict audio_figures(const FmAudioArea& area);
[[nodiscard]] py::dict signal_figures(const SignalBlock& block);
[[nodiscard]] py::dict demod_figures(const FmDemodArea& area);
[[nodiscard]] py::dict rf_figures(const FmRfArea& area);
[[nodiscard]] py::dict stereo_figures(const FmStereoArea& area);
[[nodiscard]] py::dict rds_figures(const FmAnaRes& res);
[[nodiscard]] py::array_t<double> crosstalk_values(const FmCrosstalkArea& area);
/// Everything an analysis gives, as the Python Engine method returns it
/// (built in one call: a call into the extension costs microseconds when the
/// engine's working storage has pushed the interpreter's data out of the caches).
/// export is the analysis's export name (fm_vsa_rf_analysis ...); an export
/// without figures of its own gives its record's status.
[[nodiscard]] py::dict call_figures(std::string_view export_name, const FmAnaRes& res);

}  // namespace fmana::python
