// The extension module zetconv2._zetconv2; the package's __init__ re-exports it.
#include "ZetConv2.h"
#include "arrays.h"
#include "bindings.h"

PYBIND11_MODULE(_zetconv2, m) {
  using namespace zcpy;
  m.doc() = "ZetConv2 on numpy arrays (the extension module; import zetconv2).";
  m.attr("__version__") = ZC_PY_VERSION;
  py::list formats;
  for (const std::string& f : FormatNames()) formats.append(f);
  m.attr("FORMATS") = py::tuple(formats);

  m.def("cpu_features", [] { return GetCpuFeatures(); },
        "The processor-feature word: 1 = MMX, 2 | 4 = SSE, 8 = SSE2 (0 on other processors).");

  m.def("to_i420", &ToI420, py::arg("frame"), py::arg("format"), py::arg("flip") = false,
        py::arg("out") = py::none(), R"doc(
Converts a packed frame to planar 4:2:0; returns (y, u, v).

frame: an array of `format` (see FORMATS; names are case-insensitive):
  RGB32, XRGB, RGBX, XBGR: (H, W, 4) uint8;  RGB24: (H, W, 3) uint8;
  RGB555, RGB565: (H, W) little-endian uint16, or (H, W, 2) uint8;
  YUY2, UYVY: (H, W, 2) uint8, W even (rows of whole pixel pairs).
Rows may have any positive step (crops and padded rows are read in place);
other layouts are copied first.  Any H and W: odd sizes give chroma planes
of ceil(H/2) x ceil(W/2).
flip: the frame is stored bottom-up (row 0 is the picture's bottom row).
out: (y, u, v) arrays of shapes (H, W), (ceil(H/2), ceil(W/2)) x 2 (u and v
with the same row step), or one (H * 3 / 2, W) block for even sizes; the
planes written are returned.
ValueError for a wrong shape, dtype or format name.
)doc");

  m.def("from_i420", &FromI420, py::arg("y"), py::arg("u"), py::arg("v"), py::arg("format"),
        py::arg("flip") = false, py::arg("out") = py::none(), R"doc(
Converts planar 4:2:0 to a packed frame of `format`; returns the frame.

y: (H, W) uint8; u (Cb) and v (Cr): (ceil(H/2), ceil(W/2)) uint8.  The frame
is (H, W, 4) uint8 for RGB32/XRGB/RGBX/XBGR, (H, W, 3) for RGB24, (H, W)
little-endian uint16 for RGB555/RGB565 (out may also be (H, W, 2) uint8), and
(H, 2 * ceil(W/2), 2) uint8 for YUY2/UYVY.  The fourth byte of the 4-byte
formats is 255.
flip: write the frame bottom-up.  out: an array of that shape, returned.
)doc");

  m.def("to_rgb32", &ToRgb32, py::arg("frame"), py::arg("format"), py::arg("flip") = false,
        py::arg("out") = py::none(), R"doc(
Repacks an RGB24 ((H, W, 3) uint8), RGB555 or RGB565 ((H, W) little-endian
uint16 or (H, W, 2) uint8) frame to RGB32 ((H, W, 4) uint8; the fourth byte
is 255 for RGB24 and 0 for the 16-bit formats).  flip: the source is stored
bottom-up.  out: a C-contiguous (H, W, 4) uint8 array, returned.
)doc");

  m.def("i420_planes", &I420Planes, py::arg("block"), R"doc(
Views (y, u, v) of a C-contiguous (H * 3 / 2, W) planar 4:2:0 block (H and W
even): y is (H, W), u and v are (H/2, W/2), in that order in memory.  Writing
the views writes the block.  from_i420(*i420_planes(block), fmt) converts a
block; to_i420(frame, fmt, out=block) fills one.
)doc");

  AddScaling(m);
  AddDenoise(m);
  AddEffects(m);
}
