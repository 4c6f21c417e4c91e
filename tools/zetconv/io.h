// Picture and clip input/output for the zetconv tool: PNG through libpng,
// Y4M 4:2:0 and raw .yuv.  Errors come back as one line of text.
#ifndef ZETCONV_TOOL_IO_H
#define ZETCONV_TOOL_IO_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace zct {

// A 32-bit picture in the library's RGB32 layout: blue, green, red, alpha;
// rows contiguous (width * 4 bytes), top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
  uint8_t* Row(int y) { return bgra.data() + static_cast<size_t>(y) * width * 4; }
  const uint8_t* Row(int y) const { return bgra.data() + static_cast<size_t>(y) * width * 4; }
  void Resize(int w, int h) {
    width = w;
    height = h;
    std::vector<uint8_t>(static_cast<size_t>(w) * h * 4).swap(bgra);
  }
};

// Any PNG (grey, palette, RGB, with or without alpha, 8 or 16 bits) becomes
// RGB32; pictures without alpha get alpha 255.
bool ReadPng(const std::string& path, Image* img, std::string* err);
// Writes RGB (withAlpha false) or RGBA.  "-" is not accepted.
bool WritePng(const std::string& path, const Image& img, bool withAlpha, std::string* err);

// A planar 4:2:0 frame in one block: Y (w x h), then U and V, each
// ceil(w/2) x ceil(h/2), rows exactly their width apart.
struct Yuv420 {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;
  int ChromaWidth() const { return (width + 1) / 2; }
  int ChromaHeight() const { return (height + 1) / 2; }
  size_t LumaSize() const { return static_cast<size_t>(width) * height; }
  size_t ChromaSize() const { return static_cast<size_t>(ChromaWidth()) * ChromaHeight(); }
  size_t FrameSize() const { return LumaSize() + 2 * ChromaSize(); }
  uint8_t* Y() { return data.data(); }
  uint8_t* U() { return data.data() + LumaSize(); }
  uint8_t* V() { return data.data() + LumaSize() + ChromaSize(); }
  const uint8_t* Y() const { return data.data(); }
  const uint8_t* U() const { return data.data() + LumaSize(); }
  const uint8_t* V() const { return data.data() + LumaSize() + ChromaSize(); }
  void Resize(int w, int h) {
    width = w;
    height = h;
    std::vector<uint8_t>(FrameSize()).swap(data);
  }
};

// Y4M 4:2:0 reader.  Path "-" reads standard input.
class Y4mReader {
 public:
  Y4mReader() = default;
  ~Y4mReader();
  Y4mReader(const Y4mReader&) = delete;
  Y4mReader& operator=(const Y4mReader&) = delete;

  bool Open(const std::string& path, std::string* err);
  // true with a frame; false at the end (err empty) or on a bad stream (err set).
  bool ReadFrame(Yuv420* frame, std::string* err);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int FpsNum() const { return m_fpsNum; }
  int FpsDen() const { return m_fpsDen; }
  // Frames in the file when it is a regular file, -1 for a pipe.
  long FrameCountHint() const { return m_frameCount; }

 private:
  FILE* m_file = nullptr;
  bool m_ownsFile = false;
  int m_width = 0, m_height = 0, m_fpsNum = 25, m_fpsDen = 1;
  long m_frameCount = -1;
  long m_framesRead = 0;
};

// Y4M 4:2:0 writer.  Path "-" writes standard output.
class Y4mWriter {
 public:
  Y4mWriter() = default;
  ~Y4mWriter();
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  bool Open(const std::string& path, int width, int height, int fpsNum, int fpsDen, std::string* err);
  bool WriteFrame(const Yuv420& frame, std::string* err);
  bool Close(std::string* err);

 private:
  FILE* m_file = nullptr;
  bool m_ownsFile = false;
  int m_width = 0, m_height = 0;
};

// Raw planar 4:2:0 (.yuv), frames one after another.
bool ReadRawYuvFrame(FILE* f, Yuv420* frame, bool* eof, std::string* err);
bool WriteRawYuvFrame(FILE* f, const Yuv420& frame, std::string* err);

// A whole number in lo .. hi (decimal, or 0x hexadecimal); false otherwise.
bool ParseInt(const char* text, long lo, long hi, long* out);

// "WxH" -> sizes; false when malformed or not positive.
bool ParseSize(const std::string& text, int* width, int* height);

// The error for an option no branch of a command took: one of valueOptions
// given last, without its value, or an option the command does not know.
std::string OptionError(const std::string& arg, std::initializer_list<const char*> valueOptions);

// A progress line on stderr, shown only when stderr is a terminal, the run
// has lasted over a second, and quiet is false.
class Progress {
 public:
  Progress(long total, bool quiet);
  ~Progress();
  void Step(long done);
  void Finish();

 private:
  long m_total;
  bool m_enabled;
  bool m_shown = false;
  double m_start;
};

}  // namespace zct

#endif
