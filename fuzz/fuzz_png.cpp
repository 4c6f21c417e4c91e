// The tool's PNG reader on arbitrary files.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "io.h"

// Writes the input to a temporary file and lets ReadPng decode it; the process id in the name
// keeps parallel fuzzing processes off each other's file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zc_fuzz_png_" + std::to_string(getpid()) + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  zct::Image img;
  std::string err;
  zct::ReadPng(path, &img, &err);
  return 0;
}
