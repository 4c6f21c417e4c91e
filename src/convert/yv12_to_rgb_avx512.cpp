// Planar 4:2:0 -> packed RGB, 512-bit row kernels for the 4-byte layouts:
// 64 pixels per step, the same arithmetic as the AVX2 kernels on twice the
// lanes.  The 5-5-5 / 5-6-5 and 3-byte rows stay on the AVX2 kernels,
// called through that table.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/yv12_to_rgb_kernels.h"
#include "convert/yv12_to_rgb_rows.h"
#include "frame/prefetch.h"

namespace zc {
namespace {

constexpr int kStep = 64;

inline __m512i Load64(const uint8_t* p) { return _mm512_loadu_si512(p); }
inline void Store64(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// 32 chroma bytes as words.
inline __m512i Widen32(const uint8_t* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// Four-byte pixels from three channel vectors of 64 pixels whose 128-bit
// lane m holds pixels 16 m .. 16 m + 15 (byte j of the lane is pixel
// 16 m + Lane::PixelOf(j)): output vector m takes its bytes from lane m of the
// channels.  A two-source byte permute places two channels and keeps the
// fourth byte of each pixel from its index vector (the X value), a masked
// permute adds the third channel: two permutes per 16 pixels.
template <class Order, class Lane>
struct PixelIndices {
  alignas(64) uint8_t two[4][64];  // first two channels; X kept
  alignas(64) uint8_t one[4][64];  // the third
};

template <class Order, class Lane>
constexpr PixelIndices<Order, Lane> MakePixelIndices() {
  PixelIndices<Order, Lane> t{};
  for (int m = 0; m < 4; ++m)
    for (int j = 0; j < 16; ++j) {
      const int i = Lane::PixelOf(j), at = 4 * i;
      t.two[m][at + Order::kR] = static_cast<uint8_t>(16 * m + j);
      t.two[m][at + Order::kG] = static_cast<uint8_t>(64 + 16 * m + j);
      t.two[m][at + Order::kX] = static_cast<uint8_t>(Order::kXValue);
      t.one[m][at + Order::kB] = static_cast<uint8_t>(16 * m + j);
    }
  return t;
}

template <int kPos>
constexpr uint64_t PositionMask() {
  uint64_t m = 0;
  for (int i = 0; i < 16; ++i) m |= uint64_t{1} << (4 * i + kPos);
  return m;
}

template <class Order, class Lane>
struct PixelStore {
  static constexpr PixelIndices<Order, Lane> kIdx = MakePixelIndices<Order, Lane>();
  static constexpr __mmask64 kTwo = PositionMask<Order::kR>() | PositionMask<Order::kG>();
  static constexpr __mmask64 kOne = PositionMask<Order::kB>();
  static void Put(uint8_t* d, __m512i r, __m512i g, __m512i b) {
    for (int m = 0; m < 4; ++m) {
      const __m512i t = _mm512_mask2_permutex2var_epi8(r, _mm512_load_si512(kIdx.two[m]), kTwo, g);
      Store64(d + 64 * m, _mm512_mask_permutexvar_epi8(t, kOne, _mm512_load_si512(kIdx.one[m]), b));
    }
  }
};

// The lane order of packus of the even and the odd pixels of 8 pairs: the
// even pixels, then the odd ones.
struct EvenOddLane {
  static constexpr int PixelOf(int j) { return j < 8 ? 2 * j : 2 * (j - 8) + 1; }
};

// The table group in 16-bit lanes, exact, as in the AVX2 kernel (see there
// for the split of the sums into high halves and a borrow).  Luma and
// chroma stay in memory order: maddubs gives the even and the odd pixel of
// each chroma sample's pair apart, so one chroma vector serves both.
struct TableSplit {
  __m512i ch, cl;
};

struct TableChroma32 {
  TableSplit r, g, b;
};

struct TableConsts {
  __m512i evenBytes4, oddBytes4, lumaOffset4, kY, kNegY2;
  __m512i kVR, kVR2, kUB, kUB2, kUG, kUG2, kVG2, c512, low15, one;
  TableConsts()
      : evenBytes4(_mm512_set1_epi16(0x0004)),
        oddBytes4(_mm512_set1_epi16(0x0400)),
        lumaOffset4(_mm512_set1_epi16(64)),
        kY(_mm512_set1_epi16(kYv12Coefs.y)),
        kNegY2(_mm512_set1_epi16(static_cast<int16_t>(-2 * kYv12Coefs.y))),
        kVR(_mm512_set1_epi16(kYv12Coefs.vr)),
        kVR2(_mm512_set1_epi16(static_cast<int16_t>(2 * kYv12Coefs.vr))),
        kUB(_mm512_set1_epi16(kYv12Coefs.ub)),
        kUB2(_mm512_set1_epi16(static_cast<int16_t>(2 * kYv12Coefs.ub))),  // low 16 bits of 33062
        kUG(_mm512_set1_epi16(static_cast<int16_t>(-kYv12Coefs.ug))),
        kUG2(_mm512_set1_epi16(static_cast<int16_t>(-2 * kYv12Coefs.ug))),
        kVG2(_mm512_set1_epi16(static_cast<int16_t>(-2 * kYv12Coefs.vg))),
        c512(_mm512_set1_epi16(512)),
        low15(_mm512_set1_epi16(0x7FFF)),
        one(_mm512_set1_epi16(1)) {}
};

// 4 (c - 128) of 32 chroma bytes.
inline __m512i Chroma4(const TableConsts& k, const uint8_t* p) {
  return _mm512_sub_epi16(_mm512_slli_epi16(Widen32(p), 2), k.c512);
}

inline TableChroma32 TableChromaSplit(const TableConsts& k, const uint8_t* u, const uint8_t* v) {
  const __m512i u4 = Chroma4(k, u), v4 = Chroma4(k, v);
  TableChroma32 c;
  c.r = {_mm512_mulhrs_epi16(v4, k.kVR), _mm512_mullo_epi16(v4, k.kVR2)};
  c.b = {_mm512_mulhrs_epi16(u4, k.kUB), _mm512_mullo_epi16(u4, k.kUB2)};
  // Green: the two terms' halves with the carry of the low halves (as in
  // the AVX2 kernel).
  const __m512i l1 = _mm512_mullo_epi16(u4, k.kUG2), l2 = _mm512_mullo_epi16(v4, k.kVG2);
  const __mmask32 carry = _mm512_cmpgt_epi16_mask(l1, _mm512_xor_si512(l2, k.low15));
  c.g.cl = _mm512_add_epi16(l1, l2);
  const __m512i h = _mm512_add_epi16(_mm512_mulhrs_epi16(u4, k.kUG), _mm512_mulhi_epi16(v4, k.kVG2));
  c.g.ch = _mm512_mask_add_epi16(h, carry, h, k.one);
  return c;
}

inline __m512i TableChannel(const TableConsts& k, __m512i ph, __m512i negPl, const TableSplit& c) {
  const __m512i s = _mm512_add_epi16(ph, c.ch);
  return _mm512_mask_sub_epi16(s, _mm512_cmpgt_epi16_mask(negPl, c.cl), s, k.one);
}

template <class Order>
struct Table4Step {
  static constexpr int kBytes = 4;
  TableConsts k;
  // One row of 64 pixels: clamped channel bytes in EvenOddLane order.
  void Row(const TableChroma32& c, const uint8_t* y, uint8_t* d) const {
    const __m512i yq = Load64(y);
    const __m512i we = _mm512_sub_epi16(_mm512_maddubs_epi16(yq, k.evenBytes4), k.lumaOffset4);  // 4 (y - 16)
    const __m512i wo = _mm512_sub_epi16(_mm512_maddubs_epi16(yq, k.oddBytes4), k.lumaOffset4);
    const __m512i phe = _mm512_mulhrs_epi16(we, k.kY), nple = _mm512_mullo_epi16(we, k.kNegY2);
    const __m512i pho = _mm512_mulhrs_epi16(wo, k.kY), nplo = _mm512_mullo_epi16(wo, k.kNegY2);
    const __m512i r = _mm512_packus_epi16(TableChannel(k, phe, nple, c.r), TableChannel(k, pho, nplo, c.r));
    const __m512i g = _mm512_packus_epi16(TableChannel(k, phe, nple, c.g), TableChannel(k, pho, nplo, c.g));
    const __m512i b = _mm512_packus_epi16(TableChannel(k, phe, nple, c.b), TableChannel(k, pho, nplo, c.b));
    PixelStore<Order, EvenOddLane>::Put(d, r, g, b);
  }
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) const {
    const TableChroma32 c = TableChromaSplit(k, u, v);
    Row(c, y0, d0);
    Row(c, y1, d1);
  }
};

// 6-bit group, B G R 0: saturating 16-bit sums (they saturate only where the
// result clamps to 255), chroma multiplied once per sample and repeated into
// the unpacked luma order by unpacks.  Here the in-lane unpacks build the
// pixels (cheaper than the permutes for this group, whose luma needs no
// even / odd split): the luma bytes are permuted so that lane L byte j is
// pixel 16 (j >> 2) + 4L + (j & 3), and the unpacks of Store4Lanes then
// give whole runs of 16 pixels.  The chroma words follow: lane L word i
// holds sample 8 (i >> 1) + 2L + (i & 1) (words 0-3 for the low unpack of
// the luma, 4-7 for the high one).
constexpr int MmxPixelAt(int b) { return 16 * ((b & 15) >> 2) + 4 * (b >> 4) + (b & 3); }
constexpr int MmxSampleAt(int w) { return 8 * ((w & 7) >> 1) + 2 * (w >> 3) + (w & 1); }

struct MmxIndices {
  alignas(64) uint8_t luma[64];    // vpermb: luma bytes
  alignas(64) uint8_t chroma[64];  // vpermb: chroma samples to the even bytes
};

constexpr MmxIndices MakeMmxIndices() {
  MmxIndices t{};
  for (int b = 0; b < 64; ++b) t.luma[b] = static_cast<uint8_t>(MmxPixelAt(b));
  for (int w = 0; w < 32; ++w) t.chroma[2 * w] = static_cast<uint8_t>(MmxSampleAt(w));
  return t;
}

constexpr MmxIndices kMmxIndices = MakeMmxIndices();
constexpr __mmask64 kEvenBytes = 0x5555555555555555ull;

struct MmxConsts {
  __m512i lumaOrder, chromaOrder, c16, c128, mY, mVR, mUG, mVG, mUB;
  MmxConsts()
      : lumaOrder(_mm512_load_si512(kMmxIndices.luma)),
        chromaOrder(_mm512_load_si512(kMmxIndices.chroma)),
        c16(_mm512_set1_epi16(16)),
        c128(_mm512_set1_epi16(128)),
        mY(_mm512_set1_epi16(kYv12Coefs.mmxY)),
        mVR(_mm512_set1_epi16(kYv12Coefs.mmxVR)),
        mUG(_mm512_set1_epi16(kYv12Coefs.mmxUG)),
        mVG(_mm512_set1_epi16(kYv12Coefs.mmxVG)),
        mUB(_mm512_set1_epi16(kYv12Coefs.mmxUB)) {}
};

struct MmxChroma {
  __m512i r[2], g[2], b[2];  // [0] for the low unpack of the luma, [1] the high
};

inline __m512i MmxChromaWords(const MmxConsts& k, const uint8_t* p) {
  const __m512i q = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  return _mm512_sub_epi16(_mm512_maskz_permutexvar_epi8(kEvenBytes, k.chromaOrder, q), k.c128);
}

inline MmxChroma MmxTerms(const MmxConsts& k, const uint8_t* u, const uint8_t* v) {
  const __m512i u16 = MmxChromaWords(k, u), v16 = MmxChromaWords(k, v);
  const __m512i rc = _mm512_mullo_epi16(v16, k.mVR);
  const __m512i gc = _mm512_add_epi16(_mm512_mullo_epi16(u16, k.mUG), _mm512_mullo_epi16(v16, k.mVG));
  const __m512i bc = _mm512_mullo_epi16(u16, k.mUB);
  MmxChroma c;
  c.r[0] = _mm512_unpacklo_epi16(rc, rc);
  c.r[1] = _mm512_unpackhi_epi16(rc, rc);
  c.g[0] = _mm512_unpacklo_epi16(gc, gc);
  c.g[1] = _mm512_unpackhi_epi16(gc, gc);
  c.b[0] = _mm512_unpacklo_epi16(bc, bc);
  c.b[1] = _mm512_unpackhi_epi16(bc, bc);
  return c;
}

// 64 pixels of channel bytes in the permuted order above to B G R 0 pixels.
inline void Store4Lanes(uint8_t* dst, __m512i r, __m512i g, __m512i b) {
  const __m512i z = _mm512_setzero_si512();
  const __m512i a = _mm512_unpacklo_epi8(b, g), bb = _mm512_unpackhi_epi8(b, g);
  const __m512i c = _mm512_unpacklo_epi8(r, z), d = _mm512_unpackhi_epi8(r, z);
  Store64(dst, _mm512_unpacklo_epi16(a, c));         // pixels 0-15
  Store64(dst + 64, _mm512_unpackhi_epi16(a, c));    // 16-31
  Store64(dst + 128, _mm512_unpacklo_epi16(bb, d));  // 32-47
  Store64(dst + 192, _mm512_unpackhi_epi16(bb, d));  // 48-63
}

struct Mmx4Step {
  static constexpr int kBytes = 4;
  MmxConsts k;
  void Row(const MmxChroma& c, const uint8_t* y, uint8_t* d) const {
    const __m512i z = _mm512_setzero_si512();
    const __m512i yq = _mm512_permutexvar_epi8(k.lumaOrder, Load64(y));
    const __m512i ya = _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_unpacklo_epi8(yq, z), k.c16), k.mY);
    const __m512i yb = _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_unpackhi_epi8(yq, z), k.c16), k.mY);
    const __m512i r = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_adds_epi16(ya, c.r[0]), 6),
                                          _mm512_srai_epi16(_mm512_adds_epi16(yb, c.r[1]), 6));
    const __m512i g = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_subs_epi16(ya, c.g[0]), 6),
                                          _mm512_srai_epi16(_mm512_subs_epi16(yb, c.g[1]), 6));
    const __m512i b = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_adds_epi16(ya, c.b[0]), 6),
                                          _mm512_srai_epi16(_mm512_adds_epi16(yb, c.b[1]), 6));
    Store4Lanes(d, r, g, b);
  }
  void operator()(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                  uint8_t* d1) const {
    const MmxChroma c = MmxTerms(k, u, v);
    Row(c, y0, d0);
    Row(c, y1, d1);
  }
};

// Whole steps of 64 pixels with the packed stores aligned to cache lines:
// rows of large heap blocks start 16 bytes past a line, where every 64-byte
// store would split two lines.  A first step at column 0, then the steps
// from the first even column whose packed bytes start a line (when both
// rows share that offset), and a last step ending at the row's end, each
// rewriting pixels already written with the same bytes; rows below one step
// and an odd width's end go through the step on padded copies.  The next
// row pair's luma lines are prefetched while this one is converted (not
// its packed lines: prefetching them for writing made these kernels slower
// on their own, though it helped when a frame of another call's had just
// filled the caches).
template <class Step>
void RunRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
             int width) {
  const Step step;
  const ptrdiff_t dy = y1 - y0, dd = d1 - d0;
  const auto at = [&](int x) {
    const intptr_t o = static_cast<intptr_t>(Step::kBytes) * x;
    PrefetchRead(y1 + x, dy);
    PrefetchRead(y1 + x, 2 * dy);
    step(y0 + x, y1 + x, u + x / 2, v + x / 2, d0 + o, d1 + o);
  };
  int x = 0;
  if (width >= kStep) {
    at(0);
    const unsigned lead = static_cast<unsigned>(-reinterpret_cast<uintptr_t>(d0)) & 63u;
    const unsigned perPair = 2 * Step::kBytes;
    x = kStep;
    if ((dd & 63) == 0 && lead % perPair == 0 && lead != 0) x = static_cast<int>(lead / Step::kBytes);
    for (; x <= width - kStep; x += kStep) at(x);
    if (x < width && (width & 1) == 0) {
      at(width - kStep);
      x = width;
    }
  }
  yv12rows::StagedTail<kStep>(step, y0, y1, u, v, d0, d1, x, width);
}

// The rows these kernels leave to the AVX2 table, called through it.
void Rgb555Row(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
               int width) {
  kYv12RgbAvx2.rgb555(y0, y1, u, v, d0, d1, width);
}
void Rgb565Row(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
               int width) {
  kYv12RgbAvx2.rgb565(y0, y1, u, v, d0, d1, width);
}
void Rgb24Row(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
              int width) {
  kYv12RgbAvx2.rgb24(y0, y1, u, v, d0, d1, width);
}

}  // namespace

const Yv12RgbKernels kYv12RgbAvx512 = {
    SimdLevel::kAvx512,
    &RunRows<Table4Step<OrderXRGB>>,
    &RunRows<Table4Step<OrderRGBX>>,
    &RunRows<Table4Step<OrderXBGR>>,
    &Rgb555Row,
    &Rgb565Row,
    &RunRows<Mmx4Step>,
    &Rgb24Row,
};

}  // namespace zc
