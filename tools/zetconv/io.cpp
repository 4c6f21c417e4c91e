/*
 * Moves pictures and 4:2:0 frames between memory and PNG, Y4M or headerless files, and holds the
 * small argument parsers and the progress line. Y4mReader and Y4mWriter must be opened first; Open
 * fixes the frame size that the later calls rely on, and the reader then takes one marker line and
 * one block of planes per frame. Failures are returned as false with a message in err. Both
 * classes remember whether they opened the file themselves, so standard input and output are not
 * closed.
 */
#include "io.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zct {

namespace {

// Pictures beyond this many pixels are refused before any allocation.
constexpr uint64_t kMaxPixels = 1ull << 26;  // 8192 x 8192

// A steady clock is used because only differences matter and a change of the system time must not
// disturb them.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Taking 64-bit arguments lets unsigned PNG sizes arrive unchanged, and the sign tests come first
// so that the casts cannot turn a negative size into a huge one.
bool SizeAcceptable(int64_t w, int64_t h) {
  return w > 0 && h > 0 && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kMaxPixels;
}

}  // namespace

bool ReadPng(const std::string& path, Image* img, std::string* err) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *err = path + ": not a readable PNG (" + image.message + ")";
    png_image_free(&image);
    return false;
  }
  // The header alone supplies the size, so this check runs before Resize allocates width * height
  // * 4 bytes.
  if (!SizeAcceptable(image.width, image.height) || image.width > 0x7fffffffu / 4) {
    *err = path + ": picture too large";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  img->Resize(static_cast<int>(image.width), static_cast<int>(image.height));
  // A row stride of 0 tells libpng that rows are tightly packed, which matches Image. On success
  // libpng releases its own state, so only the failure paths call png_image_free.
  if (!png_image_finish_read(&image, nullptr, img->bgra.data(), 0, nullptr)) {
    *err = path + ": damaged PNG (" + image.message + ")";
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& img, bool withAlpha, std::string* err) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  const uint8_t* pixels = img.bgra.data();
  std::vector<uint8_t> packed;
  if (withAlpha) {
    image.format = PNG_FORMAT_BGRA;
  } else {
    image.format = PNG_FORMAT_BGR;
    packed.resize(static_cast<size_t>(img.width) * img.height * 3);
    // Drops every fourth byte: pixel 2 moves from offset 8 to offset 6. The packed buffer has to
    // live until the write below, since pixels points into it.
    for (size_t i = 0, n = static_cast<size_t>(img.width) * img.height; i < n; ++i)
      std::memcpy(&packed[i * 3], &img.bgra[i * 4], 3);
    pixels = packed.data();
  }
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr)) {
    *err = path + ": cannot write PNG (" + image.message + ")";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Y4M

Y4mReader::~Y4mReader() {
  if (m_file && m_ownsFile) std::fclose(m_file);
}

namespace {

// Reads one line (without the newline) of at most `limit` bytes.
bool ReadLine(FILE* f, std::string* line, size_t limit, bool* eof) {
  // Sets eof only when the input ends before any byte of the line, which lets ReadFrame tell a
  // normal end from a cut marker. The newline is tested before the limit, so a line of exactly
  // limit bytes is accepted.
  line->clear();
  *eof = false;
  for (;;) {
    int c = std::fgetc(f);
    if (c == EOF) {
      *eof = line->empty();
      return false;
    }
    if (c == '\n') return true;
    if (line->size() >= limit) return false;
    line->push_back(static_cast<char>(c));
  }
}

// Nine digits at most keeps the value below the int maximum, so atoi cannot overflow. Signs,
// blanks and zero are refused.
bool ParsePositive(const std::string& s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(s.c_str());
  return *out > 0;
}

}  // namespace

bool Y4mReader::Open(const std::string& path, std::string* err) {
  if (path == "-") {
    m_file = stdin;
    m_ownsFile = false;
  } else {
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
      *err = path + ": " + std::strerror(errno);
      return false;
    }
    m_ownsFile = true;
  }
  std::string header;
  bool eof = false;
  // The compared text includes the trailing space, so tags start at offset 10. A file opened here
  // stays in m_file on failure, and the destructor closes it.
  if (!ReadLine(m_file, &header, 1024, &eof) || header.compare(0, 10, "YUV4MPEG2 ") != 0) {
    *err = path + ": not a Y4M stream (no YUV4MPEG2 header line)";
    return false;
  }
  // Used when the header has no C tag.
  std::string chroma = "420jpeg";
  bool interlaced = false;
  size_t pos = 10;
  while (pos < header.size()) {
    size_t end = header.find(' ', pos);
    if (end == std::string::npos) end = header.size();
    const std::string tok = header.substr(pos, end - pos);
    pos = end + 1;
    // Two spaces in a row yield an empty token, which must be skipped before tok[0] and substr(1)
    // are used.
    if (tok.empty()) continue;
    const std::string val = tok.substr(1);
    switch (tok[0]) {
      case 'W':
        if (!ParsePositive(val, &m_width)) { *err = path + ": bad width '" + val + "'"; return false; }
        break;
      case 'H':
        if (!ParsePositive(val, &m_height)) { *err = path + ": bad height '" + val + "'"; return false; }
        break;
      case 'F': {
        size_t colon = val.find(':');
        int n = 0, d = 0;
        if (colon == std::string::npos || !ParsePositive(val.substr(0, colon), &n) ||
            !ParsePositive(val.substr(colon + 1), &d)) {
          *err = path + ": bad frame rate '" + val + "'";
          return false;
        }
        m_fpsNum = n;
        m_fpsDen = d;
        break;
      }
      case 'C': chroma = val; break;
      case 'I': interlaced = !val.empty() && val[0] != 'p' && val[0] != '?'; break;
      default: break;  // A (aspect), X (comments) and others are kept as they are
    }
  }
  if (m_width <= 0 || m_height <= 0) {
    *err = path + ": header lacks the picture size (W and H)";
    return false;
  }
  if (!SizeAcceptable(m_width, m_height)) {
    *err = path + ": picture too large";
    return false;
  }
  if (chroma != "420" && chroma != "420jpeg" && chroma != "420mpeg2" && chroma != "420paldv") {
    *err = path + ": chroma format C" + chroma + " is not 4:2:0 (8-bit)";
    return false;
  }
  (void)interlaced;  // fields are processed as progressive frames
  struct stat st;
  // Only a regular file has a size to divide. Each frame is taken as its planes plus the six bytes
  // of "FRAME\n": 320x240 needs 115200 + 6. Markers with parameters are longer, so the result is
  // an estimate.
  if (m_ownsFile && fstat(fileno(m_file), &st) == 0 && S_ISREG(st.st_mode)) {
    Yuv420 probe;
    probe.width = m_width;
    probe.height = m_height;
    const long long body = static_cast<long long>(st.st_size) - static_cast<long long>(header.size() + 1);
    m_frameCount = static_cast<long>(body / static_cast<long long>(probe.FrameSize() + 6));
  }
  return true;
}

bool Y4mReader::ReadFrame(Yuv420* frame, std::string* err) {
  err->clear();
  std::string line;
  bool eof = false;
  if (!ReadLine(m_file, &line, 1024, &eof)) {
    if (eof) return false;
    *err = "truncated stream: incomplete frame marker after frame " + std::to_string(m_framesRead);
    return false;
  }
  // Accepts "FRAME" alone or followed by a space and parameters, but not a longer word such as
  // "FRAMES".
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
    *err = "bad frame marker after frame " + std::to_string(m_framesRead);
    return false;
  }
  // Resizing only on a mismatch lets a caller pass the same frame repeatedly without a new
  // allocation.
  if (frame->width != m_width || frame->height != m_height) frame->Resize(m_width, m_height);
  const size_t n = frame->FrameSize();
  if (std::fread(frame->data.data(), 1, n, m_file) != n) {
    *err = "truncated stream: frame " + std::to_string(m_framesRead + 1) + " is incomplete";
    return false;
  }
  ++m_framesRead;
  return true;
}

// An error from this implicit close is lost, so callers who need to know that the data was written
// call Close themselves.
Y4mWriter::~Y4mWriter() {
  if (m_file) {
    std::string ignored;
    Close(&ignored);
  }
}

bool Y4mWriter::Open(const std::string& path, int width, int height, int fpsNum, int fpsDen,
                     std::string* err) {
  if (!SizeAcceptable(width, height)) {
    *err = path + ": bad picture size";
    return false;
  }
  if (path == "-") {
    m_file = stdout;
    m_ownsFile = false;
  } else {
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
      *err = path + ": " + std::strerror(errno);
      return false;
    }
    m_ownsFile = true;
  }
  m_width = width;
  m_height = height;
  // A non-positive rate numerator is replaced by 25 and a non-positive denominator by 1.
  if (std::fprintf(m_file, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg\n", width, height,
                   fpsNum > 0 ? fpsNum : 25, fpsDen > 0 ? fpsDen : 1) < 0) {
    *err = path + ": write failed";
    return false;
  }
  return true;
}

bool Y4mWriter::WriteFrame(const Yuv420& frame, std::string* err) {
  if (!m_file || frame.width != m_width || frame.height != m_height) {
    *err = "frame size does not match the output stream";
    return false;
  }
  if (std::fputs("FRAME\n", m_file) < 0 ||
      std::fwrite(frame.data.data(), 1, frame.FrameSize(), m_file) != frame.FrameSize()) {
    *err = std::string("write failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Buffered data may fail to reach the file only at this point. fclose stands before ok in the
// condition so that it runs even after a failed flush, and clearing m_file makes a second Close,
// or the destructor, do nothing.
bool Y4mWriter::Close(std::string* err) {
  if (!m_file) return true;
  bool ok = std::fflush(m_file) == 0;
  if (m_ownsFile) ok = std::fclose(m_file) == 0 && ok;
  m_file = nullptr;
  if (!ok) *err = std::string("write failed: ") + std::strerror(errno);
  return ok;
}

// The stream carries no size, so the caller must have resized frame. Ending exactly between frames
// sets eof and leaves err alone; a partial frame sets err instead.
bool ReadRawYuvFrame(FILE* f, Yuv420* frame, bool* eof, std::string* err) {
  *eof = false;
  const size_t n = frame->FrameSize();
  const size_t got = std::fread(frame->data.data(), 1, n, f);
  if (got == n) return true;
  if (got == 0 && std::feof(f)) {
    *eof = true;
    return false;
  }
  *err = "truncated raw stream: last frame has " + std::to_string(got) + " of " + std::to_string(n) +
         " bytes";
  return false;
}

bool WriteRawYuvFrame(FILE* f, const Yuv420& frame, std::string* err) {
  if (std::fwrite(frame.data.data(), 1, frame.FrameSize(), f) != frame.FrameSize()) {
    *err = std::string("write failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  // An empty string leaves end at its terminator, hence the separate test of the first character;
  // a non-zero *end catches trailing text such as "12x".
  if (!*text || *end || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Splits at the first x, so "640x480" gives 640 and 480, while "640x480x2" fails because the
// second part is not all digits. The outputs change only on success.
bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!ParsePositive(text.substr(0, x), &w) || !ParsePositive(text.substr(x + 1), &h)) return false;
  *width = w;
  *height = h;
  return true;
}

std::string OptionError(const std::string& arg, std::initializer_list<const char*> valueOptions) {
  for (const char* o : valueOptions)
    if (arg == o) return "option " + arg + " needs a value (see --help)";
  return "unknown option '" + arg + "' (see --help)";
}

// ---------------------------------------------------------------------------

Progress::Progress(long total, bool quiet)
    : m_total(total), m_enabled(!quiet && isatty(STDERR_FILENO)), m_start(Now()) {}

Progress::~Progress() { Finish(); }

void Progress::Step(long done) {
  if (!m_enabled) return;
  const double elapsed = Now() - m_start;
  // Besides hiding the line for short runs, this keeps the division below away from a tiny elapsed
  // time.
  if (elapsed < 1.0) return;
  const double fps = done / elapsed;
  if (m_total > 0) {
    const int width = 30;
    // With 50 of 200 frames done, 30 * 50 / 200 gives 7 marks and 23 blanks. Clamping done to
    // m_total keeps the bar within its width when the total was estimated too low.
    const int filled = static_cast<int>(width * (done > m_total ? m_total : done) / m_total);
    std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld frames  %.1f fps", filled,
                 "##############################", width - filled, "", done, m_total, fps);
  } else {
    std::fprintf(stderr, "\r%ld frames  %.1f fps", done, fps);
  }
  m_shown = true;
}

// Resetting m_shown means an explicit Finish followed by the destructor ends the line only once.
void Progress::Finish() {
  if (m_shown) std::fputc('\n', stderr);
  m_shown = false;
}

}  // namespace zct
