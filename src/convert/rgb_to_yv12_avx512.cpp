// Packed RGB -> planar 4:2:0, 512-bit row kernels: 64 pixels per row step.
// Every source layout is first brought to one pixel per 32-bit lane (4-byte
// pixels as loaded, 3-byte ones spread by byte permutes, 16-bit words
// widened and their fields cut out by multishift), then one core computes
// luma and chroma with vpdpbusd.  Columns past the last whole step go to the
// 256-bit kernel of the same format (every level gives the same bytes).
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "convert/rgb_to_yv12_kernels.h"
#include "frame/prefetch.h"

namespace zc {
namespace {

// 64 byte indices for a byte permute.
struct ByteIndex {
  alignas(64) uint8_t b[64];
};

inline __m512i LoadIndex(const ByteIndex& i) { return _mm512_load_si512(i.b); }

// Luma: after vpackusdw of pixel groups (0-15, 16-31) and (32-47, 48-63),
// the byte holding bits 8-15 of pixel j's sum, the second pack's bytes
// numbered from 64 (vpermt2b).
constexpr ByteIndex MakeLumaIndex() {
  ByteIndex r{};
  for (int j = 0; j < 64; ++j) {
    const int g = j / 16, k = j % 16;
    const int word = 8 * (k / 4) + 4 * (g % 2) + k % 4;
    r.b[j] = static_cast<uint8_t>(64 * (g / 2) + 2 * word + 1);
  }
  return r;
}

// Chroma: the 16 blocks' [U, V] dword pairs of column groups 0-3 packed by
// vpackssdw (0 with 1, 2 with 3) and vpackuswb; bytes 0-31 of the result
// are U of blocks 0-31, bytes 32-63 V of them.
constexpr ByteIndex MakeChromaIndex() {
  ByteIndex r{};
  for (int j = 0; j < 64; ++j) {
    const int block = j % 32, c = j / 32;
    const int g = block / 8, dw = 2 * (block % 8) + c;
    r.b[j] = static_cast<uint8_t>(16 * (dw / 4) + dw % 4 + 4 * (g % 2) + 8 * (g / 2));
  }
  return r;
}

// 3-byte pixels: 16 pixels from bytes 48q .. 48q + 47 of a row step, held in
// the register pair starting at 64-byte register (48q) / 64; the fourth byte
// of each lane repeats the first (its weights are 0).
constexpr ByteIndex MakeSpread24Index(int q) {
  ByteIndex r{};
  const int off = 48 * q % 64;
  for (int j = 0; j < 64; ++j) {
    const int n = j / 4, c = j % 4;
    r.b[j] = static_cast<uint8_t>(off + 3 * n + (c < 3 ? c : 0));
  }
  return r;
}

constexpr ByteIndex kLumaIndex = MakeLumaIndex();
constexpr ByteIndex kChromaIndex = MakeChromaIndex();
constexpr ByteIndex kSpread24[4] = {MakeSpread24Index(0), MakeSpread24Index(1), MakeSpread24Index(2),
                                    MakeSpread24Index(3)};

// Weights by byte position of a pixel lane.
template <class Fmt>
constexpr int WeightAt(int pos, int r, int g, int b) {
  return pos == Fmt::kR ? r : pos == Fmt::kG ? g : pos == Fmt::kB ? b : 0;
}

template <class Fmt>
constexpr uint32_t WeightLane(int r, int g, int b) {
  return (static_cast<uint32_t>(WeightAt<Fmt>(0, r, g, b) & 0xFF)) |
         (static_cast<uint32_t>(WeightAt<Fmt>(1, r, g, b) & 0xFF) << 8) |
         (static_cast<uint32_t>(WeightAt<Fmt>(2, r, g, b) & 0xFF) << 16) |
         (static_cast<uint32_t>(WeightAt<Fmt>(3, r, g, b) & 0xFF) << 24);
}

// Lane layout of the core: the byte positions of R, G, B within a pixel's
// 32-bit lane.  4-byte sources keep their own; the others are spread to
// B, G, R, - (the 32-bit order).
template <class Fmt>
struct LaneOf {
  typedef typename std::conditional<Fmt::kKind == SrcKind::kBytes4, Fmt, SrcRGB32>::type type;
};

// Luma: the pixels biased to signed bytes (p - 128) against the unsigned
// weights 66, 129, 25; starting from 220 * 128 + 16 * 256, the lane holds
// 66 R + 129 G + 25 B + 4096 (< 65536), whose bits 8-15 are the luma.
//
// Chroma: the unsigned pixels against the signed weights, U in even lanes
// and V in odd ones (wUV).  One sum takes both rows as they are, then both
// with the pixels of each block row swapped, so that an even lane gathers U
// of the block's four pixels and the odd lane beside it V.  It starts from
// 128 << 10: (s >> 10) is the final sample, 16 .. 239.
struct Consts {
  __m512i wy, wuv, sign, yStart, cStart, lumaIdx, chromaIdx;
};

template <class Fmt>
inline Consts MakeConsts() {
  typedef typename LaneOf<Fmt>::type L;
  Consts k;
  k.wy = _mm512_set1_epi32(static_cast<int32_t>(WeightLane<L>(kYR, kYG, kYB)));
  const uint32_t u = WeightLane<L>(kUR, kUG, kUB), v = WeightLane<L>(kVR, kVG, kVB);
  k.wuv = _mm512_set1_epi64(static_cast<int64_t>(u | (static_cast<uint64_t>(v) << 32)));
  k.sign = _mm512_set1_epi8(-128);
  k.yStart = _mm512_set1_epi32((kYR + kYG + kYB) * 128 + 16 * 256);
  k.cStart = _mm512_set1_epi32(128 * 1024);
  k.lumaIdx = LoadIndex(kLumaIndex);
  k.chromaIdx = LoadIndex(kChromaIndex);
  return k;
}

inline __m512i LumaLanes(__m512i p, const Consts& k) {
  return _mm512_dpbusd_epi32(k.yStart, k.wy, _mm512_xor_si512(p, k.sign));
}

// 64 luma bytes of one row from its four pixel groups.
inline __m512i Luma64(const __m512i* p, const Consts& k) {
  const __m512i lo = _mm512_packus_epi32(LumaLanes(p[0], k), LumaLanes(p[1], k));
  const __m512i hi = _mm512_packus_epi32(LumaLanes(p[2], k), LumaLanes(p[3], k));
  return _mm512_permutex2var_epi8(lo, k.lumaIdx, hi);
}

// [U, V] + (128 << 10) of the 8 blocks of 16 columns of a row pair.
inline __m512i ChromaLanes(__m512i t, __m512i b, const Consts& k) {
  const __m512i a = _mm512_dpbusd_epi32(_mm512_dpbusd_epi32(k.cStart, t, k.wuv), b, k.wuv);
  return _mm512_dpbusd_epi32(_mm512_dpbusd_epi32(a, _mm512_shuffle_epi32(t, _MM_PERM_CDAB), k.wuv),
                             _mm512_shuffle_epi32(b, _MM_PERM_CDAB), k.wuv);
}

// The row step's 64 luma bytes of each row, 32 U and 32 V.  (The loops over
// the four pixel groups are unrolled at every optimisation level, so that the
// groups stay in registers.)
inline void Core(const __m512i* t, const __m512i* b, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                 const Consts& k) {
  _mm512_storeu_si512(y0, Luma64(t, k));
  _mm512_storeu_si512(y1, Luma64(b, k));
  __m512i c[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) c[i] = _mm512_srai_epi32(ChromaLanes(t[i], b[i], k), 10);
  const __m512i w = _mm512_packus_epi16(_mm512_packs_epi32(c[0], c[1]), _mm512_packs_epi32(c[2], c[3]));
  const __m512i uv = _mm512_permutexvar_epi8(k.chromaIdx, w);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(u), _mm512_castsi512_si256(uv));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), _mm512_extracti64x4_epi64(uv, 1));
}

// 16-bit words: each widened to a lane, then multishift takes blue from
// bit -3 (wrapping onto the zero upper bits of the other lane of the
// quadword), green and red from their fields' top bits less 8, and the mask
// clears what lies below each field.
template <class Fmt>
struct WordFields {
  static constexpr int kG = Fmt::kKind == SrcKind::k555 ? 2 : 3;
  static constexpr int kR = Fmt::kKind == SrcKind::k555 ? 7 : 8;
  static constexpr uint32_t kMask = Fmt::kKind == SrcKind::k555 ? 0x00F8F8F8u : 0x00F8FCF8u;
  static __m512i Shifts() {
    const uint64_t lane0 = static_cast<uint64_t>(61) | (static_cast<uint64_t>(kG) << 8) |
                           (static_cast<uint64_t>(kR) << 16);
    const uint64_t lane1 = static_cast<uint64_t>(29) | (static_cast<uint64_t>(32 + kG) << 8) |
                           (static_cast<uint64_t>(32 + kR) << 16);
    return _mm512_set1_epi64(static_cast<int64_t>(lane0 | (lane1 << 32)));
  }
};

// The four 16-pixel groups of a 64-pixel row step, one pixel per lane.
template <class Fmt>
inline void LoadStep(const uint8_t* p, __m512i* out, __m512i shifts, __m512i mask) {
  if (Fmt::kKind == SrcKind::kBytes4) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) out[i] = _mm512_loadu_si512(p + 64 * i);
  } else if (Fmt::kKind == SrcKind::kBytes3) {
    const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 64), c = _mm512_loadu_si512(p + 128);
    out[0] = _mm512_permutexvar_epi8(LoadIndex(kSpread24[0]), a);
    out[1] = _mm512_permutex2var_epi8(a, LoadIndex(kSpread24[1]), b);
    out[2] = _mm512_permutex2var_epi8(b, LoadIndex(kSpread24[2]), c);
    out[3] = _mm512_permutexvar_epi8(LoadIndex(kSpread24[3]), c);
  } else {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      const __m512i w = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
      out[i] = _mm512_and_si512(_mm512_multishift_epi64_epi8(shifts, w), mask);
    }
  }
}

template <class Fmt, PackedYv12RowFn RgbYv12Kernels::*kRow>
void Avx512Row(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
               int width) {
  constexpr int kB = Fmt::kBytes;
  const Consts k = MakeConsts<Fmt>();
  const __m512i shifts = WordFields<Fmt>::Shifts();
  const __m512i mask = _mm512_set1_epi32(static_cast<int32_t>(WordFields<Fmt>::kMask));
  // The rows of the next pair (s1 + d, s1 + 2d; past the picture after the
  // last pair, where a prefetch is harmless) are fetched while this one is
  // converted.
  const ptrdiff_t d = s1 - s0;
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    const uint8_t* p0 = s0 + static_cast<intptr_t>(x) * kB;
    const uint8_t* p1 = s1 + static_cast<intptr_t>(x) * kB;
    for (int l = 0; l < 64 * kB; l += 64) {
      PrefetchRead(p1 + l, d);
      PrefetchRead(p1 + l, 2 * d);
    }
    __m512i t[4], b[4];
    LoadStep<Fmt>(p0, t, shifts, mask);
    LoadStep<Fmt>(p1, b, shifts, mask);
    Core(t, b, y0 + x, y1 + x, u + x / 2, v + x / 2, k);
  }
  if (x < width) {
    (kRgbYv12Avx2.*kRow)(s0 + static_cast<intptr_t>(x) * kB, s1 + static_cast<intptr_t>(x) * kB, y0 + x, y1 + x,
                         u + x / 2, v + x / 2, width - x);
  }
}

}  // namespace

const RgbYv12Kernels kRgbYv12Avx512 = {
    SimdLevel::kAvx512,
    &Avx512Row<SrcXRGB, &RgbYv12Kernels::xrgb>,
    &Avx512Row<SrcRGBX, &RgbYv12Kernels::rgbx>,
    &Avx512Row<SrcXBGR, &RgbYv12Kernels::xbgr>,
    &Avx512Row<Src555, &RgbYv12Kernels::rgb555>,
    &Avx512Row<Src565, &RgbYv12Kernels::rgb565>,
    &Avx512Row<SrcRGB32, &RgbYv12Kernels::rgb32>,
    &Avx512Row<SrcRGB24, &RgbYv12Kernels::rgb24>,
};

}  // namespace zc
