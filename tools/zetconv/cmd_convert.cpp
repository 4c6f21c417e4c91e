// zetconv convert: pictures and clips between packed and planar layouts,
// through the library's conversion functions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clip.h"
#include "commands.h"

namespace zct {

namespace {

const char kHelp[] =
    "usage: zetconv convert [--format F] [--input-size WxH] [--frame N] IN OUT\n"
    "\n"
    "Converts between pictures and planar 4:2:0 clips through the library's\n"
    "conversion functions.  The kind of IN and OUT follows the file name:\n";

// Printed after ClipKindsHelp(), which supplies the list of file kinds between the two halves.
const char kHelpOptions[] =
    "\n"
    "  --format F          packed layout a PNG passes through on its way to or\n"
    "                      from planar (default rgb32): rgb32, rgb24, xrgb, rgbx,\n"
    "                      xbgr, rgb555, rgb565\n"
    "  --input-size WxH    picture size of raw input\n"
    "  --frame N           with a single PNG output, the clip frame to write (default 0)\n"
    "\n"
    "examples:\n"
    "  zetconv convert --format rgb565 picture.png clip.y4m\n"
    "  zetconv convert clip.y4m 'frame%03d.png'\n"
    "  zetconv convert --input-size 640x480 camera.yuy2 clip.y4m\n";

}  // namespace

// Parses the options, checks the pair of files, then copies frames from reader to writer as planar
// 4:2:0. Returns 0 on success and Fail's result otherwise.
int CmdConvert(int argc, char** argv) {
  std::string formatName = "rgb32";
  int w = 0, h = 0;
  long frameIndex = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s%s", kHelp, ClipKindsHelp(), kHelpOptions);
      return 0;
    } else if (a == "--format" && i + 1 < argc) {
      formatName = argv[++i];
    } else if ((a == "--input-size" || a == "--size") && i + 1 < argc) {
      std::string err;
      if (!ParseSize(argv[++i], &w, &h, &err)) return Fail("convert", err);
    } else if (a == "--frame" && i + 1 < argc) {
      // The index advances inside the condition, so argv[i] in the message is the rejected value.
      if (!ParseInt(argv[++i], 0, INT32_MAX, &frameIndex))
        return Fail("convert", std::string("bad --frame '") + argv[i] + "' (a frame number from 0)");
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("convert", OptionError(a, {"--format", "--input-size", "--frame"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("convert", "expects IN and OUT (see --help)");
  const PackedFormat* fmt = FindFormat(formatName);
  // FindFormat also knows the 4:2:2 layouts, which cannot serve as the RGB step between PNG and
  // planar.
  if (!fmt || fmt->isYuv422)
    return Fail("convert", "unknown --format '" + formatName + "' (rgb32, rgb24, xrgb, rgbx, xbgr, rgb555, rgb565)");
  const ClipKind inKind = ClipKindOf(files[0]), outKind = ClipKindOf(files[1]);
  const bool inPng = inKind == ClipKind::kPng || inKind == ClipKind::kPngSequence;
  const bool outPng = outKind == ClipKind::kPng || outKind == ClipKind::kPngSequence;
  if (inPng && outPng) return Fail("convert", "PNG to PNG is not a conversion; use a planar or 4:2:2 side");

  std::string err;
  // Checked before either file is opened, so a refused pair leaves both alone.
  if (!OutputIsNotAnInput(files[1], {files[0]}, &err)) return Fail("convert", err);
  ClipReader in;
  if (!in.Open(files[0], w, h, fmt, &err)) return Fail("convert", err);
  ClipWriter out;
  out.SetRgbFormat(fmt);
  if (!out.Open(files[1], in.Width(), in.Height(), in.FpsNum(), in.FpsDen(), &err, &in.Tags()))
    return Fail("convert", err);

  Yuv420 frame;
  long n = 0;
  while (in.NextYuv(&frame, &err)) {
    // With --frame 3 and one PNG as output, frames 0 to 2 are read and dropped, frame 3 is written
    // and the loop ends. Other outputs ignore --frame.
    const bool skip = outKind == ClipKind::kPng && n < frameIndex;
    ++n;
    if (skip) continue;
    if (!out.WriteYuv(frame, &err)) return Fail("convert", err);
    if (outKind == ClipKind::kPng) break;  // the one picture is written: read no further
  }
  // The loop also ends on a bad input; NextYuv leaves err empty at a normal end, so text here
  // means a failure.
  if (!err.empty()) {
    std::string closeErr;
    out.Close(&closeErr);  // the frames already written stay a valid clip
    return Fail("convert", files[0] + ": " + err);
  }
  // Reached without a read error, so the clip was empty or ended before the requested frame.
  if (out.FramesWritten() == 0)
    return Fail("convert", files[0] + ": has no frame " + std::to_string(outKind == ClipKind::kPng ? frameIndex : 0));
  if (!out.Close(&err)) return Fail("convert", err);
  return 0;
}

}  // namespace zct
