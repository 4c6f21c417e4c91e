// Clip input/output for the zetconv tool: Y4M 4:2:0 and raw .yuv, output
// files written a whole frame at a time, and the command-line helpers.
// Errors come back as one line of text.
#ifndef ZETCONV_TOOL_IO_H
#define ZETCONV_TOOL_IO_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "picture.h"

namespace zct {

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

// An output file ("-": standard output) written in whole units (a header, a
// frame).  When a write fails, a regular file is cut back to the end of its
// last whole unit, so what is left is still a readable clip, and the error
// names the file.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(const std::string& path, std::string* err);
  bool IsOpen() const { return m_fd >= 0; }
  // Writes the pieces one after another as one unit.
  bool WriteUnit(std::initializer_list<std::pair<const void*, size_t>> pieces, std::string* err);
  bool Close(std::string* err);
  const std::string& Name() const { return m_name; }

 private:
  int m_fd = -1;
  bool m_owns = false;
  bool m_regular = false;
  off_t m_committed = 0;
  std::string m_name;
};

// The header tags a clip carries through: pixel aspect ("A", e.g. "10:11";
// empty when the input gave none) and chroma siting ("C", e.g. "420mpeg2").
struct Y4mTags {
  std::string aspect = "1:1";
  std::string chroma = "420jpeg";
};

// Y4M 4:2:0 reader.  Path "-" reads standard input.  Interlaced streams are
// refused: every filter of the tool works on progressive frames.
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
  const Y4mTags& Tags() const { return m_tags; }
  // Frames in the file when it is a regular file, -1 for a pipe.
  long FrameCountHint() const { return m_frameCount; }

 private:
  FILE* m_file = nullptr;
  bool m_ownsFile = false;
  int m_width = 0, m_height = 0, m_fpsNum = 25, m_fpsDen = 1;
  Y4mTags m_tags;
  long m_frameCount = -1;
  long m_framesRead = 0;
};

// Y4M 4:2:0 writer.  Path "-" writes standard output.  tags: those of the
// input clip (nullptr: square pixels, 420jpeg siting).
class Y4mWriter {
 public:
  bool Open(const std::string& path, int width, int height, int fpsNum, int fpsDen, std::string* err,
            const Y4mTags* tags = nullptr);
  bool WriteFrame(const Yuv420& frame, std::string* err);
  bool Close(std::string* err);

 private:
  OutputFile m_out;
  int m_width = 0, m_height = 0;
  long m_frames = 0;
};

// Raw planar 4:2:0 (.yuv), frames one after another.
bool ReadRawYuvFrame(FILE* f, Yuv420* frame, bool* eof, std::string* err);

// A whole number in lo .. hi (decimal, or 0x hexadecimal); false otherwise.
bool ParseInt(const char* text, long lo, long hi, long* out);

// "WxH" -> sizes; false when malformed, not positive, or over the picture
// size limit (every accepted size can be written and read back).  err, when
// given, gets the one-line reason.
bool ParseSize(const std::string& text, int* width, int* height, std::string* err = nullptr);

// Refuses (false, err set) when output names the same file as one of the
// inputs (same device and inode, whatever the path; "-" as an input is
// standard input).  Checked before any output is opened for writing.
bool OutputIsNotAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* err);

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
