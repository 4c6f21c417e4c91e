// The tool's Y4M reader on arbitrary streams.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "io.h"

// Stores the input in a temporary file of this process and reads up to eight frames from it into
// one reused frame object, stopping at the first failed read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zc_fuzz_y4m_" + std::to_string(getpid()) + ".y4m";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  zct::Y4mReader r;
  std::string err;
  if (!r.Open(path, &err)) return 0;
  zct::Yuv420 frame;
  for (int i = 0; i < 8 && r.ReadFrame(&frame, &err); ++i) {
  }
  return 0;
}
