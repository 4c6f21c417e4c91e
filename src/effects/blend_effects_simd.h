// Pixel-run driver for the vector forms of the mask effects: whole runs of
// kRunPixels, then one run of the remaining multiple of 4, then the last 1..3
// pixels staged through 16-byte blocks so that they pass through the same
// vector arithmetic (fourth byte included) as every other pixel.
//
// Internal linkage only (static inline); no standard-library inline code.
#ifndef ZC_EFFECTS_BLEND_EFFECTS_SIMD_H
#define ZC_EFFECTS_BLEND_EFFECTS_SIMD_H

#include "frame/intrin.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zc {
namespace fxrun {

constexpr int kRunPixels = 64;

// body(frame, m0, m1, m2, count): count is a multiple of 4, at most
// kRunPixels; mask pointers the type does not read may be null.
template <typename Body>
static inline void RunPixels(uint8_t* frame, const uint8_t* m0, const uint8_t* m1, const uint8_t* m2, size_t n,
                             Body body) {
  size_t i = 0;
  for (; i + kRunPixels <= n; i += kRunPixels)
    body(frame + 4 * i, m0 ? m0 + 4 * i : nullptr, m1 ? m1 + 4 * i : nullptr, m2 ? m2 + 4 * i : nullptr,
         kRunPixels);
  const size_t whole = (n - i) & ~size_t(3);
  if (whole) {
    body(frame + 4 * i, m0 ? m0 + 4 * i : nullptr, m1 ? m1 + 4 * i : nullptr, m2 ? m2 + 4 * i : nullptr,
         static_cast<int>(whole));
    i += whole;
  }
  const size_t rest = n - i;
  if (rest == 0) return;
  alignas(16) uint8_t f[16] = {};
  alignas(16) uint8_t a[16] = {};
  alignas(16) uint8_t b[16] = {};
  alignas(16) uint8_t c[16] = {};
  std::memcpy(f, frame + 4 * i, 4 * rest);
  if (m0) std::memcpy(a, m0 + 4 * i, 4 * rest);
  if (m1) std::memcpy(b, m1 + 4 * i, 4 * rest);
  if (m2) std::memcpy(c, m2 + 4 * i, 4 * rest);
  body(f, a, b, c, 4);
  std::memcpy(frame + 4 * i, f, 4 * rest);
}

static inline __m128i LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void StoreU(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
static inline __m128i LoadA(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void StoreA(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// Rewrites bytes 0..2 of each of count pixels through one table per channel
// (byte 3 through ta, or kept when ta is null), from src to dst.
static inline void LookupRun(uint8_t* dst, const uint8_t* src, int count, const uint8_t* tb, const uint8_t* tg,
                             const uint8_t* tr, const uint8_t* ta) {
  for (int p = 0; p < count; ++p) {
    uint32_t v;
    std::memcpy(&v, src + 4 * p, 4);
    const uint32_t fourth = ta ? static_cast<uint32_t>(ta[v >> 24]) << 24 : (v & 0xFF000000u);
    const uint32_t o = static_cast<uint32_t>(tb[v & 0xFF]) | static_cast<uint32_t>(tg[(v >> 8) & 0xFF]) << 8 |
                       static_cast<uint32_t>(tr[(v >> 16) & 0xFF]) << 16 | fourth;
    std::memcpy(dst + 4 * p, &o, 4);
  }
}

}  // namespace fxrun
}  // namespace zc

#endif
