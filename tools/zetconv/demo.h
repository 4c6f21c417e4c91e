// The built-in demonstration: generated pictures and clips, each subsystem
// run on them, results written as contact sheets and a text report.
#ifndef ZETCONV_TOOL_DEMO_H
#define ZETCONV_TOOL_DEMO_H

#include <string>

#include "io.h"

namespace zct {

struct DemoContext {
  std::string outDir;
  std::string report;  // appended by every section, written as report.txt
  std::string Path(const std::string& name) const { return outDir + "/" + name; }
};

// Colour bars over grey and colour ramps, deterministic.
Image MakeTestPicture(int width, int height);

// PSNR in dB of b against a over the colour bytes (alpha ignored); 99 when equal.
double PsnrRgb(const Image& a, const Image& b, int* maxError);

// Each section returns false (with err) only when it cannot write its output.
bool DemoConversions(DemoContext* ctx, std::string* err);

}  // namespace zct

#endif
