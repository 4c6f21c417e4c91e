// The built-in demonstration: generated pictures and clips, each subsystem
// run on them, results written as contact sheets and a text report.
#ifndef ZETCONV_TOOL_DEMO_H
#define ZETCONV_TOOL_DEMO_H

#include <string>
#include <vector>

#include "io.h"

namespace zct {

struct DemoContext {
  std::string outDir;
  std::string report;  // appended by every section, written as report.txt
  std::string Path(const std::string& name) const { return outDir + "/" + name; }
};

// Colour bars over grey and colour ramps, deterministic.
Image MakeTestPicture(int width, int height);

// A landscape (sky, sun, hills, water) for the effects gallery, deterministic.
Image MakeScenePicture(int width, int height);

// PSNR in dB of b against a over the colour bytes (alpha ignored); 99 when equal.
double PsnrRgb(const Image& a, const Image& b, int* maxError);

// Each section returns false (with err) only when it cannot write its output.
bool DemoConversions(DemoContext* ctx, std::string* err);
bool DemoEffects(DemoContext* ctx, std::string* err);    // gallery.png, masks/*.png
bool DemoDenoise(DemoContext* ctx, std::string* err);    // denoise.png
bool DemoScale(DemoContext* ctx, std::string* err);      // scale.png
bool DemoPipeline(DemoContext* ctx, std::string* err);   // pipeline.y4m
bool DemoSpeed(DemoContext* ctx, std::string* err);      // frames per second of each stage

// Generated inputs (deterministic).
struct DemoMask {
  const char* name;  // written as masks/<name>.png
  Image image;
};
// paper, vignette, glow, light, canvas, colours, tint (in that order).
std::vector<DemoMask> MakeDemoMasks(int w, int h);
// The demo's masks for each effect type (names from MakeDemoMasks).
std::vector<std::string> DemoMasksFor(int type);
std::vector<Image> MakeDemoOverlays(int w, int h, int count);
void MakeDemoClip(int w, int h, int frames, std::vector<Yuv420>* clean, std::vector<Yuv420>* noisy);
double PsnrLuma(const Yuv420& a, const Yuv420& b);

}  // namespace zct

#endif
