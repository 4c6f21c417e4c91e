// DFSFilter (the thirteen mask-driven effects), VideoBgMgr (overlays) and
// the premultiply helper, on (H, W, 4) uint8 frames.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "arrays.h"
#include "bindings.h"
#include "effects.h"
#include "fastcall.h"

namespace zcpy {

namespace {

// Applies mask-driven effects and overlays to 32-bit frames, with a helper that premultiplies
// alpha. Lists of pictures from Python are checked and gathered into Bitmaps, whose records are
// handed to the library when an effect is selected or overlays are loaded. Each Apply first gets a
// contiguous target holding the frame, then lets the library change it in place; the outcome
// depends on the last Select or Load. Both wrapper classes guard their library object and a small
// piece of mirrored state with one mutex, and long work runs with the interpreter lock released.
std::string EffectNames() {
  std::string s;
  for (int t = 0; t < zct::kEffectTypes; ++t) s += std::string(s.empty() ? "" : ", ") + zct::Effect(t).name;
  return s;
}

// Turns an effect number or name into a number within the library's table. Names ignore case and
// treat underscores as hyphens, so "Warm_Tint" is looked up as "warm-tint".
int EffectNumber(py::handle effect) {
  if (py::isinstance<py::int_>(effect)) {
    const long long v = effect.cast<long long>();
    if (v >= 0 && v < zct::kEffectTypes) return static_cast<int>(v);
    Fail("effect must be 0 .. 13 or a name (" + EffectNames() + "), got " + std::to_string(v));
  }
  if (py::isinstance<py::str>(effect)) {
    std::string key = effect.cast<std::string>();
    for (char& c : key) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Strings that are empty or start with a digit are turned away before the lookup, so "3" is an
    // error while the int 3 selects an effect.
    const zct::EffectInfo* e = key.empty() || std::isdigit(static_cast<unsigned char>(key[0])) ? nullptr
                                                                                               : zct::FindEffect(key);
    if (e) return e->type;
    Fail("unknown effect '" + effect.cast<std::string>() + "' (one of " + EffectNames() + ", or 0 .. 13)");
  }
  throw py::type_error("effect must be an int or a str");
}

// Pictures of one size for the library's bitmap lists: (H, W, 4) uint8,
// held contiguous for as long as the list lives.
struct Bitmaps {
  std::vector<Rows> pictures;
  std::vector<tagBITMAP> records;
  // Points into records. Moving a Bitmaps keeps these pointers good because the vector buffers
  // move with it; a copy would still point at the source's records.
  std::vector<tagBITMAP*> list;
  int width = 0, height = 0;
};

// bmWidthBytes, which the library does not read, held without overflow.
int32_t RowBytes(int width) { return width > INT32_MAX / 4 ? INT32_MAX : width * 4; }

// Strings and arrays are sequences too, but are refused: iterating a single array would split the
// picture along its first axis. An empty sequence is accepted and leaves width and height 0.
Bitmaps CollectBitmaps(py::handle seq, const char* what, int minSize) {
  Bitmaps b;
  if (!py::isinstance<py::sequence>(seq) || py::isinstance<py::str>(seq) || py::isinstance<py::array>(seq))
    throw py::type_error(std::string(what) + " must be a list of (H, W, 4) uint8 arrays");
  for (py::handle item : py::reinterpret_borrow<py::sequence>(seq)) {
    const std::string name = std::string(what) + "[" + std::to_string(b.pictures.size()) + "]";
    // The first picture fixes the size for the list: -1 leaves both dimensions free for it, and
    // the later ones must match.
    const int h = b.pictures.empty() ? -1 : b.height, w = b.pictures.empty() ? -1 : b.width;
    Rows r = InputBlock(item, name.c_str(), kU8x4, h, w);
    if (b.pictures.empty()) {
      b.height = r.rows;
      b.width = CheckedInt(r.array.shape(1), "width");
      if (b.width < minSize || b.height < minSize)
        Fail(name + ": " + what + " are at least " + std::to_string(minSize) + " x " + std::to_string(minSize) +
             ", got " + std::to_string(b.width) + " x " + std::to_string(b.height));
    }
    b.pictures.push_back(std::move(r));
  }
  for (const Rows& r : b.pictures)
    b.records.push_back(tagBITMAP{0, b.width, b.height, RowBytes(b.width), 1, 32, r.data});
  // Addresses are taken only after records is complete, since push_back may reallocate and move
  // the elements.
  for (tagBITMAP& t : b.records) b.list.push_back(&t);
  return b;
}

// The frame an in-place operation works on: out (after a copy of frame
// into it, unless it is frame), or a new copy of frame.
Rows InPlaceTarget(py::handle frame, py::handle out) {
  // The source may have gaps between rows, but the target must be one contiguous block, because
  // the in-place library calls get a width and no stride.
  const Rows s = InputRows(frame, "frame", kU8x4);
  const Rows d = OutOrNew(out, "out", kU8x4, s.rows, CheckedInt(s.array.shape(1), "width"), true);
  Unlocked([&] { CopyRows(s, d); });
  return d;
}

int Width(const Rows& r) { return static_cast<int>(r.rowBytes / 4); }

// Holds one library filter, the number of the effect it has selected and the mutex for both. The
// number follows the library's state: it is set after Initial succeeds and goes back to 0 through
// Reset.
class DFSFilter {
 public:
  explicit DFSFilter(py::object features)
      : m_features(CpuWord(features, "DFSFilter")), m_filter(m_features) {}

  void Select(py::object effect, py::object masks) {
    const int type = EffectNumber(effect);
    // Types, shapes and the mask count are checked before the lock is taken, so a ValueError
    // leaves the current effect in place.
    const Bitmaps b = CollectBitmaps(masks, "masks", 64);
    const int n = static_cast<int>(b.list.size());
    if (type == 0 ? n > 4 : n != zct::EffectMaskCount(type))
      Fail("effect " + std::to_string(type) + " (" + zct::Effect(type).name + ") takes " +
           (type == 0 ? std::string("at most 4 masks") : std::to_string(zct::EffectMaskCount(type)) + " mask(s)") +
           ", got " + std::to_string(n));
    const bool ok = Unlocked(m_lock, [&] {
      // The library keeps the masks of a type selected again: go through
      // type 0 so that every select() loads the masks it is given.
      if (m_type != 0) Reset();
      if (type == 0) return true;
      if (m_filter.Initial(static_cast<DFS::FilterType>(type), &b.list, b.width, b.height)) {
        m_type = type;
        return true;
      }
      // A failed selection ends with no effect selected, not with the earlier one, which was
      // already given up above.
      Reset();
      return false;
    });
    if (!ok)
      throw std::runtime_error("DFSFilter: effect " + std::to_string(type) +
                               " could not be selected (its masks could not be allocated, or the type is not "
                               "available in this build)");
  }

  py::array Apply(py::handle frame, py::handle out, CThreadTeam* team) {
    const Rows d = InPlaceTarget(frame, out);
    if (d.rows == 0 || d.rowBytes == 0) return d.array;
    const bool ok = Unlocked(m_lock, [&] {
      return team ? team->DoFilter(m_filter, d.data, Width(d), d.rows) : m_filter.DoFilter(d.data, Width(d), d.rows);
    });
    // By now a caller's out has received the copy of frame, so a refusal does not bring back its
    // earlier content.
    if (!ok)
      throw std::runtime_error("DFSFilter: the frame was refused (too large, or the masks could not be rescaled)");
    return d.array;
  }

  int Effect() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_type;
  }
  const uint32_t m_features;

 private:
  // Expects the caller to hold m_lock. It runs without the interpreter lock, so it must not touch
  // Python objects; the list it passes is a plain C++ vector.
  void Reset() {
    static const std::vector<tagBITMAP*> none;
    m_filter.Initial(DFS::FilterNone, &none, 64, 64);
    m_type = 0;
  }

  CDFSFilter m_filter;
  int m_type = 0;
  std::mutex m_lock;
};

// Copies of overlays for the library: rows reversed (it reads overlays
// bottom-up, callers hold them top row first), premultiplied when asked.
void PrepareOverlay(const Rows& src, int w, int h, bool premultiply, uint8_t* dst) {
  const size_t row = static_cast<size_t>(w) * 4;
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = src.data + static_cast<size_t>(r) * row;
    uint8_t* d = dst + static_cast<size_t>(h - 1 - r) * row;
    std::memcpy(d, s, row);
    if (!premultiply) continue;
    // Adding 127 rounds to the nearest value: colour 10 with alpha 100 gives 1127 / 255 = 4, where
    // truncating 1000 / 255 would give 3. Alpha sits at offset 3, outside the inner loop, and is
    // kept.
    for (size_t i = 0; i < row; i += 4)
      for (int k = 0; k < 3; ++k) d[i + k] = static_cast<uint8_t>((d[i + k] * d[i + 3] + 127) / 255);
  }
}

// Holds the library's overlay list and its count under one mutex. Load replaces the whole list,
// and Apply blends one entry onto a frame.
class VideoBgMgr {
 public:
  void Load(py::object overlays, bool premultiply) {
    Bitmaps b = CollectBitmaps(overlays, "overlays", 16);
    const size_t bytes = static_cast<size_t>(b.width) * static_cast<size_t>(b.height) * 4;
    std::vector<uint8_t> copies;
    bool ok;
    {
      // The order matters: the interpreter lock is released first, then m_lock is taken, and the
      // closing brace undoes them in reverse, so this thread does not wait for the interpreter
      // while it holds m_lock.
      py::gil_scoped_release nogil;
      std::lock_guard<std::mutex> hold(m_lock);
      // Sized once for all overlays before an address is taken, so the bmBits pointers set below
      // stay valid until Initial has run.
      copies.resize(bytes * b.pictures.size());
      for (size_t i = 0; i < b.pictures.size(); ++i) {
        PrepareOverlay(b.pictures[i], b.width, b.height, premultiply, &copies[i * bytes]);
        // Points the record at the flipped copy instead of the caller's array; list refers to the
        // same records and needs no change.
        b.records[i].bmBits = &copies[i * bytes];
      }
      // An empty list goes in as a null pointer with an explicit 16 x 16 size, because b.width and
      // b.height are 0 then.
      ok = b.list.empty() ? m_mgr.Initial(nullptr, 16, 16) : m_mgr.Initial(&b.list, b.width, b.height);
      m_count = ok ? static_cast<int>(b.list.size()) : 0;
    }
    if (!ok) throw std::runtime_error("VideoBgMgr: the overlays could not be allocated");
  }

  py::array Apply(py::handle frame, long long index, py::handle out, CThreadTeam* team) {
    // In C++ a negative index gives a negative or zero remainder, so such values are refused and
    // not wrapped.
    if (index < 0) Fail("index must be 0 or more, got " + std::to_string(index));
    const Rows d = InPlaceTarget(frame, out);
    if (d.rows == 0 || d.rowBytes == 0) return d.array;
    // The index is reduced under the same lock as the blend, so m_count matches the overlays in
    // use: with 3 loaded, index 7 shows overlay 1.
    const bool ok = Unlocked(m_lock, [&] {
      // The library shows index % count; a counter past the int range keeps going.
      const int i = m_count > 0 ? static_cast<int>(index % m_count) : 0;
      return team ? team->Do(m_mgr, d.data, i, Width(d), d.rows) : m_mgr.Do(d.data, i, Width(d), d.rows);
    });
    if (!ok)
      throw std::runtime_error("VideoBgMgr: the frame was refused (too large, or the overlays could not be rescaled)");
    return d.array;
  }

  int Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_count;
  }

 private:
  CVideoBgMgr m_mgr;
  int m_count = 0;
  std::mutex m_lock;
};

py::array Premultiply(py::object bgra, py::object out) {
  const Rows s = InputRows(bgra, "image", kU8x4);
  const Rows d = OutOrNew(out, "out", kU8x4, s.rows, Width(s), false);
  Unlocked([&] {
    for (int r = 0; r < s.rows; ++r) {
      const uint8_t* a = s.data + r * s.stride;
      uint8_t* b = d.data + r * d.stride;
      for (int i = 0; i < s.rowBytes; i += 4) {
        // Read before the pixel is written, so the result is right when out is the image itself.
        const unsigned alpha = a[i + 3];
        for (int k = 0; k < 3; ++k) b[i + k] = static_cast<uint8_t>((a[i + k] * alpha + 127) / 255);
        b[i + 3] = static_cast<uint8_t>(alpha);
      }
    }
  });
  return d.array;
}

PyObject* EffectApplyMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return CallOutTeamMethod(self, "apply", "frame", args, nargs, kwnames, &DFSFilter::Apply);
}

PyObject* OverlayApplyMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"frame", "index", "out", "team"};
  return CallMethod<VideoBgMgr>(self, "apply", args, nargs, kwnames, names, 2, [](VideoBgMgr& m, PyObject** a) {
    if (!PyLong_Check(a[1])) throw py::type_error("index must be an int");
    return m.Apply(a[0], py::cast<long long>(py::handle(a[1])), OutArg(a[2]), TeamArg(a[3]));
  });
}

PyMethodDef kEffectApplyMethod = {
    "apply", AsMethod(EffectApplyMethod), METH_FASTCALL | METH_KEYWORDS,
    "apply($self, /, frame, out=None, team=None)\n--\n\n"
    "Applies the selected effect.  Returns a new frame, or out (C-contiguous;\n"
    "out=frame works in place without a copy).  team: a ThreadTeam to apply it in\n"
    "row bands (same bytes).\n"};
PyMethodDef kOverlayApplyMethod = {
    "apply", AsMethod(OverlayApplyMethod), METH_FASTCALL | METH_KEYWORDS,
    "apply($self, /, frame, index, out=None, team=None)\n--\n\n"
    "Blends overlay index % count onto frame ((H, W, 4) uint8).  Returns a new\n"
    "frame, or out (C-contiguous; out=frame works in place).  Without overlays the\n"
    "frame is returned unchanged.  team: a ThreadTeam to blend in row bands (same\n"
    "bytes).\n"};

}  // namespace

void AddEffects(py::module_& m) {
  py::dict effects;
  for (int t = 0; t < zct::kEffectTypes; ++t) effects[py::str(zct::Effect(t).name)] = t;
  m.attr("EFFECTS") = effects;

  py::class_<DFSFilter> effect(m, "DFSFilter", R"doc(
One of thirteen mask-driven effects (types 1 .. 13; 0 is none) applied to
32-bit frames.

Frames and masks are (H, W, 4) uint8 arrays in RGB32 byte order (blue,
green, red, fourth byte), top row first.  select() copies the masks (at least
64 x 64, all of one size); frames of another size get the masks rescaled.

Effects, by number or name (EFFECTS maps names to numbers), with the masks
each takes: 0 none (frames unchanged), 1 contrast (1), 2 s-curves (3),
3 colour-sketch (2), 4 warm-tint (2), 5 desaturate (3), 6 pencil-sketch (2),
7 warm-wash (1), 8 blue-shadows (2), 9 luma-tint (2), 10 colourise (3),
11 colour-ramp (1), 12 vivid (1), 13 faded-purple (1).

cpu_features: None for this processor's best code, or a subset of
cpu_features()'s bits (0: the plain code).  Effects 1, 12 and 13 differ
slightly between levels and the fourth byte's fate depends on the level, as
the library's variants do; otherwise blue, green and red are the same bytes
at every level.
)doc");
  // The default masks list is created once, here, and shared by later calls; Select only reads it.
  effect
      .def(py::init<py::object>(), py::arg("cpu_features") = py::none())
      .def("select", &DFSFilter::Select, py::arg("effect"), py::arg("masks") = py::list(), R"doc(
Selects an effect and loads its masks (a list of (H, W, 4) uint8 arrays of
one size, at least 64 x 64; as many as the effect takes).  Every call loads
the masks it is given, also for the effect already selected.  ValueError for
a wrong count, shape or dtype, before anything changes; when the library
cannot load the masks (RuntimeError), no effect is selected.
)doc")
      .def_property_readonly("effect", &DFSFilter::Effect, "The selected effect's number (0: none).")
      .def_property_readonly("cpu_features", [](const DFSFilter& f) { return f.m_features; },
                             "The feature word the filter chooses its code by.")
      .def_static("mask_count", [](py::object effect) {
        // Goes through EffectNumber, so numbers and names are accepted and refused exactly as in
        // select().
        return zct::EffectMaskCount(EffectNumber(effect));
      }, py::arg("effect"), "Number of masks the effect takes (0 for none, which accepts up to 4 and reads none).");

  py::class_<VideoBgMgr> overlay(m, "VideoBgMgr", R"doc(
Blends one of a list of overlays onto 32-bit frames.

Overlays are (H, W, 4) uint8 arrays, all of one size (at least 16 x 16), in
the frames' byte order with alpha in the fourth byte, top row first like the
frames.  The library wants premultiplied colour (each colour byte at most
alpha): pass premultiply=True to load() for straight alpha, or use
premultiply().  Frames of another size get the overlays rescaled.
)doc");
  overlay
      .def(py::init<>())
      .def("load", &VideoBgMgr::Load, py::arg("overlays"), py::arg("premultiply") = false,
           "Replaces the overlays (copied); an empty list removes them.")
      .def_property_readonly("count", &VideoBgMgr::Count, "Number of overlays held.");
  // The per-frame methods are added from PyMethodDef tables and not with .def, so their arguments
  // arrive as a plain C array.
  AddMethod(effect, &kEffectApplyMethod);
  AddMethod(overlay, &kOverlayApplyMethod);

  m.def("premultiply", &Premultiply, py::arg("image"), py::arg("out") = py::none(), R"doc(
Premultiplies straight alpha: colour bytes 0..2 become
(c * a + 127) // 255 with a the fourth byte, which is kept.  image is an
(H, W, 4) uint8 array; returns a new array or out.
)doc");
}

}  // namespace zcpy
