// A file of the fuzzing process's own for targets whose reader opens a
// path: made by mkstemp (so no other user's file or link is written
// through), under TMPDIR or /tmp, and removed when the process exits.
#ifndef ZC_FUZZ_FILE_H
#define ZC_FUZZ_FILE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zcfuzz {

inline std::string& InputPath() {
  static std::string path;
  return path;
}

inline void RemoveInputFile() {
  if (!InputPath().empty()) std::remove(InputPath().c_str());
}

// Writes data to the file; its path, or empty when it cannot be written.
inline const std::string& WriteInputFile(const char* tag, const uint8_t* data, size_t size) {
  static const bool made = [tag] {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/zc_fuzz_" + tag + "_XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) return false;
    close(fd);
    InputPath() = name;
    std::atexit(&RemoveInputFile);
    return true;
  }();
  static const std::string none;
  if (!made) return none;
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) return none;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) return none;
  return InputPath();
}

}  // namespace zcfuzz

#endif
