/*
 * Draws two pictures from formulas, measures how far two pictures differ and sends one of them
 * through each packed format and back. The conversion section takes the test picture as its
 * reference, scores each returned copy with the PSNR function and pastes it into a contact sheet.
 * It writes that sheet itself but only appends its text to the report in the shared context, so
 * the order in which sections are called is the order of the report. No random numbers are used
 * here, so a given size always produces the same pictures.
 */
#include "demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas.h"
#include "formats.h"

namespace zct {

Image MakeTestPicture(int width, int height) {
  // Colours are stored in the byte order of the picture, blue, green, red: {0, 255, 255} is
  // yellow.
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                      {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
  Image img;
  img.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = img.Row(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + x * 4;
      // Splits the height into four bands. At 240 rows, 0 to 59 are the dark bars, 60 to 119 the
      // lighter ones, 120 to 179 the grey ramp and the rest the colour ramp.
      const int band = y * 4 / height;
      if (band < 2) {
        const uint8_t* c = kBars[x * 8 / width];
        // Scaling to three quarters leaves room for the offset of the second band: 255 becomes
        // 191, then 223, so the cast cannot wrap.
        p[0] = static_cast<uint8_t>(c[0] * 3 / 4 + 32 * (band == 1));
        p[1] = static_cast<uint8_t>(c[1] * 3 / 4 + 32 * (band == 1));
        p[2] = static_cast<uint8_t>(c[2] * 3 / 4 + 32 * (band == 1));
      } else if (band == 2) {
        // The ramp reaches 255 exactly in the last column. The inner test avoids a division by
        // zero for a picture one pixel wide.
        const uint8_t v = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
        p[0] = p[1] = p[2] = v;
      } else {
        // The ramp has three legs of 255 steps: red to green, green to blue, blue to red. At t =
        // 300 red is 0, green 210 and blue 45.
        const int t = x * 765 / (width > 1 ? width - 1 : 1);
        p[2] = static_cast<uint8_t>(t < 255 ? 255 - t : t < 510 ? 0 : t - 510);
        p[1] = static_cast<uint8_t>(t < 255 ? t : t < 510 ? 510 - t : 0);
        p[0] = static_cast<uint8_t>(t < 255 ? 0 : t < 510 ? t - 255 : 765 - t);
        // Darkens the ramp downwards to about half. At a height of 240 the last row has yy = 250,
        // which leaves a factor of 130 / 255.
        const int yy = (y - height * 3 / 4) * 255 / (height / 4 > 0 ? height / 4 : 1);
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * (255 - yy / 2) / 255);
      }
      p[3] = 255;
    }
  }
  return img;
}

Image MakeScenePicture(int width, int height) {
  Image img;
  img.Resize(width, height);
  const double sunX = width * 0.72, sunY = height * 0.28, sunR = height * 0.11;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = img.Row(y);
    const double fy = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width;
      // The sines keep the ridge between 0.43 and 0.67 of the height and the shore above 0.75, so
      // there are hills in every column.
      const double ridge = 0.55 + 0.08 * std::sin(fx * 9.0) + 0.04 * std::sin(fx * 23.0 + 1.0);
      const double shore = 0.78 + 0.02 * std::sin(fx * 31.0);
      double r, g, b;
      if (fy < ridge) {  // sky, brighter towards the horizon, with the sun
        r = 90 + 120 * fy, g = 140 + 90 * fy, b = 230 - 20 * fy;
        const double d = std::hypot(x - sunX, y - sunY);
        if (d < sunR) r = 255, g = 236, b = 170;
        else if (d < sunR * 2.2) {
          // Falls from 1 at the sun's rim to 0 at 2.2 radii, so the glow fades into the sky
          // without an edge.
          const double k = 1.0 - (d - sunR) / (sunR * 1.2);
          r += (255 - r) * k * 0.6, g += (230 - g) * k * 0.5, b += (170 - b) * k * 0.3;
        }
      } else if (fy < shore) {  // hills: shaded green with stripes of fields
        const double shade = 0.6 + 0.4 * std::sin(fx * 40.0 + fy * 25.0);
        r = 50 + 40 * shade, g = 110 + 70 * shade, b = 40 + 20 * shade;
      } else {  // water reflecting the sky, with ripples
        const double ripple = 0.5 + 0.5 * std::sin(y * 1.3 + std::sin(fx * 17.0) * 4.0);
        r = 40 + 60 * ripple, g = 90 + 60 * ripple, b = 150 + 70 * ripple;
      }
      uint8_t* p = row + x * 4;
      // The casts do not clamp. They rely on the formulas above staying within 0 to 255, which
      // must remain true when a colour is changed.
      p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r), p[3] = 255;
    }
  }
  return img;
}

// The size is taken from a alone, so b must be at least as large. maxError may be null.
double PsnrRgb(const Image& a, const Image& b, int* maxError) {
  double sse = 0;
  int maxe = 0;
  const size_t n = a.bgra.size();
  for (size_t i = 0; i < n; ++i) {
    if ((i & 3) == 3) continue;
    const int d = std::abs(static_cast<int>(a.bgra[i]) - static_cast<int>(b.bgra[i]));
    if (d > maxe) maxe = d;
    sse += d * d;
  }
  if (maxError) *maxError = maxe;
  // Equal pictures have no error to divide by, so a fixed value stands in for infinity.
  if (sse == 0) return 99.0;
  // Three of every four bytes were counted. If each of them is off by 1, the mean is 1 and the
  // result about 48.13 dB.
  const double mse = sse / (static_cast<double>(n) * 3 / 4);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool DemoConversions(DemoContext* ctx, std::string* err) {
  const int w = 320, h = 240;
  const Image picture = MakeTestPicture(w, h);
  int count = 0;
  const PackedFormat* formats = Formats(&count);
  const int cols = 5, pad = 8, label = 12;
  const int tiles = count + 1;
  Image sheet;
  // The row count is rounded up: 6 tiles in 5 columns give (6 + 4) / 5 = 2 rows.
  sheet.Resize(cols * (w + pad) + pad, ((tiles + cols - 1) / cols) * (h + label + pad) + pad);
  FillRect(&sheet, 0, 0, sheet.width, sheet.height, 40, 40, 40);
  auto place = [&](int index, const Image& tile, const std::string& text) {
    const int x = pad + (index % cols) * (w + pad), y = pad + (index / cols) * (h + label + pad);
    DrawText(&sheet, x, y, text);
    Paste(&sheet, tile, x, y + label);
  };
  place(0, picture, "ORIGINAL");
  ctx->report += "Conversion round trips (320x240 test picture -> packed -> planar 4:2:0 -> packed):\n";
  ctx->report += "  format   PSNR dB  max error\n";

  Yuv420 planar;
  planar.Resize(w, h);
  for (int i = 0; i < count; ++i) {
    const PackedFormat& f = formats[i];
    const int stride = PackedStride(f, w);
    std::vector<uint8_t> packed(static_cast<size_t>(stride) * h);
    Image back;
    back.Resize(w, h);
    if (f.isYuv422) {
      // 4:2:2 holds no RGB: start from the RGB32 planar picture.
      Yuv420 first;
      ImageToYuv(picture, &first);
      FromPlanar(f, first, packed.data(), stride);
      ToPlanar(f, packed.data(), stride, &planar);
      YuvToImage(planar, &back);
    } else {
      PackRgb(f, picture, packed.data(), stride);
      ToPlanar(f, packed.data(), stride, &planar);
      // Clears the buffer before it is filled again; otherwise bytes that the way back failed to
      // write would still hold the original and look perfect.
      std::fill(packed.begin(), packed.end(), 0);
      FromPlanar(f, planar, packed.data(), stride);
      UnpackRgb(f, packed.data(), stride, &back);
    }
    int maxe = 0;
    const double psnr = PsnrRgb(picture, back, &maxe);
    char line[96];
    std::snprintf(line, sizeof line, "  %-8s %7.2f  %9d\n", f.name, psnr, maxe);
    ctx->report += line;
    std::snprintf(line, sizeof line, "%s %.1f DB", f.name, psnr);
    for (size_t k = 3; k < back.bgra.size(); k += 4) back.bgra[k] = 255;
    place(i + 1, back, line);
  }
  ctx->report += "\n";
  return WritePng(ctx->Path("convert.png"), sheet, false, err);
}

}  // namespace zct
