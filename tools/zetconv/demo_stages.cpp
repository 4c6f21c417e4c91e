// The demo sections that exercise the classes: effects gallery, noise
// filters, scalers and the whole outgoing pipeline.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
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

// The layout code DemoDenoise hands to DoTempalFilter together with its planar frames.
constexpr E_ColorType kPlanar420 = static_cast<E_ColorType>(4);

// Sets just the alpha bytes (offset 3 of every 4), so the picture is opaque; the colour bytes stay
// as Resize left them.
Image Blank(int w, int h) {
  Image img;
  img.Resize(w, h);
  for (size_t i = 3; i < img.bgra.size(); i += 4) img.bgra[i] = 255;
  return img;
}

// Colours come in the byte order of the picture: blue, green, red, alpha. Values are clamped to
// 0..255, so callers may pass the raw result of a formula. The coordinates are not checked and
// must lie inside the picture.
void Set(Image* img, int x, int y, int b, int g, int r, int a = 255) {
  uint8_t* p = img->Row(y) + x * 4;
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  p[0] = clamp(b), p[1] = clamp(g), p[2] = clamp(r), p[3] = clamp(a);
}

}  // namespace

std::vector<DemoMask> MakeDemoMasks(int w, int h) {
  Image paper = Blank(w, h), vignette = Blank(w, h), glow = Blank(w, h), light = Blank(w, h), canvas = Blank(w, h),
        colours = Blank(w, h), tint = Blank(w, h);
  // The fixed seed makes the masks repeatable, and taking rng() % n avoids the library's
  // distributions, whose results may differ between implementations. Paper and canvas draw from
  // the same generator in turn at each pixel, so one more or one fewer draw changes all the grain
  // after it.
  std::mt19937 rng(2026);
  // rmax is the distance from the centre to a corner, which makes the vignette's r run from about
  // 0 in the middle to 1 in the corners.
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, rmax = std::sqrt(cx * cx + cy * cy);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      // Paper: near white with grain and faint fibres (multiplying by it keeps the picture).
      const int p = 238 + static_cast<int>(rng() % 13) - 6 + static_cast<int>(6 * std::sin(x * 0.31 + 3 * std::sin(y * 0.05)));
      Set(&paper, x, y, p - 8, p - 3, p);
      // Vignette: white in the middle, darker towards the corners.
      const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / rmax;
      // The square keeps the middle bright and lets the fall-off gather near the edges: halfway
      // out (r = 0.5) v is 210, in a corner (r = 1) it is 76.
      const int v = static_cast<int>(255 * (1.0 - 0.7 * r * r));
      Set(&vignette, x, y, v, v, v);
      // Glow: black with a warm light leak from the top left and a weaker one
      // from the bottom right (screening with black keeps the picture).
      const double d1 = std::hypot(fx, fy), d2 = std::hypot(1 - fx, 1 - fy);
      // In the top left corner d1 is 0 and k is about 1, giving red 255, green 150 and blue 50. In
      // the bottom right corner the second term dominates with k near 0.35, so red is about 89.
      const double k = std::exp(-d1 * d1 * 5.0) + 0.35 * std::exp(-d2 * d2 * 9.0);
      Set(&glow, x, y, static_cast<int>(50 * k), static_cast<int>(150 * k), static_cast<int>(255 * k));
      // Light: dark, with a soft white light falling from the top.
      const double l = 150 * std::exp(-((fx - 0.5) * (fx - 0.5) * 6 + (fy - 0.1) * (fy - 0.1) * 5));
      Set(&light, x, y, static_cast<int>(l), static_cast<int>(l), static_cast<int>(l));
      // Canvas: a weave around mid grey (overlay and soft light with 128 change nothing).
      const int c = 128 + static_cast<int>(22 * std::sin(x * 0.8) * std::sin(y * 0.8)) + static_cast<int>(rng() % 11) - 5;
      // The sines add at most 22 and the grain at most 5 either way, so the canvas stays within
      // 101..155.
      Set(&canvas, x, y, c, c, c);
      // Colours: a colour map for hue and saturation, red to violet across.
      const double hue = fx * 5.0, sat = 0.35 + 0.5 * fy;
      // One colour channel from hue and saturation: u is a trapezoid over the hue circle of length
      // 6, and off shifts it for each channel. At the top left, hue 0 and sat 0.35 give red u = 1,
      // hence 255, and green and blue u = 0, hence 165. The hue stops short of 5, so the right
      // edge does not come round to red again.
      auto chan = [&](double off) {
        const double t = std::fabs(std::fmod(hue + off, 6.0) - 3.0) - 1.0;
        const double u = t < 0 ? 0 : t > 1 ? 1 : t;
        return static_cast<int>(255 * (1 - sat + sat * u));
      };
      Set(&colours, x, y, chan(2.0), chan(4.0), chan(0.0));
      // Tint: a dark wash from sepia on the left to teal on the right.
      Set(&tint, x, y, static_cast<int>(40 + 70 * fx), static_cast<int>(70 + 20 * fx), static_cast<int>(110 - 80 * fx));
    }
  // The order matters to callers: DemoPipeline takes the vignette as masks[1], and the lookup in
  // DemoEffects falls back to masks[0].
  std::vector<DemoMask> masks;
  masks.push_back({"paper", std::move(paper)});
  masks.push_back({"vignette", std::move(vignette)});
  masks.push_back({"glow", std::move(glow)});
  masks.push_back({"light", std::move(light)});
  masks.push_back({"canvas", std::move(canvas)});
  masks.push_back({"colours", std::move(colours)});
  masks.push_back({"tint", std::move(tint)});
  return masks;
}

std::vector<std::string> DemoMasksFor(int type) {
  // Chosen so that each tile shows what its effect does to the picture:
  // white masks where a type multiplies, black where it screens, mid grey
  // where it overlays.
  static const char* const kMasks[kEffectTypes][3] = {
      {},
      {"vignette"},
      {"canvas", "canvas", "glow"},
      {"paper", "light"},
      {"glow", "light"},
      {"paper", "glow", "light"},
      {"paper", "light"},
      {"glow"},
      {"paper", "vignette"},
      {"paper", "tint"},
      {"colours", "canvas", "light"},
      {"vignette"},
      {"glow"},
      {"canvas"},
  };
  std::vector<std::string> names;
  // The range test stands before EffectMaskCount, so type 0 and types outside the table give an
  // empty list without a lookup. A table row must fill at least as many slots as EffectMaskCount
  // reports for its type: the remaining slots are null, and a std::string cannot be built from
  // null.
  for (int i = 0; type > 0 && type < kEffectTypes && i < EffectMaskCount(type); ++i) names.push_back(kMasks[type][i]);
  return names;
}

// Overlays (straight alpha, top-down; PremultiplyAndFlip prepares them).
std::vector<Image> MakeDemoOverlays(int w, int h, int count) {
  // Each overlay has the same border and caption but its own dot, so a change of overlay shows as
  // a jump of the dot.
  std::vector<Image> out;
  for (int i = 0; i < count; ++i) {
    Image o;
    o.Resize(w, h);  // transparent
    // Spreads the dots evenly from w/8 to about 7w/8. With w = 320 and count = 3 the centres are
    // 40, 160 and 280. A single overlay divides by 1 instead of by count - 1, which would be zero.
    const int cx = w / 8 + i * (w * 3 / 4) / (count > 1 ? count - 1 : 1), cy = h / 6, rad = h / 10;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
        const bool dot = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
        if (border) Set(&o, x, y, 255, 255, 255, 200);
        if (dot) Set(&o, x, y, 40, 220, 255, 160);
      }
    DrawText(&o, 8, h - 16, "ZETCONV2");
    // Makes the caption fully opaque. Its pixels are recognised by a blue byte of 255 in the seven
    // rows from h - 16; the border, also white, lies outside this box, and the dot has blue 40.
    for (int y = h - 16; y < h - 9; ++y)
      for (int x = 8; x < 8 + TextWidth("ZETCONV2"); ++x)
        if (o.Row(y)[x * 4] == 255) o.Row(y)[x * 4 + 3] = 255;
    out.push_back(std::move(o));
  }
  return out;
}

// A clean moving clip (the test picture panning) and its noisy twin, planar.
void MakeDemoClip(int w, int h, int frames, std::vector<Yuv420>* clean, std::vector<Yuv420>* noisy) {
  // Each frame looks three pixels further to the right, so the picture must be wider than the
  // view. For w = 320 and 12 frames it is 356 wide, and the last view covers columns 33 to 352.
  const Image wide = MakeTestPicture(w + frames * 3, h);
  // With the fixed seed, the sections that ask for the same size and length work on the same noisy
  // clip.
  std::mt19937 rng(7);
  for (int f = 0; f < frames; ++f) {
    Image view;
    view.Resize(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(view.Row(y), wide.Row(y) + f * 3 * 4, static_cast<size_t>(w) * 4);
    Yuv420 c;
    ImageToYuv(view, &c);
    Yuv420 n = c;
    // The loop covers the whole buffer, so the chroma planes get noise as well as the luma.
    for (uint8_t& v : n.data) {
      // Sum of uniforms: roughly normal noise, sigma about 6.
      const int noise = static_cast<int>(rng() % 9) + static_cast<int>(rng() % 9) + static_cast<int>(rng() % 9) - 12;
      const int s = v + noise;
      v = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
    // Both lists are appended to and not cleared. Callers pass them empty, so that index f means
    // the same frame in both.
    clean->push_back(std::move(c));
    noisy->push_back(std::move(n));
  }
}

// Peak signal-to-noise ratio over the luma plane, which lies first in data. Both frames must have
// the same size, because a's size bounds the reads of b. If each sample is off by 5 the mean
// square error is 25 and the result about 34.15 dB.
double PsnrLuma(const Yuv420& a, const Yuv420& b) {
  double sse = 0;
  for (size_t i = 0; i < a.LumaSize(); ++i) {
    const int d = a.data[i] - b.data[i];
    sse += d * d;
  }
  // Equal planes would otherwise divide by zero; 99 is the value PsnrRgb uses for equal pictures
  // too.
  if (sse == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * a.LumaSize() / sse);
}

// Runs each effect type on its own copy of the landscape and pastes the results into a grid five
// cells wide, with the untouched picture in cell 0 and the masks in cell 14. An effect that fails
// becomes a marked tile and an n/a line in the report; false is returned only when the mask
// directory or a PNG cannot be written.
bool DemoEffects(DemoContext* ctx, std::string* err) {
  const int w = 256, h = 192;
  const Image picture = MakeScenePicture(w, h);
  const std::vector<DemoMask> masks = MakeDemoMasks(w, h);
  // The masks go out with the gallery, so the examples can be tried on them.
  const std::string maskDir = ctx->Path("masks");
  // An existing directory is accepted, so the demo can be repeated into the same place. mkdir
  // creates one level only, so outDir must exist already.
  if (mkdir(maskDir.c_str(), 0755) != 0 && errno != EEXIST) {
    *err = maskDir + ": " + std::strerror(errno);
    return false;
  }
  for (const DemoMask& m : masks)
    if (!WritePng(maskDir + "/" + m.name + ".png", m.image, false, err)) return false;
  // The reference points into masks, which outlives its uses here. A name that is not found gives
  // the paper mask.
  auto find = [&](const std::string& name) -> const Image& {
    for (const DemoMask& m : masks)
      if (name == m.name) return m.image;
    return masks[0].image;
  };

  // The 22 rows of label hold two lines of text, the title and ten rows lower the mask names. The
  // sheet comes to 5 * 264 + 8 = 1328 by 3 * 222 + 8 = 674 pixels.
  const int cols = 5, pad = 8, label = 22;
  Image sheet;
  sheet.Resize(cols * (w + pad) + pad, 3 * (h + label + pad) + pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  char head[320];
  std::snprintf(head, sizeof head,
                "Effects gallery (256x192 landscape; the masks are in masks/; processor-feature word %u,\n"
                "so types 1, 12 and 13 run %s variant%s):\n",
                GetCpuFeatures(), (GetCpuFeatures() & 9) ? "their MMX/SSE2" : "the plain",
                (GetCpuFeatures() & 9) ? ", which differs from the plain form (type 1 does not read its mask)" : "");
  ctx->report += head;
  for (int type = 0; type < kEffectTypes; ++type) {
    Image out = picture;
    const EffectInfo& e = Effect(type);
    std::string text = std::to_string(type) + " " + (type == 0 ? "original" : e.name), maskText;
    if (type > 0) {
      // Declared before the filter and therefore destroyed after it, so the pointer given to
      // Initial stays valid as long as the filter lives.
      BitmapList list;
      for (const std::string& name : DemoMasksFor(type)) {
        list.Add(find(name));
        maskText += (maskText.empty() ? "" : " ") + name;
      }
      list.width = w;
      list.height = h;
      CDFSFilter filter;
      // DoFilter runs only if Initial succeeded. It works in place on out, so after a failure the
      // tile is painted over and shows no half-finished result.
      const bool ok = filter.Initial(static_cast<DFS::FilterType>(type), &list.list, w, h) &&
                      filter.DoFilter(out.bgra.data(), w, h);
      if (!ok) {
        FillRect(&out, 0, 0, w, h, 60, 20, 20);
        DrawText(&out, 8, h / 2, "NOT AVAILABLE");
        text += " (N/A)";
      }
      char line[160];
      const double psnr = PsnrRgb(picture, out, nullptr);
      std::snprintf(line, sizeof line, "  type %2d %-14s %s masks: %-22s change vs original: PSNR %5.2f dB\n", type,
                    e.name, ok ? "ok " : "n/a", maskText.c_str(), psnr);
      ctx->report += line;
    }
    // Replaces whatever alpha the effect left behind, so the tile is opaque on the sheet.
    for (size_t k = 3; k < out.bgra.size(); k += 4) out.bgra[k] = 255;
    // Type 7, for example, falls in column 2 of row 1, at x = 8 + 2 * 264 = 536 and y = 8 + 222 =
    // 230.
    const int x = pad + (type % cols) * (w + pad), y = pad + (type / cols) * (h + label + pad);
    DrawText(&sheet, x, y, text);
    if (!maskText.empty()) DrawText(&sheet, x, y + 10, "MASKS: " + maskText);
    Paste(&sheet, out, x, y + label);
  }
  // The last cell shows the masks, each a quarter of the cell (the first four
  // on top of the last three, two rows of small tiles).
  {
    // Cell 14 is the last of the 5 by 3 grid and is free as long as kEffectTypes is at most 14.
    const int x = pad + (14 % cols) * (w + pad), y = pad + (14 / cols) * (h + label + pad);
    DrawText(&sheet, x, y, "THE MASKS");
    const int tw = w / 4, th = h / 2 - 6;
    for (size_t i = 0; i < masks.size(); ++i) {
      Image small;
      // Each small picture is 62 by 80 pixels, filled by taking the nearest source pixel. Two rows
      // of them with their names end 206 rows below the cell's top, inside its 214.
      small.Resize(tw - 2, th - 10);
      for (int yy = 0; yy < small.height; ++yy)
        for (int xx = 0; xx < small.width; ++xx)
          std::memcpy(small.Row(yy) + xx * 4, masks[i].image.Row(yy * h / small.height) + (xx * w / small.width) * 4, 4);
      const int tx = x + static_cast<int>(i % 4) * tw, ty = y + label + static_cast<int>(i / 4) * (th + 4);
      Paste(&sheet, small, tx, ty + 10);
      std::string name = masks[i].name;
      if (name.size() > 6) name = name.substr(0, 6);
      DrawText(&sheet, tx, ty, name);
    }
  }
  ctx->report += "\n";
  return WritePng(ctx->Path("gallery.png"), sheet, false, err);
}

// Measures both noise filters against the clean clip. The temporal filter returns its frames one
// call late, so its result is compared with frame f - 1, while the spatial result belongs to frame
// f.
bool DemoDenoise(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240, frames = 12;
  std::vector<Yuv420> clean, noisy;
  MakeDemoClip(w, h, frames, &clean, &noisy);
  // Two objects, because the temporal filter carries frames over from call to call and must see an
  // unbroken sequence. The arguments are acceleration on and complexity 0, in the order
  // DenoiseStage::Init passes them.
  CVideoFilter spatialFilter(1, 0), temporalFilter(1, 0);
  double psnrNoisy = 0, psnrSpatial = 0, psnrTemporal = 0;
  int counted = 0;
  Yuv420 showNoisy, showSpatial, showTemporal;
  const int shown = frames / 2;
  for (int f = 0; f < frames; ++f) {
    // The filters overwrite their input, so each gets a copy and noisy stays intact for the
    // comparison.
    Yuv420 s = noisy[f];
    spatialFilter.DoSpaceFilter(s.data.data(), w, h);
    Yuv420 t = noisy[f];
    const int ready = temporalFilter.DoTempalFilter(t.data.data(), w, h, kPlanar420);
    // Starting at f = 2 leaves frame 0 out of the average. The noisy figure is summed over the
    // same frames as the temporal one, so these two compare directly; the spatial figure averages
    // all frames.
    if (ready && f >= 2) {  // t is frame f - 1
      psnrTemporal += PsnrLuma(clean[f - 1], t);
      psnrNoisy += PsnrLuma(clean[f - 1], noisy[f - 1]);
      ++counted;
    }
    psnrSpatial += PsnrLuma(clean[f], s);
    if (f == shown) showSpatial = s, showNoisy = noisy[f];
    // Frame 6 comes out of the temporal filter at f = 7, so shown must be less than frames - 1 to
    // be caught.
    if (ready && f - 1 == shown) showTemporal = t;
  }
  psnrSpatial /= frames;
  // If the temporal filter delivered nothing, both sums stay 0 instead of being divided by zero.
  if (counted) psnrNoisy /= counted, psnrTemporal /= counted;
  char line[256];
  std::snprintf(line, sizeof line,
                "Noise filters (320x240 panning clip, %d frames, luma noise sigma ~6):\n"
                "  noisy     PSNR %.2f dB\n  spatial   PSNR %.2f dB\n  temporal  PSNR %.2f dB\n\n",
                frames, psnrNoisy, psnrSpatial, psnrTemporal);
  ctx->report += line;

  // Top row: the frames; bottom row: a crop of each, four times enlarged, where
  // the bars meet the grey ramp (the noise and its removal are visible there).
  const int pad = 8, label = 12, zoom = 4, cropX = 150, cropY = 96, cropW = w / zoom, cropH = h / zoom;
  Image sheet;
  sheet.Resize(3 * (w + pad) + pad, 2 * (h + label + pad) + pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  const Yuv420* shows[3] = {&showNoisy, &showSpatial, &showTemporal};
  const double values[3] = {psnrNoisy, psnrSpatial, psnrTemporal};
  const char* names[3] = {"NOISY", "SPATIAL", "TEMPORAL"};
  for (int i = 0; i < 3; ++i) {
    Image img;
    // A frame that was never delivered has no width of its own; a blank picture takes its place so
    // that the crop below still reads valid rows.
    if (shows[i]->width == w) YuvToImage(*shows[i], &img); else img = Blank(w, h);
    std::snprintf(line, sizeof line, "%s PSNR %.2f DB", names[i], values[i]);
    const int x = pad + i * (w + pad);
    DrawText(&sheet, x, pad, line);
    Paste(&sheet, img, x, pad + label);
    // The outline is drawn on the sheet and not on img, so it does not appear in the enlargement.
    FillRect(&sheet, x + cropX, pad + label + cropY, cropW, 1, 0, 220, 255);
    FillRect(&sheet, x + cropX, pad + label + cropY + cropH - 1, cropW, 1, 0, 220, 255);
    FillRect(&sheet, x + cropX, pad + label + cropY, 1, cropH, 0, 220, 255);
    FillRect(&sheet, x + cropX + cropW - 1, pad + label + cropY, 1, cropH, 0, 220, 255);
    Image big;
    big.Resize(w, h);
    // Integer division repeats each source pixel zoom times in both directions: pixel (9, 7) of
    // big comes from (152, 97) of img.
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx)
        std::memcpy(big.Row(y) + xx * 4, img.Row(cropY + y / zoom) + (cropX + xx / zoom) * 4, 4);
    const int y2 = pad + label + h + pad;
    std::snprintf(line, sizeof line, "%s, %dX ENLARGED", names[i], zoom);
    DrawText(&sheet, x, y2, line);
    Paste(&sheet, big, x, y2 + label);
  }
  return WritePng(ctx->Path("denoise.png"), sheet, false, err);
}

bool DemoScale(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240;
  const Image picture = MakeTestPicture(w, h);
  struct Size { int w, h; } sizes[] = {{160, 120}, {480, 360}};
  const int pad = 8, label = 12;
  Image sheet;
  // Room for three pictures side by side, 160, 480 and 480 wide, starting at x = 8, 176 and 664.
  // The height is that of the tallest, 360, plus its label and padding.
  sheet.Resize(pad + 160 + pad + 480 + pad + 480 + pad, 360 + label + 2 * pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  int x = pad;
  ctx->report += "Scaling of the 320x240 test picture:\n";
  for (const Size& s : sizes) {
    CNewScale scaler;
    Image out = Blank(s.w, s.h);
    // If Init fails, Scale is skipped and the tile keeps the blank picture; the failure goes into
    // the report and does not end the section.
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
    // The resampler writes through a bare pointer, so the target must have its full size before
    // the call.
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

// Sends the noisy clip through effect, overlays, noise filters and scaling at once and writes the
// finished frames as a Y4M clip. A frame counts as written only when it comes out of the pipeline,
// either from Process or at the end from Flush.
bool DemoPipeline(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240, frames = 12;
  std::vector<Yuv420> clean, noisy;
  MakeDemoClip(w, h, frames, &clean, &noisy);
  PipelineOptions opt;
  opt.effect = 1;
  const std::vector<DemoMask> masks = MakeDemoMasks(w, h);
  opt.masks.Add(masks[1].image);  // the vignette: contrast darkened towards the corners
  opt.masks.width = w;
  opt.masks.height = h;
  for (Image& o : MakeDemoOverlays(w, h, 3)) {
    // Overlays are made top-down with straight alpha and must be converted before they enter the
    // list.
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
    // The masks go together with the effect. The first error text is cleared so that success
    // leaves no stale message; if the second Init fails too, its own message is returned.
    opt.masks = BitmapList();
    err->clear();
    if (!pipe.Init(opt, w, h, err)) return false;
  }
  Y4mWriter out;
  // The size given here must match outWidth and outHeight, since the result frames are written as
  // they come.
  if (!out.Open(ctx->Path("pipeline.y4m"), 480, 360, 25, 1, err)) return false;
  Yuv420 result;
  int written = 0;
  for (int f = 0; f < frames; ++f) {
    Image rgb;
    YuvToImage(noisy[f], &rgb);
    // Stays false while the pipeline holds a frame back, as the temporal filter does with the
    // first one; result is not to be written then.
    bool ready = false;
    if (!pipe.Process(&rgb, &result, &ready, err)) return false;
    if (ready) {
      if (!out.WriteFrame(result, err)) return false;
      ++written;
    }
  }
  // Fetches the frame still held after the last input. Without it the clip would lose its final
  // frame, and it must happen before Close.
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

namespace zct {

namespace {

// Runs `one(frame index)` over the clip's frames until at least 30 ms have
// passed; frames per second.
template <typename F>
double FramesPerSecond(int frames, F one) {
  using Clock = std::chrono::steady_clock;
  // A steady clock never runs backwards, so an adjustment of the system time cannot spoil the
  // measurement.
  const auto start = Clock::now();
  long done = 0;
  double secs = 0;
  do {
    // The clock is read after whole passes, so each frame counts equally. If a pass of 12 frames
    // takes 8 ms, the loop ends after four passes at 32 ms and returns 48 / 0.032 = 1500.
    for (int f = 0; f < frames; ++f, ++done) one(f);
    secs = std::chrono::duration<double>(Clock::now() - start).count();
  } while (secs < 0.03);
  return done / secs;
}

}  // namespace

// Times each stage by itself through FramesPerSecond. Input frames are converted and buffers sized
// beforehand, so that work stays out of the figures. A stage whose Init or Initial fails gets no
// line, and the section still succeeds.
bool DemoSpeed(DemoContext* ctx, std::string*) {
  const int w = 320, h = 240, frames = 12, ow = 480, oh = 360;
  std::vector<Yuv420> clean, noisy;
  MakeDemoClip(w, h, frames, &clean, &noisy);
  std::vector<Image> rgb(frames);
  for (int f = 0; f < frames; ++f) YuvToImage(noisy[f], &rgb[f]);
  Image work;
  work.Resize(w, h);
  Yuv420 planar, big;
  planar.Resize(w, h);
  big.Resize(ow, oh);
  char line[160];
  ctx->report += "Speed of each stage on the demo clip (320x240, 12 frames, this processor's variants):\n";
  auto report = [&](const std::string& stage, double fps) {
    std::snprintf(line, sizeof line, "  %-40s %9.0f frames/s\n", stage.c_str(), fps);
    ctx->report += line;
  };
  report("RGB32 -> planar 4:2:0 (MMXRGB32ToYV12)", FramesPerSecond(frames, [&](int f) {
           MMXRGB32ToYV12(rgb[f].bgra.data(), w * 4, planar.Y(), planar.U(), planar.V(), w, planar.ChromaWidth(), w, h, 0);
         }));
  report("planar 4:2:0 -> RGB32 (MMXYV12ToRGB32)", FramesPerSecond(frames, [&](int f) {
           MMXYV12ToRGB32(work.bgra.data(), w * 4, noisy[f].Y(), noisy[f].U(), noisy[f].V(), w, noisy[f].ChromaWidth(), w,
                          h, 0);
         }));
  const std::vector<DemoMask> masks = MakeDemoMasks(w, h);
  for (int type = 1; type < kEffectTypes; ++type) {
    BitmapList list;
    // The outer loop follows the names, so the masks enter the list in the order the effect
    // expects and not in the order they were made.
    for (const std::string& name : DemoMasksFor(type))
      for (const DemoMask& m : masks)
        if (name == m.name) list.Add(m.image);
    CDFSFilter filter;
    if (!filter.Initial(static_cast<DFS::FilterType>(type), &list.list, w, h)) continue;
    report("effect " + std::to_string(type) + " " + Effect(type).name, FramesPerSecond(frames, [&](int f) {
             // The filter changes its input, so each run starts from a fresh copy; the time of
             // that copy is part of the figure. The same holds for the overlays and the noise
             // filters below.
             work.bgra = rgb[f].bgra;
             filter.DoFilter(work.bgra.data(), w, h);
           }));
  }
  {
    BitmapList overlays;
    for (Image& o : MakeDemoOverlays(w, h, 3)) {
      PremultiplyAndFlip(&o);
      overlays.Add(std::move(o));
    }
    CVideoBgMgr mgr;
    if (mgr.Initial(&overlays.list, w, h))
      report("overlay (CVideoBgMgr, 3 overlays)", FramesPerSecond(frames, [&](int f) {
               work.bgra = rgb[f].bgra;
               mgr.Do(work.bgra.data(), f, w, h);
             }));
  }
  {
    CVideoFilter filter(1, 0);
    report("spatial noise filter", FramesPerSecond(frames, [&](int f) {
             planar.data = noisy[f].data;
             filter.DoSpaceFilter(planar.data.data(), w, h);
           }));
    // Repeated passes go from the last frame straight back to frame 0, and the filter keeps its
    // state across that jump.
    report("temporal noise filter (motion search on)", FramesPerSecond(frames, [&](int f) {
             planar.data = noisy[f].data;
             filter.DoTempalFilter(planar.data.data(), w, h, E_ColorType_YV12);
           }));
  }
  {
    CNewScale scaler;
    Image out;
    out.Resize(ow, oh);
    if (scaler.Init(w, h, ow, oh, 4))
      report("2-tap packed scaler to 480x360", FramesPerSecond(frames, [&](int f) {
               scaler.Scale(rgb[f].bgra.data(), w * 4, out.bgra.data());
             }));
    CCovRGBYV12Resize resize;
    const _VIFHead src = {9, w, h}, dst = {9, ow, oh};
    if (resize.Init(&src, &dst, 0))
      report("4-tap planar resize to 480x360", FramesPerSecond(frames, [&](int f) {
               resize.Convert(noisy[f].data.data(), big.data.data());
             }));
  }
  ctx->report += "\n";
  return true;
}

}  // namespace zct
