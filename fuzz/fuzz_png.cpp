// The tool's PNG reader on arbitrary files.
#include <string>

#include "fuzz_file.h"
#include "io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = zcfuzz::WriteInputFile("png", data, size);
  if (path.empty()) return 0;
  zct::Image img;
  std::string err;
  zct::ReadPng(path, &img, &err);
  return 0;
}
