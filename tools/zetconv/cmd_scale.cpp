// zetconv scale: resize a PNG picture (packed scaler) or a Y4M 4:2:0 clip
// (planar cubic resampler) to a given size.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "clip.h"
#include "commands.h"
#include "io.h"

namespace zct {

namespace {

// The sizes and limits named here are enforced in ScalePng and ScaleY4m, so change them together.
const char kHelp[] =
    "usage: zetconv scale --size WxH [--bits 24|32] [--quiet] IN OUT\n"
    "\n"
    "Resizes a picture or a clip; the kind follows IN's file name:\n"
    "  *.png   a picture, through the two-tap packed scaler, 24-bit (RGB) or\n"
    "          32-bit (RGBA).  The packed scaler works on sizes rounded down\n"
    "          to multiples of 4: OUT gets the rounded size (a note says so).\n"
    "  *.y4m   a 4:2:0 clip (\"-\" reads standard input), every frame through\n"
    "          the planar cubic resampler.  Sizes must be even, the output at\n"
    "          most 2000x1500.  OUT is a .y4m file or \"-\" for standard output.\n"
    "\n"
    "  --size WxH     output size (required)\n"
    "  --bits 24|32   PNG only: 24 drops alpha, 32 keeps it (default: 32 when\n"
    "                 the picture has any alpha below 255, else 24)\n"
    "  --quiet        no progress line\n"
    "\n"
    "examples:\n"
    "  zetconv scale --size 320x240 photo.png small.png\n"
    "  zetconv scale --size 352x288 clip_qcif.y4m clip_cif.y4m\n";

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Reads the picture, settles the pixel depth, scales rows of 3 or 4 bytes per pixel and widens the
// result to four bytes again, the form WritePng takes. bits is 24, 32, or 0 for a choice made from
// the picture's alpha.
int ScalePng(const std::string& inPath, const std::string& outPath, int dw, int dh, int bits) {
  Image img;
  std::string err;
  if (!ReadPng(inPath, &img, &err)) return Fail("scale", err);
  const int sw = img.width, sh = img.height;
  if (sw < 4 || sh < 4) {
    return Fail("scale", "the packed scaler needs a picture of at least 4x4; " + inPath + " is " +
                             SizeText(sw, sh));
  }
  // Sizes are rounded down to multiples of 4 below, so a 3 would become 0 and leave an empty
  // picture.
  if (dw < 4 || dh < 4) {
    return Fail("scale", "the packed scaler needs an output of at least 4x4, not " + SizeText(dw, dh));
  }
  // No --bits was given: start from 24 and go to 32 at the first pixel that is not fully opaque.
  if (bits == 0) {
    bits = 24;
    for (size_t i = 3; i < img.bgra.size(); i += 4) {
      if (img.bgra[i] != 255) {
        bits = 32;
        break;
      }
    }
  }
  const int bpp = bits / 8;
  // Integer division drops the remainder: 322x241 becomes 320x240.
  const int ow = dw / 4 * 4, oh = dh / 4 * 4;
  if (ow != dw || oh != dh) {
    std::fprintf(stderr, "zetconv scale: note: %s is written as %s (multiples of 4)\n",
                 SizeText(dw, dh).c_str(), SizeText(ow, oh).c_str());
  }

  // The scaler reads rows of bpp x width bytes; 24-bit rows are repacked.
  std::vector<uint8_t> packed;
  // 32-bit rows are read straight from the picture; the 24-bit case below replaces both pointer
  // and stride. packed is declared outside that block because src points into it until Scale has
  // run.
  const uint8_t* src = img.bgra.data();
  uint32_t stride = static_cast<uint32_t>(sw) * 4;
  if (bpp == 3) {
    // The cast comes first so that the product is formed in size_t; 40000 x 40000 x 3 would not
    // fit a 32-bit int.
    packed.resize(static_cast<size_t>(sw) * sh * 3);
    for (size_t i = 0, n = static_cast<size_t>(sw) * sh; i < n; ++i) {
      // Drops the fourth byte and closes the gap: bytes 4 to 6 of the source, pixel 1, go to bytes
      // 3 to 5.
      std::memcpy(&packed[3 * i], &img.bgra[4 * i], 3);
    }
    src = packed.data();
    stride = static_cast<uint32_t>(sw) * 3;
  }
  CNewScale scaler;
  if (!scaler.Init(sw, sh, dw, dh, bpp)) {
    return Fail("scale", "the packed scaler refuses " + SizeText(sw, sh) + " -> " + SizeText(dw, dh));
  }
  // Init gets the size as asked for, while this buffer has the rounded one, so both must round
  // alike. For 322x241 at 3 bytes it holds 320 x 240 x 3 = 230400 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * bpp);
  if (!scaler.Scale(src, stride, out.data())) {
    return Fail("scale", "the packed scaler failed on " + inPath);
  }

  Image result;
  result.Resize(ow, oh);
  for (size_t i = 0, n = static_cast<size_t>(ow) * oh; i < n; ++i) {
    // Copies 3 or 4 bytes per pixel. With 3 the fourth byte is not supplied by the scaler and is
    // set to opaque on the next line.
    std::memcpy(&result.bgra[4 * i], &out[bpp * i], bpp);
    if (bpp == 3) result.bgra[4 * i + 3] = 255;
  }
  if (!WritePng(outPath, result, bpp == 4, &err)) return Fail("scale", err);
  return 0;
}

// Checks the sizes before OUT is opened, then sends the frames one by one through the planar
// resampler.
int ScaleY4m(const std::string& inPath, const std::string& outPath, int dw, int dh, bool quiet) {
  Y4mReader in;
  std::string err;
  if (!in.Open(inPath, &err)) return Fail("scale", err);
  const int sw = in.Width(), sh = in.Height();
  // The lowest bit of the OR is set when either size is odd, so one test covers both: 352 | 289 is
  // odd. In 4:2:0 a chroma sample covers 2x2 pixels, hence the need for even sizes.
  if ((sw | sh) & 1) {
    return Fail("scale", "the planar resampler needs even sizes; " + inPath + " is " + SizeText(sw, sh));
  }
  if ((dw | dh) & 1) return Fail("scale", "the planar resampler needs an even output size, not " + SizeText(dw, dh));
  if (dw > 2000 || dh > 1500) {
    return Fail("scale", "the planar resampler writes at most 2000x1500, not " + SizeText(dw, dh));
  }
  CCovRGBYV12Resize resize;
  const _VIFHead srcHead = {9, sw, sh}, dstHead = {9, dw, dh};
  if (!resize.Init(&srcHead, &dstHead, 0)) return Fail("scale", "the planar format was refused");

  Y4mWriter out;
  if (!out.Open(outPath, dw, dh, in.FpsNum(), in.FpsDen(), &err, &in.Tags())) return Fail("scale", err);
  Yuv420 frame, scaled;
  // Convert gets only a bare pointer to write through, so the buffer must have its full size
  // beforehand. It is sized once and reused, as the output size does not change.
  scaled.Resize(dw, dh);
  Progress progress(in.FrameCountHint(), quiet);
  long n = 0;
  while (in.ReadFrame(&frame, &err)) {
    // Convert reports only success or failure, so the message is put together from the frame
    // number and the two sizes.
    if (!resize.Convert(frame.data.data(), scaled.data.data())) {
      return Fail("scale", "frame " + std::to_string(n) + ": the resampler refused " +
                               SizeText(sw, sh) + " -> " + SizeText(dw, dh));
    }
    if (!out.WriteFrame(scaled, &err)) return Fail("scale", err);
    progress.Step(++n);
  }
  // An empty err means that the loop ended at the end of the clip and not on a read error.
  if (!err.empty()) return Fail("scale", inPath + ": " + err);
  progress.Finish();
  if (!out.Close(&err)) return Fail("scale", err);
  if (n == 0) return Fail("scale", inPath + " holds no frames");
  return 0;
}

}  // namespace

// Reads the options, then lets the kind of IN choose between the packed scaler for a picture and
// the planar one for a clip; OUT must be of the same kind.
int CmdScale(int argc, char** argv) {
  // Zeros mean "not given": dw is tested for it below, and bits leaves the choice to ScalePng.
  int dw = 0, dh = 0, bits = 0;
  bool quiet = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s", kHelp);
      return 0;
    } else if (a == "--size" && i + 1 < argc) {
      std::string err;
      if (!ParseSize(argv[++i], &dw, &dh, &err)) return Fail("scale", err);
    } else if (a == "--bits" && i + 1 < argc) {
      const std::string b = argv[++i];
      if (b != "24" && b != "32") return Fail("scale", "--bits takes 24 or 32, not '" + b + "'");
      bits = b == "24" ? 24 : 32;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("scale", OptionError(a, {"--size", "--bits"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("scale", "expects IN and OUT (see --help)");
  if (dw == 0) return Fail("scale", "--size WxH is required");
  const std::string& inPath = files[0];
  const std::string& outPath = files[1];
  const ClipKind inKind = ClipKindOf(inPath), outKind = ClipKindOf(outPath);
  std::string err;
  // Comes before either road, since both write OUT without checking it against IN.
  if (!OutputIsNotAnInput(outPath, {inPath}, &err)) return Fail("scale", err);
  if (inKind == ClipKind::kPng) {
    if (outKind != ClipKind::kPng) return Fail("scale", "a PNG picture is written as a .png file");
    // quiet is not passed on, as a single picture shows no progress line.
    return ScalePng(inPath, outPath, dw, dh, bits);
  }
  if (inKind == ClipKind::kY4m) {
    if (outKind != ClipKind::kY4m) return Fail("scale", "a Y4M clip is written as a .y4m file or \"-\"");
    // Refused rather than ignored, because a 4:2:0 clip has no pixel depth to choose.
    if (bits != 0) return Fail("scale", "--bits applies to PNG pictures only");
    return ScaleY4m(inPath, outPath, dw, dh, quiet);
  }
  return Fail("scale", "cannot tell the kind of '" + inPath + "': use a .png or .y4m file");
}

}  // namespace zct
