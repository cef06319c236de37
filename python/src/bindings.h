#pragma once
// The parts of the compiled module _qel, each in a file of its own; qel_module.cpp puts them
// together. The module's Python face is the package qel (qel/*.py), which calls these.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/measurement_data.h"

namespace qel_python {

namespace py = pybind11;

// A measurement file that cannot be read or written: qel.FileError (an OSError) in Python.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A float64 array that keeps `values` alive without copying them: the vector moves into a
// capsule that the array holds as its base. Read-only, so that a measurement stays what was
// measured (and what its file will hold).
py::array_t<double> ArrayOf(std::vector<double>&& values);

// The measurement as the dictionary Measurement is built from: its settings and its arrays,
// the arrays moved out of `data`.
py::dict MeasurementDict(MeasurementData&& data);

void BindRuns(py::module_& m);          // run_binding.cpp
void BindMeasurements(py::module_& m);  // measurement_binding.cpp
void BindOutputs(py::module_& m);       // outputs_binding.cpp

}  // namespace qel_python
