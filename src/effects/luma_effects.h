// Effect types 5 and 9, driven by the picture's luma.
//
// Plain functions leave the fourth byte alone.  The vector-named variants set
// it to 255 (type 5) or to Screen(m1A, Y) with the pixel's luma Y (type 9).
// Every function handles any pixel count and any alignment of frame and
// masks; variants of one type give identical bytes.
#ifndef ZC_EFFECTS_LUMA_EFFECTS_H
#define ZC_EFFECTS_LUMA_EFFECTS_H

#include <cstdint>

#include "ZetConv2.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"

namespace zc {
namespace luma {

// Type 5's curve for all three channels (no knot rule).
inline constexpr CurveTable Curve5 = {{
    0,   1,   2,   3,   5,   6,   7,   8,   10,  11,  12,  13,  15,  16,  17,  18,
    20,  21,  22,  24,  25,  26,  27,  29,  30,  31,  32,  34,  35,  36,  37,  39,
    40,  41,  43,  44,  45,  46,  48,  49,  50,  51,  53,  54,  55,  56,  58,  59,
    60,  61,  63,  64,  65,  67,  68,  69,  70,  72,  73,  74,  75,  77,  78,  79,
    80,  82,  83,  84,  86,  87,  88,  89,  91,  92,  93,  94,  96,  97,  98,  99,
    101, 102, 103, 105, 106, 107, 109, 110, 112, 113, 115, 116, 118, 119, 121, 122,
    124, 125, 127, 128, 130, 131, 133, 134, 136, 137, 139, 140, 142, 143, 145, 146,
    148, 149, 151, 152, 154, 155, 157, 158, 160, 161, 163, 164, 166, 167, 169, 170,
    172, 173, 175, 176, 178, 179, 181, 182, 184, 185, 187, 188, 190, 191, 193, 194,
    196, 197, 199, 200, 202, 203, 205, 206, 206, 207, 208, 209, 210, 211, 211, 212,
    213, 214, 215, 216, 217, 218, 218, 219, 220, 221, 222, 223, 224, 225, 225, 226,
    227, 228, 229, 230, 231, 232, 232, 233, 234, 235, 236, 237, 238, 239, 239, 239,
    239, 239, 240, 240, 240, 240, 241, 241, 241, 241, 242, 242, 242, 242, 243, 243,
    243, 243, 244, 244, 244, 244, 245, 245, 245, 245, 246, 246, 246, 246, 247, 247,
    247, 247, 247, 248, 248, 248, 248, 249, 249, 249, 249, 250, 250, 250, 250, 251,
    251, 251, 251, 252, 252, 252, 252, 253, 253, 253, 253, 254, 254, 254, 254, 255,
}};

// Knots in effects/blend_effects_kernels.h.
inline constexpr CurveTable Curve9B = MakeKnotCurve(kKnots9B);
inline constexpr CurveTable Curve9G = MakeKnotCurve(kKnots9G);
inline constexpr CurveTable Curve9R = MakeKnotCurve(kKnots9R);

}  // namespace luma

// Pulls the three colour bytes of one pixel (B, G, R at pixel[0..2]) toward
// their luma: c = clamp((c (128 - amount) + Y amount) >> 7), amount 0..128.
void Desaturate(uint8_t* pixel, int amount);

void Effect5_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
void Effect5_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
void Effect5_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);

void Effect9_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
void Effect9_SSE(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
void Effect9_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);

}  // namespace zc

#endif
