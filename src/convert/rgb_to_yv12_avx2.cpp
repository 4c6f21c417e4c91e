// Packed RGB -> planar 4:2:0, AVX2 row kernels: byte pixels 32 (then 16)
// per row step through pmaddubsw, 16-bit words 16 per step through 16-bit
// channel lanes; the remaining columns go through the plain kernel (every
// level gives the same bytes).
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>

#include "convert/rgb_to_yv12_kernels.h"
#include "frame/prefetch.h"

namespace zc {
namespace {

inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Eight 3-byte pixels (exactly 24 bytes read) as 32-bit lanes, fourth byte 0:
// the low lane takes bytes 0-11 of p, the high lane bytes 4-15 of p + 8.
inline __m256i Expand24(const uint8_t* p) {
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 8), 1);
  const __m256i m = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                     4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(v, m);
}

// R, G, B of 16 pixels of 16-bit words in 16-bit lanes.
template <class Fmt>
inline void Unpack16(const uint8_t* p, __m256i* r, __m256i* g, __m256i* b) {
  const __m256i w = Load32(p);
  const __m256i m248 = _mm256_set1_epi16(248);
  if (Fmt::kKind == SrcKind::k555) {
    *r = _mm256_and_si256(_mm256_srli_epi16(w, 7), m248);
    *g = _mm256_and_si256(_mm256_srli_epi16(w, 2), m248);
  } else {
    *r = _mm256_and_si256(_mm256_srli_epi16(w, 8), m248);
    *g = _mm256_and_si256(_mm256_srli_epi16(w, 3), _mm256_set1_epi16(252));
  }
  *b = _mm256_and_si256(_mm256_slli_epi16(w, 3), m248);
}

// The weighted sum is below 65536: wrapping 16-bit arithmetic is exact.
inline __m256i WordLuma16(__m256i r, __m256i g, __m256i b) {
  const __m256i s = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(kYR)),
                                                      _mm256_mullo_epi16(g, _mm256_set1_epi16(kYG))),
                                     _mm256_mullo_epi16(b, _mm256_set1_epi16(kYB)));
  return _mm256_add_epi16(_mm256_srli_epi16(s, 8), _mm256_set1_epi16(16));
}

// Chroma of 8 blocks from the column sums of two rows.
inline __m256i WordChroma8(__m256i cr, __m256i cg, __m256i cb, int kr, int kg, int kb) {
  const __m256i s = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(cr, _mm256_set1_epi16(static_cast<int16_t>(kr))),
                       _mm256_madd_epi16(cg, _mm256_set1_epi16(static_cast<int16_t>(kg)))),
      _mm256_madd_epi16(cb, _mm256_set1_epi16(static_cast<int16_t>(kb))));
  return _mm256_add_epi32(_mm256_srai_epi32(s, 10), _mm256_set1_epi32(128));
}

template <class Fmt, PackedYv12RowFn RgbYv12Kernels::*kPlain>
void Avx2RowWords(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                  int width) {
  const ptrdiff_t d = s1 - s0;  // the next row pair, as in the byte kernels
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    PrefetchRead(s1 + static_cast<intptr_t>(x) * Fmt::kBytes, d);
    PrefetchRead(s1 + static_cast<intptr_t>(x) * Fmt::kBytes, 2 * d);
    __m256i rt, gt, bt, rb, gb, bb;
    Unpack16<Fmt>(s0 + static_cast<intptr_t>(x) * Fmt::kBytes, &rt, &gt, &bt);
    Unpack16<Fmt>(s1 + static_cast<intptr_t>(x) * Fmt::kBytes, &rb, &gb, &bb);
    // [top 0-7, bottom 0-7 | top 8-15, bottom 8-15] -> [top | bottom]
    const __m256i yy = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(WordLuma16(rt, gt, bt), WordLuma16(rb, gb, bb)), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(yy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(yy, 1));
    const __m256i cr = _mm256_add_epi16(rt, rb);
    const __m256i cg = _mm256_add_epi16(gt, gb);
    const __m256i cb = _mm256_add_epi16(bt, bb);
    const __m256i cu = WordChroma8(cr, cg, cb, kUR, kUG, kUB);
    const __m256i cv = WordChroma8(cr, cg, cb, kVR, kVG, kVB);
    // words [U0-3 V0-3 | U4-7 V4-7] -> bytes U0-3 V0-3 U4-7 V4-7 -> U0-7 V0-7
    const __m256i w = _mm256_packs_epi32(cu, cv);
    const __m128i q = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0x08));
    const __m128i uv = _mm_shuffle_epi32(q, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
  }
  if (x < width) {
    (kRgbYv12Plain.*kPlain)(s0 + static_cast<intptr_t>(x) * Fmt::kBytes,
                            s1 + static_cast<intptr_t>(x) * Fmt::kBytes, y0 + x, y1 + x, u + x / 2,
                            v + x / 2, width - x);
  }
}

// Byte pixels (3-byte ones after Expand24) with pmaddubsw.
//
// Luma: the pixels biased to signed bytes (p - 128) against the unsigned
// weights 25, 129, 66; the per-pixel sum s of the two pmaddubsw words (added
// by pmaddwd against 1) lies in -28160 .. 28050, and since
// 28160 + 16 * 256 = 126 * 256 the luma is (s >> 8) + 126, added after the
// pack to signed bytes.
//
// Chroma: pmaddubsw against 1 adds the bytes of the two pixels of a block
// row; with the second row, the channel sums of each block (<= 1020) in
// 16-bit lanes [S0, S1, S2, S3].  pmaddwd of them against the U weights of
// positions 0, 1 and the V weights of 2, 3, plus pmaddwd of [S2, S3, S0, S1]
// against the U weights of 2, 3 and the V weights of 0, 1, gives U and V of
// the block side by side in 32 bits.  (s >> 10) lies in -112 .. 111, so it
// packs to signed bytes, and xor 0x80 adds the 128.
template <class Fmt>
struct Weights {
  static constexpr int At(int pos, int r, int g, int b) {  // weight of byte position pos
    return pos == Fmt::kR ? r : pos == Fmt::kG ? g : pos == Fmt::kB ? b : 0;
  }
  static __m256i Bytes(int r, int g, int b) {
    return _mm256_set1_epi32(static_cast<int32_t>(
        (static_cast<uint32_t>(At(0, r, g, b) & 0xFF)) | (static_cast<uint32_t>(At(1, r, g, b) & 0xFF) << 8) |
        (static_cast<uint32_t>(At(2, r, g, b) & 0xFF) << 16) | (static_cast<uint32_t>(At(3, r, g, b) & 0xFF) << 24)));
  }
  // Words [U of pos a, U of pos a + 1, V of pos b, V of pos b + 1].
  static __m256i Words(int a, int b) {
    return _mm256_set1_epi64x(static_cast<int64_t>(
        (static_cast<uint64_t>((64 * At(a, kUR, kUG, kUB)) & 0xFFFF)) |
        (static_cast<uint64_t>((64 * At(a + 1, kUR, kUG, kUB)) & 0xFFFF) << 16) |
        (static_cast<uint64_t>((64 * At(b, kVR, kVG, kVB)) & 0xFFFF) << 32) |
        (static_cast<uint64_t>((64 * At(b + 1, kVR, kVG, kVB)) & 0xFFFF) << 48)));
  }
};

template <class Fmt>
inline __m256i LoadPixels8(const uint8_t* p) {
  if (Fmt::kKind == SrcKind::kBytes3) return Expand24(p);
  return Load32(p);
}

struct ByteConsts {
  __m256i wy, wuv, wvu;
  __m256i sign, ones8, ones16, pairs, yBias, order, split;
};

template <class Fmt>
inline ByteConsts MakeByteConsts() {
  typedef Weights<Fmt> W;
  ByteConsts k;
  k.wy = W::Bytes(kYR, kYG, kYB);
  k.wuv = W::Words(0, 2);
  k.wvu = W::Words(2, 0);
  k.sign = _mm256_set1_epi8(-128);
  k.ones8 = _mm256_set1_epi8(1);
  k.ones16 = _mm256_set1_epi16(1);
  k.pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                             0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  k.yBias = _mm256_set1_epi8(126);
  k.order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  k.split = _mm256_setr_epi8(0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15,  //
                             0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15);
  return k;
}

// s of 8 pixels in 32-bit lanes, pixels [0-3 | 4-7].
inline __m256i LumaSum8(__m256i a, const ByteConsts& k) {
  return _mm256_madd_epi16(_mm256_maddubs_epi16(k.wy, _mm256_xor_si256(a, k.sign)), k.ones16);
}

// (s >> 8) of pixels 0-7 (a) and 8-15 (b) as words [0-3, 8-11 | 4-7, 12-15].
inline __m256i Luma16(__m256i a, __m256i b, const ByteConsts& k) {
  return _mm256_srai_epi16(_mm256_packs_epi32(LumaSum8(a, k), LumaSum8(b, k)), 8);
}

// Channel sums of the 4 blocks of 8 columns of a row pair: words
// [S0, S1, S2, S3] of byte positions 0 .. 3 per block, blocks [0, 1 | 2, 3].
inline __m256i BlockSums(__m256i top, __m256i bot, const ByteConsts& k) {
  return _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(top, k.pairs), k.ones8),
                          _mm256_maddubs_epi16(_mm256_shuffle_epi8(bot, k.pairs), k.ones8));
}

// 64 s of U and V of those blocks, [U0, V0, U1, V1 | U2, V2, U3, V3]: the
// upper 16 bits of each are (s >> 10).
inline __m256i ChromaUV(__m256i sums, const ByteConsts& k) {
  const __m256i rot = _mm256_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm256_add_epi32(_mm256_madd_epi16(sums, k.wuv), _mm256_madd_epi16(rot, k.wvu));
}

// The (s >> 10) words of a (even words) and b (odd words).
inline __m256i ChromaWords(__m256i a, __m256i b) {
  return _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA);
}

template <class Fmt, PackedYv12RowFn RgbYv12Kernels::*kPlain>
void Avx2RowBytes(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                  int width) {
  constexpr int kB = Fmt::kBytes;
  const ByteConsts k = MakeByteConsts<Fmt>();
  // The rows of the next pair (s1 + d, s1 + 2d; past the picture after the
  // last pair, where a prefetch is harmless) are fetched while this one is
  // converted: a picture streamed from memory keeps more lines in flight.
  const ptrdiff_t d = s1 - s0;
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* p0 = s0 + static_cast<intptr_t>(x) * kB;
    const uint8_t* p1 = s1 + static_cast<intptr_t>(x) * kB;
    for (int l = 0; l < 32 * kB; l += 64) {
      PrefetchRead(p1 + l, d);
      PrefetchRead(p1 + l, 2 * d);
    }
    __m256i t[4], b[4];
    for (int i = 0; i < 4; ++i) {
      t[i] = LoadPixels8<Fmt>(p0 + 8 * kB * i);
      b[i] = LoadPixels8<Fmt>(p1 + 8 * kB * i);
    }
    // words [0-3, 8-11 | 4-7, 12-15] and [16-19, 24-27 | 20-23, 28-31]
    const __m256i yt = _mm256_add_epi8(_mm256_packs_epi16(Luma16(t[0], t[1], k), Luma16(t[2], t[3], k)), k.yBias);
    const __m256i yb = _mm256_add_epi8(_mm256_packs_epi16(Luma16(b[0], b[1], k), Luma16(b[2], b[3], k)), k.yBias);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x), _mm256_permutevar8x32_epi32(yt, k.order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x), _mm256_permutevar8x32_epi32(yb, k.order));
    __m256i c[4];
    for (int i = 0; i < 4; ++i) c[i] = ChromaUV(BlockSums(t[i], b[i], k), k);
    // bytes [U0 V0 U1 V1 U4 V4 U5 V5 U8 V8 U9 V9 U12 V12 U13 V13 | U2 V2 U3 V3 ...],
    // then U and V of each lane apart; their 16-bit interleave restores the order.
    const __m256i uv = _mm256_shuffle_epi8(
        _mm256_xor_si256(_mm256_packs_epi16(ChromaWords(c[0], c[1]), ChromaWords(c[2], c[3])), k.sign), k.split);
    const __m128i lo = _mm256_castsi256_si128(uv), hi = _mm256_extracti128_si256(uv, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm_unpacklo_epi16(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi16(lo, hi));
  }
  if (x + 16 <= width) {
    const uint8_t* p0 = s0 + static_cast<intptr_t>(x) * kB;
    const uint8_t* p1 = s1 + static_cast<intptr_t>(x) * kB;
    const __m256i ta = LoadPixels8<Fmt>(p0), tb = LoadPixels8<Fmt>(p0 + 8 * kB);
    const __m256i ba = LoadPixels8<Fmt>(p1), bb = LoadPixels8<Fmt>(p1 + 8 * kB);
    const __m256i yy = _mm256_permutevar8x32_epi32(_mm256_add_epi8(_mm256_packs_epi16(Luma16(ta, tb, k), Luma16(ba, bb, k)), k.yBias), k.order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(yy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(yy, 1));
    // bytes [U0 V0 U1 V1 U4 V4 U5 V5 (twice) | U2 V2 U3 V3 U6 V6 U7 V7 (twice)]
    const __m256i w = ChromaWords(ChromaUV(BlockSums(ta, ba, k), k), ChromaUV(BlockSums(tb, bb, k), k));
    const __m256i uv = _mm256_shuffle_epi8(_mm256_xor_si256(_mm256_packs_epi16(w, w), k.sign), k.split);
    const __m128i lo = _mm256_castsi256_si128(uv), hi = _mm256_extracti128_si256(uv, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm_unpacklo_epi16(lo, hi));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi16(lo, hi));
    x += 16;
  }
  if (x < width) {
    (kRgbYv12Plain.*kPlain)(s0 + static_cast<intptr_t>(x) * kB, s1 + static_cast<intptr_t>(x) * kB, y0 + x,
                            y1 + x, u + x / 2, v + x / 2, width - x);
  }
}

}  // namespace

const RgbYv12Kernels kRgbYv12Avx2 = {
    SimdLevel::kAvx2,
    &Avx2RowBytes<SrcXRGB, &RgbYv12Kernels::xrgb>,
    &Avx2RowBytes<SrcRGBX, &RgbYv12Kernels::rgbx>,
    &Avx2RowBytes<SrcXBGR, &RgbYv12Kernels::xbgr>,
    &Avx2RowWords<Src555, &RgbYv12Kernels::rgb555>,
    &Avx2RowWords<Src565, &RgbYv12Kernels::rgb565>,
    &Avx2RowBytes<SrcRGB32, &RgbYv12Kernels::rgb32>,
    &Avx2RowBytes<SrcRGB24, &RgbYv12Kernels::rgb24>,
};

}  // namespace zc
