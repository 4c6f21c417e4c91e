// The demo sections that exercise the classes: effects gallery, noise
// filters, scalers and the whole outgoing pipeline.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "bitmaps.h"
#include "canvas.h"
#include "demo.h"
#include "effects.h"
#include "formats.h"
#include "pipeline.h"

namespace zct {

namespace {

constexpr E_ColorType kPlanar420 = static_cast<E_ColorType>(4);

Image Blank(int w, int h) {
  Image img;
  img.Resize(w, h);
  for (size_t i = 3; i < img.bgra.size(); i += 4) img.bgra[i] = 255;
  return img;
}

void Set(Image* img, int x, int y, int b, int g, int r, int a = 255) {
  uint8_t* p = img->Row(y) + x * 4;
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  p[0] = clamp(b), p[1] = clamp(g), p[2] = clamp(r), p[3] = clamp(a);
}

}  // namespace

std::vector<Image> MakeDemoMasks(int w, int h) {
  std::vector<Image> masks;
  Image gradient = Blank(w, h), vignette = Blank(w, h), texture = Blank(w, h), leak = Blank(w, h);
  std::mt19937 rng(2026);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, rmax = std::sqrt(cx * cx + cy * cy);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int g = (x + y) * 255 / (w + h - 2);
      Set(&gradient, x, y, g, g, g);
      const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / rmax;
      const int v = static_cast<int>(255 * (1.0 - r * r));
      Set(&vignette, x, y, v, v, v);
      const int t = 128 + static_cast<int>(60 * std::sin(x * 0.21) * std::cos(y * 0.17)) +
                    static_cast<int>(rng() % 41) - 20;
      Set(&texture, x, y, t, t - 10, t + 10);
      const double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y) / rmax;
      const double k = std::exp(-d * d * 6.0);
      Set(&leak, x, y, static_cast<int>(40 * k), static_cast<int>(150 * k), static_cast<int>(255 * k));
    }
  masks.push_back(std::move(gradient));
  masks.push_back(std::move(vignette));
  masks.push_back(std::move(texture));
  masks.push_back(std::move(leak));
  return masks;
}

// Overlays (straight alpha, top-down; PremultiplyAndFlip prepares them).
std::vector<Image> MakeDemoOverlays(int w, int h, int count) {
  std::vector<Image> out;
  for (int i = 0; i < count; ++i) {
    Image o;
    o.Resize(w, h);  // transparent
    const int cx = w / 8 + i * (w * 3 / 4) / (count > 1 ? count - 1 : 1), cy = h / 6, rad = h / 10;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
        const bool dot = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
        if (border) Set(&o, x, y, 255, 255, 255, 200);
        if (dot) Set(&o, x, y, 40, 220, 255, 160);
      }
    DrawText(&o, 8, h - 16, "ZETCONV2");
    for (int y = h - 16; y < h - 9; ++y)
      for (int x = 8; x < 8 + TextWidth("ZETCONV2"); ++x)
        if (o.Row(y)[x * 4] == 255) o.Row(y)[x * 4 + 3] = 255;
    out.push_back(std::move(o));
  }
  return out;
}

// A clean moving clip (the test picture panning) and its noisy twin, planar.
void MakeDemoClip(int w, int h, int frames, std::vector<Yuv420>* clean, std::vector<Yuv420>* noisy) {
  const Image wide = MakeTestPicture(w + frames * 3, h);
  std::mt19937 rng(7);
  for (int f = 0; f < frames; ++f) {
    Image view;
    view.Resize(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(view.Row(y), wide.Row(y) + f * 3 * 4, static_cast<size_t>(w) * 4);
    Yuv420 c;
    ImageToYuv(view, &c);
    Yuv420 n = c;
    for (uint8_t& v : n.data) {
      // Sum of uniforms: roughly normal noise, sigma about 6.
      const int noise = static_cast<int>(rng() % 9) + static_cast<int>(rng() % 9) + static_cast<int>(rng() % 9) - 12;
      const int s = v + noise;
      v = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
    clean->push_back(std::move(c));
    noisy->push_back(std::move(n));
  }
}

double PsnrLuma(const Yuv420& a, const Yuv420& b) {
  double sse = 0;
  for (size_t i = 0; i < a.LumaSize(); ++i) {
    const int d = a.data[i] - b.data[i];
    sse += d * d;
  }
  if (sse == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * a.LumaSize() / sse);
}

bool DemoEffects(DemoContext* ctx, std::string* err) {
  const int w = 256, h = 192;
  const Image picture = MakeScenePicture(w, h);
  const std::vector<Image> masks = MakeDemoMasks(w, h);
  const int cols = 5, pad = 8, label = 12;
  Image sheet;
  sheet.Resize(cols * (w + pad) + pad, 3 * (h + label + pad) + pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  ctx->report += "Effects gallery (256x192 landscape, masks: gradient, vignette, texture, light leak):\n";
  for (int type = 0; type < 14; ++type) {
    Image out = picture;
    std::string text = type == 0 ? "0 ORIGINAL" : "EFFECT " + std::to_string(type);
    if (type > 0) {
      BitmapList list;
      for (int i = 0; i < EffectMaskCount(type); ++i) list.Add(masks[(type + i) % masks.size()]);
      list.width = w;
      list.height = h;
      CDFSFilter filter;
      const bool ok = filter.Initial(static_cast<DFS::FilterType>(type), &list.list, w, h) &&
                      filter.DoFilter(out.bgra.data(), w, h);
      if (!ok) {
        FillRect(&out, 0, 0, w, h, 60, 20, 20);
        DrawText(&out, 8, h / 2, "NOT AVAILABLE");
        text += " (N/A)";
      }
      char line[96];
      int maxe = 0;
      const double psnr = PsnrRgb(picture, out, &maxe);
      std::snprintf(line, sizeof line, "  type %2d  %s  change vs original: PSNR %.2f dB\n", type,
                    ok ? "ok " : "n/a", psnr);
      ctx->report += line;
    }
    for (size_t k = 3; k < out.bgra.size(); k += 4) out.bgra[k] = 255;
    const int x = pad + (type % cols) * (w + pad), y = pad + (type / cols) * (h + label + pad);
    DrawText(&sheet, x, y, text);
    Paste(&sheet, out, x, y + label);
  }
  // The last cell shows the four masks.
  {
    const int x = pad + (14 % cols) * (w + pad), y = pad + (14 / cols) * (h + label + pad);
    DrawText(&sheet, x, y, "MASKS");
    for (int i = 0; i < 4; ++i) {
      Image small;
      small.Resize(w / 2, h / 2);
      for (int yy = 0; yy < h / 2; ++yy)
        for (int xx = 0; xx < w / 2; ++xx) std::memcpy(small.Row(yy) + xx * 4, masks[i].Row(yy * 2) + xx * 8, 4);
      Paste(&sheet, small, x + (i % 2) * (w / 2), y + label + (i / 2) * (h / 2));
    }
  }
  ctx->report += "\n";
  return WritePng(ctx->Path("gallery.png"), sheet, false, err);
}

bool DemoDenoise(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240, frames = 12;
  std::vector<Yuv420> clean, noisy;
  MakeDemoClip(w, h, frames, &clean, &noisy);
  CVideoFilter spatialFilter(1, 0), temporalFilter(1, 0);
  double psnrNoisy = 0, psnrSpatial = 0, psnrTemporal = 0;
  int counted = 0;
  Yuv420 showNoisy, showSpatial, showTemporal;
  const int shown = frames / 2;
  for (int f = 0; f < frames; ++f) {
    Yuv420 s = noisy[f];
    spatialFilter.DoSpaceFilter(s.data.data(), w, h);
    Yuv420 t = noisy[f];
    const int ready = temporalFilter.DoTempalFilter(t.data.data(), w, h, kPlanar420);
    if (ready && f >= 2) {  // t is frame f - 1
      psnrTemporal += PsnrLuma(clean[f - 1], t);
      psnrNoisy += PsnrLuma(clean[f - 1], noisy[f - 1]);
      ++counted;
    }
    psnrSpatial += PsnrLuma(clean[f], s);
    if (f == shown) showSpatial = s, showNoisy = noisy[f];
    if (ready && f - 1 == shown) showTemporal = t;
  }
  psnrSpatial /= frames;
  if (counted) psnrNoisy /= counted, psnrTemporal /= counted;
  char line[256];
  std::snprintf(line, sizeof line,
                "Noise filters (320x240 panning clip, %d frames, luma noise sigma ~6):\n"
                "  noisy     PSNR %.2f dB\n  spatial   PSNR %.2f dB\n  temporal  PSNR %.2f dB\n\n",
                frames, psnrNoisy, psnrSpatial, psnrTemporal);
  ctx->report += line;

  const int pad = 8, label = 12;
  Image sheet;
  sheet.Resize(3 * (w + pad) + pad, h + label + 2 * pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  const Yuv420* shows[3] = {&showNoisy, &showSpatial, &showTemporal};
  const double values[3] = {psnrNoisy, psnrSpatial, psnrTemporal};
  const char* names[3] = {"NOISY", "SPATIAL", "TEMPORAL"};
  for (int i = 0; i < 3; ++i) {
    Image img;
    if (shows[i]->width == w) YuvToImage(*shows[i], &img); else img = Blank(w, h);
    std::snprintf(line, sizeof line, "%s PSNR %.2f DB", names[i], values[i]);
    DrawText(&sheet, pad + i * (w + pad), pad, line);
    Paste(&sheet, img, pad + i * (w + pad), pad + label);
  }
  return WritePng(ctx->Path("denoise.png"), sheet, false, err);
}

bool DemoScale(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240;
  const Image picture = MakeTestPicture(w, h);
  struct Size { int w, h; } sizes[] = {{160, 120}, {480, 360}};
  const int pad = 8, label = 12;
  Image sheet;
  sheet.Resize(pad + 160 + pad + 480 + pad + 480 + pad, 360 + label + 2 * pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  int x = pad;
  ctx->report += "Scaling of the 320x240 test picture:\n";
  for (const Size& s : sizes) {
    CNewScale scaler;
    Image out = Blank(s.w, s.h);
    const bool ok = scaler.Init(w, h, s.w, s.h, 4) && scaler.Scale(picture.bgra.data(), w * 4, out.bgra.data());
    for (size_t k = 3; k < out.bgra.size(); k += 4) out.bgra[k] = 255;
    char text[64];
    std::snprintf(text, sizeof text, "2-TAP %dX%d", s.w, s.h);
    DrawText(&sheet, x, pad, text);
    Paste(&sheet, out, x, pad + label);
    x += s.w + pad;
    ctx->report += "  2-tap packed scaler to " + std::to_string(s.w) + "x" + std::to_string(s.h) + (ok ? ": ok\n" : ": failed\n");
  }
  {
    Yuv420 planar, big;
    ImageToYuv(picture, &planar);
    big.Resize(480, 360);
    CYV12Resampler resampler;
    const bool ok = resampler.Resize(planar.data.data(), w, h, big.data.data(), 480, 360);
    Image out;
    YuvToImage(big, &out);
    DrawText(&sheet, x, pad, "4-TAP PLANAR 480X360");
    Paste(&sheet, out, x, pad + label);
    ctx->report += std::string("  4-tap planar resampler to 480x360: ") + (ok ? "ok\n" : "failed\n");
  }
  ctx->report += "\n";
  return WritePng(ctx->Path("scale.png"), sheet, false, err);
}

bool DemoPipeline(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240, frames = 12;
  std::vector<Yuv420> clean, noisy;
  MakeDemoClip(w, h, frames, &clean, &noisy);
  PipelineOptions opt;
  opt.effect = 1;
  const std::vector<Image> masks = MakeDemoMasks(w, h);
  opt.masks.Add(masks[3]);
  opt.masks.width = w;
  opt.masks.height = h;
  for (Image& o : MakeDemoOverlays(w, h, 3)) {
    PremultiplyAndFlip(&o);
    opt.overlays.Add(std::move(o));
  }
  opt.overlays.width = w;
  opt.overlays.height = h;
  opt.spatial = opt.temporal = true;
  opt.outWidth = 480;
  opt.outHeight = 360;
  OutgoingPipeline pipe;
  if (!pipe.Init(opt, w, h, err)) {
    // Without the effect (when unavailable) the rest of the road still runs.
    opt.effect = 0;
    opt.masks = BitmapList();
    err->clear();
    if (!pipe.Init(opt, w, h, err)) return false;
  }
  Y4mWriter out;
  if (!out.Open(ctx->Path("pipeline.y4m"), 480, 360, 25, 1, err)) return false;
  Yuv420 result;
  int written = 0;
  for (int f = 0; f < frames; ++f) {
    Image rgb;
    YuvToImage(noisy[f], &rgb);
    bool ready = false;
    if (!pipe.Process(&rgb, &result, &ready, err)) return false;
    if (ready) {
      if (!out.WriteFrame(result, err)) return false;
      ++written;
    }
  }
  if (pipe.Flush(&result)) {
    if (!out.WriteFrame(result, err)) return false;
    ++written;
  }
  if (!out.Close(err)) return false;
  char line[200];
  std::snprintf(line, sizeof line,
                "Pipeline (effect %d, 3 overlays, spatial + temporal, 320x240 -> 480x360): %d of %d frames "
                "written to pipeline.y4m\n\n",
                opt.effect, written, frames);
  ctx->report += line;
  return true;
}

}  // namespace zct
