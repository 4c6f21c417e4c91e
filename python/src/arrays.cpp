/*
 * Turns Python objects into checked row views (data pointer, row count, bytes per row, row step)
 * that native code can walk, and reports mismatches as Python exceptions. An argument goes through
 * AsArray, is matched by MatchType against a list of accepted pixel types, has its memory layout
 * tested, and ends in MakeRows. An input with an unsuitable layout is replaced by a contiguous
 * copy; an output with one is refused, because results written to a copy would not land in the
 * array passed in. Each view holds its array, which keeps the data pointer valid.
 */
#include "arrays.h"

#include <climits>
#include <cstring>

#include "ZetConv2.h"

namespace zcpy {

void Fail(const std::string& message) { throw py::value_error(message); }

// A negative extent means any size and prints as a letter chosen by position, so {-1, 640, 3}
// gives "(H, 640, 3)".
std::string ShapeText(const std::vector<py::ssize_t>& shape) {
  std::string s = "(";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i) s += ", ";
    s += shape[i] < 0 ? std::string(i == 0 ? "H" : (i == 1 ? "W" : "C")) : std::to_string(shape[i]);
  }
  if (shape.size() == 1) s += ",";
  return s + ")";
}

std::string ShapeText(const py::array& a) {
  std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim());
  return ShapeText(shape);
}

static std::string DtypeText(const py::array& a) { return py::str(a.dtype()).cast<std::string>(); }

py::array AsArray(py::handle obj, const char* what) {
  if (py::isinstance<py::array>(obj)) return py::reinterpret_borrow<py::array>(obj);
  if (obj.is_none()) throw py::type_error(std::string(what) + " must be a numpy array, not None");
  // Lists, buffers and the like: numpy decides the element type, which the
  // checks then judge like any array's.
  return py::module_::import("numpy").attr("asarray")(obj);
}

// The element type by its numpy type number and byte order, without a
// round trip through Python.
static bool SameDtype(const py::array& a, bool littleEndian16) {
  const py::dtype d = a.dtype();
  if (!littleEndian16) return d.num() == py::detail::npy_api::NPY_UBYTE_;
  if (d.num() != py::detail::npy_api::NPY_USHORT_) return false;
  const char order = d.byteorder();
  return order == '<' || (order == '=' && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
}

static py::dtype DtypeOf(const PixelType& t) {
  if (!t.littleEndian16) return py::dtype::of<uint8_t>();
  // A static py::dtype would drop its reference at process exit, when the interpreter may be gone;
  // the released raw pointer has no destructor to run.
  static PyObject* le16 = py::dtype(std::string("<u2")).release().ptr();  // kept for the process
  return py::reinterpret_borrow<py::dtype>(le16);
}

// A channel count of 0 means a two-dimensional plane. The rank is tested first, so shape(2) is
// asked only of a three-dimensional array.
bool HasType(const py::array& a, const PixelType& t) {
  const int rank = t.channels ? 3 : 2;
  if (a.ndim() != rank || !SameDtype(a, t.littleEndian16)) return false;
  return !t.channels || a.shape(2) == t.channels;
}

std::string Describe(const PixelType& t, py::ssize_t h, py::ssize_t w) {
  std::vector<py::ssize_t> shape{h, w};
  if (t.channels) shape.push_back(t.channels);
  const std::string dt = std::strcmp(t.dtype, "<u2") == 0 ? "little-endian uint16 ('<u2')" : t.dtype;
  return "a " + ShapeText(shape) + " " + dt + " array";
}

int CheckedInt(py::ssize_t v, const char* what) {
  if (v < 0 || v > INT_MAX) Fail(std::string(what) + " " + std::to_string(v) + " is out of range (0 .. " +
                                 std::to_string(INT_MAX) + ")");
  return static_cast<int>(v);
}

static std::string Expected(Types types, int h, int w) {
  std::string s;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) s += " or ";
    s += Describe(types[i], h, w);
  }
  return s;
}

// The index of the type `a` matches, or ValueError naming what was expected.
static int MatchType(const py::array& a, const char* what, Types types, int h,
                     int w) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (!HasType(a, types[i])) continue;
    // A negative h or w accepts any size. The same h and w apply to every listed type, so once the
    // type fits and the size does not, no later entry can match.
    if ((h >= 0 && a.shape(0) != h) || (w >= 0 && a.shape(1) != w)) break;
    return static_cast<int>(i);
  }
  Fail(std::string(what) + ": expected " + Expected(types, h, w) + ", got shape " + ShapeText(a) +
       " dtype " + DtypeText(a));
}

// Pixels contiguous within a row, rows a positive step apart that an int
// holds (a single row may have any step).
static bool RowsUsable(const py::array& a, const PixelType& t) {
  const py::ssize_t item = a.itemsize();
  // Steps along an axis of extent 0 or 1 are never walked, so they are not tested.
  if (t.channels && a.shape(1) > 0 && a.shape(2) > 1 && a.strides(2) != item) return false;
  if (a.shape(1) > 1 && a.strides(1) != t.bytesPerPixel) return false;
  // With 640 pixels of 3 bytes the row step must be at least 1920: a padded 2048 passes, while a
  // vertically flipped view has a negative step and fails.
  if (a.shape(0) > 1 && (a.strides(0) < a.shape(1) * t.bytesPerPixel || a.strides(0) > INT_MAX))
    return false;
  return true;
}

static bool BlockUsable(const py::array& a) {
  return (a.flags() & py::array::c_style) != 0;
}

static Rows MakeRows(py::array a, const PixelType& t, bool writable) {
  Rows r;
  r.rows = CheckedInt(a.shape(0), "height");
  const py::ssize_t rowBytes = a.shape(1) * t.bytesPerPixel;
  if (a.shape(1) > INT_MAX || rowBytes > INT_MAX) Fail("width " + std::to_string(a.shape(1)) + " is too large");
  r.rowBytes = static_cast<int>(rowBytes);
  // RowsUsable does not test the step of a single row, so the packed row length is used there
  // instead of the array's own value.
  r.stride = r.rows > 1 ? a.strides(0) : rowBytes;
  // Rows has one pointer type for both directions, so data obtained with writable false must only
  // be read.
  r.data = static_cast<uint8_t*>(writable ? a.mutable_data() : const_cast<void*>(a.data()));
  // The move comes last because it empties a, which the lines above still read.
  r.array = std::move(a);
  return r;
}

static py::array Contiguous(const py::array& a) {
  return py::module_::import("numpy").attr("ascontiguousarray")(a);
}

static Rows Input(py::handle obj, const char* what, Types types, int h, int w,
                  int* which, bool block) {
  py::array a = AsArray(obj, what);
  const int i = MatchType(a, what, types, h, w);
  if (which) *which = i;
  const bool usable = block ? BlockUsable(a) : RowsUsable(a, types[static_cast<size_t>(i)]);
  // The copy keeps the element type and shape, so the index i found above still applies.
  if (!usable) a = Contiguous(a);
  return MakeRows(std::move(a), types[static_cast<size_t>(i)], false);
}

Rows InputRows(py::handle obj, const char* what, Types types, int h, int w,
               int* which) {
  return Input(obj, what, types, h, w, which, false);
}

Rows InputBlock(py::handle obj, const char* what, Types types, int h, int w,
                int* which) {
  return Input(obj, what, types, h, w, which, true);
}

Rows OutputRows(py::handle obj, const char* what, Types types, int h, int w,
                bool wholeBlock) {
  py::array a = AsArray(obj, what);
  const int i = MatchType(a, what, types, h, w);
  const PixelType& t = types[static_cast<size_t>(i)];
  if (!a.writeable()) Fail(std::string(what) + " is read-only");
  if (wholeBlock ? !BlockUsable(a) : !RowsUsable(a, t))
    Fail(std::string(what) + " must be " +
         (wholeBlock ? "C-contiguous" : "an array whose rows are contiguous, with a positive row step") +
         " (got strides " + py::repr(a.attr("strides")).cast<std::string>() + ")");
  return MakeRows(std::move(a), t, true);
}

// The new array is C-contiguous, so it meets both layout rules, but its contents are
// uninitialised: the caller must fill every row.
Rows NewRows(const PixelType& t, int h, int w) {
  std::vector<py::ssize_t> shape{h, w};
  if (t.channels) shape.push_back(t.channels);
  py::array a(DtypeOf(t), shape);
  return MakeRows(std::move(a), t, true);
}

Rows OutOrNew(py::handle out, const char* what, Types types, int h, int w,
              bool wholeBlock) {
  // With None the first listed type is the one allocated, so the order of types matters and the
  // list must not be empty.
  if (out.is_none()) return NewRows(types[0], h, w);
  return OutputRows(out, what, types, h, w, wholeBlock);
}

void I420BlockSize(const py::array& a, const char* what, int* w, int* h) {
  if (a.ndim() != 2 || !SameDtype(a, false))
    Fail(std::string(what) + ": expected a (H * 3 / 2, W) uint8 array (planar 4:2:0 in one block), got shape " +
         ShapeText(a) + " dtype " + DtypeText(a));
  const py::ssize_t rows = a.shape(0), cols = a.shape(1);
  // A row count divisible by 3 also makes the height even: 720 rows give 720 / 3 * 2 = 480.
  if (rows <= 0 || rows % 3 != 0 || cols <= 0 || cols % 2 != 0)
    Fail(std::string(what) + ": a planar 4:2:0 block is (H * 3 / 2, W) with H and W positive and even, got shape " +
         ShapeText(a));
  *w = CheckedInt(cols, "width");
  *h = CheckedInt(rows / 3 * 2, "height");
}

I420Block InputI420Block(py::handle obj, const char* what) {
  I420Block b;
  py::array a = AsArray(obj, what);
  I420BlockSize(a, what, &b.width, &b.height);
  b.rows = InputBlock(a, what, kU8Plane);
  return b;
}

I420Block OutI420Block(py::handle out, const char* what, int w, int h) {
  I420Block b;
  b.width = w;
  b.height = h;
  // The inverse of I420BlockSize: h = 480 gives 720 rows. h must be even, since the division drops
  // an odd row.
  b.rows = OutOrNew(out, what, kU8Plane, h / 2 * 3, w, true);
  return b;
}

// Row count and length come from the source, so the destination must have at least as many rows
// and bytes per row.
void CopyRows(const Rows& from, const Rows& to) {
  if (from.data == to.data && from.stride == to.stride) return;
  for (int r = 0; r < from.rows; ++r)
    std::memmove(to.data + r * to.stride, from.data + r * from.stride, static_cast<size_t>(from.rowBytes));
}

uint32_t CpuWord(py::object features, const char* what) {
  const uint32_t real = GetCpuFeatures();
  if (features.is_none()) return real;
  if (!py::isinstance<py::int_>(features)) throw py::type_error(std::string(what) + ": cpu_features must be an int or None");
  const long long v = features.cast<long long>();
  if (v < 0 || v > 0xFFFFFFFFLL)
    Fail(std::string(what) + ": cpu_features " + std::to_string(v) + " is not a 32-bit feature word");
  const uint32_t word = static_cast<uint32_t>(v);
  // The caller's word may only remove features: if the processor reports binary 0110, then 0100 is
  // accepted and 0001 is refused, as code chosen by that bit could use instructions the processor
  // lacks.
  if (word & ~real)
    Fail(std::string(what) + ": cpu_features " + std::to_string(word) +
         " asks for features this processor does not report (it reports " + std::to_string(real) +
         "); use a subset, 0 for the plain code");
  return word;
}

}  // namespace zcpy
