// Planar 4:2:0 -> packed RGB, SSE2 row kernels: 16 pixels per step; the
// last partial step runs the same arithmetic on a padded copy.
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "convert/yv12_to_rgb_kernels.h"
#include "convert/yv12_to_rgb_rows.h"

namespace zc {
namespace {

constexpr int kStep = 16;

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i Pair16(int lo, int hi) {
  return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) |
                                             (static_cast<uint32_t>(lo) & 0xFFFF)));
}

// Coefficient vectors, loaded from data once per row.
struct Coefs {
  __m128i yEven, yOdd, r, g, b;    // pairs (9535, 0), (0, 9535), (0, VR), (-UG, -VG), (UB, 0)
  __m128i mY, mVR, mUG, mVG, mUB;  // 6-bit group
  Coefs()
      : yEven(Pair16(kYv12Coefs.y, 0)),
        yOdd(Pair16(0, kYv12Coefs.y)),
        r(Pair16(0, kYv12Coefs.vr)),
        g(Pair16(-kYv12Coefs.ug, -kYv12Coefs.vg)),
        b(Pair16(kYv12Coefs.ub, 0)),
        mY(_mm_set1_epi16(kYv12Coefs.mmxY)),
        mVR(_mm_set1_epi16(kYv12Coefs.mmxVR)),
        mUG(_mm_set1_epi16(kYv12Coefs.mmxUG)),
        mVG(_mm_set1_epi16(kYv12Coefs.mmxVG)),
        mUB(_mm_set1_epi16(kYv12Coefs.mmxUB)) {}
};

// The 16-bit lanes pair up as the (even, odd) pixels of one chroma sample:
// madd gives the two pixels' luma terms apart, so the chroma terms need no
// repeating; the shifted sums are merged back into 16-bit lanes
// (odd << 3 puts bits 13.. at 16..).
inline __m128i Merge(__m128i even, __m128i odd) {
  const __m128i lo = _mm_set1_epi32(0xFFFF);
  return _mm_or_si128(_mm_and_si128(_mm_srai_epi32(even, 13), lo),
                      _mm_andnot_si128(lo, _mm_slli_epi32(odd, 3)));
}

// Chroma terms of 4 samples (one per 32-bit lane) for the three channels;
// u and v hold the 4 chroma bytes in their low bytes.
struct TableChroma {
  __m128i r, g, b;
};

inline TableChroma Chroma8(const Coefs& k, __m128i u, __m128i v) {
  const __m128i uv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(u, v), _mm_setzero_si128()),
                                   _mm_set1_epi16(128));
  return {_mm_madd_epi16(uv, k.r), _mm_madd_epi16(uv, k.g), _mm_madd_epi16(uv, k.b)};
}

// Unclamped (sum >> 13) values of the table group for 8 pixels in pixel
// order: y holds 8 luma bytes (low bytes).
inline void Table8(const Coefs& k, __m128i y, const TableChroma& c, __m128i* r, __m128i* g, __m128i* b) {
  const __m128i y16 = _mm_sub_epi16(_mm_unpacklo_epi8(y, _mm_setzero_si128()), _mm_set1_epi16(16));
  const __m128i ye = _mm_madd_epi16(y16, k.yEven);
  const __m128i yo = _mm_madd_epi16(y16, k.yOdd);
  *r = Merge(_mm_add_epi32(ye, c.r), _mm_add_epi32(yo, c.r));
  *g = Merge(_mm_add_epi32(ye, c.g), _mm_add_epi32(yo, c.g));
  *b = Merge(_mm_add_epi32(ye, c.b), _mm_add_epi32(yo, c.b));
}

// Chroma for 16 pixels: [0] pixels 0-7, [1] pixels 8-15.
inline void Chroma16(const Coefs& k, const uint8_t* u, const uint8_t* v, TableChroma c[2]) {
  const __m128i uq = Load8(u), vq = Load8(v);
  c[0] = Chroma8(k, uq, vq);
  c[1] = Chroma8(k, _mm_srli_si128(uq, 4), _mm_srli_si128(vq, 4));
}

// 16 pixels of one row: r/g/b[0] pixels 0-7, [1] pixels 8-15.
inline void Table16(const Coefs& k, const uint8_t* y, const TableChroma c[2], __m128i r[2], __m128i g[2],
                    __m128i b[2]) {
  Table8(k, Load8(y), c[0], &r[0], &g[0], &b[0]);
  Table8(k, Load8(y + 8), c[1], &r[1], &g[1], &b[1]);
}

// The table group in 16-bit lanes, exact.  With the sums scaled by 8 the
// result is the high 16 bits of 8 * (luma + chroma); each term is split as
// 65536 * hi + lo with lo unsigned (mulhi gives the floor, mullo the low
// half):
//   luma   76280 (y - 16) = 65536 Ph + Pl
//   chroma 8 * term      = 65536 Ch + Cl
// so the result is Ph + Ch + carry, the carry of Pl + Cl as unsigned words:
// Pl > 65535 - Cl, compared as signed words after flipping bit 15 of both
// sides (Pl ^ 0x8000 against Cl ^ 0x7FFF).
//
// The even and odd bytes of 16 luma bytes are the two pixels of chroma
// samples 0-7, so the chroma vectors serve both halves without repeating.
struct TableSplit {
  __m128i ch, clFlip;  // Ch, Cl ^ 0x7FFF
};

struct TableChroma8 {
  TableSplit r, g, b;
};

struct TableConsts {
  __m128i kY, kVR, kUB, kUG, kVG, lowBytes, offset8, offset1024, flip15, low15;
  TableConsts()
      : kY(_mm_set1_epi16(kYv12Coefs.y)),
        kVR(_mm_set1_epi16(kYv12Coefs.vr)),
        kUB(_mm_set1_epi16(kYv12Coefs.ub)),
        kUG(_mm_set1_epi16(static_cast<int16_t>(-kYv12Coefs.ug))),
        kVG(_mm_set1_epi16(static_cast<int16_t>(-kYv12Coefs.vg))),
        lowBytes(_mm_set1_epi16(0x00FF)),
        offset8(_mm_set1_epi16(128)),
        offset1024(_mm_set1_epi16(1024)),
        flip15(_mm_set1_epi16(static_cast<int16_t>(0x8000))),
        low15(_mm_set1_epi16(0x7FFF)) {}
};

// 8 (c - 128) of 8 chroma bytes.
inline __m128i Chroma8x8(const TableConsts& k, const uint8_t* p) {
  return _mm_sub_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()), 3), k.offset1024);
}

inline TableSplit SplitOne(const TableConsts& k, __m128i x8, __m128i coef) {
  return {_mm_mulhi_epi16(x8, coef), _mm_xor_si128(_mm_mullo_epi16(x8, coef), k.low15)};
}

inline TableChroma8 TableChromaSplit(const TableConsts& k, const uint8_t* u, const uint8_t* v) {
  const __m128i u8 = Chroma8x8(k, u), v8 = Chroma8x8(k, v);
  TableChroma8 c;
  c.r = SplitOne(k, v8, k.kVR);
  c.b = SplitOne(k, u8, k.kUB);
  // Green's two terms: the halves add with the carry of the low halves.
  const __m128i l1 = _mm_mullo_epi16(u8, k.kUG), l2 = _mm_mullo_epi16(v8, k.kVG);
  const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(l1, k.flip15), _mm_xor_si128(l2, k.low15));
  c.g.ch = _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epi16(u8, k.kUG), _mm_mulhi_epi16(v8, k.kVG)), carry);
  c.g.clFlip = _mm_xor_si128(_mm_add_epi16(l1, l2), k.low15);
  return c;
}

inline __m128i TableChannel(__m128i ph, __m128i plFlip, const TableSplit& c) {
  return _mm_sub_epi16(_mm_add_epi16(ph, c.ch), _mm_cmpgt_epi16(plFlip, c.clFlip));
}

// packus leaves the even pixels then the odd ones; back to pixel order.
inline __m128i PackEvenOdd(__m128i even, __m128i odd) {
  const __m128i p = _mm_packus_epi16(even, odd);
  return _mm_unpacklo_epi8(p, _mm_srli_si128(p, 8));
}

// One row of 16 pixels: clamped channel bytes in pixel order.
inline void TableRow16(const TableConsts& k, const TableChroma8& c, const uint8_t* y, __m128i* r, __m128i* g,
                       __m128i* b) {
  const __m128i yq = Load16(y);
  const __m128i we = _mm_sub_epi16(_mm_slli_epi16(_mm_and_si128(yq, k.lowBytes), 3), k.offset8);  // 8 (y - 16)
  const __m128i wo = _mm_sub_epi16(_mm_slli_epi16(_mm_srli_epi16(yq, 8), 3), k.offset8);
  const __m128i phe = _mm_mulhi_epi16(we, k.kY), ple = _mm_xor_si128(_mm_mullo_epi16(we, k.kY), k.flip15);
  const __m128i pho = _mm_mulhi_epi16(wo, k.kY), plo = _mm_xor_si128(_mm_mullo_epi16(wo, k.kY), k.flip15);
  *r = PackEvenOdd(TableChannel(phe, ple, c.r), TableChannel(pho, plo, c.r));
  *g = PackEvenOdd(TableChannel(phe, ple, c.g), TableChannel(pho, plo, c.g));
  *b = PackEvenOdd(TableChannel(phe, ple, c.b), TableChannel(pho, plo, c.b));
}

// 6-bit group: chroma multiplied once per sample and repeated for its two
// pixels, [0] pixels 0-7, [1] pixels 8-15.
struct MmxChroma {
  __m128i r[2], g[2], b[2];
};

inline void MmxTerms(const Coefs& k, const uint8_t* u, const uint8_t* v, MmxChroma* c) {
  const __m128i z = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  const __m128i u16 = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(u), z), c128);
  const __m128i v16 = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(v), z), c128);
  const __m128i rc = _mm_mullo_epi16(v16, k.mVR);
  const __m128i gc = _mm_add_epi16(_mm_mullo_epi16(u16, k.mUG), _mm_mullo_epi16(v16, k.mVG));
  const __m128i bc = _mm_mullo_epi16(u16, k.mUB);
  c->r[0] = _mm_unpacklo_epi16(rc, rc);
  c->r[1] = _mm_unpackhi_epi16(rc, rc);
  c->g[0] = _mm_unpacklo_epi16(gc, gc);
  c->g[1] = _mm_unpackhi_epi16(gc, gc);
  c->b[0] = _mm_unpacklo_epi16(bc, bc);
  c->b[1] = _mm_unpackhi_epi16(bc, bc);
}

// 16 pixels of one row, clamped bytes.  Saturating 16-bit adds; they
// saturate only where the result clamps to 255.
inline void Mmx16(const Coefs& k, const uint8_t* y, const MmxChroma& c, __m128i* r, __m128i* g, __m128i* b) {
  const __m128i z = _mm_setzero_si128(), c16 = _mm_set1_epi16(16);
  const __m128i yq = Load16(y);
  const __m128i ya = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(yq, z), c16), k.mY);
  const __m128i yb = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(yq, z), c16), k.mY);
  *r = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ya, c.r[0]), 6),
                        _mm_srai_epi16(_mm_adds_epi16(yb, c.r[1]), 6));
  *g = _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(ya, c.g[0]), 6),
                        _mm_srai_epi16(_mm_subs_epi16(yb, c.g[1]), 6));
  *b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ya, c.b[0]), 6),
                        _mm_srai_epi16(_mm_adds_epi16(yb, c.b[1]), 6));
}

template <int kPos, class Order>
inline __m128i Pick(__m128i r, __m128i g, __m128i b, __m128i x) {
  if constexpr (Order::kR == kPos) return r;
  else if constexpr (Order::kG == kPos) return g;
  else if constexpr (Order::kB == kPos) return b;
  else return x;
}

// 16 pixels of byte channels -> 64 bytes of 4-byte pixels.
template <class Order>
inline void Store4Bytes(uint8_t* dst, __m128i r, __m128i g, __m128i b) {
  const __m128i x = _mm_set1_epi8(static_cast<char>(Order::kXValue));
  const __m128i p0 = Pick<0, Order>(r, g, b, x), p1 = Pick<1, Order>(r, g, b, x);
  const __m128i p2 = Pick<2, Order>(r, g, b, x), p3 = Pick<3, Order>(r, g, b, x);
  const __m128i a = _mm_unpacklo_epi8(p0, p1), bq = _mm_unpackhi_epi8(p0, p1);
  const __m128i c = _mm_unpacklo_epi8(p2, p3), d = _mm_unpackhi_epi8(p2, p3);
  Store16(dst, _mm_unpacklo_epi16(a, c));
  Store16(dst + 16, _mm_unpackhi_epi16(a, c));
  Store16(dst + 32, _mm_unpacklo_epi16(bq, d));
  Store16(dst + 48, _mm_unpackhi_epi16(bq, d));
}

// Four B, G, R, 0 pixels -> their 12 colour bytes in bytes 0-11, zeros above.
inline __m128i Pack3(__m128i p) {
  const __m128i m0 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i m1 = _mm_set_epi32(0x0000FFFF, static_cast<int32_t>(0xFF000000u), 0x0000FFFF,
                                   static_cast<int32_t>(0xFF000000u));
  const __m128i q = _mm_or_si128(_mm_and_si128(p, m0), _mm_and_si128(_mm_srli_epi64(p, 8), m1));
  const __m128i lo = _mm_and_si128(q, _mm_set_epi32(0, 0, 0x0000FFFF, -1));
  const __m128i hi = _mm_and_si128(_mm_srli_si128(q, 2), _mm_set_epi32(0, -1, static_cast<int32_t>(0xFFFF0000u), 0));
  return _mm_or_si128(lo, hi);
}

inline void Store3Bytes(uint8_t* dst, __m128i r, __m128i g, __m128i b) {
  const __m128i z = _mm_setzero_si128();
  const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
  const __m128i r0 = _mm_unpacklo_epi8(r, z), r1 = _mm_unpackhi_epi8(r, z);
  const __m128i c0 = Pack3(_mm_unpacklo_epi16(bg0, r0));
  const __m128i c1 = Pack3(_mm_unpackhi_epi16(bg0, r0));
  const __m128i c2 = Pack3(_mm_unpacklo_epi16(bg1, r1));
  const __m128i c3 = Pack3(_mm_unpackhi_epi16(bg1, r1));
  Store16(dst, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
  Store16(dst + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
  Store16(dst + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

// Dither carries.  A pixel's carry-in is the sum of the row's earlier
// unclamped values mod 8, so the serial chain is a prefix sum of their low
// three bits.  The three channels' low bits share one 16-bit lane as fields
// at bits 0, 5 and 10 (two spare bits each, masked before they overflow);
// the running total of earlier steps is broadcast to all lanes.
constexpr int16_t kFields = 0x1CE7;       // 7 << 0 | 7 << 5 | 7 << 10
constexpr int16_t kFieldEights = 0x2108;  // 8 << 0 | 8 << 5 | 8 << 10

inline void DitherCarry(__m128i* r, __m128i* g, __m128i* b, __m128i* run) {
  const __m128i m = _mm_set1_epi16(kFields), seven = _mm_set1_epi16(7);
  const __m128i own = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(*r, seven), _mm_slli_epi16(_mm_and_si128(*g, seven), 5)),
      _mm_slli_epi16(_mm_and_si128(*b, seven), 10));
  __m128i s = _mm_add_epi16(own, _mm_slli_si128(own, 2));
  s = _mm_and_si128(_mm_add_epi16(s, _mm_slli_si128(s, 4)), m);
  s = _mm_and_si128(_mm_add_epi16(s, _mm_slli_si128(s, 8)), m);
  s = _mm_and_si128(_mm_add_epi16(s, *run), m);
  const __m128i t = _mm_shufflehi_epi16(s, 0xFF);
  *run = _mm_unpackhi_epi64(t, t);
  // Exclusive prefix: subtract the own bits with 8 added per field (no borrow).
  const __m128i carry = _mm_and_si128(_mm_add_epi16(s, _mm_sub_epi16(_mm_set1_epi16(kFieldEights), own)), m);
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  *r = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(*r, _mm_and_si128(carry, seven)), zero), top);
  *g = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(*g, _mm_and_si128(_mm_srli_epi16(carry, 5), seven)), zero),
                     top);
  *b = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(*b, _mm_and_si128(_mm_srli_epi16(carry, 10), seven)), zero),
                     top);
}

template <bool k565>
inline __m128i DitherWord(__m128i r, __m128i g, __m128i b) {
  const __m128i mask5 = _mm_set1_epi16(0xF8);
  const __m128i b5 = _mm_srli_epi16(b, 3);
  if (k565) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, mask5), 8),
                                     _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3)),
                        b5);
  }
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, mask5), 7),
                                   _mm_slli_epi16(_mm_and_si128(g, mask5), 2)),
                      b5);
}

// Each step converts kStep pixels of both rows of a row pair.
template <class Order>
struct Table4Step {
  static constexpr int kBytes = 4;
  TableConsts k;
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) {
    const TableChroma8 c = TableChromaSplit(k, u, v);
    __m128i r, g, b;
    TableRow16(k, c, y0, &r, &g, &b);
    Store4Bytes<Order>(d0, r, g, b);
    TableRow16(k, c, y1, &r, &g, &b);
    Store4Bytes<Order>(d1, r, g, b);
  }
};

template <bool k565>
struct DitherStep {
  static constexpr int kBytes = 2;
  Coefs k;
  __m128i run0 = _mm_setzero_si128(), run1 = _mm_setzero_si128();
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) {
    TableChroma c[2];
    Chroma16(k, u, v, c);
    Row(y0, c, d0, &run0);
    Row(y1, c, d1, &run1);
  }
  void Row(const uint8_t* y, const TableChroma c[2], uint8_t* d, __m128i* run) const {
    __m128i r[2], g[2], b[2];
    Table16(k, y, c, r, g, b);
    for (int i = 0; i < 2; ++i) {
      DitherCarry(&r[i], &g[i], &b[i], run);
      Store16(d + 16 * i, DitherWord<k565>(r[i], g[i], b[i]));
    }
  }
};

template <int kBytesOut>
struct MmxStep {
  static constexpr int kBytes = kBytesOut;
  Coefs k;
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) {
    MmxChroma c;
    MmxTerms(k, u, v, &c);
    Row(y0, c, d0);
    Row(y1, c, d1);
  }
  void Row(const uint8_t* y, const MmxChroma& c, uint8_t* d) const {
    __m128i r, g, b;
    Mmx16(k, y, c, &r, &g, &b);
    if constexpr (kBytesOut == 4) Store4Bytes<OrderRGB32>(d, r, g, b);
    else Store3Bytes(d, r, g, b);
  }
};

}  // namespace

const Yv12RgbKernels kYv12RgbSse2 = {
    SimdLevel::kSse2,
    &yv12rows::RunRows<kStep, Table4Step<OrderXRGB>>,
    &yv12rows::RunRows<kStep, Table4Step<OrderRGBX>>,
    &yv12rows::RunRows<kStep, Table4Step<OrderXBGR>>,
    &yv12rows::RunRows<kStep, DitherStep<false>>,
    &yv12rows::RunRows<kStep, DitherStep<true>>,
    &yv12rows::RunRows<kStep, MmxStep<4>>,
    &yv12rows::RunRows<kStep, MmxStep<3>>,
};

}  // namespace zc
