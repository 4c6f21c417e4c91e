// zetconv effect: one of the thirteen mask-driven effects on a PNG picture
// or on every frame of a Y4M 4:2:0 clip.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "bitmaps.h"
#include "clip.h"
#include "commands.h"
#include "effects.h"
#include "formats.h"
#include "io.h"

namespace zct {

namespace {

// The text stops at the "types:" heading because CmdEffect prints TypeList() straight after it.
const char kHelp[] =
    "usage: zetconv effect --type T [--mask M.png ...] [--cpu WORD] [--quiet] IN OUT\n"
    "\n"
    "Applies one of the thirteen effects (or type 0, none) to a picture or a\n"
    "clip.  Each type takes a fixed number of mask pictures (32-bit, all of one\n"
    "size, at least 64x64); they are rescaled to the frame size when it differs.\n"
    "Mask pixel (r, c) drives frame pixel (r, c), top row first in both.\n"
    "\n"
    "  IN, OUT  *.png: a picture (OUT keeps the fourth byte as alpha only when\n"
    "           IN had alpha); *.y4m (or \"-\"): a 4:2:0 clip, every frame taken\n"
    "           to RGB32 and back through the library's conversions.  A PNG\n"
    "           IN may be written as a one-frame .y4m.\n"
    "  --type T     effect type by number or name (required, see below)\n"
    "  --mask FILE  a mask picture; repeat in the order the type uses them\n"
    "  --cpu WORD   processor-feature word choosing the variant: 0 plain,\n"
    "               1 MMX, 7 MMX+SSE, 15 all (default: this processor).  The\n"
    "               MMX and SSE2 variants of types 1, 12 and 13 give other\n"
    "               results than the plain form (see the list)\n"
    "  --quiet      no progress line\n"
    "\n"
    "examples (the masks are written by zetconv demo into out/masks/):\n"
    "  zetconv effect --type warm-wash --mask out/masks/glow.png photo.png warm.png\n"
    "  zetconv effect --type pencil-sketch --mask out/masks/paper.png --mask out/masks/light.png in.y4m out.y4m\n"
    "\n"
    "types:\n";

// Builds the tail of the help from the effect table, one line for each type from 0 to kEffectTypes
// - 1, so a change to the table shows in the help without an edit here.
std::string TypeList() {
  std::string s;
  for (int t = 0; t < kEffectTypes; ++t) {
    const EffectInfo& e = Effect(t);
    // Only the number, name and mask count go through this fixed buffer, about 29 characters for a
    // name of up to 14; snprintf cuts off a longer line. The summary and variants have no set
    // length, so they are appended to the string instead.
    char line[64];
    // One mask gets a space where the others get an "s", which keeps the summaries in one column.
    std::snprintf(line, sizeof line, "  %2d %-14s %d mask%s  ", e.type, e.name, e.masks, e.masks == 1 ? " " : "s");
    s += line;
    s += e.summary;
    if (e.variants) s += std::string("; ") + e.variants;
    s += "\n";
  }
  return s;
}

bool IsPng(const std::string& p) { return ClipKindOf(p) == ClipKind::kPng; }
bool IsY4m(const std::string& p) { return ClipKindOf(p) == ClipKind::kY4m; }

// Looks at the fourth byte of each pixel (offsets 3, 7, 11 and so on) and stops at the first that
// is not 255. A fully opaque picture, or an empty one, gives false.
bool HasAlpha(const Image& img) {
  for (size_t i = 3; i < img.bgra.size(); i += 4)
    if (img.bgra[i] != 255) return true;
  return false;
}

}  // namespace

int CmdEffect(int argc, char** argv) {
  // -1 stands for "not given", since 0 is a valid value for both: type 0 is no effect and feature
  // word 0 is the plain variant.
  long type = -1, cpu = -1;
  bool quiet = false;
  std::vector<std::string> maskPaths, files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kHelp, TypeList().c_str());
      return 0;
    } else if (a == "--type" && i + 1 < argc) {
      const EffectInfo* e = FindEffect(argv[++i]);
      if (!e) return Fail("effect", std::string("unknown effect type '") + argv[i] + "' (" + EffectNameList() + ")");
      type = e->type;
    } else if (a == "--mask" && i + 1 < argc) {
      maskPaths.push_back(argv[++i]);
    } else if (a == "--cpu" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 0, 0xFFFFFFFFL, &cpu)) return Fail("effect", std::string("bad --cpu word '") + argv[i] + "'");
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // An option that needs a value but comes last fails its own i + 1 < argc test and ends up
      // here with the unknown ones; the list names the options that take a value.
      return Fail("effect", OptionError(a, {"--type", "--mask", "--cpu"}));
    } else {
      // A lone "-" also arrives here, because the option test asks for more than one character; it
      // is the stream form of a clip name.
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("effect", "expects IN and OUT (see --help)");
  if (type < 0) return Fail("effect", "--type T is required");
  const int need = EffectMaskCount(static_cast<int>(type));
  const int given = static_cast<int>(maskPaths.size());
  // Type 0 accepts from none to four masks, while any other type must get exactly the number
  // EffectMaskCount gives. With a type that needs 2, giving 1 or 3 is refused alike.
  if (type == 0 ? given > 4 : given != need) {
    return Fail("effect", "effect " + std::to_string(type) + " (" + Effect(static_cast<int>(type)).name + ")" +
                              (type == 0 ? " takes at most 4" : " needs " + std::to_string(need)) + " mask(s), " +
                              std::to_string(given) + " given");
  }
  std::string err;
  // The masks are inputs as much as IN is, so an OUT that names one of them is refused too. The
  // check has to come before a writer opens OUT.
  std::vector<std::string> inputs = maskPaths;
  inputs.push_back(files[0]);
  if (!OutputIsNotAnInput(files[1], inputs, &err)) return Fail("effect", err);
  BitmapList masks;
  if (!LoadMasks(maskPaths, &masks, &err)) return Fail("effect", err);
  // Without masks the selection size is only a formality.
  const int mw = given ? masks.width : 64, mh = given ? masks.height : 64;
  if (mw < 64 || mh < 64) {
    return Fail("effect", "masks must be at least 64x64; these are " + std::to_string(mw) + "x" + std::to_string(mh));
  }
  // A word given with --cpu, 0 included, goes to the filter; otherwise the default constructor
  // makes the choice.
  CDFSFilter filter = cpu >= 0 ? CDFSFilter(static_cast<uint32_t>(cpu)) : CDFSFilter();
  // The filter gets a pointer to the mask list. masks is declared before filter and so is
  // destroyed after it, which keeps the list alive for as long as the filter exists; keep that
  // order.
  if (!filter.Initial(static_cast<DFS::FilterType>(type), &masks.list, mw, mh)) {
    return Fail("effect", "effect " + std::to_string(type) + " is not available or refused these masks");
  }

  const std::string& inPath = files[0];
  const std::string& outPath = files[1];
  if (IsPng(inPath)) {
    Image img;
    if (!ReadPng(inPath, &img, &err)) return Fail("effect", err);
    // Taken before the effect runs, because DoFilter works in place on the same buffer. The answer
    // must describe IN, not what the effect leaves in the fourth byte.
    const bool alpha = HasAlpha(img);
    if (!filter.DoFilter(img.bgra.data(), img.width, img.height)) return Fail("effect", "the effect failed on " + inPath);
    if (IsPng(outPath)) {
      if (!WritePng(outPath, img, alpha, &err)) return Fail("effect", err);
      return 0;
    }
    if (!IsY4m(outPath)) return Fail("effect", "OUT must be a .png or .y4m file");
    Yuv420 yuv;
    ImageToYuv(img, &yuv);
    Y4mWriter out;
    // A picture has no frame rate, so the one-frame clip is given 25/1. The chain stops at the
    // first step that fails, and err then holds that step's message.
    if (!out.Open(outPath, img.width, img.height, 25, 1, &err) || !out.WriteFrame(yuv, &err) || !out.Close(&err)) {
      return Fail("effect", err);
    }
    return 0;
  }
  if (!IsY4m(inPath)) return Fail("effect", "cannot tell the kind of '" + inPath + "': use a .png or .y4m file");
  if (!IsY4m(outPath)) return Fail("effect", "a Y4M clip is written as a .y4m file or \"-\"");
  Y4mReader in;
  if (!in.Open(inPath, &err)) return Fail("effect", err);
  Y4mWriter out;
  // Size, frame rate and stream tags are taken over from IN, as the effect changes only the
  // pixels.
  if (!out.Open(outPath, in.Width(), in.Height(), in.FpsNum(), in.FpsDen(), &err, &in.Tags()))
    return Fail("effect", err);
  Yuv420 frame;
  Image rgb;
  Progress progress(in.FrameCountHint(), quiet);
  long n = 0;
  // ReadFrame returns false both at the end of the clip and on an error; only err, looked at after
  // the loop, tells the two apart.
  while (in.ReadFrame(&frame, &err)) {
    YuvToImage(frame, &rgb);
    if (!filter.DoFilter(rgb.bgra.data(), rgb.width, rgb.height)) {
      // n is raised after a frame is written, so this is a zero-based number: a failure on the
      // third frame reports frame 2.
      return Fail("effect", "the effect failed on frame " + std::to_string(n));
    }
    ImageToYuv(rgb, &frame);
    if (!out.WriteFrame(frame, &err)) return Fail("effect", err);
    progress.Step(++n);
  }
  if (!err.empty()) return Fail("effect", inPath + ": " + err);
  progress.Finish();
  // Closing can fail as well, so success is reported only after it.
  if (!out.Close(&err)) return Fail("effect", err);
  // A clip with a valid header and no frames raises no read error, so it needs a test of its own.
  if (n == 0) return Fail("effect", inPath + " holds no frames");
  return 0;
}

}  // namespace zct
