// The spatial smoother's wavefront over sixteen rows at once (AVX2): the
// eight-row scheme of the SSE2 file with lane k of a 256-bit vector holding
// row y0 + k at column t - 2k.  Leftover rows go to the SSE2 path.
#include <immintrin.h>

#include <cstdint>

#include "denoise/denoise_kernels.h"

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
        m_bot(m_rows + 16 * static_cast<intptr_t>(w)) {}

  void Run() {
    const int tEnd = m_w - 2 + 30;  // last step with an active lane
    __m256i in[16], dn[16];
    Load(-7, in, dn);  // steps before every lane's first pixel: OUT = IN
    __m256i up3 = Up(in[5], -2), up2 = Up(in[6], -1), up1 = Up(in[7], 0);
    __m256i left = in[7];
    Load(1, in, dn);
    Load(9, in + 8, dn + 8);
    const __m256i six = _mm256_set1_epi16(6), limit = _mm256_set1_epi16(80);
    const __m256i recip = _mm256_set1_epi16(5462);
    for (int T = 1;; T += 8) {
      const bool allActive = T - 30 >= 1 && T + 7 <= m_w - 2;
      __m256i out[8];
      for (int j = 0; j < 8; ++j) {
        const __m256i v = in[j];
        // The two neighbours from the previous step (left, above-right) are
        // added last: they sit on the step-to-step dependency chain.
        const __m256i n[6] = {up3, up2, in[j + 1], dn[j + 1], dn[j + 2], dn[j + 3]};
        __m256i sum = _mm256_add_epi16(_mm256_slli_epi16(v, 2), six);
        __m256i act = _mm256_setzero_si256();
        for (int k = 0; k < 6; ++k) {
          sum = _mm256_add_epi16(sum, n[k]);
          act = _mm256_add_epi16(act, _mm256_abs_epi16(_mm256_sub_epi16(v, n[k])));
        }
        sum = _mm256_add_epi16(sum, _mm256_add_epi16(left, up1));
        act = _mm256_add_epi16(act, _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(v, left)),
                                                     _mm256_abs_epi16(_mm256_sub_epi16(v, up1))));
        __m256i smooth = _mm256_cmpgt_epi16(limit, act);
        if (!allActive) smooth = _mm256_and_si256(smooth, LaneMask(T + j));
        // sum / 12 = (sum * 5462) >> 16 for sum < 8192.
        const __m256i o = _mm256_blendv_epi8(v, _mm256_mulhi_epu16(sum, recip), smooth);
        out[j] = o;
        left = o;
        up3 = up2;
        up2 = up1;
        up1 = Up(o, T + j);
      }
      Store(T, out);
      if (T + 8 > tEnd) break;
      for (int j = 0; j < 8; ++j) {
        in[j] = in[j + 8];
        dn[j] = dn[j + 8];
      }
      Load(T + 16, in + 8, dn + 8);
    }
  }

 private:
  bool Inside(int T) const { return T - 30 >= 0 && T + 7 <= m_w - 1; }
  int TopAt(int c) const { return c >= 0 && c < m_w ? m_top[c] : 0; }
  int BotAt(int c) const { return c >= 0 && c < m_w ? m_bot[c] : 0; }
  uint8_t* Row(int k) const { return m_rows + static_cast<intptr_t>(k) * m_w; }

  // One lane down (lane k takes lane k - 1), lane 0 from the row above.
  __m256i Up(__m256i out, int s) const {
    const __m256i shifted = _mm256_alignr_epi8(out, _mm256_permute2x128_si256(out, out, 0x08), 14);
    return _mm256_or_si256(shifted, _mm256_zextsi128_si256(_mm_cvtsi32_si128(TopAt(s + 2))));
  }
  // One lane up (lane k takes lane k + 1), lane 15 from the row below.
  __m256i Down(__m256i in, int s) const {
    const __m256i shifted = _mm256_alignr_epi8(_mm256_permute2x128_si256(in, in, 0x81), in, 2);
    return _mm256_insert_epi16(shifted, static_cast<int16_t>(BotAt(s - 32)), 15);
  }

  __m256i LaneMask(int t) const {
    alignas(32) int16_t m[16];
    for (int k = 0; k < 16; ++k) {
      const int x = t - 2 * k;
      m[k] = static_cast<int16_t>(x >= 1 && x <= m_w - 2 ? -1 : 0);
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
  }

  // Eight skewed columns of rows base .. base + 7 starting at step T.
  void LoadHalf(int base, int T, __m128i* cols) const {
    __m128i r[8], c[4];
    for (int k = 0; k < 8; ++k)
      r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Row(base + k) + T - 2 * k));
    Transpose8x8(r, c);
    for (int i = 0; i < 4; ++i) {
      cols[2 * i] = c[i];
      cols[2 * i + 1] = _mm_srli_si128(c[i], 8);
    }
  }

  void Load(int T, __m256i* in, __m256i* dn) const {
    if (Inside(T)) {
      __m128i lo[8], hi[8];
      LoadHalf(0, T, lo);
      LoadHalf(8, T - 16, hi);
      for (int j = 0; j < 8; ++j)
        in[j] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(lo[j], hi[j]));
    } else {
      alignas(32) int16_t tmp[8][16];
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 16; ++k) {
          const int x = T + j - 2 * k;
          tmp[j][k] = static_cast<int16_t>(x >= 0 && x < m_w ? Row(k)[x] : 0);
        }
      for (int j = 0; j < 8; ++j) in[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tmp[j]));
    }
    for (int j = 0; j < 8; ++j) dn[j] = Down(in[j], T + j);
  }

  void StoreHalf(int base, int T, const __m128i* cols) const {
    __m128i x[8], r[4];
    for (int j = 0; j < 8; ++j) x[j] = cols[j];
    Transpose8x8(x, r);
    for (int i = 0; i < 4; ++i) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Row(base + 2 * i) + T - 4 * i), r[i]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Row(base + 2 * i + 1) + T - 4 * i - 2), _mm_srli_si128(r[i], 8));
    }
  }

  void Store(int T, const __m256i* out) const {
    if (Inside(T)) {
      // Column j as 16 bytes: rows 0 .. 7 low, rows 8 .. 15 high.
      __m128i lo[8], hi[8];
      for (int j = 0; j < 8; ++j) {
        const __m128i b = _mm_packus_epi16(_mm256_castsi256_si128(out[j]), _mm256_extracti128_si256(out[j], 1));
        lo[j] = b;
        hi[j] = _mm_srli_si128(b, 8);
      }
      StoreHalf(0, T, lo);
      StoreHalf(8, T - 16, hi);
    } else {
      alignas(32) int16_t tmp[8][16];
      for (int j = 0; j < 8; ++j) _mm256_store_si256(reinterpret_cast<__m256i*>(tmp[j]), out[j]);
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 16; ++k) {
          const int x = T + j - 2 * k;
          if (x >= 1 && x <= m_w - 2) Row(k)[x] = static_cast<uint8_t>(tmp[j][k]);
        }
    }
  }

  const int m_w;
  uint8_t* const m_rows;
  const uint8_t* const m_top;
  const uint8_t* const m_bot;
};

}  // namespace

void SpacePlane_AVX2(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  int y = 1;
  for (; y + 16 <= h - 1; y += 16) WaveBand16(plane, w, y).Run();
  SpaceRows_SSE2(plane, w, h, y);
}

}  // namespace zc
