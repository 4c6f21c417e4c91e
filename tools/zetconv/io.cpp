/*
 * Reads and writes the tool's clips and checks its command-line values. Y4mReader::Open parses the
 * stream header and fixes the picture size; each ReadFrame then takes one marker line and one
 * block of planes, so Open must succeed first. Y4mWriter sends its header and frames through
 * OutputFile::WriteUnit, which tracks the offset of the last complete unit and cuts a regular file
 * back to it when a write fails. Progress draws on stderr, which leaves standard output free for
 * clip data.
 */
#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zct {

namespace {

// Seconds on a monotonic clock, so a change of the system time cannot upset the frame rate
// Progress shows.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------------------
// Output files

OutputFile::~OutputFile() {
  // A destructor cannot report a late write error. Callers that need it must call Close
  // themselves, after which this call does nothing.
  std::string ignored;
  Close(&ignored);
}

bool OutputFile::Open(const std::string& path, std::string* err) {
  if (path == "-") {
    m_fd = STDOUT_FILENO;
    m_owns = false;
    m_name = "standard output";
  } else {
    // O_TRUNC empties an existing file at once, so sizes and clashes with inputs have to be
    // checked before this point.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
      *err = path + ": " + std::strerror(errno);
      return false;
    }
    m_owns = true;
    m_name = path;
  }
  struct stat st;
  m_regular = fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
  // Standard output redirected to a file may already stand past its start. Counting from the
  // current offset keeps a later cut from removing what came before.
  m_committed = m_regular ? lseek(m_fd, 0, SEEK_CUR) : 0;
  if (m_committed < 0) m_committed = 0;
  return true;
}

bool OutputFile::WriteUnit(std::initializer_list<std::pair<const void*, size_t>> pieces, std::string* err) {
  if (m_fd < 0) {
    *err = m_name + ": not open for writing";
    return false;
  }
  off_t written = 0;
  for (const auto& piece : pieces) {
    const uint8_t* p = static_cast<const uint8_t*>(piece.first);
    size_t left = piece.second;
    while (left > 0) {
      // write may take only part of the data, say 4096 of 6000 bytes; the loop then goes on with
      // the other 1904.
      const ssize_t n = ::write(m_fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A return of 0 sets no errno, so it is reported as a full disk.
        const int e = n < 0 ? errno : ENOSPC;
        *err = m_name + ": write failed (" + std::strerror(e) + ")";
        // Cut a torn unit off so the file ends at its last whole one.
        if (m_regular && (written == 0 || (ftruncate(m_fd, m_committed) == 0 &&
                                           lseek(m_fd, m_committed, SEEK_SET) == m_committed)))
          *err += "; the file ends at its last whole frame";
        return false;
      }
      p += n;
      left -= static_cast<size_t>(n);
      written += n;
    }
  }
  // Advances only once every piece is out. If it stands at 1000 and a unit fails after 300 bytes,
  // the file is cut back to 1000, and the seek is needed too because ftruncate leaves the offset
  // at 1300.
  m_committed += written;
  return true;
}

bool OutputFile::Close(std::string* err) {
  if (m_fd < 0) return true;
  // Some file systems report a failed write only at close, so the result counts. Standard output
  // is not owned and stays open.
  const bool ok = !m_owns || ::close(m_fd) == 0;
  const int e = errno;
  // Cleared even on failure, so close is not tried twice on the same descriptor number.
  m_fd = -1;
  if (!ok) *err = m_name + ": write failed (" + std::strerror(e) + ")";
  return ok;
}

// ---------------------------------------------------------------------------
// Y4M

Y4mReader::~Y4mReader() {
  if (m_file && m_ownsFile) std::fclose(m_file);
}

namespace {

// Reads one line (without the newline) of at most `limit` bytes.
bool ReadLine(FILE* f, std::string* line, size_t limit, bool* eof) {
  // False with *eof set means the input ended before any byte. False with it clear means a line
  // cut short or longer than limit, the cap that stops input without newlines from filling memory.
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

bool ParsePositive(const std::string& s, int* out) {
  // With nine digits at most, the largest value is 999999999, which fits an int. Signs and spaces
  // are refused, and 0 fails the last test.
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
  if (!ReadLine(m_file, &header, 1024, &eof) || header.compare(0, 10, "YUV4MPEG2 ") != 0) {
    *err = path + ": not a Y4M stream (no YUV4MPEG2 header line)";
    return false;
  }
  std::string chroma = "420jpeg";
  std::string interlace = "p";
  m_tags.aspect.clear();  // none unless the header gives one
  // Tags start after the 10 characters of the magic word and its space. Each is a letter and a
  // value, so "W720" gives 'W' and "720"; doubled spaces give an empty token, skipped before
  // tok[0] is used.
  size_t pos = 10;
  while (pos < header.size()) {
    size_t end = header.find(' ', pos);
    if (end == std::string::npos) end = header.size();
    const std::string tok = header.substr(pos, end - pos);
    pos = end + 1;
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
        // Both halves must be positive: "30000:1001" is taken, "0:0" is refused.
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
      case 'I': interlace = val; break;
      case 'A': m_tags.aspect = val; break;
      default: break;  // X (comments) and others are not carried on
    }
  }
  if (m_width <= 0 || m_height <= 0) {
    *err = path + ": header lacks the picture size (W and H)";
    return false;
  }
  if (!PictureSizeAcceptable(m_width, m_height)) {
    *err = path + ": " + PictureSizeError(m_width, m_height);
    return false;
  }
  // Another layout, such as 420p10 with its two-byte samples, would make FrameSize wrong and put
  // the following frame markers out of step.
  if (chroma != "420" && chroma != "420jpeg" && chroma != "420mpeg2" && chroma != "420paldv") {
    *err = path + ": chroma format C" + chroma + " is not 4:2:0 (8-bit)";
    return false;
  }
  if (!interlace.empty() && interlace[0] != 'p' && interlace[0] != '?') {
    *err = path + ": interlaced input (I" + interlace +
           ") is not supported: the filters work on progressive frames (deinterlace it first)";
    return false;
  }
  m_tags.chroma = chroma;
  struct stat st;
  if (m_ownsFile && fstat(fileno(m_file), &st) == 0 && S_ISREG(st.st_mode)) {
    Yuv420 probe;
    probe.width = m_width;
    probe.height = m_height;
    const long long body = static_cast<long long>(st.st_size) - static_cast<long long>(header.size() + 1);
    // Each frame counts as its planes plus the 6 bytes of a bare marker line: at 640x480, 460800 +
    // 6 = 460806. The division drops an incomplete last frame, and markers with parameters make
    // this only an estimate.
    m_frameCount = static_cast<long>(body / static_cast<long long>(probe.FrameSize() + 6));
  }
  return true;
}

bool Y4mReader::ReadFrame(Yuv420* frame, std::string* err) {
  // Cleared first, because an empty err is how a false return says the clip ended normally.
  err->clear();
  std::string line;
  bool eof = false;
  if (!ReadLine(m_file, &line, 1024, &eof)) {
    if (eof) return false;
    *err = "truncated stream: incomplete frame marker after frame " + std::to_string(m_framesRead);
    return false;
  }
  // Parameters after a space are accepted and ignored; a word such as "FRAMES" is refused.
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
    *err = "bad frame marker after frame " + std::to_string(m_framesRead);
    return false;
  }
  if (frame->width != m_width || frame->height != m_height) frame->Resize(m_width, m_height);
  const size_t n = frame->FrameSize();
  if (std::fread(frame->data.data(), 1, n, m_file) != n) {
    *err = "truncated stream: frame " + std::to_string(m_framesRead + 1) + " is incomplete";
    return false;
  }
  ++m_framesRead;
  return true;
}

bool Y4mWriter::Open(const std::string& path, int width, int height, int fpsNum, int fpsDen,
                     std::string* err, const Y4mTags* tags) {
  // Checked before opening, so a refused size leaves an existing file untouched.
  if (!PictureSizeAcceptable(width, height)) {
    *err = path + ": " + PictureSizeError(width, height);
    return false;
  }
  const Y4mTags defaults;
  if (!tags) tags = &defaults;
  if (!m_out.Open(path, err)) return false;
  m_width = width;
  m_height = height;
  m_frames = 0;
  std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                       std::to_string(fpsNum > 0 ? fpsNum : 25) + ":" + std::to_string(fpsDen > 0 ? fpsDen : 1) +
                       " Ip";
  if (!tags->aspect.empty()) header += " A" + tags->aspect;
  header += " C" + tags->chroma + "\n";
  // The header is a unit of its own, so a failure in the first frame cuts a regular file back to a
  // complete header.
  return m_out.WriteUnit({{header.data(), header.size()}}, err);
}

bool Y4mWriter::WriteFrame(const Yuv420& frame, std::string* err) {
  if (!m_out.IsOpen() || frame.width != m_width || frame.height != m_height) {
    *err = "frame size does not match the output stream";
    return false;
  }
  static const char kMarker[] = "FRAME\n";
  // Marker and planes form one unit, so a cut removes the marker together with its torn frame. The
  // length 6 leaves out the terminating null.
  if (!m_out.WriteUnit({{kMarker, 6}, {frame.data.data(), frame.FrameSize()}}, err)) {
    *err += " (" + std::to_string(m_frames) + " frames)";
    return false;
  }
  ++m_frames;
  return true;
}

bool Y4mWriter::Close(std::string* err) { return m_out.Close(err); }

bool ReadRawYuvFrame(FILE* f, Yuv420* frame, bool* eof, std::string* err) {
  *eof = false;
  // Raw data carries no dimensions, so the caller must have sized the frame beforehand.
  const size_t n = frame->FrameSize();
  const size_t got = std::fread(frame->data.data(), 1, n, f);
  if (got == n) return true;
  // Nothing read at end of file is the normal end; a partial frame or a read error sets err
  // instead.
  if (got == 0 && std::feof(f)) {
    *eof = true;
    return false;
  }
  *err = "truncated raw stream: last frame has " + std::to_string(got) + " of " + std::to_string(n) +
         " bytes";
  return false;
}

bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success.
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  // Empty text also leaves *end at null, hence the separate *text test. *end refuses trailing
  // characters, as in "12a".
  if (!*text || *end || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseSize(const std::string& text, int* width, int* height, std::string* err) {
  // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because "480x2" is
  // not all digits.
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string::npos || !ParsePositive(text.substr(0, x), &w) || !ParsePositive(text.substr(x + 1), &h)) {
    if (err) *err = "bad size '" + text + "' (expected WxH)";
    return false;
  }
  if (!PictureSizeAcceptable(w, h)) {
    if (err) *err = "size " + text + " refused: " + PictureSizeError(w, h);
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool OutputIsNotAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* err) {
  struct stat out;
  if (output == "-" || stat(output.c_str(), &out) != 0) return true;  // nothing there to lose
  for (const std::string& in : inputs) {
    struct stat st;
    // stat follows symbolic links, so an output that reaches an input through a link is caught as
    // well.
    const bool known = in == "-" ? fstat(STDIN_FILENO, &st) == 0 : stat(in.c_str(), &st) == 0;
    if (known && st.st_dev == out.st_dev && st.st_ino == out.st_ino) {
      *err = output + " is the same file as the input " + (in == "-" ? std::string("(standard input)") : in) +
             ": refusing to overwrite it";
      return false;
    }
  }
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
  // Besides hiding short runs, this keeps the division below away from a time near 0.
  if (elapsed < 1.0) return;
  const double fps = done / elapsed;
  if (m_total > 0) {
    const int width = 30;
    // Clamped so the bar stays within its 30 places when done passes m_total. At 50 of 200 frames,
    // 30 * 50 / 200 gives 7 marks, and 23 spaces fill the rest.
    const int filled = static_cast<int>(width * (done > m_total ? m_total : done) / m_total);
    std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld frames  %.1f fps", filled,
                 "##############################", width - filled, "", done, m_total, fps);
  } else {
    std::fprintf(stderr, "\r%ld frames  %.1f fps", done, fps);
  }
  m_shown = true;
}

void Progress::Finish() {
  // Ends the line that Step redraws in place. With m_shown cleared, the destructor prints no
  // second newline after an explicit Finish.
  if (m_shown) std::fputc('\n', stderr);
  m_shown = false;
}

}  // namespace zct
