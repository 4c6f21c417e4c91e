// zetconv denoise: the spatial smoother and the motion-compensated temporal
// filter over a Y4M 4:2:0 clip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ZetConv2.h"
#include "commands.h"
#include "io.h"

namespace zct {

namespace {

const char kHelp[] =
    "usage: zetconv denoise [--spatial] [--temporal] [--complexity N] [--plain] [--quiet] IN.y4m OUT.y4m\n"
    "\n"
    "Removes camera noise from a Y4M 4:2:0 clip (\"-\" reads standard input or\n"
    "writes standard output).  Without --spatial or --temporal both run: first\n"
    "the spatial smoother, then the temporal filter.\n"
    "\n"
    "  --spatial        3 x 3 smoothing of nearly flat neighbourhoods, frame by frame\n"
    "  --temporal       blending of every 8 x 8 block with its matches in the frames\n"
    "                   before and after it; the output has every input frame, the\n"
    "                   last one as it reached the temporal filter (it has no\n"
    "                   following frame)\n"
    "  --complexity N   0 (default): motion search on; any other value: off, blocks\n"
    "                   are compared with the same place in the neighbouring frames\n"
    "  --plain          use the plain kernels instead of the accelerated ones (same output)\n"
    "  --quiet          no progress line\n"
    "\n"
    "With odd sizes the last chroma column or row passes through unfiltered.\n";

// The library works on one block: luma, then two (w/2) x (h/2) chroma planes
// at bytes w*h and (w*h*5)/4.  A Y4M frame has ceil(w/2) x ceil(h/2) chroma.
class LibraryFrame {
 public:
  // For even sizes the three planes fill the block exactly. Odd sizes still fit but leave gaps: 5
  // x 5 gives 37 bytes, with luma at 0 to 24, a 2 x 2 U plane from 25 and a 2 x 2 V plane from 31,
  // ending at 34.
  LibraryFrame(int w, int h)
      : m_w(w), m_h(h), m_data(static_cast<size_t>(w) * h * 3 / 2) {}
  uint8_t* Data() { return m_data.data(); }

  // Chroma is copied row by row because the row lengths differ at odd widths: for w = 5 a Yuv420
  // row has 3 samples and the library's row takes the first 2.
  void From(const Yuv420& f) {
    std::memcpy(m_data.data(), f.Y(), f.LumaSize());
    for (int y = 0; y < m_h / 2; ++y) {
      std::memcpy(UPlane() + Row(y), f.U() + static_cast<size_t>(y) * f.ChromaWidth(), m_w / 2);
      std::memcpy(VPlane() + Row(y), f.V() + static_cast<size_t>(y) * f.ChromaWidth(), m_w / 2);
    }
  }
  // Writes back only the samples the library's layout holds. The last chroma column or row of an
  // odd size keeps what f already contained, so f should be the frame this data was loaded from.
  void To(Yuv420* f) {
    std::memcpy(f->Y(), m_data.data(), f->LumaSize());
    for (int y = 0; y < m_h / 2; ++y) {
      std::memcpy(f->U() + static_cast<size_t>(y) * f->ChromaWidth(), UPlane() + Row(y), m_w / 2);
      std::memcpy(f->V() + static_cast<size_t>(y) * f->ChromaWidth(), VPlane() + Row(y), m_w / 2);
    }
  }

 private:
  uint8_t* UPlane() { return m_data.data() + static_cast<size_t>(m_w) * m_h; }
  uint8_t* VPlane() { return m_data.data() + static_cast<size_t>(m_w) * m_h * 5 / 4; }
  size_t Row(int y) const { return static_cast<size_t>(y) * (m_w / 2); }

  int m_w, m_h;
  std::vector<uint8_t> m_data;
};

}  // namespace

int CmdDenoise(int argc, char** argv) {
  bool spatial = false, temporal = false, quiet = false, plain = false;
  int complexity = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s", kHelp);
      return 0;
    } else if (a == "--spatial") {
      spatial = true;
    } else if (a == "--temporal") {
      temporal = true;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--plain") {
      plain = true;
    } else if (a == "--complexity" && i + 1 < argc) {
      long v = 0;
      if (!ParseInt(argv[++i], INT32_MIN, INT32_MAX, &v))
        return Fail("denoise", std::string("bad complexity '") + argv[i] + "'");
      complexity = static_cast<int>(v);
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("denoise", OptionError(a, {"--complexity"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("denoise", "expects IN.y4m and OUT.y4m (see --help)");
  // Naming neither filter selects both.
  if (!spatial && !temporal) spatial = temporal = true;

  std::string err;
  Y4mReader in;
  if (!in.Open(files[0], &err)) return Fail("denoise", err);
  const int w = in.Width(), h = in.Height();
  // Computed in 64 bits, since the product itself could overflow an int; sizes whose byte count
  // exceeds the int range are refused before a buffer is allocated.
  if (static_cast<int64_t>(w) * h * 3 / 2 > INT32_MAX) return Fail("denoise", files[0] + ": frames too large");
  Y4mWriter out;
  if (!out.Open(files[1], w, h, in.FpsNum(), in.FpsDen(), &err)) return Fail("denoise", err);

  // One filter object serves the whole clip, because the temporal filter relies on frames from
  // earlier calls.
  CVideoFilter filter(plain ? 0 : 1, complexity);
  LibraryFrame lib(w, h);
  Yuv420 frame, pending;  // pending: the frame the temporal filter holds back
  bool havePending = false;
  long done = 0;
  Progress progress(in.FrameCountHint(), quiet);
  while (in.ReadFrame(&frame, &err)) {
    lib.From(frame);
    if (spatial) {
      filter.DoSpaceFilter(lib.Data(), w, h);
      // The smoothed picture goes back into frame, which is what gets written without the temporal
      // filter, and what becomes pending with it.
      lib.To(&frame);
    }
    if (temporal) {
      // The filter runs one frame behind and returns its result in the same buffer. For frames A,
      // B, C: the call with A returns 0; the call with B leaves filtered A in lib; the call with C
      // leaves filtered B. C is written after the loop.
      const int delivered = filter.DoTempalFilter(lib.Data(), w, h, E_ColorType_YV12);
      if (delivered != 0) {
        // A delivery needs a held frame to belong to, and a held frame needs a delivery. Either
        // mismatch would shift or lose output frames, so both stop the run.
        if (!havePending) return Fail("denoise", "the temporal filter delivered an unexpected frame");
        // At this point pending is still the previous input frame, the one the delivered data
        // belongs to, so its odd-size chroma edge is kept correctly.
        lib.To(&pending);
        if (!out.WriteFrame(pending, &err)) return Fail("denoise", err);
      } else if (havePending) {
        return Fail("denoise", "the temporal filter refused a frame");
      }
      std::swap(pending, frame);  // frame's buffer is reused for the next read
      havePending = true;
    } else if (!out.WriteFrame(frame, &err)) {
      return Fail("denoise", err);
    }
    progress.Step(++done);
  }
  // Saved because the write below uses the same err. A read error is reported only after the held
  // frame is written and the output closed, so the frames read before it are still delivered.
  const std::string readErr = err;
  // The last frame has no successor: it leaves as it reached the filter.
  if (havePending && !out.WriteFrame(pending, &err)) return Fail("denoise", err);
  progress.Finish();
  std::string closeErr;
  if (!out.Close(&closeErr)) return Fail("denoise", closeErr);
  if (!readErr.empty()) return Fail("denoise", files[0] + ": " + readErr);
  // An input with a valid header but no frames is treated as a failure.
  if (done == 0) return Fail("denoise", files[0] + ": no frames");
  return 0;
}

}  // namespace zct
