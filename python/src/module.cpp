// The extension module zetconv2._zetconv2; the package's __init__ re-exports it.
#include <cstring>
#include <string>

#include "ZetConv2.h"
#include "arrays.h"
#include "bindings.h"
#include "fastcall.h"

namespace zcpy {

namespace {

// Entry point in the interpreter's fast-call form, a pattern repeated by the other two wrappers
// below. ParseArgs sorts positional and keyword values into a[] by their place in names, leaving
// nullptr for each one omitted, and the lambda turns those pointers into C++ arguments. The
// unnamed first parameter is null, since AddConversions binds no self.
PyObject* FastToI420(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"frame", "format", "flip", "out", "team"};
  PyObject* a[5];
  // The counts 5 and 2 must agree with names and a[]: frame and format are required, the rest
  // optional. For to_i420(f, "RGB24", team=t), a[0], a[1] and a[4] are set while a[2] and a[3]
  // stay null. On failure ParseArgs has already set the Python error, so returning nullptr is
  // enough.
  if (!ParseArgs("to_i420", args, nargs, kwnames, names, 5, 2, a)) return nullptr;
  // The argument helpers run inside Guarded because they throw C++ exceptions, which must not pass
  // through the interpreter's C frames.
  return Guarded([&] { return ToI420(a[0], FormatArg(a[1]), FlipArg(a[2]), OutArg(a[3]), TeamArg(a[4])); });
}

PyObject* FastFromI420(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The order here is the positional order of the Python signature and fixes the indices used
  // below: format is a[3] and team is a[6]. Adding a name means changing the array size, both
  // counts and those indices together.
  static const char* const names[] = {"y", "u", "v", "format", "flip", "out", "team"};
  PyObject* a[7];
  // The three planes and format are required, so a call that omits v fails here with a TypeError
  // naming it.
  if (!ParseArgs("from_i420", args, nargs, kwnames, names, 7, 4, a)) return nullptr;
  return Guarded([&] {
    return FromI420(a[0], a[1], a[2], FormatArg(a[3]), FlipArg(a[4]), OutArg(a[5]), TeamArg(a[6]));
  });
}

// Takes the same five arguments as to_i420 at the same indices, two of them required.
PyObject* FastToRgb32(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"frame", "format", "flip", "out", "team"};
  PyObject* a[5];
  if (!ParseArgs("to_rgb32", args, nargs, kwnames, names, 5, 2, a)) return nullptr;
  return Guarded([&] { return ToRgb32(a[0], FormatArg(a[1]), FlipArg(a[2]), OutArg(a[3]), TeamArg(a[4])); });
}

// Docstrings start with the signature, for help() and inspect.
PyMethodDef kConversions[] = {
    {"to_i420", AsMethod(FastToI420), METH_FASTCALL | METH_KEYWORDS,
     "to_i420(frame, format, flip=False, out=None, team=None)\n--\n\n"
     "Converts a packed frame to planar 4:2:0; returns (y, u, v).\n"
     "\n"
     "frame: an array of `format` (see FORMATS; names are case-insensitive):\n"
     "  RGB32, XRGB, RGBX, XBGR: (H, W, 4) uint8;  RGB24: (H, W, 3) uint8;\n"
     "  RGB555, RGB565: (H, W) little-endian uint16, or (H, W, 2) uint8;\n"
     "  YUY2, UYVY: (H, W, 2) uint8, W even (rows of whole pixel pairs).\n"
     "Rows may have any positive step (crops and padded rows are read in place);\n"
     "other layouts are copied first.  Any H and W: odd sizes give chroma planes\n"
     "of ceil(H/2) x ceil(W/2).\n"
     "flip: the frame is stored bottom-up (row 0 is the picture's bottom row).\n"
     "out: (y, u, v) arrays of shapes (H, W), (ceil(H/2), ceil(W/2)) x 2 (u and v\n"
     "with the same row step), or one (H * 3 / 2, W) block for even sizes; the\n"
     "planes written are returned.\n"
     "team: a ThreadTeam to convert in row bands on several cores (same bytes).\n"
     "ValueError for a wrong shape, dtype or format name.\n"},
    {"from_i420", AsMethod(FastFromI420), METH_FASTCALL | METH_KEYWORDS,
     "from_i420(y, u, v, format, flip=False, out=None, team=None)\n--\n\n"
     "Converts planar 4:2:0 to a packed frame of `format`; returns the frame.\n"
     "\n"
     "y: (H, W) uint8; u (Cb) and v (Cr): (ceil(H/2), ceil(W/2)) uint8.  The frame\n"
     "is (H, W, 4) uint8 for RGB32/XRGB/RGBX/XBGR, (H, W, 3) for RGB24, (H, W)\n"
     "little-endian uint16 for RGB555/RGB565 (out may also be (H, W, 2) uint8), and\n"
     "(H, 2 * ceil(W/2), 2) uint8 for YUY2/UYVY.  The fourth byte of the 4-byte\n"
     "formats is 255.\n"
     "flip: write the frame bottom-up.  out: an array of that shape, returned.\n"
     "team: a ThreadTeam to convert in row bands on several cores (same bytes).\n"},
    {"to_rgb32", AsMethod(FastToRgb32), METH_FASTCALL | METH_KEYWORDS,
     "to_rgb32(frame, format, flip=False, out=None, team=None)\n--\n\n"
     "Repacks an RGB24 ((H, W, 3) uint8), RGB555 or RGB565 ((H, W) little-endian\n"
     "uint16 or (H, W, 2) uint8) frame to RGB32 ((H, W, 4) uint8; the fourth byte\n"
     "is 255 for RGB24 and 0 for the 16-bit formats).  flip: the source is stored\n"
     "bottom-up.  out: a C-contiguous (H, W, 4) uint8 array, returned.  team: a\n"
     "ThreadTeam to repack in row bands (same bytes).\n"},
};

// The loop variable is a reference on purpose: the function object keeps the address of its
// PyMethodDef, so that address must lie in the static table and not in a local copy.
void AddConversions(py::module_& m) {
  for (PyMethodDef& d : kConversions) {
    // PyCFunction_NewEx returns a new reference, which reinterpret_steal takes over without
    // another increment. A null result means a Python error is pending, and error_already_set
    // carries it out of the module's initialisation.
    py::object f = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&d, nullptr, m.attr("__name__").ptr()));
    if (!f) throw py::error_already_set();
    m.add_object(d.ml_name, f);
  }
}

}  // namespace

}  // namespace zcpy

// The name given here must match the file name the interpreter imports, because it forms the init
// symbol.
PYBIND11_MODULE(_zetconv2, m) {
  using namespace zcpy;
  m.doc() = "ZetConv2 on numpy arrays (the extension module; import zetconv2).";
  m.attr("__version__") = ZC_PY_VERSION;
  py::list formats;
  for (const std::string& f : FormatNames()) formats.append(f);
  // Published as a tuple so that callers cannot alter the shared list of names.
  m.attr("FORMATS") = py::tuple(formats);

  m.def("cpu_features", [] { return GetCpuFeatures(); },
        "The processor-feature word: 1 = MMX, 2 | 4 = SSE, 8 = SSE2 (0 on other processors).");

  AddConversions(m);

  m.def("i420_planes", &I420Planes, py::arg("block"), R"doc(
Views (y, u, v) of a C-contiguous (H * 3 / 2, W) planar 4:2:0 block (H and W
even): y is (H, W), u and v are (H/2, W/2), in that order in memory.  Writing
the views writes the block.  from_i420(*i420_planes(block), fmt) converts a
block; to_i420(frame, fmt, out=block) fills one.
)doc");

  // ThreadTeam may be registered last because the scaling methods look its type up through TeamArg
  // when called, not while they are being added.
  AddScaling(m);
  AddDenoise(m);
  AddEffects(m);
  AddTeam(m);
}
