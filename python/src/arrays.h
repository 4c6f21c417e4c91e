// Checks and views of numpy arrays for the zetconv2 module: every argument is
// checked here before any pointer reaches the library.
#ifndef ZC_PY_ARRAYS_H
#define ZC_PY_ARRAYS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace zcpy {

// Raises ValueError with `message`.
[[noreturn]] void Fail(const std::string& message);

// "(720, 1280, 4)" and "uint8", for messages.
std::string ShapeText(const py::array& a);
std::string ShapeText(const std::vector<py::ssize_t>& shape);

// A picture as the library sees it: `rows` rows of `rowBytes` bytes, the
// first at `data`, each `stride` bytes after the one before.  `array` keeps
// the memory alive (a copy of the caller's array when that one had to be
// made contiguous).
struct Rows {
  py::array array;
  uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int rows = 0;
  int rowBytes = 0;
};

// Element type and trailing shape of a picture: `channels` 0 means a 2-D
// (H, W) array, otherwise (H, W, channels).
struct PixelType {
  const char* dtype;  // numpy name: "uint8" or "<u2"
  int channels;
  int bytesPerPixel;
  bool littleEndian16;  // "<u2": 16-bit words stored little-endian
};

inline constexpr PixelType kU8Plane{"uint8", 0, 1, false};
inline constexpr PixelType kU8x2{"uint8", 2, 2, false};
inline constexpr PixelType kU8x3{"uint8", 3, 3, false};
inline constexpr PixelType kU8x4{"uint8", 4, 4, false};
inline constexpr PixelType kLE16{"<u2", 0, 2, true};

// The element types an argument may have, the first the one outputs get.
// A view of one type (of static storage, like the constants above) or of a
// vector: checking allocates nothing.
class Types {
 public:
  Types(const PixelType& t) : m_data(&t), m_size(1) {}
  Types(const std::vector<PixelType>& v) : m_data(v.data()), m_size(v.size()) {}
  const PixelType* begin() const { return m_data; }
  const PixelType* end() const { return m_data + m_size; }
  size_t size() const { return m_size; }
  const PixelType& operator[](size_t i) const { return m_data[i]; }

 private:
  const PixelType* m_data;
  size_t m_size;
};

// A numpy array for `obj`, or TypeError.
py::array AsArray(py::handle obj, const char* what);

// True when `a` has this element type and rank (sizes not compared).
bool HasType(const py::array& a, const PixelType& t);
// "a (H, W, 4) uint8 array" with H and W filled in when given (>= 0).
std::string Describe(const PixelType& t, py::ssize_t h = -1, py::ssize_t w = -1);

// An input picture of one of `types`, sizes free or (h, w) when given.
// Rows whose pixels are not contiguous, or a negative row step, are copied
// into a contiguous array first; nothing is ever read through a stride the
// library cannot express.  `which` receives the index of the matching type.
Rows InputRows(py::handle obj, const char* what, Types types, int h = -1,
               int w = -1, int* which = nullptr);
// As InputRows, but the whole array C-contiguous (rows exactly rowBytes
// apart), for functions that take no stride.
Rows InputBlock(py::handle obj, const char* what, Types types, int h = -1,
                int w = -1, int* which = nullptr);

// An output the caller passed as out=: exactly (h, w) of one of `types`,
// writable, pixels contiguous in each row; C-contiguous as well when
// `wholeBlock`.  Refused (never copied) otherwise.
Rows OutputRows(py::handle obj, const char* what, Types types, int h, int w,
                bool wholeBlock);

// A new C-contiguous (h, w[, channels]) array.
Rows NewRows(const PixelType& t, int h, int w);

// Either `out` checked as OutputRows, or a new array when `out` is None.
Rows OutOrNew(py::handle out, const char* what, Types types, int h, int w,
              bool wholeBlock);

// Picture sizes from an array's shape, refusing what an int cannot hold.
int CheckedInt(py::ssize_t v, const char* what);

// A planar 4:2:0 picture in one block: (h * 3 / 2, w) uint8 with h and w
// even, luma then the two quarter planes, rows exactly w apart.
struct I420Block {
  Rows rows;
  int width = 0;
  int height = 0;
};
I420Block InputI420Block(py::handle obj, const char* what);
I420Block OutI420Block(py::handle out, const char* what, int w, int h);
// Sizes of an (h * 3 / 2, w) block, checked (ValueError otherwise).
void I420BlockSize(const py::array& a, const char* what, int* w, int* h);

// Runs `f` without the interpreter lock, holding `m` (each library object
// serves one thread at a time).  The lock is released before the
// interpreter lock is taken back, so waiting threads cannot deadlock.
template <class F>
auto Unlocked(std::mutex& m, F&& f) {
  py::gil_scoped_release nogil;
  std::lock_guard<std::mutex> hold(m);
  return f();
}
template <class F>
auto Unlocked(F&& f) {
  py::gil_scoped_release nogil;
  return f();
}

// Copies a picture row by row (inside Unlocked).
void CopyRows(const Rows& from, const Rows& to);

// The processor-feature word a class is given: None = the processor's own;
// otherwise only bits the processor reports are accepted, so a forced level
// can never run instructions the processor lacks.
uint32_t CpuWord(py::object features, const char* what);

}  // namespace zcpy

#endif
