// The tool's Y4M reader on arbitrary streams.
#include <string>

#include "fuzz_file.h"
#include "io.h"

// Writes the input to a file, opens it with the Y4M reader and reads up to eight frames, stopping
// at the first failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = zcfuzz::WriteInputFile("y4m", data, size);
  if (path.empty()) return 0;
  zct::Y4mReader r;
  std::string err;
  if (!r.Open(path, &err)) return 0;
  zct::Yuv420 frame;
  for (int i = 0; i < 8 && r.ReadFrame(&frame, &err); ++i) {
  }
  return 0;
}
