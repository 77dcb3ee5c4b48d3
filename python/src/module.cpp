// SPDX-License-Identifier: Apache-2.0
// _fmana: the extension module under the fmana Python package.
#include "bindings.hpp"

PYBIND11_MODULE(_fmana, m) {
    m.doc() = "fmana measurement engine, capture files, recording analysis and test signals";
    fmana::python::add_engine(m);
    fmana::python::add_files(m);
    fmana::python::add_generator(m);
}
