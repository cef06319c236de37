#pragma once
// The parts of the compiled module _qel, each in a file of its own; qel_module.cpp puts them
// together. The module's Python face is the package qel (qel/*.py), which calls these.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/measurement_data.h"

namespace qel_python {

namespace py = pybind11;

// A measurement file that cannot be read or written: qel.FileError (an OSError) in Python.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An array that keeps `values` alive without copying them: the vector moves into a capsule
// that the array holds as its base. Read-only, so that a measurement stays what was measured
// (and what its file will hold).
template <typename T, typename A>
py::array_t<T> ArrayOf(std::vector<T, A>&& values) {
    auto* owned = new std::vector<T, A>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T, A>*>(p); });
    py::array_t<T> array(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// The values of a one-dimensional array of numbers (any dtype NumPy converts to T), copied.
template <typename T, typename A = std::allocator<T>>
std::vector<T, A> VectorOf(const py::handle& value, const char* name) {
    if (value.is_none()) return {};
    const auto array = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(value);
    if (!array || array.ndim() != 1) throw py::value_error(std::string(name) + " is not an array of numbers");
    return std::vector<T, A>(array.data(), array.data() + array.size());
}

// The measurement as the dictionary Measurement is built from: its settings and its arrays,
// the arrays moved out of `data`.
py::dict MeasurementDict(MeasurementData&& data);

void BindRuns(py::module_& m);          // run_binding.cpp
void BindMeasurements(py::module_& m);  // measurement_binding.cpp
void BindOutputs(py::module_& m);       // outputs_binding.cpp
void BindSweeps(py::module_& m);        // sweep_binding.cpp
void BindLogs(py::module_& m);          // log_binding.cpp

}  // namespace qel_python
