// Pixel-run kernels of effect types 2, 4, 5, 8, 9 and 10 per instruction-set
// level, for the dispatch of the vector-named variants and for tests and
// benchmarks that force a level.  Declarations and constant data only (the
// AVX2 files include this).
#ifndef ZC_EFFECTS_BLEND_EFFECTS_KERNELS_H
#define ZC_EFFECTS_BLEND_EFFECTS_KERNELS_H

#include <cstdint>
#include <cstring>

#include "frame/cpu.h"

namespace zc {

namespace blend {
inline constexpr uint8_t kKnots2B[16] = {0, 26, 55, 81, 106, 127, 143, 156, 164, 171, 179, 189, 201, 215, 228, 243};
inline constexpr uint8_t kKnots2G[16] = {0, 11, 25, 44, 72, 106, 139, 166, 183, 196, 205, 213, 221, 228, 237, 247};
inline constexpr uint8_t kKnots2R[16] = {0, 5, 11, 19, 33, 53, 82, 118, 159, 194, 219, 234, 243, 248, 251, 254};
inline constexpr uint8_t kKnots4B[16] = {0, 8, 18, 27, 37, 48, 60, 72, 86, 101, 119, 139, 162, 186, 210, 233};
inline constexpr uint8_t kKnots4G[16] = {0, 6, 14, 23, 35, 52, 74, 101, 129, 157, 180, 201, 215, 227, 238, 247};
inline constexpr uint8_t kKnots4R[16] = {0, 9, 19, 30, 44, 63, 84, 109, 134, 157, 179, 198, 212, 225, 236, 246};
inline constexpr uint8_t kKnots8[16] = {0, 31, 62, 91, 118, 143, 165, 184, 200, 213, 224, 233, 239, 244, 249, 252};
}  // namespace blend

namespace luma {
inline constexpr uint8_t kKnots9B[16] = {59, 70, 83, 93, 105, 116, 127, 139, 151, 163, 175, 187, 198, 210, 220, 228};
inline constexpr uint8_t kKnots9G[16] = {38, 49, 61, 73, 87, 105, 122, 142, 160, 178, 193, 207, 218, 227, 234, 240};
inline constexpr uint8_t kKnots9R[16] = {38, 56, 73, 92, 112, 131, 151, 171, 189, 204, 217, 226, 233, 237, 241, 244};
// Type 5's curve for all three channels (no knot rule).
inline constexpr uint8_t kCurve5Data[256] = {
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
};
}  // namespace luma

namespace fxk {

// Rewrites n frame pixels in place from masks[0..2] (null where the type
// reads none); the fourth byte follows the vector rule of the type.
typedef void (*PixelRun)(uint8_t* frame, const uint8_t* const* masks, size_t n);

void Type2Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type2Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type2Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type4Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type4Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type4Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type5Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type5Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type5Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type8Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type8Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type8Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type9Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type9Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type9Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n);
// Type 10: masks[0] is the hue-saturation map.  The 256-bit colour pass
// equals the scalar one for every map entry RgbToHsv produces.
void Type10Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type10Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type10Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n);

// The runs of one level, by type (null for types without one).
struct RunKernels {
  SimdLevel level;
  PixelRun run[14];
};
extern const RunKernels kRunSse2;
extern const RunKernels kRunAvx2;
extern const RunKernels kRunAvx512;  // x86 only (ZC_AVX512_KERNEL)
// The 128-bit runs serve the plain level too: the variants have no plain form.
const RunKernels& RunKernelsFor(SimdLevel level);

}  // namespace fxk
}  // namespace zc

#endif
