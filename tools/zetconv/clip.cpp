/*
 * Reads and writes clips frame by frame, choosing the path by the kind that ClipKindOf derives
 * from the file name. A reader or writer must be opened first, which fixes the kind and the
 * picture size for the frames that follow. Frames travel as planar 4:2:0 or as 32-bit pictures,
 * and each class converts when the file holds the other form. m_packed is the shared staging
 * buffer for packed layouts, and a writer is finished with Close.
 */
#include "clip.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace zct {

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts one '%', optional digits and 'd', with no further '%'. Numbered uses the name as a
// printf format, so this test must hold first: "frame%03d.png" passes, while "a%d_%d.png" and
// "a%s.png" do not.
bool HasNumberPattern(const std::string& path) {
  const size_t p = path.find('%');
  if (p == std::string::npos) return false;
  size_t i = p + 1;
  while (i < path.size() && (std::isdigit(static_cast<unsigned char>(path[i])) || path[i] == '0')) ++i;
  return i < path.size() && path[i] == 'd' && path.find('%', i) == std::string::npos;
}

// For "frame%03d.png" and 7 this gives "frame007.png". A result longer than 4095 characters is
// cut.
std::string Numbered(const std::string& pattern, long n) {
  char buf[4096];
  // The pattern holds exactly one %d conversion (HasNumberPattern), so it is given an int.
  std::snprintf(buf, sizeof buf, pattern.c_str(), static_cast<int>(n));
  return buf;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

ClipKind ClipKindOf(const std::string& path) {
  if (path == "-") return ClipKind::kY4m;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return ClipKind::kUnknown;
  const std::string ext = Lower(path.substr(dot + 1));
  if (ext == "png") {
    if (path.find('%') == std::string::npos) return ClipKind::kPng;
    return HasNumberPattern(path) ? ClipKind::kPngSequence : ClipKind::kUnknown;
  }
  if (ext == "y4m") return ClipKind::kY4m;
  if (ext == "yuv") return ClipKind::kYuv;
  if (ext == "yuy2") return ClipKind::kYuy2;
  if (ext == "uyvy") return ClipKind::kUyvy;
  return ClipKind::kUnknown;
}

const char* ClipKindsHelp() {
  return "  .y4m         Y4M 4:2:0 ('-' is standard input / output)\n"
         "  .yuv         raw planar 4:2:0 frames (input needs --input-size)\n"
         "  .yuy2 .uyvy  raw packed 4:2:2 frames (input needs --input-size)\n"
         "  .png         one picture; with a number pattern (frame%03d.png) a sequence\n";
}

// ---------------------------------------------------------------------------

ClipReader::~ClipReader() {
  if (m_file) std::fclose(m_file);
}

// Y4M and PNG input bring their own size; raw input takes it from the caller. The cases that
// return inside the switch are complete, and the raw kinds fall out of it to the code below.
bool ClipReader::Open(const std::string& path, int rawWidth, int rawHeight, const PackedFormat* rgbFormat,
                      std::string* err) {
  m_path = path;
  m_kind = ClipKindOf(path);
  m_rgbFormat = rgbFormat ? rgbFormat : FindFormat("rgb32");
  switch (m_kind) {
    case ClipKind::kUnknown:
      *err = path + ": unknown file kind (expected .y4m, .yuv, .yuy2, .uyvy or .png)";
      return false;
    case ClipKind::kY4m:
      if (!m_y4m.Open(path, err)) return false;
      m_width = m_y4m.Width();
      m_height = m_y4m.Height();
      m_fpsNum = m_y4m.FpsNum();
      m_fpsDen = m_y4m.FpsDen();
      return true;
    case ClipKind::kPng:
    case ClipKind::kPngSequence: {
      std::string first = path;
      if (m_kind == ClipKind::kPngSequence) {
        // A sequence may start at 0 or 1; 0 wins if both exist.
        m_index = Exists(Numbered(path, 0)) ? 0 : 1;
        first = Numbered(path, m_index);
        // Counts up to the first gap: files 1, 2, 3 and 5 give 3.
        m_pngCount = 0;
        while (Exists(Numbered(path, m_index + m_pngCount))) ++m_pngCount;
        if (m_pngCount == 0) {
          *err = path + ": no picture of the sequence exists (tried numbers 0 and 1)";
          return false;
        }
      }
      // The first picture is decoded now because its size becomes the clip's size; NextPng hands
      // it out later instead of reading the file twice.
      if (!ReadPng(first, &m_first, err)) return false;
      m_width = m_first.width;
      m_height = m_first.height;
      m_firstPending = true;
      // The next file to read is the one after the picture held in m_first.
      ++m_index;
      return true;
    }
    default:
      break;
  }
  if (rawWidth <= 0 || rawHeight <= 0) {
    *err = path + ": raw input needs --input-size WxH";
    return false;
  }
  m_width = rawWidth;
  m_height = rawHeight;
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  if (m_kind != ClipKind::kYuv) {
    m_packed422 = FindFormat(m_kind == ClipKind::kYuy2 ? "yuy2" : "uyvy");
    // Holds exactly one frame, since NextYuv uses the buffer's size as the amount to read.
    m_packed.resize(static_cast<size_t>(PackedStride(*m_packed422, m_width)) * m_height);
  }
  return true;
}

long ClipReader::FrameCountHint() const {
  if (m_kind == ClipKind::kY4m) return m_y4m.FrameCountHint();
  if (m_kind == ClipKind::kPng) return 1;
  if (m_kind == ClipKind::kPngSequence) return m_pngCount;
  return -1;
}

// False with err untouched means the end, so callers clear err beforehand. A still ends after its
// one picture, a sequence at the first missing number.
bool ClipReader::NextPng(Image* img, std::string* err) {
  if (m_firstPending) {
    m_firstPending = false;
    *img = m_first;
    return true;
  }
  if (m_kind == ClipKind::kPng) return false;
  const std::string name = Numbered(m_path, m_index);
  if (!Exists(name)) return false;
  if (!ReadPng(name, img, err)) return false;
  // The size reported by Width and Height was taken from the first picture, so a later one may not
  // differ.
  if (img->width != m_width || img->height != m_height) {
    *err = name + ": size differs from the first picture of the sequence";
    return false;
  }
  ++m_index;
  return true;
}

bool ClipReader::NextYuv(Yuv420* frame, std::string* err) {
  // Clearing err first lets the caller tell a normal end (false, empty) from a bad input (false,
  // text).
  err->clear();
  switch (m_kind) {
    case ClipKind::kY4m:
      return m_y4m.ReadFrame(frame, err);
    case ClipKind::kPng:
    case ClipKind::kPngSequence: {
      Image img;
      if (!NextPng(&img, err)) return false;
      // The picture really passes through the chosen packed layout, so a narrow one such as rgb565
      // leaves its reduced colour depth in the planar frame. Packing and unpacking must use the
      // same stride.
      const int stride = PackedStride(*m_rgbFormat, img.width);
      m_packed.resize(static_cast<size_t>(stride) * img.height);
      PackRgb(*m_rgbFormat, img, m_packed.data(), stride);
      frame->Resize(img.width, img.height);
      ToPlanar(*m_rgbFormat, m_packed.data(), stride, frame);
      return true;
    }
    case ClipKind::kYuv: {
      if (frame->width != m_width || frame->height != m_height) frame->Resize(m_width, m_height);
      bool eof = false;
      return ReadRawYuvFrame(m_file, frame, &eof, err);
    }
    default: {
      const size_t got = std::fread(m_packed.data(), 1, m_packed.size(), m_file);
      // No bytes at end of file is the normal end; a partial frame is an error.
      if (got == 0 && std::feof(m_file)) return false;
      if (got != m_packed.size()) {
        *err = "truncated raw 4:2:2 stream: last frame is incomplete";
        return false;
      }
      if (frame->width != m_width || frame->height != m_height) frame->Resize(m_width, m_height);
      ToPlanar(*m_packed422, m_packed.data(), PackedStride(*m_packed422, m_width), frame);
      return true;
    }
  }
}

// PNG pictures come back directly, without the detour through m_rgbFormat that NextYuv makes;
// other kinds are read as planar and converted.
bool ClipReader::NextRgb(Image* frame, std::string* err) {
  err->clear();
  if (m_kind == ClipKind::kPng || m_kind == ClipKind::kPngSequence) return NextPng(frame, err);
  if (!NextYuv(&m_yuvScratch, err)) return false;
  YuvToImage(m_yuvScratch, frame);
  return true;
}

// ---------------------------------------------------------------------------

bool ClipWriter::Open(const std::string& path, int width, int height, int fpsNum, int fpsDen,
                      std::string* err, const Y4mTags* tags) {
  m_path = path;
  m_kind = ClipKindOf(path);
  m_width = width;
  m_height = height;
  switch (m_kind) {
    case ClipKind::kUnknown:
      *err = path + ": unknown file kind (expected .y4m, .yuv, .yuy2, .uyvy or .png)";
      return false;
    case ClipKind::kY4m:
      return m_y4m.Open(path, width, height, fpsNum, fpsDen, err, tags);
    case ClipKind::kPng:
    case ClipKind::kPngSequence:
      // Nothing is created yet: WriteRgb writes a separate file for each picture.
      return true;
    default:
      break;
  }
  if (!PictureSizeAcceptable(width, height)) {
    *err = path + ": " + PictureSizeError(width, height);
    return false;
  }
  if (m_kind != ClipKind::kYuv) {
    m_packed422 = FindFormat(m_kind == ClipKind::kYuy2 ? "yuy2" : "uyvy");
    m_packed.resize(static_cast<size_t>(PackedStride(*m_packed422, width)) * height);
  }
  return m_raw.Open(path, err);
}

// Planar and packed 4:2:2 outputs are written here; for PNG the frame is converted and passed to
// WriteRgb.
bool ClipWriter::WriteYuv(const Yuv420& frame, std::string* err) {
  if (frame.width != m_width || frame.height != m_height) {
    *err = "frame size does not match the output";
    return false;
  }
  bool ok = true;
  switch (m_kind) {
    case ClipKind::kY4m:
      ok = m_y4m.WriteFrame(frame, err);
      break;
    case ClipKind::kPng:
    case ClipKind::kPngSequence:
      // For any layout but rgb32 the frame is packed and unpacked again, so the PNG shows what
      // that layout keeps of the colours.
      if (m_rgbFormat && std::strcmp(m_rgbFormat->name, "rgb32") != 0) {
        const int stride = PackedStride(*m_rgbFormat, frame.width);
        m_packed.resize(static_cast<size_t>(stride) * frame.height);
        FromPlanar(*m_rgbFormat, frame, m_packed.data(), stride);
        m_rgbScratch.Resize(frame.width, frame.height);
        UnpackRgb(*m_rgbFormat, m_packed.data(), stride, &m_rgbScratch);
      } else {
        YuvToImage(frame, &m_rgbScratch);
      }
      // Returns at once because WriteRgb counts the frame itself; reaching the increment below
      // would count it twice.
      return WriteRgb(m_rgbScratch, err);
    case ClipKind::kYuv:
      ok = m_raw.WriteUnit({{frame.data.data(), frame.FrameSize()}}, err);
      break;
    default:
      FromPlanar(*m_packed422, frame, m_packed.data(), PackedStride(*m_packed422, m_width));
      ok = m_raw.WriteUnit({{m_packed.data(), m_packed.size()}}, err);
      break;
  }
  if (ok) ++m_frames;
  return ok;
}

// Non-PNG kinds go on to WriteYuv, which calls back here for PNG kinds alone, so the two cannot
// call each other endlessly.
bool ClipWriter::WriteRgb(const Image& frame, std::string* err) {
  if (frame.width != m_width || frame.height != m_height) {
    *err = "frame size does not match the output";
    return false;
  }
  if (m_kind == ClipKind::kPng || m_kind == ClipKind::kPngSequence) {
    if (m_kind == ClipKind::kPng && m_frames > 0) return true;  // a still keeps the first frame
    Image opaque = frame;
    for (size_t i = 3; i < opaque.bgra.size(); i += 4) opaque.bgra[i] = 255;
    // Sequence numbers start at 0, as m_frames is still the count before this picture:
    // "frame%03d.png" begins with frame000.png.
    const std::string name = m_kind == ClipKind::kPng ? m_path : Numbered(m_path, m_frames);
    if (!WritePng(name, opaque, false, err)) return false;
    ++m_frames;
    return true;
  }
  ImageToYuv(frame, &m_yuvScratch);
  return WriteYuv(m_yuvScratch, err);
}

bool ClipWriter::Close(std::string* err) {
  if (m_kind == ClipKind::kY4m) return m_y4m.Close(err);
  return m_raw.Close(err);
}

}  // namespace zct
