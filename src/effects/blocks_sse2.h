// The per-channel operations of blocks.h on eight 16-bit lanes holding byte
// values 0..255 (two pixels' worth of channels after widening).  No product
// exceeds 255 * 255, so 16-bit multiplies are exact; results are the same as
// the scalar forms lane by lane.
//
// Internal linkage throughout (static inline), so files built with -mavx2 can
// include this without lending their encoding to other files.
#ifndef ZC_EFFECTS_BLOCKS_SSE2_H
#define ZC_EFFECTS_BLOCKS_SSE2_H

#include "frame/intrin.h"
#include <cstdint>

namespace zc {
namespace sse2 {

static inline __m128i Const16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }

// Bytes 0..7 / 8..15 widened to 16-bit lanes, and back with unsigned saturation.
static inline __m128i WidenLo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
static inline __m128i WidenHi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
static inline __m128i Narrow(__m128i lo, __m128i hi) { return _mm_packus_epi16(lo, hi); }

// 255 - x for lanes 0..255.
static inline __m128i Invert16(__m128i x) { return _mm_sub_epi16(Const16(255), x); }

// Unsigned 16-bit min(x, 255) for any lane value (x - max(x - 255, 0)).
static inline __m128i MinU16_255(__m128i x) { return _mm_sub_epi16(x, _mm_subs_epu16(x, Const16(255))); }

static inline __m128i Multiply16(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }

static inline __m128i Screen16(__m128i a, __m128i b) {
  return Invert16(_mm_srli_epi16(_mm_mullo_epi16(Invert16(a), Invert16(b)), 8));
}

static inline __m128i Overlay16(__m128i a, __m128i b) {
  const __m128i mul = _mm_srli_epi16(_mm_mullo_epi16(a, b), 7);
  const __m128i scr = Invert16(_mm_srli_epi16(_mm_mullo_epi16(Invert16(a), Invert16(b)), 7));
  const __m128i upper = _mm_cmpgt_epi16(a, Const16(128));
  return _mm_or_si128(_mm_and_si128(upper, scr), _mm_andnot_si128(upper, mul));
}

// Screen on 16 bytes: the operands and the result inverted as bytes
// (255 - x = x ^ 255) around one Multiply per half.
static inline __m128i ScreenBytes(__m128i a, __m128i b) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i ia = _mm_xor_si128(a, ones), ib = _mm_xor_si128(b, ones);
  return _mm_xor_si128(Narrow(Multiply16(WidenLo(ia), WidenLo(ib)), Multiply16(WidenHi(ia), WidenHi(ib))), ones);
}

// (x * wx + y * wy) >> 7 with wx + wy = 128; weights as lanes.
static inline __m128i Mix16(__m128i x, __m128i wx, __m128i y, __m128i wy) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wx), _mm_mullo_epi16(y, wy)), 7);
}

static inline __m128i Lighten16(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
static inline __m128i Darken16(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }

// (29 B + 150 G + 76 R) >> 8; the sum stays below 65536.
static inline __m128i Luma16(__m128i b, __m128i g, __m128i r) {
  const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(b, Const16(29)), _mm_mullo_epi16(g, Const16(150))),
                                  _mm_mullo_epi16(r, Const16(76)));
  return _mm_srli_epi16(s, 8);
}

// Luma of each of the two pixels in eight lanes (B, G, R, A twice), repeated
// over that pixel's four lanes.
static inline __m128i LumaPerPixel16(__m128i x) {
  __m128i s = _mm_madd_epi16(x, _mm_setr_epi16(29, 150, 76, 0, 29, 150, 76, 0));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  s = _mm_srli_epi32(s, 8);
  s = _mm_shufflelo_epi16(s, _MM_SHUFFLE(0, 0, 0, 0));
  return _mm_shufflehi_epi16(s, _MM_SHUFFLE(0, 0, 0, 0));
}

// Eight 16-bit table entries picked by the lanes of idx (0..255).
static inline __m128i Gather16(const uint16_t* table, __m128i idx) {
  alignas(16) uint16_t i[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), idx);
  return _mm_setr_epi16(static_cast<short>(table[i[0]]), static_cast<short>(table[i[1]]),
                        static_cast<short>(table[i[2]]), static_cast<short>(table[i[3]]),
                        static_cast<short>(table[i[4]]), static_cast<short>(table[i[5]]),
                        static_cast<short>(table[i[6]]), static_cast<short>(table[i[7]]));
}

// (x * r) >> 8 for x <= 255 and any 16-bit r, as mulhi((x << 8), r).
static inline __m128i MulRecip16(__m128i x, __m128i r) { return _mm_mulhi_epu16(_mm_slli_epi16(x, 8), r); }

// ColorBurn(a, m) with recip = RecipTable[m] per lane (Gather16).
static inline __m128i ColorBurn16(__m128i a, __m128i m, __m128i recip) {
  const __m128i v = Invert16(MinU16_255(MulRecip16(Invert16(a), recip)));
  const __m128i zero = _mm_cmpeq_epi16(m, _mm_setzero_si128());
  return _mm_andnot_si128(zero, v);
}

// ColorDodge(a, d) with recip = RecipTable[255 - d] per lane.
static inline __m128i ColorDodge16(__m128i a, __m128i d, __m128i recip) {
  const __m128i v = MinU16_255(MulRecip16(a, recip));
  const __m128i full = _mm_cmpeq_epi16(d, Const16(255));
  return _mm_or_si128(_mm_and_si128(full, Const16(255)), _mm_andnot_si128(full, v));
}

// Byte-wise look-up of 16 bytes through one table.
static inline __m128i Lookup8(const uint8_t* table, __m128i v) {
  alignas(16) uint8_t b[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
  for (int i = 0; i < 16; ++i) b[i] = table[b[i]];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

// Four pixels (B, G, R, A bytes) looked up through one table per byte
// position; a null table leaves that byte as it is.
static inline __m128i LookupPixels(const uint8_t* tb, const uint8_t* tg, const uint8_t* tr, const uint8_t* ta,
                                   __m128i v) {
  alignas(16) uint8_t b[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
  for (int i = 0; i < 16; i += 4) {
    if (tb) b[i + 0] = tb[b[i + 0]];
    if (tg) b[i + 1] = tg[b[i + 1]];
    if (tr) b[i + 2] = tr[b[i + 2]];
    if (ta) b[i + 3] = ta[b[i + 3]];
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

// Per-byte-position constant for interleaved pixels: (b, g, r, a) repeated.
static inline __m128i PixelConst16(int b, int g, int r, int a) {
  return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a),
                        static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a));
}

// Unaligned load / store of n bytes (n < 16) through a zeroed staging block,
// for tails that keep the vector arithmetic.
static inline __m128i LoadPartial(const uint8_t* p, int n) {
  alignas(16) uint8_t b[16] = {};
  for (int i = 0; i < n; ++i) b[i] = p[i];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}
static inline void StorePartial(uint8_t* p, __m128i v, int n) {
  alignas(16) uint8_t b[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
  for (int i = 0; i < n; ++i) p[i] = b[i];
}

}  // namespace sse2
}  // namespace zc

#endif
