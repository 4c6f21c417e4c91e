// Planar 4:2:0 -> packed RGB, AVX2 row kernels: 32 pixels per step; the
// last partial step runs the same arithmetic on a padded copy.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/yv12_to_rgb_kernels.h"
#include "convert/yv12_to_rgb_rows.h"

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

// Coefficient vectors, loaded from data once per row.
struct Coefs {
  __m256i yEven, yOdd, r, g, b;    // pairs (9535, 0), (0, 9535), (0, VR), (-UG, -VG), (UB, 0)
  __m256i mY, mVR, mUG, mVG, mUB;  // 6-bit group
  Coefs()
      : yEven(Pair16(kYv12Coefs.y, 0)),
        yOdd(Pair16(0, kYv12Coefs.y)),
        r(Pair16(0, kYv12Coefs.vr)),
        g(Pair16(-kYv12Coefs.ug, -kYv12Coefs.vg)),
        b(Pair16(kYv12Coefs.ub, 0)),
        mY(_mm256_set1_epi16(kYv12Coefs.mmxY)),
        mVR(_mm256_set1_epi16(kYv12Coefs.mmxVR)),
        mUG(_mm256_set1_epi16(kYv12Coefs.mmxUG)),
        mVG(_mm256_set1_epi16(kYv12Coefs.mmxVG)),
        mUB(_mm256_set1_epi16(kYv12Coefs.mmxUB)) {}
};

// The table group on 16 pixels whose 16-bit lanes pair up as (even, odd)
// pixels of one chroma sample: y16 = y - 16, uv = (u', v') of those samples
// in the same 32-bit lanes.  madd gives the even and the odd pixels' luma
// terms apart, so the chroma terms need no repeating; the two shifted sums
// are merged back into 16-bit lanes (odd << 3 puts bits 13.. at 16..).
inline __m256i Merge(__m256i even, __m256i odd) {
  return _mm256_blend_epi16(_mm256_srai_epi32(even, 13), _mm256_slli_epi32(odd, 3), 0xAA);
}

// Chroma terms of 8 samples (one per 32-bit lane) for the three channels.
struct TableChroma {
  __m256i r, g, b;
};

inline TableChroma TableTerms(const Coefs& k, __m256i uv) {
  return {_mm256_madd_epi16(uv, k.r), _mm256_madd_epi16(uv, k.g), _mm256_madd_epi16(uv, k.b)};
}

inline void TableHalf(const Coefs& k, __m256i y16, const TableChroma& c, __m256i* r, __m256i* g, __m256i* b) {
  const __m256i ye = _mm256_madd_epi16(y16, k.yEven);
  const __m256i yo = _mm256_madd_epi16(y16, k.yOdd);
  *r = Merge(_mm256_add_epi32(ye, c.r), _mm256_add_epi32(yo, c.r));
  *g = Merge(_mm256_add_epi32(ye, c.g), _mm256_add_epi32(yo, c.g));
  *b = Merge(_mm256_add_epi32(ye, c.b), _mm256_add_epi32(yo, c.b));
}

// Chroma terms for 16 pixels in pixel order (the dithered paths need that
// order): chroma 0-3 in the low lane, 4-7 in the high lane.
inline TableChroma Chroma16(const Coefs& k, const uint8_t* u, const uint8_t* v) {
  return TableTerms(k, _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(Load8(u), Load8(v))),
                                        _mm256_set1_epi16(128)));
}

// Unclamped (sum >> 13) values for 16 pixels of one row, in pixel order.
inline void Table16(const Coefs& k, const uint8_t* y, const TableChroma& c, __m256i* r, __m256i* g,
                    __m256i* b) {
  TableHalf(k, _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(y)), _mm256_set1_epi16(16)), c, r, g, b);
}

// The table group in 16-bit lanes, exact.  With the sums scaled by 8 the
// result is the high 16 bits of 8 * (luma + chroma); each term is split as
// 65536 * hi + lo with lo a signed 16-bit value:
//   luma   76280 (y - 16) = 65536 Ph + Pl   (Ph by mulhrs, -Pl by mullo)
//   chroma 8 * term      = 65536 Ch + Cl
// so the result is Ph + Ch - (Pl + Cl < 0), the borrow being Cl > -Pl
// compared as signed words (-Pl never overflows: Pl = -32768 needs
// 9535 (y - 16) = 4096 mod 8192, which no byte gives).
//
// Layout: the 32 luma bytes of a step are permuted by dwords to pixels
// 0-3, 8-11, 16-19, 24-27 | 4-7, 12-15, 20-23, 28-31, the order in which the
// in-lane unpacks of Store4Lanes give whole 8-pixel runs.  The even and odd
// bytes of that order (maddubs) pair up as the two pixels of one chroma
// sample, so each chroma vector holds samples 0, 1, 4, 5, 8, 9, 12, 13 |
// 2, 3, 6, 7, 10, 11, 14, 15 and serves both without repeating.
struct TableSplit {
  __m256i ch, cl;
};

struct TableConsts {
  __m256i lumaOrder, evenBytes4, oddBytes4, lumaOffset4, kY, kNegY2;
  __m256i kVR, kVR2, kUB, kUB2, kUG, kUG2, kVG2, chromaOrder, c512, low15, interleave;
  TableConsts()
      : lumaOrder(_mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)),
        evenBytes4(_mm256_set1_epi16(0x0004)),
        oddBytes4(_mm256_set1_epi16(0x0400)),
        lumaOffset4(_mm256_set1_epi16(64)),
        kY(_mm256_set1_epi16(kYv12Coefs.y)),
        kNegY2(_mm256_set1_epi16(static_cast<int16_t>(-2 * kYv12Coefs.y))),
        kVR(_mm256_set1_epi16(kYv12Coefs.vr)),
        kVR2(_mm256_set1_epi16(static_cast<int16_t>(2 * kYv12Coefs.vr))),
        kUB(_mm256_set1_epi16(kYv12Coefs.ub)),
        kUB2(_mm256_set1_epi16(static_cast<int16_t>(2 * kYv12Coefs.ub))),  // low 16 bits of 33062
        kUG(_mm256_set1_epi16(static_cast<int16_t>(-kYv12Coefs.ug))),
        kUG2(_mm256_set1_epi16(static_cast<int16_t>(-2 * kYv12Coefs.ug))),
        kVG2(_mm256_set1_epi16(static_cast<int16_t>(-2 * kYv12Coefs.vg))),
        chromaOrder(_mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,  //
                                     2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1)),
        c512(_mm256_set1_epi16(512)),
        low15(_mm256_set1_epi16(0x7FFF)),
        interleave(_mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                    0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15)) {}
};

struct TableChroma16 {
  TableSplit r, g, b;
};

// 4 (c - 128) of 16 chroma bytes in the chroma order above.
inline __m256i Chroma4(const TableConsts& k, const uint8_t* p) {
  const __m256i q = _mm256_broadcastsi128_si256(Load16(p));
  return _mm256_sub_epi16(_mm256_slli_epi16(_mm256_shuffle_epi8(q, k.chromaOrder), 2), k.c512);
}

inline TableChroma16 TableChromaSplit(const TableConsts& k, const uint8_t* u, const uint8_t* v) {
  const __m256i u4 = Chroma4(k, u), v4 = Chroma4(k, v);
  TableChroma16 c;
  // 8 * 13074 v' = 2 * (4 v') * 13074 and 8 * 16531 u' likewise: mulhrs
  // rounds at bit 15, which is the signed split of the doubled product.
  c.r = {_mm256_mulhrs_epi16(v4, k.kVR), _mm256_mullo_epi16(v4, k.kVR2)};
  c.b = {_mm256_mulhrs_epi16(u4, k.kUB), _mm256_mullo_epi16(u4, k.kUB2)};
  // Green has two terms, T1 = -25624 u' and T2 = -53280 v': T1 split as
  // above (h1, signed l1), T2 as floor / unsigned low (h2, l2).  Then
  // Ch = h1 + h2 + carry of (l1 + 32768) + l2 as unsigned halves, and the
  // carry is l1 > (l2 ^ 0x7FFF) in signed words; Cl = l1 + l2 wrapped.
  const __m256i l1 = _mm256_mullo_epi16(u4, k.kUG2), l2 = _mm256_mullo_epi16(v4, k.kVG2);
  const __m256i carry = _mm256_cmpgt_epi16(l1, _mm256_xor_si256(l2, k.low15));
  c.g.cl = _mm256_add_epi16(l1, l2);
  const __m256i h1 = _mm256_mulhrs_epi16(u4, k.kUG), h2 = _mm256_mulhi_epi16(v4, k.kVG2);
  c.g.ch = _mm256_sub_epi16(_mm256_add_epi16(h1, h2), carry);
  return c;
}

inline __m256i TableChannel(__m256i ph, __m256i negPl, const TableSplit& c) {
  return _mm256_add_epi16(_mm256_add_epi16(ph, c.ch), _mm256_cmpgt_epi16(negPl, c.cl));
}

// One row of 32 pixels: clamped channel bytes in the permuted lane order.
inline void TableRow32(const TableConsts& k, const TableChroma16& c, const uint8_t* y, __m256i* r, __m256i* g,
                       __m256i* b) {
  const __m256i yq = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
                                                 k.lumaOrder);
  const __m256i we = _mm256_sub_epi16(_mm256_maddubs_epi16(yq, k.evenBytes4), k.lumaOffset4);  // 4 (y - 16)
  const __m256i wo = _mm256_sub_epi16(_mm256_maddubs_epi16(yq, k.oddBytes4), k.lumaOffset4);
  const __m256i phe = _mm256_mulhrs_epi16(we, k.kY), nple = _mm256_mullo_epi16(we, k.kNegY2);
  const __m256i pho = _mm256_mulhrs_epi16(wo, k.kY), nplo = _mm256_mullo_epi16(wo, k.kNegY2);
  // packus gives the even pixels then the odd ones per lane; the shuffle
  // interleaves them back.
  *r = _mm256_shuffle_epi8(
      _mm256_packus_epi16(TableChannel(phe, nple, c.r), TableChannel(pho, nplo, c.r)), k.interleave);
  *g = _mm256_shuffle_epi8(
      _mm256_packus_epi16(TableChannel(phe, nple, c.g), TableChannel(pho, nplo, c.g)), k.interleave);
  *b = _mm256_shuffle_epi8(
      _mm256_packus_epi16(TableChannel(phe, nple, c.b), TableChannel(pho, nplo, c.b)), k.interleave);
}

// 6-bit group: chroma is multiplied once per sample and repeated into the
// luma order, pixels 0-7 | 16-23 ([0]) and 8-15 | 24-31 ([1]).
struct MmxChroma {
  __m256i r[2], g[2], b[2];
};

inline void MmxTerms(const Coefs& k, const uint8_t* u, const uint8_t* v, MmxChroma* c) {
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i u16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(u)), c128);  // chroma 0-7 | 8-15
  const __m256i v16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(v)), c128);
  const __m256i rc = _mm256_mullo_epi16(v16, k.mVR);
  const __m256i gc = _mm256_add_epi16(_mm256_mullo_epi16(u16, k.mUG), _mm256_mullo_epi16(v16, k.mVG));
  const __m256i bc = _mm256_mullo_epi16(u16, k.mUB);
  c->r[0] = _mm256_unpacklo_epi16(rc, rc);
  c->r[1] = _mm256_unpackhi_epi16(rc, rc);
  c->g[0] = _mm256_unpacklo_epi16(gc, gc);
  c->g[1] = _mm256_unpackhi_epi16(gc, gc);
  c->b[0] = _mm256_unpacklo_epi16(bc, bc);
  c->b[1] = _mm256_unpackhi_epi16(bc, bc);
}

// 32 pixels of one row, clamped bytes in pixel order.  Saturating adds; they
// saturate only where the result clamps to 255.
inline void Mmx32(const Coefs& k, const uint8_t* y, const MmxChroma& c, __m256i* r, __m256i* g, __m256i* b) {
  const __m256i z = _mm256_setzero_si256(), c16 = _mm256_set1_epi16(16);
  const __m256i yq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i ya = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(yq, z), c16), k.mY);
  const __m256i yb = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(yq, z), c16), k.mY);
  *r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(ya, c.r[0]), 6),
                           _mm256_srai_epi16(_mm256_adds_epi16(yb, c.r[1]), 6));
  *g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_subs_epi16(ya, c.g[0]), 6),
                           _mm256_srai_epi16(_mm256_subs_epi16(yb, c.g[1]), 6));
  *b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(ya, c.b[0]), 6),
                           _mm256_srai_epi16(_mm256_adds_epi16(yb, c.b[1]), 6));
}

template <int kPos, class Order>
inline __m256i Pick(__m256i r, __m256i g, __m256i b, __m256i x) {
  if constexpr (Order::kR == kPos) return r;
  else if constexpr (Order::kG == kPos) return g;
  else if constexpr (Order::kB == kPos) return b;
  else return x;
}

// 32 pixels of byte channels in pixel order to 4-byte pixels.  The unpacks
// work per 128-bit lane (pixels 0-15 | 16-31); the lane permutes restore
// memory order.
template <class Order>
inline void Store4Bytes(uint8_t* dst, __m256i r, __m256i g, __m256i b) {
  const __m256i x = _mm256_set1_epi8(static_cast<char>(Order::kXValue));
  const __m256i p0 = Pick<0, Order>(r, g, b, x), p1 = Pick<1, Order>(r, g, b, x);
  const __m256i p2 = Pick<2, Order>(r, g, b, x), p3 = Pick<3, Order>(r, g, b, x);
  const __m256i a = _mm256_unpacklo_epi8(p0, p1), bb = _mm256_unpackhi_epi8(p0, p1);
  const __m256i c = _mm256_unpacklo_epi8(p2, p3), d = _mm256_unpackhi_epi8(p2, p3);
  const __m256i o0 = _mm256_unpacklo_epi16(a, c);   // pixels 0-3 | 16-19
  const __m256i o1 = _mm256_unpackhi_epi16(a, c);   // 4-7 | 20-23
  const __m256i o2 = _mm256_unpacklo_epi16(bb, d);  // 8-11 | 24-27
  const __m256i o3 = _mm256_unpackhi_epi16(bb, d);  // 12-15 | 28-31
  Store32(dst, _mm256_permute2x128_si256(o0, o1, 0x20));
  Store32(dst + 32, _mm256_permute2x128_si256(o2, o3, 0x20));
  Store32(dst + 64, _mm256_permute2x128_si256(o0, o1, 0x31));
  Store32(dst + 96, _mm256_permute2x128_si256(o2, o3, 0x31));
}

// The same from the permuted lane order of TableRow32: the in-lane unpacks
// already give 8-pixel runs, stored without permutes.
template <class Order>
inline void Store4Lanes(uint8_t* dst, __m256i r, __m256i g, __m256i b) {
  const __m256i x = _mm256_set1_epi8(static_cast<char>(Order::kXValue));
  const __m256i p0 = Pick<0, Order>(r, g, b, x), p1 = Pick<1, Order>(r, g, b, x);
  const __m256i p2 = Pick<2, Order>(r, g, b, x), p3 = Pick<3, Order>(r, g, b, x);
  const __m256i a = _mm256_unpacklo_epi8(p0, p1), bb = _mm256_unpackhi_epi8(p0, p1);
  const __m256i c = _mm256_unpacklo_epi8(p2, p3), d = _mm256_unpackhi_epi8(p2, p3);
  Store32(dst, _mm256_unpacklo_epi16(a, c));        // pixels 0-3 | 4-7
  Store32(dst + 32, _mm256_unpackhi_epi16(a, c));   // 8-11 | 12-15
  Store32(dst + 64, _mm256_unpacklo_epi16(bb, d));  // 16-19 | 20-23
  Store32(dst + 96, _mm256_unpackhi_epi16(bb, d));  // 24-27 | 28-31
}

inline void Store48(uint8_t* p, __m128i a, __m128i b, __m128i c, __m128i d) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
}

// The same for B, G, R: each 128-bit lane of four pixels gives 12 bytes.
inline void Store3Bytes(uint8_t* dst, __m256i r, __m256i g, __m256i b) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
  const __m256i r0 = _mm256_unpacklo_epi8(r, z), r1 = _mm256_unpackhi_epi8(r, z);
  const __m256i shuf = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i o0 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg0, r0), shuf);  // 0-3 | 16-19
  const __m256i o1 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg0, r0), shuf);  // 4-7 | 20-23
  const __m256i o2 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg1, r1), shuf);  // 8-11 | 24-27
  const __m256i o3 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg1, r1), shuf);  // 12-15 | 28-31
  Store48(dst, _mm256_castsi256_si128(o0), _mm256_castsi256_si128(o1), _mm256_castsi256_si128(o2),
          _mm256_castsi256_si128(o3));
  Store48(dst + 48, _mm256_extracti128_si256(o0, 1), _mm256_extracti128_si256(o1, 1),
          _mm256_extracti128_si256(o2, 1), _mm256_extracti128_si256(o3, 1));
}

// Dither carries.  A pixel's carry-in is the sum of the row's earlier
// unclamped values mod 8, so the serial chain is a prefix sum of their low
// three bits.  The three channels' low bits share one 16-bit lane as fields
// at bits 0, 5 and 10 (two spare bits each, masked before they overflow);
// the running total of earlier steps is broadcast to all lanes.
constexpr int16_t kFields = 0x1CE7;      // 7 << 0 | 7 << 5 | 7 << 10
constexpr int16_t kFieldEights = 0x2108;  // 8 << 0 | 8 << 5 | 8 << 10

inline __m256i Broadcast7(__m256i s) {
  const __m256i t = _mm256_shufflehi_epi16(s, 0xFF);
  return _mm256_unpackhi_epi64(t, t);  // each 128-bit lane: its element 7
}

inline void DitherCarry(__m256i* r, __m256i* g, __m256i* b, __m256i* run) {
  const __m256i m = _mm256_set1_epi16(kFields), seven = _mm256_set1_epi16(7);
  const __m256i own = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(*r, seven), _mm256_slli_epi16(_mm256_and_si256(*g, seven), 5)),
      _mm256_slli_epi16(_mm256_and_si256(*b, seven), 10));
  __m256i s = _mm256_add_epi16(own, _mm256_slli_si256(own, 2));
  s = _mm256_and_si256(_mm256_add_epi16(s, _mm256_slli_si256(s, 4)), m);
  s = _mm256_and_si256(_mm256_add_epi16(s, _mm256_slli_si256(s, 8)), m);
  // The low lane's total into the high lane, then the earlier steps' total.
  const __m256i lowTotal = Broadcast7(s);
  s = _mm256_add_epi16(s, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
  s = _mm256_and_si256(_mm256_add_epi16(s, *run), m);
  const __m256i last = Broadcast7(s);
  *run = _mm256_permute2x128_si256(last, last, 0x11);
  // Exclusive prefix: subtract the own bits with 8 added per field (no
  // borrow; fields at most 15, each masked as it is taken).
  const __m256i carry = _mm256_add_epi16(s, _mm256_sub_epi16(_mm256_set1_epi16(kFieldEights), own));
  *r = _mm256_add_epi16(*r, _mm256_and_si256(carry, seven));
  *g = _mm256_add_epi16(*g, _mm256_and_si256(_mm256_srli_epi16(carry, 5), seven));
  *b = _mm256_add_epi16(*b, _mm256_and_si256(_mm256_srli_epi16(carry, 10), seven));
}

// 32 pixels of values after the carry, two vectors of 16 each per channel:
// the unsigned-saturating packs are the clamp, and the words are assembled
// from the clamped bytes (the 16-bit shifts move bits across byte borders
// only where the masks clear them).  [0] pixels 0-15, [1] pixels 16-31.
template <bool k565>
inline void DitherWords(const __m256i* r, const __m256i* g, const __m256i* b, __m256i* out) {
  const __m256i R = _mm256_packus_epi16(r[0], r[1]);  // [0-7, 16-23 | 8-15, 24-31]
  const __m256i G = _mm256_packus_epi16(g[0], g[1]);
  const __m256i B = _mm256_packus_epi16(b[0], b[1]);
  const __m256i b5 = _mm256_and_si256(_mm256_srli_epi16(B, 3), _mm256_set1_epi8(0x1F));
  __m256i lo, hi;
  if (k565) {
    // R5 G6 B5: high byte R5 and the top 3 bits of G6, low byte its low 3 and B5.
    hi = _mm256_or_si256(_mm256_and_si256(R, _mm256_set1_epi8(static_cast<char>(0xF8))),
                         _mm256_and_si256(_mm256_srli_epi16(G, 5), _mm256_set1_epi8(0x07)));
    lo = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(G, 3), _mm256_set1_epi8(static_cast<char>(0xE0))), b5);
  } else {
    // 0 R5 G5 B5: high byte R5 and the top 2 bits of G5, low byte its low 3 and B5.
    hi = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(R, 1), _mm256_set1_epi8(0x7C)),
                         _mm256_and_si256(_mm256_srli_epi16(G, 6), _mm256_set1_epi8(0x03)));
    lo = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(G, 2), _mm256_set1_epi8(static_cast<char>(0xE0))), b5);
  }
  const __m256i w0 = _mm256_unpacklo_epi8(lo, hi);  // pixels 0-7 | 8-15
  const __m256i w1 = _mm256_unpackhi_epi8(lo, hi);  // 16-23 | 24-31
  out[0] = w0;
  out[1] = w1;
}

// Each step converts kStep pixels of both rows of a row pair.
template <class Order>
struct Table4Step {
  static constexpr int kBytes = 4;
  TableConsts k;
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) {
    const TableChroma16 c = TableChromaSplit(k, u, v);
    __m256i r, g, b;
    TableRow32(k, c, y0, &r, &g, &b);
    Store4Lanes<Order>(d0, r, g, b);
    TableRow32(k, c, y1, &r, &g, &b);
    Store4Lanes<Order>(d1, r, g, b);
  }
};

template <bool k565>
struct DitherStep {
  static constexpr int kBytes = 2;
  Coefs k;
  __m256i run0 = _mm256_setzero_si256(), run1 = _mm256_setzero_si256();
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) {
    __m256i r0[2], g0[2], b0[2], r1[2], g1[2], b1[2], w[2];
    for (int i = 0; i < 2; ++i) {
      const TableChroma c = Chroma16(k, u + 8 * i, v + 8 * i);
      Table16(k, y0 + 16 * i, c, &r0[i], &g0[i], &b0[i]);
      DitherCarry(&r0[i], &g0[i], &b0[i], &run0);
      Table16(k, y1 + 16 * i, c, &r1[i], &g1[i], &b1[i]);
      DitherCarry(&r1[i], &g1[i], &b1[i], &run1);
    }
    DitherWords<k565>(r0, g0, b0, w);
    Store32(d0, w[0]);
    Store32(d0 + 32, w[1]);
    DitherWords<k565>(r1, g1, b1, w);
    Store32(d1, w[0]);
    Store32(d1 + 32, w[1]);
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
    __m256i r, g, b;
    Mmx32(k, y0, c, &r, &g, &b);
    Put(d0, r, g, b);
    Mmx32(k, y1, c, &r, &g, &b);
    Put(d1, r, g, b);
  }
  static void Put(uint8_t* d, __m256i r, __m256i g, __m256i b) {
    if constexpr (kBytesOut == 4) Store4Bytes<OrderRGB32>(d, r, g, b);
    else Store3Bytes(d, r, g, b);
  }
};

}  // namespace

const Yv12RgbKernels kYv12RgbAvx2 = {
    SimdLevel::kAvx2,
    &yv12rows::RunRows<kStep, Table4Step<OrderXRGB>>,
    &yv12rows::RunRows<kStep, Table4Step<OrderRGBX>>,
    &yv12rows::RunRows<kStep, Table4Step<OrderXBGR>>,
    &yv12rows::RunRows<kStep, DitherStep<false>>,
    &yv12rows::RunRows<kStep, DitherStep<true>>,
    &yv12rows::RunRows<kStep, MmxStep<4>>,
    &yv12rows::RunRows<kStep, MmxStep<3>>,
};

}  // namespace zc
