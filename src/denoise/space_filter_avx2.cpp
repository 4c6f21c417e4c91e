// The spatial smoother's wavefront over sixteen rows at once (AVX2): lane k
// of a 256-bit vector holds row y0 + k at column t - 3k.  With three columns
// of skew per row the row above is final two steps ahead of its use, so the
// lane shift that brings it down stays off the step-to-step chain, which is
// then only the left neighbour.  Leftover rows go to the SSE2 path.
#include "frame/intrin.h"

#include <cstdint>

#include "denoise/denoise_kernels.h"
#include "denoise/space_wave.h"
#include "frame/cpu.h"
#include "frame/prefetch.h"

namespace zc {
namespace {

// 8 x 8 byte transpose: rows r[0..7] (low 8 bytes each) to c[0..3], each
// holding two columns (low, high 8 bytes).
inline void Transpose8x8(const __m128i* r, __m128i* c) {
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
  c[0] = _mm_unpacklo_epi32(b0, b2);
  c[1] = _mm_unpackhi_epi32(b0, b2);
  c[2] = _mm_unpacklo_epi32(b1, b3);
  c[3] = _mm_unpackhi_epi32(b1, b3);
}

class WaveBand16 {
 public:
  WaveBand16(uint8_t* plane, int w, int y0)
      : m_w(w), m_rows(plane + static_cast<intptr_t>(y0) * w), m_top(m_rows - w),
        m_bot(m_rows + 16 * static_cast<intptr_t>(w)), m_writePrefetch(HasWritePrefetch()) {}

  // With sync: before step T the band above must have finished step T + 48.
  // Its last row is then final through column T + 10, the last of the row
  // above this step reads, and it has read this band's first row (its row
  // below, 48 columns behind its step) past column T + 7, the last this step
  // writes.
  ZC_TARGET_WRITE_PREFETCH void Run(const WaveSync* sync = nullptr) {
    const int tEnd = m_w - 2 + 3 * 15;  // last step with an active lane
    if (sync) sync->Wait(1 + 48);
    __m256i in[16], dn[16];
    Load(-7, in, dn);  // steps before every lane's first pixel: OUT = IN
    // upD: the row above as of step T - D (columns +1, 0, -1 for D = 2, 3, 4).
    const __m128i top0 = Words(m_top, -7 + 3);
    __m256i up4 = Up(in[4], top0, 4), up3 = Up(in[5], top0, 5), up2 = Up(in[6], top0, 6), up1 = Up(in[7], top0, 7);
    __m256i left = in[7];
    Load(1, in, dn);
    Load(9, in + 8, dn + 8);
    const __m256i six = _mm256_set1_epi16(6), limit = _mm256_set1_epi16(80);
    const __m256i recip = _mm256_set1_epi16(5462);
    for (int T = 1;; T += 8) {
      if (sync) sync->Wait(T + 48);
      const bool allActive = T - 3 * 15 >= 1 && T + 7 <= m_w - 2;
      __m256i out[8];
      const __m128i top = Words(m_top, T + 3);
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) {
        const __m256i v = in[j];
        // The neighbour from the previous step (left) is added last: it sits
        // on the step-to-step dependency chain.
        const __m256i n[7] = {up4, up3, up2, in[j + 1], dn[j + 2], dn[j + 3], dn[j + 4]};
        __m256i sum = _mm256_add_epi16(_mm256_slli_epi16(v, 2), six);
        __m256i act = _mm256_setzero_si256();
        for (int k = 0; k < 7; ++k) {
          sum = _mm256_add_epi16(sum, n[k]);
          act = _mm256_add_epi16(act, _mm256_abs_epi16(_mm256_sub_epi16(v, n[k])));
        }
        sum = _mm256_add_epi16(sum, left);
        act = _mm256_add_epi16(act, _mm256_abs_epi16(_mm256_sub_epi16(v, left)));
        __m256i smooth = _mm256_cmpgt_epi16(limit, act);
        if (!allActive) smooth = _mm256_and_si256(smooth, LaneMask(T + j));
        // sum / 12 = (sum * 5462) >> 16 for sum < 8192.
        const __m256i o = _mm256_blendv_epi8(v, _mm256_mulhi_epu16(sum, recip), smooth);
        out[j] = o;
        left = o;
        up4 = up3;
        up3 = up2;
        up2 = up1;
        up1 = Up(o, top, j);
      }
      Store(T, out);
      if (T + 8 > tEnd) break;
      for (int j = 0; j < 8; ++j) {
        in[j] = in[j + 8];
        dn[j] = dn[j + 8];
      }
      Load(T + 16, in + 8, dn + 8);
      Prefetch(T);
      if (sync && ((T - 1) & 31) == 24) sync->Publish(T);  // every fourth step
    }
  }

 private:
  // row[c0 .. c0 + 7] as 16-bit lanes, 0 outside the row.
  __m128i Words(const uint8_t* row, int c0) const {
    if (c0 >= 0 && c0 + 7 < m_w) return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c0)));
    alignas(16) int16_t v[8];
    for (int j = 0; j < 8; ++j) v[j] = static_cast<int16_t>(c0 + j >= 0 && c0 + j < m_w ? row[c0 + j] : 0);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
  }
  // Lane j of eight 16-bit lanes in every lane.
  static __m256i Spread(__m128i words, int j) {
    return _mm256_castsi128_si256(_mm_shuffle_epi8(words, _mm_set1_epi16(static_cast<short>(2 * j | (2 * j + 1) << 8))));
  }
  bool Inside(int T) const { return T - 3 * 15 >= 0 && T + 7 <= m_w - 1; }
  // After step T: one line of two of the rows, 128 columns on (every row
  // once in eight steps, which cover a line), for writing, and at the first
  // of those eight steps the rows above and below the band, as the 32-row
  // band does (space_filter_avx512.cpp).  Without the prefetch for writing
  // the band's own rows are left alone: fetched for reading from another
  // core they were worse than not fetched (3840x2160 on 8 threads: 1.2 ms a
  // frame against 0.96, and 0.81 for writing).
  __attribute__((always_inline)) void Prefetch(int T) const {
    constexpr int kAhead = 128;
    const int q = ((T - 1) >> 3) & 7;
    if (m_writePrefetch) {
      for (int k = 2 * q; k < 2 * q + 2; ++k)
        if (T - 3 * k + kAhead < m_w) PrefetchWrite(Row(k), T - 3 * k + kAhead);
    }
    if (q == 0) {
      if (T + kAhead < m_w) PrefetchRead(m_top, T + kAhead);
      if (T - 45 + kAhead < m_w) PrefetchRead(m_bot, T - 45 + kAhead);
    }
  }
  uint8_t* Row(int k) const { return m_rows + static_cast<intptr_t>(k) * m_w; }

  // One lane down (lane k takes lane k - 1), lane 0 from the row above: lane
  // j of top (the row above three columns past the step).
  static __m256i Up(__m256i out, __m128i top, int j) {
    return _mm256_alignr_epi8(out, _mm256_permute2x128_si256(out, Spread(top, j), 0x02), 14);
  }
  // One lane up (lane k takes lane k + 1), lane 15 from the row below: lane j
  // of bot (the row below 3 + 3 x 15 columns before the step).
  static __m256i Down(__m256i in, __m128i bot, int j) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(in, Spread(bot, j), 0x21), in, 2);
  }

  // Lanes whose column t - 3k is an interior one (1 .. w - 2).
  __m256i LaneMask(int t) const {
    if (m_w < 16384) {  // t - 3k and w - 1 fit 16-bit lanes
      const __m256i x = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<short>(t)),
                                         _mm256_setr_epi16(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45));
      return _mm256_and_si256(_mm256_cmpgt_epi16(x, _mm256_setzero_si256()),
                              _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(m_w - 1)), x));
    }
    alignas(32) int16_t m[16];
    for (int k = 0; k < 16; ++k) {
      const int x = t - 3 * k;
      m[k] = static_cast<int16_t>(x >= 1 && x <= m_w - 2 ? -1 : 0);
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
  }

  // Bytes c0 .. c0 + 7 of row k, 0 outside the row.
  __m128i RowBytes(int k, int c0) const {
    const uint8_t* row = Row(k);
    if (c0 >= 0 && c0 + 8 <= m_w) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c0));
    // Through memory: 64-bit moves to and from a general register do not exist on 32-bit x86.
    alignas(8) uint8_t v[8] = {};
    for (int i = 0; i < 8; ++i)
      if (c0 + i >= 0 && c0 + i < m_w) v[i] = row[c0 + i];
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
  }
  // The low 8 bytes of b into columns c0 .. c0 + 7 of row k, only the
  // interior ones (1 .. w - 2) where the run leaves the row.
  void StoreRowBytes(int k, int c0, __m128i b) const {
    uint8_t* row = Row(k);
    if (c0 >= 0 && c0 + 8 <= m_w) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + c0), b);
      return;
    }
    alignas(8) uint8_t v[8];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), b);
    for (int i = 0; i < 8; ++i)
      if (c0 + i >= 1 && c0 + i <= m_w - 2) row[c0 + i] = v[i];
  }

  // Eight skewed columns of rows base .. base + 7 starting at step T.  In
  // the first and last steps (not inside) the rows whose run leaves the
  // picture are read byte by byte, 0 outside.
  template <bool kInside>
  void LoadHalf(int base, int T, __m128i* cols) const {
    __m128i r[8], c[4];
    for (int k = 0; k < 8; ++k)
      r[k] = kInside ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Row(base + k) + T - 3 * k))
                     : RowBytes(base + k, T - 3 * k);
    Transpose8x8(r, c);
    for (int i = 0; i < 4; ++i) {
      cols[2 * i] = c[i];
      cols[2 * i + 1] = _mm_srli_si128(c[i], 8);
    }
  }

  __attribute__((always_inline)) void Load(int T, __m256i* in, __m256i* dn) const {
    __m128i lo[8], hi[8];
    if (Inside(T)) {
      LoadHalf<true>(0, T, lo);
      LoadHalf<true>(8, T - 24, hi);
    } else {
      LoadHalf<false>(0, T, lo);
      LoadHalf<false>(8, T - 24, hi);
    }
    for (int j = 0; j < 8; ++j) in[j] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(lo[j], hi[j]));
    const __m128i bot = Words(m_bot, T - 3 - 3 * 15);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) dn[j] = Down(in[j], bot, j);
  }

  template <bool kInside>
  void StoreHalf(int base, int T, const __m128i* cols) const {
    __m128i x[8], r[4];
    for (int j = 0; j < 8; ++j) x[j] = cols[j];
    Transpose8x8(x, r);
    for (int i = 0; i < 4; ++i) {
      uint8_t* even = Row(base + 2 * i) + T - 6 * i;
      uint8_t* odd = Row(base + 2 * i + 1) + T - 6 * i - 3;
      if (kInside) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even), r[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(odd), _mm_srli_si128(r[i], 8));
      } else {
        StoreRowBytes(base + 2 * i, T - 6 * i, r[i]);
        StoreRowBytes(base + 2 * i + 1, T - 6 * i - 3, _mm_srli_si128(r[i], 8));
      }
    }
  }

  __attribute__((always_inline)) void Store(int T, const __m256i* out) const {
    // Column j as 16 bytes: rows 0 .. 7 low, rows 8 .. 15 high.
    __m128i lo[8], hi[8];
    for (int j = 0; j < 8; ++j) {
      const __m128i b = _mm_packus_epi16(_mm256_castsi256_si128(out[j]), _mm256_extracti128_si256(out[j], 1));
      lo[j] = b;
      hi[j] = _mm_srli_si128(b, 8);
    }
    if (Inside(T)) {
      StoreHalf<true>(0, T, lo);
      StoreHalf<true>(8, T - 24, hi);
    } else {
      StoreHalf<false>(0, T, lo);
      StoreHalf<false>(8, T - 24, hi);
    }
  }

  const int m_w;
  uint8_t* const m_rows;
  const uint8_t* const m_top;
  const uint8_t* const m_bot;
  const bool m_writePrefetch;
};

}  // namespace

void SpaceWave16_AVX2(uint8_t* plane, int w, int y0, const WaveSync& sync) { WaveBand16(plane, w, y0).Run(&sync); }

void SpacePlane_AVX2(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  int y = 1;
  for (; y + 16 <= h - 1; y += 16) WaveBand16(plane, w, y).Run();
  SpaceRows_SSE2(plane, w, h, y);
}

}  // namespace zc
