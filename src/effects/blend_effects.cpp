/*
 * Recolours a four-byte-per-pixel frame in place, combining the first three bytes of each pixel
 * with the bytes at the same offsets in two mask planes. Each effect loop hands one channel at a
 * time to its per-channel helper, with the curve or colour constant for that channel. The helpers
 * differ in order: types 2 and 8 apply the curve first, type 4 only after its colour overlay.
 */
#include "effects/blend_effects.h"

#include <cstddef>

#include "effects/pixel_count.h"

namespace zc {

namespace {

int Type2Channel(int c, const CurveTable& curve, int m0, int m1) {
  const int t = curve[c];
  // The weights 78 and 50 sum to 128, hence the shift by 7: t = 100 with an overlay result of 200
  // gives 17800 >> 7 = 139.
  const int x = ClampByte((t * 78 + Overlay(t, m0) * 50) >> 7);
  return ClampByte((x * 78 + Overlay(x, m1) * 50) >> 7);
}

int Type4Channel(int c, int k, const CurveTable& curve, int m0, int m1) {
  // x indexes the curve next, so it has to be within byte range.
  const int x = ClampByte((c * 108 + Overlay(c, k) * 20) >> 7);
  const int t = curve[x];
  return Screen(Screen(t, m0), m1);
}

int Type8Channel(int c, int floor, int m0, int m1) {
  const int t = Lighten(blend::Curve8[c], floor);
  // Needs no clamp, since x cannot exceed t: t = 200 and m0 = 128 give a product of 100, then
  // (5000 + 15600) >> 7 = 160.
  const int x = (((m0 * t) >> 8) * 50 + t * 78) >> 7;
  return Darken(x, m1);
}

}  // namespace

void Effect2_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  // Returns before planes is read.
  if (n == 0) return;
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  for (size_t i = 0; i < 4 * n; i += 4) {
    uint8_t* p = frame + i;
    p[0] = static_cast<uint8_t>(Type2Channel(p[0], blend::Curve2B, m0[i + 0], m1[i + 0]));
    p[1] = static_cast<uint8_t>(Type2Channel(p[1], blend::Curve2G, m0[i + 1], m1[i + 1]));
    p[2] = static_cast<uint8_t>(Type2Channel(p[2], blend::Curve2R, m0[i + 2], m1[i + 2]));
  }
}

void Effect4_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  const uint8_t* k = blend::OverlayColor4;
  for (size_t i = 0; i < 4 * n; i += 4) {
    uint8_t* p = frame + i;
    p[0] = static_cast<uint8_t>(Type4Channel(p[0], k[0], blend::Curve4B, m0[i + 0], m1[i + 0]));
    p[1] = static_cast<uint8_t>(Type4Channel(p[1], k[1], blend::Curve4G, m0[i + 1], m1[i + 1]));
    p[2] = static_cast<uint8_t>(Type4Channel(p[2], k[2], blend::Curve4R, m0[i + 2], m1[i + 2]));
  }
}

void Effect8_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  const uint8_t* l = blend::FloorColor8;
  for (size_t i = 0; i < 4 * n; i += 4) {
    uint8_t* p = frame + i;
    // The channels share Curve8 and differ only in their floor and mask bytes.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Type8Channel(p[c], l[c], m0[i + c], m1[i + c]));
  }
}

}  // namespace zc
