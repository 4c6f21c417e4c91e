// Per-frame calls through the interpreter's vector call: the library's
// cheapest operations take a few tens of microseconds at 1280x720, where the
// general dispatcher's cost (keyword handling, argument vectors) would show
// as percent.  Functions and methods registered this way parse their
// arguments here and raise what the dispatcher would.
#ifndef ZC_PY_FASTCALL_H
#define ZC_PY_FASTCALL_H

#include <climits>
#include <string>

#include "arrays.h"
#include "bindings.h"

namespace zcpy {

inline bool ParseArgs(const char* fn, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
               const char* const* names, int count, int required, PyObject** out) {
  for (int i = 0; i < count; ++i) out[i] = nullptr;
  if (nargs > count) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %d arguments (%zd given)", fn, count, nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    int j = 0;
    while (j < count && PyUnicode_CompareWithASCIIString(key, names[j]) != 0) ++j;
    if (j == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", fn, key);
      return false;
    }
    if (out[j]) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", fn, names[j]);
      return false;
    }
    out[j] = args[nargs + k];
  }
  for (int j = 0; j < required; ++j)
    if (!out[j]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", fn, names[j]);
      return false;
    }
  return true;
}

// C++ errors as Python exceptions, as the dispatcher would raise them.
template <class F>
PyObject* Guarded(F&& f) {
  try {
    return f().release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (py::builtin_exception& e) {
    e.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  }
  return nullptr;
}

inline std::string FormatArg(PyObject* o) {
  Py_ssize_t n;
  const char* s = PyUnicode_Check(o) ? PyUnicode_AsUTF8AndSize(o, &n) : nullptr;
  if (!s) {
    PyErr_Clear();
    throw py::type_error("format must be a str (one of FORMATS)");
  }
  return std::string(s, static_cast<size_t>(n));
}

inline bool FlipArg(PyObject* o) {
  if (!o) return false;
  const int t = PyObject_IsTrue(o);
  if (t < 0) throw py::error_already_set();
  return t != 0;
}

inline int IntArg(PyObject* o, const char* name) {
  if (!PyLong_Check(o)) throw py::type_error(std::string(name) + " must be an int");
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (overflow || v < INT_MIN || v > INT_MAX) Fail(std::string(name) + " is out of range");
  return static_cast<int>(v);
}

inline py::handle OutArg(PyObject* o) { return o ? py::handle(o) : py::none(); }

template <class F>
PyCFunction AsMethod(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f));
}

// The C++ object of a bound method's self, then `body(object, arguments)`.
template <class T, int N, class F>
PyObject* CallMethod(PyObject* self, const char* fn, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     const char* const (&names)[N], int required, F&& body) {
  PyObject* a[N];
  if (!ParseArgs(fn, args, nargs, kwnames, names, N, required, a)) return nullptr;
  return Guarded([&] { return body(py::cast<T&>(py::handle(self)), a); });
}

// The common per-frame method `fn($self, /, <input>, out=None, team=None)`:
// `(object.*method)(input, out, team)`.
template <class T, class R>
PyObject* CallOutTeamMethod(PyObject* self, const char* fn, const char* input, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames, R (T::*method)(py::handle, py::handle, CThreadTeam*)) {
  const char* const names[] = {input, "out", "team"};
  return CallMethod<T>(self, fn, args, nargs, kwnames, names, 1,
                       [method](T& o, PyObject** a) { return (o.*method)(a[0], OutArg(a[1]), TeamArg(a[2])); });
}

// Puts `def` on the class as a method (its docstring starts with
// "name($self, ...)\n--\n\n" for help() and inspect).
inline void AddMethod(py::handle cls, PyMethodDef* def) {
  py::object d = py::reinterpret_steal<py::object>(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), def));
  if (!d) throw py::error_already_set();
  py::setattr(cls, def->ml_name, d);
}

}  // namespace zcpy

#endif
