// NewScale, YV12Resampler and CovRGBYV12Resize on numpy arrays.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "arrays.h"
#include "bindings.h"
#include "fastcall.h"

namespace zcpy {

namespace {

// Any count other than 1 or 3 yields the four-byte type, so callers must have limited the count to
// 1, 3 or 4 first, as NewScale's constructor does.
const PixelType& PackedType(int bytesPerPixel) {
  return bytesPerPixel == 1 ? kU8Plane : bytesPerPixel == 3 ? kU8x3 : kU8x4;
}

// A size below 4 would become 0 when rounded down with & ~3, for example 3 & ~3 = 0, leaving no
// picture to read or write.
void CheckScalerSizes(const char* who, int sw, int sh, int dw, int dh) {
  if (sw < 4 || sh < 4 || dw < 4 || dh < 4)
    Fail(std::string(who) + ": sizes must be at least 4 x 4 (the scaler works on multiples of 4), got " +
         std::to_string(sw) + " x " + std::to_string(sh) + " -> " + std::to_string(dw) + " x " +
         std::to_string(dh));
}

// Both sizes must be even so that the chroma planes are exactly half as wide and high. The upper
// limit applies when destination is true; a source may be larger.
void CheckResamplerSize(const char* who, int w, int h, bool destination) {
  if (w <= 0 || h <= 0 || w % 2 || h % 2)
    Fail(std::string(who) + ": planar 4:2:0 sizes must be positive and even, got " + std::to_string(w) + " x " +
         std::to_string(h));
  if (destination && (w > 2000 || h > 1500))
    Fail(std::string(who) + ": the destination is at most 2000 x 1500, got " + std::to_string(w) + " x " +
         std::to_string(h));
}

// A scaler set up once for one pair of sizes and then used for many frames. Set-up and scaling
// both pass m_lock to Unlocked, since they work on the same m_scale. The asked-for sizes are
// stored unrounded, and & ~3 is applied wherever the written picture is described.
class NewScale {
 public:
  NewScale(int sw, int sh, int dw, int dh, int channels) : m_sw(sw), m_sh(sh), m_dw(dw), m_dh(dh), m_n(channels) {
    if (channels != 1 && channels != 3 && channels != 4)
      Fail("NewScale: channels must be 1, 3 or 4, got " + std::to_string(channels));
    // Must come before the casts to uint32_t below, which would turn a negative size into a huge
    // positive one.
    CheckScalerSizes("NewScale", sw, sh, dw, dh);
    const bool ok = Unlocked(m_lock, [&] {
      return m_scale.Init(static_cast<uint32_t>(sw), static_cast<uint32_t>(sh), static_cast<uint32_t>(dw),
                          static_cast<uint32_t>(dh), static_cast<uint32_t>(channels));
    });
    if (!ok) Fail("NewScale: the library refused " + std::to_string(sw) + " x " + std::to_string(sh) + " -> " +
                  std::to_string(dw) + " x " + std::to_string(dh) + " (too large to allocate)");
  }

  // The source is resolved before the output because the number of rows written can depend on the
  // source's row step. With no team the scaler is called directly.
  py::array Scale(py::handle src, py::handle out, CThreadTeam* team) {
    const PixelType& t = PackedType(m_n);
    const Rows s = InputRows(src, "src", t, m_sh, m_sw);
    // The library takes the row step as a 32-bit value, so a larger one would be cut by the cast
    // below.
    if (s.stride > static_cast<ptrdiff_t>(UINT32_MAX)) Fail("src: row step too large");
    const int rows = RowsWritten(s.stride);
    // The output has the rounded size and not the one asked for: a width of 42 gives 40 pixels per
    // row.
    const Rows d = OutOrNew(out, "out", t, rows, m_dw & ~3, true);
    const bool ok = Unlocked(m_lock, [&] {
      const uint32_t stride = static_cast<uint32_t>(s.stride);
      return team ? team->Scale(m_scale, s.data, stride, d.data) : m_scale.Scale(s.data, stride, d.data);
    });
    if (!ok) throw std::runtime_error("NewScale: the scaler is not set up");
    return d.array;
  }

  // For one channel the row step is taken to be m_sw, as in a contiguous source. A padded source
  // can lead Scale to a different row count, so an out array sized from this shape fits contiguous
  // input.
  py::tuple OutputShape() const {
    if (m_n == 1) return py::make_tuple(RowsWritten(m_sw), m_dw & ~3);
    return py::make_tuple(m_dh & ~3, m_dw & ~3, m_n);
  }
  int m_sw, m_sh, m_dw, m_dh, m_n;

 private:
  // Rows the scaler writes for a source `stride` bytes per row: the rounded
  // height, or for one byte per pixel 80 x 60 -> 40 x 28..31 with rows at
  // most 80 apart the 2 x 2 box path's min(30, height).
  int RowsWritten(ptrdiff_t stride) const {
    // The sizes are compared after rounding, the row step as it is. For 80 x 60 -> 40 x 31 with
    // rows 80 apart the box path gives min(30, 31) = 30 rows, and for height 29 it gives 29. With
    // rows 96 apart the test fails and 31 & ~3 = 28 rows are written. Scale sizes its output from
    // this, so it must agree with what the library writes.
    const bool box = m_n == 1 && stride <= (m_sw & ~3) && (m_sw & ~3) == 80 && (m_sh & ~3) == 60 &&
                     (m_dw & ~3) == 40 && (m_dh & ~3) == 28;
    return box ? std::min(30, m_dh) : (m_dh & ~3);
  }

  CNewScale m_scale;
  std::mutex m_lock;
};

// Unlike NewScale, this holds no picture sizes: the source size comes from each block and the
// destination size from each call. One object can therefore serve changing sizes, with m_lock
// passed along for each use of the resampler.
class YV12Resampler {
 public:
  explicit YV12Resampler(py::object features)
      : m_features(CpuWord(features, "YV12Resampler")), m_resampler(m_features) {}

  py::array Resize(py::handle src, int dw, int dh, py::handle out, CThreadTeam* team) {
    // Checked before OutI420Block, so that a bad size is reported before any output is looked at
    // or made.
    CheckResamplerSize("YV12Resampler.resize", dw, dh, true);
    const I420Block s = InputI420Block(src, "src");
    const I420Block d = OutI420Block(out, "out", dw, dh);
    const bool ok = Unlocked(m_lock, [&] {
      return team ? team->Resize(m_resampler, s.rows.data, s.width, s.height, d.rows.data, dw, dh)
                  : m_resampler.Resize(s.rows.data, s.width, s.height, d.rows.data, dw, dh);
    });
    // Guarded turns this into a MemoryError.
    if (!ok) throw std::bad_alloc();
    return d.rows.array;
  }
  // Must stay declared before m_resampler: members are initialised in declaration order, and the
  // resampler is built from this value.
  uint32_t m_features;

 private:
  CYV12Resampler m_resampler;
  std::mutex m_lock;
};

// Maps the Python format to the library's code: "rgb24" is raised to "RGB24" and gives 0, while
// the integer 9 passes through as 9. An integer or string that matches nothing, and a value of
// another type, all end at the Fail below.
int FormatCode(py::object format) {
  if (py::isinstance<py::int_>(format)) {
    const int code = format.cast<int>();
    if (code == 0 || code == 1 || code == 9) return code;
  } else if (py::isinstance<py::str>(format)) {
    std::string s = format.cast<std::string>();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of non-ASCII text can have where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s == "RGB24") return 0;
    if (s == "RGB32") return 1;
    // Both names share code 9, so an object made with 'YV12' reports its format as 'I420'.
    if (s == "I420" || s == "YV12") return 9;
  }
  Fail("CovRGBYV12Resize: format must be 'RGB24' (0), 'RGB32' (1) or 'I420' (9), got " +
       py::repr(format).cast<std::string>());
}

// Resizes frames between two sizes fixed at construction, with m_code choosing the checks and the
// layout handling. The planar format follows the resampler's rules, the two packed ones the
// scaler's multiples of 4.
class CovRGBYV12Resize {
 public:
  CovRGBYV12Resize(py::object format, int sw, int sh, int dw, int dh)
      : m_code(FormatCode(format)), m_sw(sw), m_sh(sh), m_dw(dw), m_dh(dh) {
    if (m_code == 9) {
      CheckResamplerSize("CovRGBYV12Resize", sw, sh, false);
      CheckResamplerSize("CovRGBYV12Resize", dw, dh, true);
    } else {
      CheckScalerSizes("CovRGBYV12Resize", sw, sh, dw, dh);
    }
    // Both heads carry the same code, which is what keeps the output in the input's format.
    const _VIFHead src{m_code, sw, sh}, dst{m_code, dw, dh};
    Unlocked(m_lock, [&] { return m_resize.Init(&src, &dst, 0); });
  }

  // Each format has its own route because the library's Convert receives bare pointers, without
  // sizes or row steps. The source must therefore be checked against the set-up size and laid out
  // as the library expects before the call.
  py::array Convert(py::handle src, py::handle out, CThreadTeam* team) {
    if (m_code == 9) {
      const I420Block s = InputI420Block(src, "src");
      // A block brings its own size, so it is compared with the set-up one here. The message gives
      // the array shape: a 320 x 240 source needs 240 / 2 * 3 = 360 rows of 320 bytes.
      if (s.width != m_sw || s.height != m_sh)
        Fail("src: expected a planar 4:2:0 block of " + std::to_string(m_sw) + " x " + std::to_string(m_sh) +
             ", shape " + ShapeText(std::vector<py::ssize_t>{m_sh / 2 * 3, m_sw}) + ", got " + ShapeText(s.rows.array));
      const I420Block d = OutI420Block(out, "out", m_dw, m_dh);
      Run(s.rows.data, d.rows.data, team);
      return d.rows.array;
    }
    // Code 9 has returned above, so 0 and 1 are what remains.
    const PixelType& t = m_code == 0 ? kU8x3 : kU8x4;
    const Rows d = OutOrNew(out, "out", t, m_dh & ~3, m_dw & ~3, true);
    if (m_code == 1) {
      // Fetched as one block because no row step can be passed on. Rows of 4 x width bytes are
      // already a multiple of 4, so this format needs no padding.
      const Rows s = InputBlock(src, "src", t, m_sh, m_sw);
      Run(s.data, d.data, team);
      return d.array;
    }
    // 24-bit rows lie 3 x width rounded up to a multiple of 4 apart: rows
    // with another step go through a buffer of that layout.
    const Rows s = InputRows(src, "src", t, m_sh, m_sw);
    // Rounds the row length up to a multiple of 4: a width of 5 gives 15 bytes, and (15 + 3) & ~3
    // = 16; a width of 4 gives 12, which stays 12. A contiguous array of width 5 has step 15 and
    // so takes the buffered route.
    const ptrdiff_t padded = (static_cast<ptrdiff_t>(m_sw) * 3 + 3) & ~ptrdiff_t(3);
    if (s.stride == padded) {
      Run(s.data, d.data, team);
    } else {
      // Filling m_padded and converting from it share one locked section, since another call on
      // this object would otherwise overwrite the buffer in between. Run cannot be used inside it,
      // because it passes the same m_lock to Unlocked again and std::mutex is not recursive.
      const int ok = Unlocked(m_lock, [&] {
        m_padded.resize(static_cast<size_t>(padded) * static_cast<size_t>(m_sh));
        // Copies the pixel bytes of each row and leaves the padding at the row's end as it was.
        // The source advances by its own step, the buffer by padded.
        for (int r = 0; r < m_sh; ++r)
          std::memcpy(&m_padded[static_cast<size_t>(r) * padded], s.data + r * s.stride, static_cast<size_t>(s.rowBytes));
        return team ? team->Convert(m_resize, m_padded.data(), d.data) : m_resize.Convert(m_padded.data(), d.data);
      });
      if (!ok) throw std::bad_alloc();
    }
    return d.array;
  }
  int m_code, m_sw, m_sh, m_dw, m_dh;

 private:
  // Shared by the routes whose source already has the library's layout; s and d must cover the
  // full set-up sizes, as nothing here can check them.
  void Run(const uint8_t* s, uint8_t* d, CThreadTeam* team) {
    const int ok = Unlocked(m_lock, [&] { return team ? team->Convert(m_resize, s, d) : m_resize.Convert(s, d); });
    if (!ok) throw std::bad_alloc();  // the sizes were checked: only an allocation can fail
  }

  ::CCovRGBYV12Resize m_resize;
  // Its size depends on the fixed source size, so it is allocated on the first frame that needs it
  // and reused afterwards.
  std::vector<uint8_t> m_padded;  // 24-bit rows in the library's layout, when needed
  std::mutex m_lock;
};

// The object type is deduced from the member pointer, and the shared helper supplies the names
// "out" and "team" and requires src alone.
PyObject* ScaleMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return CallOutTeamMethod(self, "scale", "src", args, nargs, kwnames, &NewScale::Scale);
}

// Calls CallMethod directly because width and height sit between src and out, which the common
// helper does not allow for. Three arguments are required, and IntArg rejects a float such as
// 640.0 with a TypeError instead of rounding it.
PyObject* ResizeMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"src", "width", "height", "out", "team"};
  return CallMethod<YV12Resampler>(self, "resize", args, nargs, kwnames, names, 3, [](YV12Resampler& r, PyObject** a) {
    return r.Resize(a[0], IntArg(a[1], "width"), IntArg(a[2], "height"), OutArg(a[3]), TeamArg(a[4]));
  });
}

PyObject* ConvertMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return CallOutTeamMethod(self, "convert", "src", args, nargs, kwnames, &CovRGBYV12Resize::Convert);
}

// Kept at namespace scope because the method descriptor stores a pointer to it for the life of the
// class. The two flags must match the four-parameter signature of ScaleMethod, since AsMethod's
// cast removes the compiler's check of it.
PyMethodDef kScaleMethod = {"scale", AsMethod(ScaleMethod), METH_FASTCALL | METH_KEYWORDS,
                            "scale($self, /, src, out=None, team=None)\n--\n\n"
                            "Scales one picture.\n\n"
                            "src: (src_height, src_width) uint8 for channels=1, else\n"
                            "(src_height, src_width, channels) uint8; rows may have any step (padded or\n"
                            "cropped arrays work without a copy).\n"
                            "out: optional C-contiguous array of output_shape(); returned.\n"
                            "team: a ThreadTeam to scale in row bands (same bytes).\n"};
PyMethodDef kResizeMethod = {"resize", AsMethod(ResizeMethod), METH_FASTCALL | METH_KEYWORDS,
                             "resize($self, /, src, width, height, out=None, team=None)\n--\n\n"
                             "Resizes the block src to width x height; returns a new (height * 3 / 2, width)\n"
                             "block or out.  team: a ThreadTeam to resize in row bands (same bytes).\n"};
PyMethodDef kConvertMethod = {"convert", AsMethod(ConvertMethod), METH_FASTCALL | METH_KEYWORDS,
                              "convert($self, /, src, out=None, team=None)\n--\n\n"
                              "Resizes one frame of the source size; returns a new array or out.  team: a\n"
                              "ThreadTeam to resize in row bands (same bytes).\n"};

}  // namespace

// Registers the three classes in two steps: constructors and properties go through pybind11's
// dispatcher, then the per-frame methods are attached with AddMethod. The class objects are named
// variables so that the second step can reach them.
void AddScaling(py::module_& m) {
  py::class_<NewScale> newScale(m, "NewScale", R"doc(
Two-tap scaler for packed pictures of 1, 3 or 4 bytes per pixel.

NewScale(src_width, src_height, dst_width, dst_height, channels) sets the
scaler up for one pair of sizes.  It works on sizes rounded down to multiples
of 4: the source's rounded part is read and a picture of
(dst_height & ~3, dst_width & ~3) is written.  Bytes are scaled as
independent channels, so any byte order works.

One exception of the library is kept: with channels=1, 80 x 60 -> 40 x 28..31
and source rows at most 80 bytes apart, a 2 x 2 box average writes
min(30, dst_height) rows; output_shape() tells.
)doc");
  newScale
      .def(py::init<int, int, int, int, int>(), py::arg("src_width"), py::arg("src_height"), py::arg("dst_width"),
           py::arg("dst_height"), py::arg("channels"),
           "Sets the scaler up; ValueError for channels other than 1, 3, 4 or sizes below 4.")
      .def("output_shape", &NewScale::OutputShape,
           "Shape of scale()'s result for a C-contiguous source of the set-up size.")
      .def_property_readonly("src_size", [](const NewScale& s) { return py::make_tuple(s.m_sw, s.m_sh); },
                             "(width, height) of the source.")
      .def_property_readonly("dst_size", [](const NewScale& s) { return py::make_tuple(s.m_dw, s.m_dh); },
                             "(width, height) asked for; the output is rounded down to multiples of 4.")
      .def_property_readonly("channels", [](const NewScale& s) { return s.m_n; }, "Bytes per pixel.");

  py::class_<YV12Resampler> resampler(m, "YV12Resampler", R"doc(
Four-tap cubic resampler for planar 4:2:0 pictures in one block.

A block is a (H * 3 / 2, W) uint8 array: the luma plane, then the two
quarter-size chroma planes, rows exactly their width apart (i420_planes()
gives views of its planes).  Sizes are positive and even; the destination is
at most 2000 x 1500.

cpu_features: None for this processor's best code, or a feature word with a
subset of cpu_features()'s bits (0 runs the plain code; every level gives the
same bytes).
)doc");
  // None as the default reaches CpuWord in the constructor, which supplies the word that the
  // property then reports.
  resampler
      .def(py::init<py::object>(), py::arg("cpu_features") = py::none())
      .def_property_readonly("cpu_features", [](const YV12Resampler& r) { return r.m_features; },
                             "The feature word the resampler was built with.");

  py::class_<CovRGBYV12Resize> resize(m, "CovRGBYV12Resize", R"doc(
Resize of frames of one fixed format, the format kept.

CovRGBYV12Resize(format, src_width, src_height, dst_width, dst_height), format
one of:
  'RGB24' (or 0): (H, W, 3) uint8 frames, through the two-tap scaler;
  'RGB32' (or 1): (H, W, 4) uint8 frames, through the two-tap scaler;
  'I420'  (or 9, 'YV12'): (H * 3 / 2, W) planar 4:2:0 blocks, through the
          four-tap resampler (even sizes, destination at most 2000 x 1500).
Packed outputs are (dst_height & ~3, dst_width & ~3, C): the scaler works on
multiples of 4.
)doc");
  resize
      .def(py::init<py::object, int, int, int, int>(), py::arg("format"), py::arg("src_width"),
           py::arg("src_height"), py::arg("dst_width"), py::arg("dst_height"))
      .def_property_readonly("format", [](const CovRGBYV12Resize& c) {
        // Rebuilds the name from the code, so integer and lower-case arguments read back in one
        // spelling.
        return std::string(c.m_code == 0 ? "RGB24" : c.m_code == 1 ? "RGB32" : "I420");
      }, "'RGB24', 'RGB32' or 'I420'.")
      .def_property_readonly("src_size", [](const CovRGBYV12Resize& c) { return py::make_tuple(c.m_sw, c.m_sh); },
                             "(width, height) of the source.")
      .def_property_readonly("dst_size", [](const CovRGBYV12Resize& c) { return py::make_tuple(c.m_dw, c.m_dh); },
                             "(width, height) of the destination as asked.");
  // Each descriptor belongs to the class it is created for, and Python checks self against that
  // class before the wrapper casts it to the C++ type. The pairing of class and table must
  // therefore match the type each wrapper uses.
  AddMethod(newScale, &kScaleMethod);
  AddMethod(resampler, &kResizeMethod);
  AddMethod(resize, &kConvertMethod);
}

}  // namespace zcpy
