// The fourth byte of the vector-named effect variants, modelled on the plain
// result: `in` is the frame before the call, `out` the plain function's output
// (its fourth bytes rewritten in place), n the pixel count, planes the masks
// as the functions saw them (plane 0 of type 10 already a hue-saturation map).
#ifndef ZC_TESTS_SUPPORT_VECTOR_FOURTH_BYTE_H
#define ZC_TESTS_SUPPORT_VECTOR_FOURTH_BYTE_H

#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"
#include "effects/blocks.h"
#include "effects/luma_effects.h"

namespace zctest {

typedef void (*VariantModel)(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes);

// Types 5, 10 and 11: 255.
inline void ModelFourth255(const uint8_t*, uint8_t* out, size_t n, const DFS::MaskPlanes*) {
  for (size_t i = 0; i < n; ++i) out[4 * i + 3] = 255;
}

// Type 2: both overlay mixes, starting from A.
inline void Model2(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  for (size_t i = 3; i < 4 * n; i += 4) {
    const int x = (in[i] * 78 + zc::Overlay(in[i], m0[i]) * 50) >> 7;
    out[i] = static_cast<uint8_t>((x * 78 + zc::Overlay(x, m1[i]) * 50) >> 7);
  }
}

// Type 4: the colour overlay with 255, no curve, then both screens.
inline void Model4(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  for (size_t i = 3; i < 4 * n; i += 4) {
    const int x = (in[i] * 108 + zc::Overlay(in[i], 255) * 20) >> 7;
    out[i] = static_cast<uint8_t>(zc::Screen(zc::Screen(x, m0[i]), m1[i]));
  }
}

// Type 8: the floor's 255, the multiply mix with m0A, capped by m1A.
inline void Model8(const uint8_t*, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  for (size_t i = 3; i < 4 * n; i += 4)
    out[i] = static_cast<uint8_t>(zc::Darken((((m0[i] * 255) >> 8) * 50 + 255 * 78) >> 7, m1[i]));
}

// Type 9: Screen(m1A, Y) with the pixel's luma after burn and curves.
inline void Model9(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  using namespace zc::luma;
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  for (size_t i = 0; i < 4 * n; i += 4) {
    const int y = zc::Luma(Curve9B[zc::ColorBurn(in[i], m0[i])], Curve9G[zc::ColorBurn(in[i + 1], m0[i + 1])],
                           Curve9R[zc::ColorBurn(in[i + 2], m0[i + 2])]);
    out[i + 3] = static_cast<uint8_t>(zc::Screen(m1[i + 3], y));
  }
}

}  // namespace zctest

#endif
