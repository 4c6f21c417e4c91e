// Planar 4:2:0 -> packed RGB, AVX2 row kernels: 32 pixels per step; the
// last partial step runs the same arithmetic on a padded copy.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "convert/yv12_to_rgb_kernels.h"

namespace zc {
namespace {

constexpr int kStep = 32;

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i Pair16(int lo, int hi) {
  return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) |
                                                (static_cast<uint32_t>(lo) & 0xFFFF)));
}

// Unclamped (sum >> 13) values of the table group for 16 pixels, as 16-bit
// lanes in pixel order.  The 32-bit sums are exact.
inline void Table16(const uint8_t* y, const uint8_t* u, const uint8_t* v, __m256i* r, __m256i* g,
                    __m256i* b) {
  const __m256i y16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(y)), _mm256_set1_epi16(16));
  const __m256i cy = _mm256_set1_epi16(kYv12Y);
  const __m256i plo = _mm256_mullo_epi16(y16, cy);
  const __m256i phi = _mm256_mulhi_epi16(y16, cy);
  // Per 128-bit lane: ya pixels 0-3 (8-11), yb pixels 4-7 (12-15).
  const __m256i ya = _mm256_unpacklo_epi16(plo, phi);
  const __m256i yb = _mm256_unpackhi_epi16(plo, phi);
  // (u', v') of chroma 0-3 in the low lane, 4-7 in the high lane.
  const __m256i uv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(Load8(u), Load8(v))),
                                      _mm256_set1_epi16(128));
  const __m256i rc = _mm256_madd_epi16(uv, Pair16(0, kYv12VR));
  const __m256i bc = _mm256_madd_epi16(uv, Pair16(kYv12UB, 0));
  const __m256i gc = _mm256_madd_epi16(uv, Pair16(-kYv12UG, -kYv12VG));
  const __m256i ra = _mm256_srai_epi32(_mm256_add_epi32(ya, _mm256_unpacklo_epi32(rc, rc)), 13);
  const __m256i rb = _mm256_srai_epi32(_mm256_add_epi32(yb, _mm256_unpackhi_epi32(rc, rc)), 13);
  const __m256i ga = _mm256_srai_epi32(_mm256_add_epi32(ya, _mm256_unpacklo_epi32(gc, gc)), 13);
  const __m256i gb = _mm256_srai_epi32(_mm256_add_epi32(yb, _mm256_unpackhi_epi32(gc, gc)), 13);
  const __m256i ba = _mm256_srai_epi32(_mm256_add_epi32(ya, _mm256_unpacklo_epi32(bc, bc)), 13);
  const __m256i bb = _mm256_srai_epi32(_mm256_add_epi32(yb, _mm256_unpackhi_epi32(bc, bc)), 13);
  *r = _mm256_packs_epi32(ra, rb);
  *g = _mm256_packs_epi32(ga, gb);
  *b = _mm256_packs_epi32(ba, bb);
}

// 6-bit group for 16 pixels, 16-bit lanes in pixel order (before the clamp).
// Saturating adds; they saturate only where the result clamps to 255.
inline void Mmx16(const uint8_t* y, const uint8_t* u, const uint8_t* v, __m256i* r, __m256i* g,
                  __m256i* b) {
  const __m256i yy = _mm256_mullo_epi16(
      _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(y)), _mm256_set1_epi16(16)), _mm256_set1_epi16(kMmxY));
  // Chroma 0-7 duplicated to pixels 0-15.
  const __m128i uq = Load8(u), vq = Load8(v);
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i u16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(uq, uq)), c128);
  const __m256i v16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(vq, vq)), c128);
  const __m256i rc = _mm256_mullo_epi16(v16, _mm256_set1_epi16(kMmxVR));
  const __m256i gc = _mm256_add_epi16(_mm256_mullo_epi16(u16, _mm256_set1_epi16(kMmxUG)),
                                      _mm256_mullo_epi16(v16, _mm256_set1_epi16(kMmxVG)));
  const __m256i bc = _mm256_mullo_epi16(u16, _mm256_set1_epi16(kMmxUB));
  *r = _mm256_srai_epi16(_mm256_adds_epi16(yy, rc), 6);
  *g = _mm256_srai_epi16(_mm256_subs_epi16(yy, gc), 6);
  *b = _mm256_srai_epi16(_mm256_adds_epi16(yy, bc), 6);
}

template <int kPos, class Order>
inline __m256i Pick(__m256i r, __m256i g, __m256i b, __m256i x) {
  if constexpr (Order::kR == kPos) return r;
  else if constexpr (Order::kG == kPos) return g;
  else if constexpr (Order::kB == kPos) return b;
  else return x;
}

// Channels as 16-bit lanes, [0] pixels 0-15 and [1] pixels 16-31, to 4-byte
// pixels.  packus leaves the lanes as pixels 0-7, 16-23 | 8-15, 24-31; the
// unpacks keep that, the final lane permutes restore pixel order.
template <class Order>
inline void Store4Bytes(uint8_t* dst, const __m256i r[2], const __m256i g[2], const __m256i b[2]) {
  const __m256i rq = _mm256_packus_epi16(r[0], r[1]);
  const __m256i gq = _mm256_packus_epi16(g[0], g[1]);
  const __m256i bq = _mm256_packus_epi16(b[0], b[1]);
  const __m256i x = _mm256_set1_epi8(static_cast<char>(Order::kXValue));
  const __m256i p0 = Pick<0, Order>(rq, gq, bq, x), p1 = Pick<1, Order>(rq, gq, bq, x);
  const __m256i p2 = Pick<2, Order>(rq, gq, bq, x), p3 = Pick<3, Order>(rq, gq, bq, x);
  const __m256i a = _mm256_unpacklo_epi8(p0, p1), bb = _mm256_unpackhi_epi8(p0, p1);
  const __m256i c = _mm256_unpacklo_epi8(p2, p3), d = _mm256_unpackhi_epi8(p2, p3);
  const __m256i o0 = _mm256_unpacklo_epi16(a, c);   // pixels 0-3 | 8-11
  const __m256i o1 = _mm256_unpackhi_epi16(a, c);   // 4-7 | 12-15
  const __m256i o2 = _mm256_unpacklo_epi16(bb, d);  // 16-19 | 24-27
  const __m256i o3 = _mm256_unpackhi_epi16(bb, d);  // 20-23 | 28-31
  Store32(dst, _mm256_permute2x128_si256(o0, o1, 0x20));
  Store32(dst + 32, _mm256_permute2x128_si256(o0, o1, 0x31));
  Store32(dst + 64, _mm256_permute2x128_si256(o2, o3, 0x20));
  Store32(dst + 96, _mm256_permute2x128_si256(o2, o3, 0x31));
}

// The same for B, G, R: each 128-bit lane of four pixels gives 12 bytes.
inline void Store3Bytes(uint8_t* dst, const __m256i r[2], const __m256i g[2], const __m256i b[2]) {
  const __m256i rq = _mm256_packus_epi16(r[0], r[1]);
  const __m256i gq = _mm256_packus_epi16(g[0], g[1]);
  const __m256i bq = _mm256_packus_epi16(b[0], b[1]);
  const __m256i z = _mm256_setzero_si256();
  const __m256i bg0 = _mm256_unpacklo_epi8(bq, gq), bg1 = _mm256_unpackhi_epi8(bq, gq);
  const __m256i r0 = _mm256_unpacklo_epi8(rq, z), r1 = _mm256_unpackhi_epi8(rq, z);
  const __m256i shuf = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i o0 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg0, r0), shuf);  // 0-3 | 8-11
  const __m256i o1 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg0, r0), shuf);  // 4-7 | 12-15
  const __m256i o2 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg1, r1), shuf);  // 16-19 | 24-27
  const __m256i o3 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg1, r1), shuf);  // 20-23 | 28-31
  // Pixels 0-15 and 16-31 as 48-byte groups: join the 12-byte pieces.
  const __m256i lo01 = _mm256_permute2x128_si256(o0, o1, 0x20);  // 0-3 | 4-7
  const __m256i hi01 = _mm256_permute2x128_si256(o0, o1, 0x31);  // 8-11 | 12-15
  const __m256i lo23 = _mm256_permute2x128_si256(o2, o3, 0x20);
  const __m256i hi23 = _mm256_permute2x128_si256(o2, o3, 0x31);
  auto store48 = [](uint8_t* p, __m256i first, __m256i second) {
    const __m128i a = _mm256_castsi256_si128(first), b = _mm256_extracti128_si256(first, 1);
    const __m128i c = _mm256_castsi256_si128(second), d = _mm256_extracti128_si256(second, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  };
  store48(dst, lo01, hi01);
  store48(dst + 48, lo23, hi23);
}

// Dither carries: the running sum of the unclamped values broadcast to all
// lanes; only the low three bits matter.  A pixel's carry-in is the sum of
// the row's earlier values mod 8, so the serial chain is a prefix sum.
inline __m256i Broadcast7(__m256i s) {
  const __m256i t = _mm256_shufflehi_epi16(s, 0xFF);
  return _mm256_unpackhi_epi64(t, t);  // each lane: its element 7
}

inline __m256i DitherLane(__m256i base, __m256i* run) {
  __m256i s = _mm256_add_epi16(base, _mm256_slli_si256(base, 2));
  s = _mm256_add_epi16(s, _mm256_slli_si256(s, 4));
  s = _mm256_add_epi16(s, _mm256_slli_si256(s, 8));
  // Low lane's total into the high lane, and the carry from earlier steps.
  s = _mm256_add_epi16(s, _mm256_permute2x128_si256(Broadcast7(s), Broadcast7(s), 0x08));
  s = _mm256_add_epi16(s, *run);
  const __m256i carryIn = _mm256_and_si256(_mm256_sub_epi16(s, base), _mm256_set1_epi16(7));
  const __m256i last = Broadcast7(s);
  *run = _mm256_permute2x128_si256(last, last, 0x11);
  const __m256i val = _mm256_add_epi16(base, carryIn);
  return _mm256_min_epi16(_mm256_max_epi16(val, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

template <bool k565>
inline __m256i DitherWord(__m256i r, __m256i g, __m256i b) {
  const __m256i mask5 = _mm256_set1_epi16(0xF8);
  const __m256i b5 = _mm256_srli_epi16(b, 3);
  if (k565) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(r, mask5), 8),
                                           _mm256_slli_epi16(_mm256_and_si256(g, _mm256_set1_epi16(0xFC)), 3)),
                           b5);
  }
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(r, mask5), 7),
                                         _mm256_slli_epi16(_mm256_and_si256(g, mask5), 2)),
                         b5);
}

template <class Order>
struct Table4Step {
  static constexpr int kBytes = 4;
  void operator()(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst) {
    __m256i r[2], g[2], b[2];
    Table16(y, u, v, &r[0], &g[0], &b[0]);
    Table16(y + 16, u + 8, v + 8, &r[1], &g[1], &b[1]);
    Store4Bytes<Order>(dst, r, g, b);
  }
};

template <bool k565>
struct DitherStep {
  static constexpr int kBytes = 2;
  __m256i runR = _mm256_setzero_si256(), runG = _mm256_setzero_si256(), runB = _mm256_setzero_si256();
  void operator()(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst) {
    for (int i = 0; i < 2; ++i) {
      __m256i r, g, b;
      Table16(y + 16 * i, u + 8 * i, v + 8 * i, &r, &g, &b);
      r = DitherLane(r, &runR);
      g = DitherLane(g, &runG);
      b = DitherLane(b, &runB);
      Store32(dst + 32 * i, DitherWord<k565>(r, g, b));
    }
  }
};

template <int kBytesOut>
struct MmxStep {
  static constexpr int kBytes = kBytesOut;
  void operator()(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst) {
    __m256i r[2], g[2], b[2];
    Mmx16(y, u, v, &r[0], &g[0], &b[0]);
    Mmx16(y + 16, u + 8, v + 8, &r[1], &g[1], &b[1]);
    if constexpr (kBytesOut == 4) Store4Bytes<OrderRGB32>(dst, r, g, b);
    else Store3Bytes(dst, r, g, b);
  }
};

template <class Step>
void RunRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  Step step;
  int x = 0;
  for (; x + kStep <= width; x += kStep) step(y + x, u + x / 2, v + x / 2, dst + Step::kBytes * x);
  const int rest = width - x;
  if (rest > 0) {
    alignas(32) uint8_t ty[kStep] = {}, tu[kStep / 2] = {}, tv[kStep / 2] = {};
    alignas(32) uint8_t out[kStep * 4];
    std::memcpy(ty, y + x, rest);
    std::memcpy(tu, u + x / 2, (rest + 1) / 2);
    std::memcpy(tv, v + x / 2, (rest + 1) / 2);
    step(ty, tu, tv, out);
    std::memcpy(dst + Step::kBytes * x, out, static_cast<size_t>(Step::kBytes) * rest);
  }
}

}  // namespace

const Yv12RgbKernels kYv12RgbAvx2 = {
    SimdLevel::kAvx2,
    &RunRow<Table4Step<OrderXRGB>>,
    &RunRow<Table4Step<OrderRGBX>>,
    &RunRow<Table4Step<OrderXBGR>>,
    &RunRow<DitherStep<false>>,
    &RunRow<DitherStep<true>>,
    &RunRow<MmxStep<4>>,
    &RunRow<MmxStep<3>>,
};

}  // namespace zc
