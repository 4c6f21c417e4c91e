// zetconv overlay: blends a cycle of overlay pictures onto a Y4M 4:2:0 clip,
// overlay number (frame number modulo the count) on each frame.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "bitmaps.h"
#include "clip.h"
#include "commands.h"
#include "formats.h"
#include "io.h"

namespace zct {

namespace {

// CmdOverlay prints this text as it stands; the options named here must be kept in step with its
// parsing loop.
const char kHelp[] =
    "usage: zetconv overlay --overlay A.png [--overlay B.png ...] [--quiet] IN.y4m OUT.y4m\n"
    "\n"
    "Blends overlay pictures with alpha onto every frame of a 4:2:0 clip:\n"
    "frame i gets overlay i modulo the number given, so a list animates.\n"
    "Overlays are premultiplied when loaded, must all be one size (at least\n"
    "16x16) and are rescaled to the frame size when it differs.  Frames go to\n"
    "RGB32 and back through the library's conversions.  IN or OUT may be \"-\".\n"
    "\n"
    "  --overlay FILE  an overlay picture (PNG with alpha); repeat for a cycle\n"
    "  --quiet         no progress line\n"
    "\n"
    "example:\n"
    "  zetconv overlay --overlay sparkle1.png --overlay sparkle2.png in.y4m out.y4m\n";

bool IsY4m(const std::string& p) { return ClipKindOf(p) == ClipKind::kY4m; }

}  // namespace

int CmdOverlay(int argc, char** argv) {
  bool quiet = false;
  std::vector<std::string> overlayPaths, files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s", kHelp);
      return 0;
    } else if (a == "--overlay" && i + 1 < argc) {
      overlayPaths.push_back(argv[++i]);
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // --overlay as the last argument has no value to take, so it also falls through to this
      // branch.
      return Fail("overlay", OptionError(a, {"--overlay"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("overlay", "expects IN.y4m and OUT.y4m (see --help)");
  if (overlayPaths.empty()) return Fail("overlay", "at least one --overlay FILE is required");
  // There is no picture road here: both ends must be clips, and "-" counts as one.
  if (!IsY4m(files[0]) || !IsY4m(files[1])) return Fail("overlay", "IN and OUT are .y4m clips (or \"-\")");
  std::string err;
  // Overlay files are listed with IN so that OUT cannot name one of them.
  std::vector<std::string> inputs = overlayPaths;
  inputs.push_back(files[0]);
  if (!OutputIsNotAnInput(files[1], inputs, &err)) return Fail("overlay", err);
  BitmapList overlays;
  if (!LoadOverlays(overlayPaths, &overlays, &err)) return Fail("overlay", err);
  if (overlays.width < 16 || overlays.height < 16) {
    return Fail("overlay", "overlays must be at least 16x16; these are " + std::to_string(overlays.width) + "x" +
                               std::to_string(overlays.height));
  }
  // Declared after overlays and so destroyed before it: the list handed over by pointer outlives
  // the manager.
  CVideoBgMgr mgr;
  if (!mgr.Initial(&overlays.list, overlays.width, overlays.height)) {
    return Fail("overlay", "the overlay manager refused these overlays");
  }
  Y4mReader in;
  if (!in.Open(files[0], &err)) return Fail("overlay", err);
  Y4mWriter out;
  // The writer is opened only once the overlays are accepted and the reader knows the clip's size
  // and rate.
  if (!out.Open(files[1], in.Width(), in.Height(), in.FpsNum(), in.FpsDen(), &err, &in.Tags()))
    return Fail("overlay", err);
  Yuv420 frame;
  Image rgb;
  Progress progress(in.FrameCountHint(), quiet);
  long n = 0;
  while (in.ReadFrame(&frame, &err)) {
    // Each frame is converted into rgb, blended there in place, and converted back into the same
    // frame buffer, so both buffers are reused from frame to frame.
    YuvToImage(frame, &rgb);
    // The frame number selects the overlay: with three overlays, frame 4 shows overlay 1. n is a
    // long and may outgrow the int parameter, so the remainder keeps it within 0 to 0x7FFFFFFE;
    // frame 2147483647 is passed as 0.
    if (!mgr.Do(rgb.bgra.data(), static_cast<int>(n % 0x7FFFFFFF), rgb.width, rgb.height)) {
      return Fail("overlay", "the blend failed on frame " + std::to_string(n));
    }
    ImageToYuv(rgb, &frame);
    if (!out.WriteFrame(frame, &err)) return Fail("overlay", err);
    progress.Step(++n);
  }
  // The loop ends the same way at the end of the clip and on a read error; a message in err means
  // the latter.
  if (!err.empty()) return Fail("overlay", files[0] + ": " + err);
  progress.Finish();
  if (!out.Close(&err)) return Fail("overlay", err);
  // Checked last, since an empty clip reads and closes without an error.
  if (n == 0) return Fail("overlay", files[0] + " holds no frames");
  return 0;
}

}  // namespace zct
