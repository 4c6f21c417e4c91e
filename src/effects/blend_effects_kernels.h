// Pixel-run kernels of effect types 2, 4, 5, 8, 9 and 10 per instruction-set
// level, for the dispatch of the vector-named variants and for tests and
// benchmarks that force a level.  Declarations and constant data only (the
// AVX2 files include this).
#ifndef ZC_EFFECTS_BLEND_EFFECTS_KERNELS_H
#define ZC_EFFECTS_BLEND_EFFECTS_KERNELS_H

#include <cstdint>
#include <cstring>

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
}  // namespace luma

namespace fxk {

// Rewrites n frame pixels in place from masks[0..2] (null where the type
// reads none); the fourth byte follows the vector rule of the type.
typedef void (*PixelRun)(uint8_t* frame, const uint8_t* const* masks, size_t n);

void Type2Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type2Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type9Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n);
void Type9Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n);

// The level each type's vector-named variants run, chosen once.
PixelRun SelectedType2();
PixelRun SelectedType9();

}  // namespace fxk
}  // namespace zc

#endif
