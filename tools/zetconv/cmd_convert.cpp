// zetconv convert: PNG <-> planar 4:2:0 (Y4M or raw .yuv) through a chosen
// packed format, and raw packed 4:2:2 (.yuy2 / .uyvy) <-> planar.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "formats.h"
#include "io.h"

namespace zct {

namespace {

const char kHelp[] =
    "usage: zetconv convert [--format F] [--size WxH] [--frame N] IN OUT\n"
    "\n"
    "Converts between pictures and planar 4:2:0 clips through the library's\n"
    "conversion functions.  The kind of IN and OUT follows the file extension:\n"
    "  .png         a picture (PNG sequences: put %d in OUT, e.g. frame%03d.png)\n"
    "  .y4m         a Y4M 4:2:0 clip ('-' is standard input / output)\n"
    "  .yuv         raw planar 4:2:0 frames (input needs --size)\n"
    "  .yuy2 .uyvy  raw packed 4:2:2 frames (input needs --size)\n"
    "\n"
    "  --format F   packed layout a PNG passes through on its way to or from\n"
    "               planar (default rgb32): rgb32, rgb24, xrgb, rgbx, xbgr,\n"
    "               rgb555, rgb565\n"
    "  --size WxH   picture size of raw input\n"
    "  --frame N    with a single PNG output, the clip frame to write (default 0)\n";

enum class Kind { kPng, kY4m, kYuv, kYuy2, kUyvy, kUnknown };

Kind KindOf(const std::string& path) {
  if (path == "-") return Kind::kY4m;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return Kind::kUnknown;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return Kind::kPng;
  if (ext == "y4m") return Kind::kY4m;
  if (ext == "yuv") return Kind::kYuv;
  if (ext == "yuy2") return Kind::kYuy2;
  if (ext == "uyvy") return Kind::kUyvy;
  return Kind::kUnknown;
}

// A source of planar frames: Y4M, raw planar, raw 4:2:2 or one PNG.
class FrameSource {
 public:
  bool Open(const std::string& path, Kind kind, const PackedFormat& rgbFormat, int w, int h,
            std::string* err) {
    m_kind = kind;
    if (kind == Kind::kY4m) {
      if (!m_y4m.Open(path, err)) return false;
      m_width = m_y4m.Width();
      m_height = m_y4m.Height();
      return true;
    }
    if (kind == Kind::kPng) {
      Image img;
      if (!ReadPng(path, &img, err)) return false;
      m_width = img.width;
      m_height = img.height;
      std::vector<uint8_t> packed(static_cast<size_t>(PackedStride(rgbFormat, img.width)) * img.height);
      PackRgb(rgbFormat, img, packed.data(), PackedStride(rgbFormat, img.width));
      m_png.Resize(img.width, img.height);
      ToPlanar(rgbFormat, packed.data(), PackedStride(rgbFormat, img.width), &m_png);
      return true;
    }
    if (w <= 0 || h <= 0) {
      *err = "raw input needs --size WxH";
      return false;
    }
    m_width = w;
    m_height = h;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
      *err = path + ": " + std::strerror(errno);
      return false;
    }
    if (kind == Kind::kYuy2 || kind == Kind::kUyvy) {
      m_422 = FindFormat(kind == Kind::kYuy2 ? "yuy2" : "uyvy");
      m_packed.resize(static_cast<size_t>(PackedStride(*m_422, w)) * h);
    }
    return true;
  }
  ~FrameSource() {
    if (m_file) std::fclose(m_file);
  }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int FpsNum() const { return m_kind == Kind::kY4m ? m_y4m.FpsNum() : 25; }
  int FpsDen() const { return m_kind == Kind::kY4m ? m_y4m.FpsDen() : 1; }

  // true with a frame, false at the end (err empty) or on error.
  bool Next(Yuv420* frame, std::string* err) {
    err->clear();
    switch (m_kind) {
      case Kind::kY4m: return m_y4m.ReadFrame(frame, err);
      case Kind::kPng:
        if (m_pngDone) return false;
        m_pngDone = true;
        *frame = m_png;
        return true;
      case Kind::kYuv: {
        frame->Resize(m_width, m_height);
        bool eof = false;
        return ReadRawYuvFrame(m_file, frame, &eof, err);
      }
      default: {
        const size_t got = std::fread(m_packed.data(), 1, m_packed.size(), m_file);
        if (got == 0 && std::feof(m_file)) return false;
        if (got != m_packed.size()) {
          *err = "truncated raw 4:2:2 stream";
          return false;
        }
        frame->Resize(m_width, m_height);
        ToPlanar(*m_422, m_packed.data(), PackedStride(*m_422, m_width), frame);
        return true;
      }
    }
  }

 private:
  Kind m_kind = Kind::kUnknown;
  Y4mReader m_y4m;
  Yuv420 m_png;
  bool m_pngDone = false;
  FILE* m_file = nullptr;
  const PackedFormat* m_422 = nullptr;
  std::vector<uint8_t> m_packed;
  int m_width = 0, m_height = 0;
};

std::string NumberedName(const std::string& pattern, long n) {
  char buf[4096];
  std::snprintf(buf, sizeof buf, pattern.c_str(), n);
  return buf;
}

}  // namespace

int CmdConvert(int argc, char** argv) {
  std::string formatName = "rgb32";
  int w = 0, h = 0;
  long frameIndex = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--format" && i + 1 < argc) {
      formatName = argv[++i];
    } else if (a == "--size" && i + 1 < argc) {
      if (!ParseSize(argv[++i], &w, &h)) return Fail("convert", std::string("bad size '") + argv[i] + "'");
    } else if (a == "--frame" && i + 1 < argc) {
      frameIndex = std::atol(argv[++i]);
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Fail("convert", "unknown option '" + a + "' (see --help)");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("convert", "expects IN and OUT (see --help)");
  const PackedFormat* fmt = FindFormat(formatName);
  if (!fmt || fmt->isYuv422)
    return Fail("convert", "unknown --format '" + formatName + "' (rgb32, rgb24, xrgb, rgbx, xbgr, rgb555, rgb565)");
  const Kind inKind = KindOf(files[0]), outKind = KindOf(files[1]);
  if (inKind == Kind::kUnknown) return Fail("convert", files[0] + ": unknown file kind (see --help)");
  if (outKind == Kind::kUnknown) return Fail("convert", files[1] + ": unknown file kind (see --help)");
  if (inKind == Kind::kPng && outKind == Kind::kPng)
    return Fail("convert", "PNG to PNG is not a conversion; use a .y4m, .yuv, .yuy2 or .uyvy side");

  FrameSource src;
  std::string err;
  if (!src.Open(files[0], inKind, *fmt, w, h, &err)) return Fail("convert", err);
  const int width = src.Width(), height = src.Height();

  Y4mWriter y4m;
  FILE* raw = nullptr;
  std::unique_ptr<FILE, int (*)(FILE*)> rawCloser(nullptr, std::fclose);
  if (outKind == Kind::kY4m) {
    if (!y4m.Open(files[1], width, height, src.FpsNum(), src.FpsDen(), &err)) return Fail("convert", err);
  } else if (outKind != Kind::kPng) {
    raw = std::fopen(files[1].c_str(), "wb");
    if (!raw) return Fail("convert", files[1] + ": " + std::strerror(errno));
    rawCloser.reset(raw);
  }
  const bool sequence = outKind == Kind::kPng && files[1].find('%') != std::string::npos;
  const PackedFormat* out422 =
      outKind == Kind::kYuy2 ? FindFormat("yuy2") : outKind == Kind::kUyvy ? FindFormat("uyvy") : nullptr;
  std::vector<uint8_t> packed(static_cast<size_t>(PackedStride(out422 ? *out422 : *fmt, width)) * height);

  Yuv420 frame;
  long n = 0;
  bool wrotePng = false;
  while (src.Next(&frame, &err)) {
    if (outKind == Kind::kPng) {
      if (sequence || n == frameIndex) {
        FromPlanar(*fmt, frame, packed.data(), PackedStride(*fmt, width));
        Image img;
        img.Resize(width, height);
        UnpackRgb(*fmt, packed.data(), PackedStride(*fmt, width), &img);
        for (size_t i = 3; i < img.bgra.size(); i += 4) img.bgra[i] = 255;
        const std::string name = sequence ? NumberedName(files[1], n) : files[1];
        if (!WritePng(name, img, false, &err)) return Fail("convert", err);
        wrotePng = true;
      }
    } else if (outKind == Kind::kY4m) {
      if (!y4m.WriteFrame(frame, &err)) return Fail("convert", err);
    } else if (out422) {
      FromPlanar(*out422, frame, packed.data(), PackedStride(*out422, width));
      if (std::fwrite(packed.data(), 1, packed.size(), raw) != packed.size())
        return Fail("convert", files[1] + ": write failed");
    } else {
      if (!WriteRawYuvFrame(raw, frame, &err)) return Fail("convert", err);
    }
    ++n;
  }
  if (!err.empty()) return Fail("convert", files[0] + ": " + err);
  if (outKind == Kind::kPng && !wrotePng)
    return Fail("convert", files[0] + ": has no frame " + std::to_string(frameIndex));
  if (outKind == Kind::kY4m && !y4m.Close(&err)) return Fail("convert", err);
  if (raw && std::fflush(raw) != 0) return Fail("convert", files[1] + ": write failed");
  return 0;
}

}  // namespace zct
