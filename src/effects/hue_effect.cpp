/*
 * Recolours a frame from mask 0 in fixed-point HSV. Init10 turns plane 0 in place into a
 * hue-saturation map through RgbToHsv; Effect10_C then rebuilds each pixel from its map entry and
 * its own largest channel through ColourPass and HsvToRgb, and blends in masks 1 and 2. Effect10_C
 * reads plane 0 as that map, so Init10 has to come first.
 */
#include "effects/hue_effect.h"

#include <cstddef>
#include <cstring>

#include "effects/blocks.h"
#include "effects/pixel_count.h"
#include "frame/byte_order.h"

namespace zc {

namespace {

inline uint32_t Pack(int b, int g, int r) {
  return static_cast<uint32_t>(b & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 | static_cast<uint32_t>(r & 0xFF) << 16;
}

}  // namespace

uint32_t RgbToHsv(uint32_t pixel) {
  const uint32_t b = pixel & 0xFF;
  const uint32_t g = (pixel >> 8) & 0xFF;
  const uint32_t r = (pixel >> 16) & 0xFF;
  const uint32_t mx = b > g ? (b > r ? b : r) : (g > r ? g : r);
  const uint32_t mn = b < g ? (b < r ? b : r) : (g < r ? g : r);
  const uint32_t d = mx - mn;
  // Black leaves here, before mx serves as a divisor.
  if (mx == 0) return 0;
  const uint32_t s = (d * 4096) / mx;
  uint32_t h = 0;
  if (d != 0) {
    // Each numerator is positive: the maximal channel exceeds the others.
    if (r == mx) {
      // Adding 6 d before subtracting b keeps the unsigned sum from wrapping. For b = 0, g = 128,
      // r = 255 this is 1658 * 4096 / 1530 = 4438, one turn too many, so h becomes 342.
      h = ((g + 6 * d - b) * 4096) / (6 * d);
      if (h >= 4096) h -= 4096;
    } else if (g == mx) {
      h = ((2 * d + b - r) * 4096) / (6 * d);
    } else {
      h = ((4 * d + r - g) * 4096) / (6 * d);
    }
  }
  return h + (s << 16);
}

uint32_t HsvToRgb(uint32_t hs, uint16_t v) {
  const int64_t h = hs & 0xFFFF;
  const int64_t s = hs >> 16;
  const int64_t value = v;
  const int hi = static_cast<int>(value >> 4);
  if (s == 0) return Pack(hi, hi, hi);
  const int64_t t = 6 * h;
  const int64_t sector = t >> 12;
  int64_t dist = t - 8192 * (sector >> 1) - 4096;
  if (dist < 0) dist = -dist;
  // f climbs from 0 across even sectors and falls back across odd ones. h = 342 gives t = 2052,
  // sector 0, dist = 2044 and f = 2052; with s = 4096 and v = 4080, mid is 128.
  const int64_t f = 4096 - dist;
  const int64_t chroma = (value * s) >> 12;
  const int64_t white = (4096 - s) * value;
  const int lo = static_cast<int>(white >> 16);
  const int mid = static_cast<int>((((f * chroma + white) >> 12) + 8) >> 4);
  switch (sector) {
    case 0: return Pack(lo, mid, hi);
    case 1: return Pack(lo, hi, mid);
    case 2: return Pack(mid, hi, lo);
    case 3: return Pack(hi, mid, lo);
    case 4: return Pack(hi, lo, mid);
    default: return Pack(mid, lo, hi);
  }
}

void Init10(int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0 || !planes) return;
  uint8_t* p = planes->planes[0];
  for (size_t i = 0; i < 4 * n; i += 4) {
    // The entry fills all four bytes, so the plane's fourth byte is lost and a second run would
    // take hue bits for colour.
    StoreLE32(p + i, RgbToHsv(LoadLE32(p + i)));
  }
}

namespace hue {

void ColourPass(uint8_t* dst, const uint8_t* src, const uint8_t* hsMap, int count) {
  for (int p = 0; p < count; ++p) {
    // Both words are loaded before the store, so dst may equal src, as Effect10_C has it.
    const uint32_t px = LoadLE32(src + 4 * p), hs = LoadLE32(hsMap + 4 * p);
    const uint32_t b = px & 0xFF, g = (px >> 8) & 0xFF, r = (px >> 16) & 0xFF;
    const uint32_t mx = b > g ? (b > r ? b : r) : (g > r ? g : r);
    const uint32_t o = HsvToRgb(hs, static_cast<uint16_t>(mx * 16)) | (px & 0xFF000000u);
    StoreLE32(dst + 4 * p, o);
  }
}

}  // namespace hue

void Effect10_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* hs = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  const uint8_t* m2 = planes->planes[2];
  for (size_t i = 0; i < 4 * n; i += 4) {
    uint8_t* p = frame + i;
    hue::ColourPass(p, p, hs + i, 1);
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Screen(Overlay(p[c], m1[i + c]), m2[i + c]));
  }
}

}  // namespace zc
