// The conversion functions on numpy arrays: packed frames <-> planar 4:2:0,
// and the repacking of 24- and 16-bit RGB to 32-bit.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "arrays.h"
#include "bindings.h"

namespace zcpy {

namespace {

// Converts numpy pictures between packed pixel formats and planar 4:2:0, and repacks 24- and
// 16-bit RGB to 32-bit. Each conversion looks its format up in one static table, whose row
// supplies the library kernels, the accepted array types and the width rule. It then checks the
// inputs, checks or allocates the output, and only afterwards drops the interpreter lock to run
// the kernel, through the thread team when one is given. Raw pointers used in that unlocked part
// stay valid because the Rows objects holding the arrays outlive it.
typedef void (*ToPlanarFn)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
typedef void (*FromPlanarFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                             int, int);
typedef void (*WordsFn)(const uint16_t*, uint8_t*, int, int);

struct Format {
  const char* name;
  ToPlanarFn toPlanar;
  FromPlanarFn fromPlanar;
  std::vector<PixelType> types;  // accepted arrays; the first is what outputs get
  bool pairs;                    // packed 4:2:2: rows of whole pixel pairs
  WordsFn toRgb32;               // 16-bit formats: their repacking to RGB32
};

// Built on the first call and kept for the life of the process, so references from FindFormat stay
// valid. That matters beyond the lookup: Types only points at a row's types vector and does not
// copy it.
const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"RGB32", MMXRGB32ToYV12, MMXYV12ToRGB32, {kU8x4}, false, nullptr},
      {"RGB24", MMXRGB24ToYV12, MMXYV12ToRGB24, {kU8x3}, false, nullptr},
      {"XRGB", XRGBToYV12, YV12ToXRGB, {kU8x4}, false, nullptr},
      {"RGBX", RGBXToYV12, YV12ToRGBX, {kU8x4}, false, nullptr},
      {"XBGR", XBGRToYV12, YV12ToXBGR, {kU8x4}, false, nullptr},
      {"RGB555", RGB555ToYV12, YV12ToRGB555, {kLE16, kU8x2}, false, RGB555ToRGB32},
      {"RGB565", RGB565ToYV12, YV12ToRGB565, {kLE16, kU8x2}, false, RGB565ToRGB32},
      {"YUY2", MMXYUY2ToYV12, MMXYV12ToYUY2, {kU8x2}, true, nullptr},
      {"UYVY", MMXUYVYToYV12, MMXYV12ToUYVY, {kU8x2}, true, nullptr},
  };
  return formats;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The table is scanned for an exact match with the upper-cased name, so "yuy2" finds YUY2. Fail
// does not return, which is why no return follows the error path.
const Format& FindFormat(const std::string& name) {
  const std::string key = Upper(name);
  for (const Format& f : Formats())
    if (key == f.name) return f;
  std::string names;
  for (const Format& f : Formats()) names += std::string(names.empty() ? "" : ", ") + f.name;
  Fail("unknown format '" + name + "' (one of " + names + ", in any case)");
}

// A plane of the block `base` as a (h, w) array viewing it.
py::array View(const py::array& base, size_t offset, int h, int w) {
  // pybind11 takes the flags of an array passed as base, so a view of a read-only block stays
  // read-only despite the const_cast. The base also keeps the block's memory alive and stops the
  // constructor from copying the data.
  uint8_t* p = static_cast<uint8_t*>(const_cast<void*>(base.data())) + offset;
  return py::array(py::dtype::of<uint8_t>(), {h, w}, {w, 1}, p, base);
}

// The three planes an output goes to: new arrays, the caller's (y, u, v),
// or views of the caller's (H * 3 / 2, W) block.
struct Planes {
  Rows y, u, v;
};

Planes OutPlanes(py::handle out, int w, int h) {
  // Chroma sizes round up so that an odd last column or row still has a sample: a 5 x 3 frame gets
  // 3 x 2 chroma planes.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  Planes p;
  if (out.is_none()) {
    p.y = NewRows(kU8Plane, h, w);
    p.u = NewRows(kU8Plane, ch, cw);
    p.v = NewRows(kU8Plane, ch, cw);
    return p;
  }
  if (PyTuple_Check(out.ptr()) || PyList_Check(out.ptr())) {
    const bool tuple = PyTuple_Check(out.ptr());
    const Py_ssize_t n = tuple ? PyTuple_GET_SIZE(out.ptr()) : PyList_GET_SIZE(out.ptr());
    if (n != 3) Fail("out: expected (y, u, v) or one (H * 3 / 2, W) block, got a sequence of " + std::to_string(n));
    PyObject* const* items = tuple ? &PyTuple_GET_ITEM(out.ptr(), 0) : &PyList_GET_ITEM(out.ptr(), 0);
    p.y = OutputRows(items[0], "out y", kU8Plane, h, w, false);
    p.u = OutputRows(items[1], "out u", kU8Plane, ch, cw, false);
    p.v = OutputRows(items[2], "out v", kU8Plane, ch, cw, false);
    if (p.u.stride != p.v.stride)
      Fail("out: u and v must have the same row step (the library takes one chroma stride), got " +
           std::to_string(p.u.stride) + " and " + std::to_string(p.v.stride));
    return p;
  }
  if (w % 2 || h % 2)
    Fail("out: a (H * 3 / 2, W) block holds even sizes only, the frame is " + std::to_string(w) + " x " +
         std::to_string(h) + "; pass (y, u, v)");
  // Both sizes are even here, so h / 2 * 3 is exact: 720 rows of luma need a block of 1080. The
  // block has to be contiguous because I420Planes finds the chroma planes by offset alone.
  const Rows block = OutputRows(out, "out", kU8Plane, h / 2 * 3, w, true);
  py::tuple views = I420Planes(block.array);
  p.y = OutputRows(views[0], "out y", kU8Plane, h, w, false);
  p.u = OutputRows(views[1], "out u", kU8Plane, ch, cw, false);
  p.v = OutputRows(views[2], "out v", kU8Plane, ch, cw, false);
  return p;
}

int PackedWidth(const Format& f, const Rows& frame) {
  const int w = CheckedInt(frame.array.shape(1), "width");
  if (f.pairs && w % 2)
    Fail(std::string(f.name) + " frames hold whole pixel pairs: the array width must be even, got " +
         std::to_string(w));
  return w;
}

}  // namespace

py::tuple I420Planes(py::handle block) {
  int w, h;
  py::array a = AsArray(block, "block");
  I420BlockSize(a, "block", &w, &h);
  if (!(a.flags() & py::array::c_style)) Fail("block must be C-contiguous");
  // For 1280 x 720 the luma takes 921600 bytes and each chroma plane 230400, so u starts at 921600
  // and v at 1152000. The division is exact because I420BlockSize accepts even sizes only.
  const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 4;
  return py::make_tuple(View(a, 0, h, w), View(a, luma, h / 2, w / 2), View(a, luma + chroma, h / 2, w / 2));
}

py::tuple ToI420(py::handle frame, const std::string& format, bool flip, py::handle out, CThreadTeam* team) {
  const Format& f = FindFormat(format);
  const Rows src = InputRows(frame, "frame", f.types);
  const int w = PackedWidth(f, src), h = src.rows;
  const Planes p = OutPlanes(out, w, h);
  Unlocked([&] {
    // The library call has one chroma stride, so u's is passed for both planes; OutPlanes has made
    // sure that v's is equal.
    const int ys = static_cast<int>(p.y.stride), uvs = static_cast<int>(p.u.stride), fl = flip ? 1 : 0;
    const int ss = static_cast<int>(src.stride);
    if (team) team->ToYV12(f.toPlanar, src.data, ss, p.y.data, p.u.data, p.v.data, ys, uvs, w, h, fl);
    else f.toPlanar(src.data, ss, p.y.data, p.u.data, p.v.data, ys, uvs, w, h, fl);
  });
  // A tuple comes back as the same object. A list, a block or None yields a new tuple of the three
  // plane arrays.
  if (PyTuple_Check(out.ptr())) return py::reinterpret_borrow<py::tuple>(out);  // (y, u, v) as given
  return py::make_tuple(p.y.array, p.u.array, p.v.array);
}

py::array FromI420(py::handle y, py::handle u, py::handle v, const std::string& format, bool flip,
                   py::handle out, CThreadTeam* team) {
  const Format& f = FindFormat(format);
  const Rows Y = InputRows(y, "y", kU8Plane);
  const int h = Y.rows, w = CheckedInt(Y.array.shape(1), "width");
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  Rows U = InputRows(u, "u", kU8Plane, ch, cw);
  Rows V = InputRows(v, "v", kU8Plane, ch, cw);
  if (U.stride != V.stride) {  // one chroma stride: give both the contiguous one
    U = InputBlock(U.array, "u", kU8Plane);
    V = InputBlock(V.array, "v", kU8Plane);
  }
  // The 4:2:2 formats store whole pairs, so an odd width gets one extra output column: w = 5 gives
  // cw = 3 and rows of 6 pixels. The kernel is still told the picture width 5.
  const Rows dst = OutOrNew(out, "out", f.types, h, f.pairs ? 2 * cw : w, false);
  Unlocked([&] {
    const int ds = static_cast<int>(dst.stride), ys = static_cast<int>(Y.stride), uvs = static_cast<int>(U.stride);
    const int fl = flip ? 1 : 0;
    if (team) team->FromYV12(f.fromPlanar, dst.data, ds, Y.data, U.data, V.data, ys, uvs, w, h, fl);
    else f.fromPlanar(dst.data, ds, Y.data, U.data, V.data, ys, uvs, w, h, fl);
  });
  return dst.array;
}

py::array ToRgb32(py::handle frame, const std::string& format, bool flip, py::handle out, CThreadTeam* team) {
  const Format& f = FindFormat(format);
  if (std::string(f.name) != "RGB24" && !f.toRgb32)
    Fail("to_rgb32 takes RGB24, RGB555 or RGB565 frames, not " + std::string(f.name));
  Rows src = InputBlock(frame, "frame", f.types);
  // NumPy's copy() allocates fresh, aligned memory in C order. Testing the first address is
  // enough, since contiguous rows of 16-bit pixels keep the same parity throughout.
  if (reinterpret_cast<uintptr_t>(src.data) % 2 && f.toRgb32)  // 16-bit words: aligned copy
    src = InputBlock(src.array.attr("copy")(), "frame", f.types);
  const int w = CheckedInt(src.array.shape(1), "width"), h = src.rows;
  const Rows dst = OutOrNew(out, "out", kU8x4, h, w, true);
  Unlocked([&] {
    const uint16_t* words = reinterpret_cast<const uint16_t*>(src.data);
    if (!f.toRgb32) {
      if (team) team->RGB24ToRGB32(src.data, dst.data, w, h, flip ? 1 : 0);
      else RGB24ToRGB32(src.data, dst.data, w, h, flip ? 1 : 0);
    } else if (!flip) {
      if (team) team->Repack16(f.toRgb32, words, dst.data, w, h);
      else f.toRgb32(words, dst.data, w, h);
    } else {  // the 16-bit repacking has no flip: bottom-up one row at a time
      // With h = 3, output row 0 comes from source row 2. Each call converts a single row, and
      // this path does not use the team.
      for (int r = 0; r < h; ++r)
        f.toRgb32(reinterpret_cast<const uint16_t*>(src.data + static_cast<size_t>(h - 1 - r) * src.rowBytes),
                  dst.data + static_cast<size_t>(r) * dst.rowBytes, w, 1);
    }
  });
  return dst.array;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const Format& f : Formats()) names.push_back(f.name);
  return names;
}

}  // namespace zcpy
