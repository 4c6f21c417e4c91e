// VideoFilter: the spatial and temporal noise filter on planar 4:2:0 blocks.
#include <cstring>
#include <mutex>
#include <string>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "arrays.h"
#include "bindings.h"
#include "fastcall.h"

namespace zcpy {

namespace {

// The held frame of the temporal filter is the picture the last call took:
// after each call that picture has the role of the current one.
class HeldFrameFilter : public CVideoFilter {
 public:
  using CVideoFilter::CVideoFilter;
  // A picture counts as held only when the filter is initialised, at least one frame has been
  // counted and a current picture is set; otherwise the result is null. Flush copies the whole
  // block from this pointer, so it relies on both chroma planes following the luma without a gap.
  const uint8_t* Held() const { return m_bInited && m_nFrameCount > 0 && m_pPicCur ? m_pPicCur->pY : nullptr; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  bool Ready() const { return m_bInited != 0; }
  int Complexity() const { return m_nComplexity; }
};

// Bit 8 of the feature word is the SSE2 test. None follows that bit, False is accepted on any
// processor, and True without the bit raises ValueError instead of letting unsupported
// instructions run.
bool AccelFlag(py::object accel) {
  const bool sse2 = (GetCpuFeatures() & 8) != 0;
  if (accel.is_none()) return sse2;
  const bool want = accel.cast<bool>();
  if (want && !sse2) Fail("VideoFilter: accel=True needs SSE2, which this processor does not report");
  return want;
}

// Pairs one library filter with one mutex, because the temporal filter carries state from call to
// call. Spatial and Temporal check and copy their frames before they take the mutex, so other
// threads wait for the filtering alone.
class VideoFilter {
 public:
  // The initialiser of m_filter reads m_accel, which works because m_accel is declared first;
  // members are initialised in declaration order, not in the order of this list.
  VideoFilter(py::object accel, int complexity) : m_accel(AccelFlag(accel)), m_filter(m_accel ? 1 : 0, complexity) {}

  py::array Spatial(py::handle frame, py::handle out, CThreadTeam* team) {
    const I420Block d = Prepare(frame, out);
    Unlocked(m_lock, [&] {
      return team ? team->DoSpaceFilter(m_filter, d.rows.data, d.width, d.height)
                  : m_filter.DoSpaceFilter(d.rows.data, d.width, d.height);
    });
    return d.rows.array;
  }

  // The library works in place: the block goes in holding the new frame and, once a previous frame
  // exists, comes out holding that one filtered. A zero result means nothing was delivered, and
  // the caller gets None.
  py::object Temporal(py::handle frame, py::handle out, CThreadTeam* team) {
    const I420Block d = Prepare(frame, out);
    bool ready = true;
    const int delivered = Unlocked(m_lock, [&] {
      const int r = team ? team->DoTempalFilter(m_filter, d.rows.data, d.width, d.height, E_ColorType_YV12)
                         : m_filter.DoTempalFilter(d.rows.data, d.width, d.height, E_ColorType_YV12);
      // Read while m_lock is still held, so the answer belongs to this call and not to another
      // thread's.
      ready = m_filter.Ready();
      return r;
    });
    if (!ready) throw std::bad_alloc();  // sizes were checked: only the buffers can fail
    if (!delivered) return py::none();
    return d.rows.array;
  }

  py::object Flush() {
    std::lock_guard<std::mutex> hold(m_lock);  // a copy only: the interpreter lock stays
    const uint8_t* held = m_filter.Held();
    if (!held) return py::none();
    const Rows r = NewRows(kU8Plane, m_filter.Height() / 2 * 3, m_filter.Width());
    // The copy has to come before StopFilter, which drops the held frame. NewRows also runs
    // earlier, so a failed allocation leaves the sequence as it was.
    std::memcpy(r.data, held, static_cast<size_t>(r.rowBytes) * static_cast<size_t>(r.rows));
    m_filter.StopFilter();
    return r.array;
  }

  void Stop() {
    // Waiting here with the interpreter lock held does not stall a running filter call: Unlocked
    // gives m_lock back before it asks for the interpreter lock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_filter.StopFilter();
  }
  bool Pending() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_filter.Held() != nullptr;
  }
  int Complexity() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_filter.Complexity();
  }
  void SetComplexity(int c) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_filter.ChangeComplexity(c);
  }
  // Const after construction, so the accel property reads it without m_lock.
  const bool m_accel;

 private:
  // The block the filter works on in place: out (after a copy of frame
  // into it, unless it is frame), or a new copy of frame.
  I420Block Prepare(py::handle frame, py::handle out) {
    // Both arguments are checked before a byte is copied, so a refused out leaves the caller's
    // data untouched.
    const I420Block s = InputI420Block(frame, "frame");
    const I420Block d = OutI420Block(out, "out", s.width, s.height);
    // This step runs without m_lock, since it touches the frame and its target but not the filter.
    Unlocked([&] { CopyRows(s.rows, d.rows); });
    return d;
  }

  HeldFrameFilter m_filter;
  std::mutex m_lock;
};

PyObject* SpatialMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return CallOutTeamMethod(self, "spatial", "frame", args, nargs, kwnames, &VideoFilter::Spatial);
}

PyObject* TemporalMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return CallOutTeamMethod(self, "temporal", "frame", args, nargs, kwnames, &VideoFilter::Temporal);
}

// CPython takes the text up to the "--" line as the method's signature for inspect and help(), and
// the rest as its docstring.
PyMethodDef kSpatialMethod = {
    "spatial", AsMethod(SpatialMethod), METH_FASTCALL | METH_KEYWORDS,
    "spatial($self, /, frame, out=None, team=None)\n--\n\n"
    "Spatial filter of one frame.  Returns a new block, or out (out=frame filters\n"
    "in place, without a copy).  team: a ThreadTeam to filter in row bands (same bytes).\n"};
// CPython method objects keep a pointer to their PyMethodDef, so these tables must have static
// storage.
PyMethodDef kTemporalMethod = {
    "temporal", AsMethod(TemporalMethod), METH_FASTCALL | METH_KEYWORDS,
    "temporal($self, /, frame, out=None, team=None)\n--\n\n"
    "Takes frame and returns the PREVIOUS frame, filtered against its neighbours,\n"
    "or None on the first call of a sequence.  The result is a new block, or out\n"
    "(out=frame: the frame is replaced by the previous one in place; on None it is\n"
    "left as it was).  team: a ThreadTeam to filter in row bands (same bytes).\n"};

}  // namespace

void AddDenoise(py::module_& m) {
  py::class_<VideoFilter> filter(m, "VideoFilter", R"doc(
Spatial and motion-compensated temporal noise filter for planar 4:2:0.

Frames are (H * 3 / 2, W) uint8 blocks (luma, then the two chroma planes;
see i420_planes()), H and W positive and even.

spatial(frame) smooths nearly flat 3 x 3 neighbourhoods of one frame.
temporal(frame) blends each 8 x 8 block with its matches in the previous
output and the next input, so its output is ONE FRAME LATE: the first call
of a sequence returns None, each later call returns the frame before the one
it was given, and flush() returns the last frame taken (as it came in) and
starts a new sequence.  A frame of another size also starts a new sequence
(the held frame is dropped: flush() first to keep it).

accel: None picks the accelerated kernels when the processor has SSE2;
True/False forces them (True needs SSE2).  Both give the same frames for
widths that are multiples of 16.
complexity: 0 searches motion, any other value compares co-located blocks.
)doc");
  filter
      .def(py::init<py::object, int>(), py::arg("accel") = py::none(), py::arg("complexity") = 0)
      .def("flush", &VideoFilter::Flush,
           "Returns the frame the last temporal() call took (unfiltered, as it came in) and starts a new "
           "sequence; None when no frame is held.")
      .def("stop", &VideoFilter::Stop, "Starts a new sequence; the held frame is dropped.")
      .def_property_readonly("pending", &VideoFilter::Pending, "True while temporal() holds a frame.")
      .def_property("complexity", &VideoFilter::Complexity, &VideoFilter::SetComplexity,
                    "0: motion search on; other values: off.  Takes effect at the next temporal().")
      .def_property_readonly("accel", [](const VideoFilter& f) { return f.m_accel; },
                             "Whether the accelerated kernels are used.");
  AddMethod(filter, &kSpatialMethod);
  AddMethod(filter, &kTemporalMethod);
}

}  // namespace zcpy
