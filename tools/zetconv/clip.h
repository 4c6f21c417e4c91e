// Clips in and out of the tool, whatever their file kind: Y4M ('-' for a
// pipe), raw planar .yuv, raw packed .yuy2 / .uyvy, a PNG still or a numbered
// PNG sequence (a name with a printf number, e.g. frame%03d.png).
#ifndef ZETCONV_TOOL_CLIP_H
#define ZETCONV_TOOL_CLIP_H

#include <cstdio>
#include <string>
#include <vector>

#include "formats.h"
#include "io.h"

namespace zct {

enum class ClipKind { kPng, kPngSequence, kY4m, kYuv, kYuy2, kUyvy, kUnknown };

ClipKind ClipKindOf(const std::string& path);
const char* ClipKindsHelp();  // lines for --help texts

class ClipReader {
 public:
  ClipReader() = default;
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  // rawWidth / rawHeight: the size of raw input (ignored otherwise).
  // rgbFormat: the packed layout PNG pictures pass through to planar.
  bool Open(const std::string& path, int rawWidth, int rawHeight, const PackedFormat* rgbFormat,
            std::string* err);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int FpsNum() const { return m_fpsNum; }
  int FpsDen() const { return m_fpsDen; }
  long FrameCountHint() const;  // -1 when unknown
  // The Y4M tags to carry to the output: the input's own for Y4M, else the defaults.
  const Y4mTags& Tags() const { return m_kind == ClipKind::kY4m ? m_y4m.Tags() : m_defaultTags; }

  // true with a frame; false at the end (err empty) or on a bad input (err set).
  bool NextYuv(Yuv420* frame, std::string* err);
  bool NextRgb(Image* frame, std::string* err);

 private:
  bool NextPng(Image* img, std::string* err);

  ClipKind m_kind = ClipKind::kUnknown;
  std::string m_path;
  const PackedFormat* m_rgbFormat = nullptr;
  Y4mReader m_y4m;
  FILE* m_file = nullptr;
  const PackedFormat* m_packed422 = nullptr;
  std::vector<uint8_t> m_packed;
  Image m_first;  // a PNG still or the first picture of a sequence, read at Open
  bool m_firstPending = false;
  long m_index = 0;  // next PNG sequence number
  long m_pngCount = -1;
  int m_width = 0, m_height = 0, m_fpsNum = 25, m_fpsDen = 1;
  Yuv420 m_yuvScratch;
  Y4mTags m_defaultTags;
};

class ClipWriter {
 public:
  ClipWriter() = default;
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // tags: for a Y4M output, the header tags to carry (nullptr: the defaults).
  bool Open(const std::string& path, int width, int height, int fpsNum, int fpsDen, std::string* err,
            const Y4mTags* tags = nullptr);
  // The packed layout planar frames pass through on their way to PNG.
  void SetRgbFormat(const PackedFormat* f) { m_rgbFormat = f; }
  bool WriteYuv(const Yuv420& frame, std::string* err);
  bool WriteRgb(const Image& frame, std::string* err);
  bool Close(std::string* err);
  long FramesWritten() const { return m_frames; }

 private:
  ClipKind m_kind = ClipKind::kUnknown;
  std::string m_path;
  const PackedFormat* m_rgbFormat = nullptr;
  Y4mWriter m_y4m;
  OutputFile m_raw;  // .yuv, .yuy2, .uyvy
  const PackedFormat* m_packed422 = nullptr;
  std::vector<uint8_t> m_packed;
  int m_width = 0, m_height = 0;
  long m_frames = 0;
  Image m_rgbScratch;
  Yuv420 m_yuvScratch;
};

}  // namespace zct

#endif
