// The spatial smoother in SSE2.  Bands of eight rows run as a wavefront in
// 16-bit lanes (WaveBand8); the fewer than eight rows left at the bottom run
// row by row: there only the left neighbour is still to be decided when a
// pixel is reached (the row above is final, the row below and the right
// neighbour are input), so the seven other neighbours' sum and activity are
// computed 16 pixels at a time and only the left-neighbour chain is serial.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "denoise/denoise_kernels.h"
#include "denoise/space_wave.h"

namespace zc {
namespace {

constexpr int kChunk = 64;

inline __m128i LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// For x in [x0, x0 + n): base = 4v + (seven neighbours) + 6, act = saturated
// sum of |v - N| over the seven.
void Prepare(const uint8_t* up, const uint8_t* row, const uint8_t* dn, int x0, int n, int w,
             int16_t* base, uint8_t* act) {
  int i = 0;
  const __m128i z = _mm_setzero_si128();
  const __m128i six = _mm_set1_epi16(6);
  // Vector loads reach x + 16, which must stay inside the row.
  for (; i + 16 <= n && x0 + i + 17 <= w; i += 16) {
    const int x = x0 + i;
    const __m128i v = LoadU(row + x);
    const __m128i n0 = LoadU(up + x - 1), n1 = LoadU(up + x), n2 = LoadU(up + x + 1);
    const __m128i n3 = LoadU(row + x + 1);
    const __m128i n4 = LoadU(dn + x - 1), n5 = LoadU(dn + x), n6 = LoadU(dn + x + 1);
    __m128i a = _mm_adds_epu8(AbsDiff(v, n0), AbsDiff(v, n1));
    a = _mm_adds_epu8(a, _mm_adds_epu8(AbsDiff(v, n2), AbsDiff(v, n3)));
    a = _mm_adds_epu8(a, _mm_adds_epu8(AbsDiff(v, n4), _mm_adds_epu8(AbsDiff(v, n5), AbsDiff(v, n6))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(act + i), a);
    // The unpack is passed as a lambda: an intrinsic has no address to take
    // in an unoptimised build.
    auto half = [&](auto unpack) {
      __m128i s = _mm_add_epi16(unpack(n0, z), unpack(n1, z));
      s = _mm_add_epi16(s, _mm_add_epi16(unpack(n2, z), unpack(n3, z)));
      s = _mm_add_epi16(s, _mm_add_epi16(unpack(n4, z), unpack(n5, z)));
      s = _mm_add_epi16(s, _mm_add_epi16(unpack(n6, z), six));
      return _mm_add_epi16(s, _mm_slli_epi16(unpack(v, z), 2));
    };
    const auto lo = [](__m128i p, __m128i q) { return _mm_unpacklo_epi8(p, q); };
    const auto hi = [](__m128i p, __m128i q) { return _mm_unpackhi_epi8(p, q); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + i), half(lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + i + 8), half(hi));
  }
  for (; i < n; ++i) {
    const int x = x0 + i;
    const int v = row[x];
    const int nb[7] = {up[x - 1], up[x], up[x + 1], row[x + 1], dn[x - 1], dn[x], dn[x + 1]};
    int s = 4 * v + 6, d = 0;
    for (int k = 0; k < 7; ++k) {
      s += nb[k];
      d += std::abs(v - nb[k]);
    }
    base[i] = static_cast<int16_t>(s);
    act[i] = static_cast<uint8_t>(d > 255 ? 255 : d);
  }
}

// The left-neighbour chain over one prepared run.
inline int Chain(uint8_t* p, const int16_t* base, const uint8_t* act, int n, int left) {
  for (int i = 0; i < n; ++i) {
    const int v = p[i];
    const int d = act[i] + std::abs(v - left);
    // (base + left) / 12, exact below 8192.
    const int mean = ((base[i] + left) * 2731) >> 15;
    left = d < 80 ? mean : v;
    p[i] = static_cast<uint8_t>(left);
  }
  return left;
}

// Rows yStart .. h - 2, kBand at a time, row j running kLag chunks behind row
// j - 1: by then the row above is final past the chunk's right end, so a
// chunk can be prepared in full, and the rows' chains are independent and run
// interleaved.
void RowChains(uint8_t* plane, int w, int h, int yStart) {
  constexpr int kBand = 4;
  constexpr int kLag = 2;
  alignas(16) int16_t base[kBand][kChunk];
  alignas(16) uint8_t act[kBand][kChunk];
  const int inner = w - 2;
  const int chunks = (inner + kChunk - 1) / kChunk;
  for (int y0 = yStart; y0 <= h - 2; y0 += kBand) {
    const int rows = (h - 1 - y0) < kBand ? (h - 1 - y0) : kBand;
    int left[kBand];
    uint8_t* row[kBand];
    for (int j = 0; j < rows; ++j) {
      row[j] = plane + static_cast<ptrdiff_t>(y0 + j) * w;
      left[j] = row[j][0];
    }
    for (int t = 0; t < chunks + kLag * (rows - 1); ++t) {
      int n[kBand];
      uint8_t* p[kBand];
      for (int j = 0; j < rows; ++j) {
        const int ch = t - kLag * j;
        n[j] = 0;
        p[j] = nullptr;
        if (ch < 0 || ch >= chunks) continue;
        const int x0 = 1 + ch * kChunk;
        n[j] = (inner - (x0 - 1)) < kChunk ? inner - (x0 - 1) : kChunk;
        p[j] = row[j] + x0;
        Prepare(row[j] - w, row[j], row[j] + w, x0, n[j], w, base[j], act[j]);
      }
      if (rows == kBand && n[0] == kChunk && n[1] == kChunk && n[2] == kChunk && n[3] == kChunk) {
        int l0 = left[0], l1 = left[1], l2 = left[2], l3 = left[3];
        for (int i = 0; i < kChunk; ++i) {
          l0 = Chain(p[0] + i, base[0] + i, act[0] + i, 1, l0);
          l1 = Chain(p[1] + i, base[1] + i, act[1] + i, 1, l1);
          l2 = Chain(p[2] + i, base[2] + i, act[2] + i, 1, l2);
          l3 = Chain(p[3] + i, base[3] + i, act[3] + i, 1, l3);
        }
        left[0] = l0;
        left[1] = l1;
        left[2] = l2;
        left[3] = l3;
      } else {
        for (int j = 0; j < rows; ++j)
          if (n[j]) left[j] = Chain(p[j], base[j], act[j], n[j], left[j]);
      }
    }
  }
}

// The wavefront over a band of eight rows.  Pixel (x, y) depends on (x - 1, y)
// and on (x - 1 .. x + 1, y - 1) as filtered, so all pixels with the same
// t = x + 2y can be computed together: lane k of a vector holds row y0 + k at
// column t - 2k.  IN_t / OUT_t are those skewed columns before and after
// filtering, as 16-bit lanes; each neighbour is one of a few recent vectors
// moved by one lane:
//   above-left, above, above-right = UP_{t-3}, UP_{t-2}, UP_{t-1},
//     UP_s = OUT_s shifted one lane down, lane 0 from row y0 - 1 at s + 2;
//   below-left, below, below-right = DN_{t+1}, DN_{t+2}, DN_{t+3},
//     DN_s = IN_s shifted one lane up, lane 7 from row y0 + 8 at s - 16;
//   left = OUT_{t-1}, right = IN_{t+1}.
// Skewed columns are moved in and out with 8 x 8 byte transposes.
class WaveBand8 {
 public:
  WaveBand8(uint8_t* plane, int w, int y0)
      : m_w(w), m_rows(plane + static_cast<ptrdiff_t>(y0) * w), m_top(m_rows - w),
        m_bot(m_rows + 8 * static_cast<ptrdiff_t>(w)) {}

  // With sync: before step T the band above must have finished step T + 16
  // (its last row is then final past every column this step reads, and it
  // has read this band's first row past every column this step writes).
  void Run(const WaveSync* sync = nullptr) {
    const int tEnd = m_w - 2 + 14;  // last step with an active lane
    if (sync) sync->Wait(1 + 16);
    __m128i in[16], dn[16];
    // Steps -2 .. 0 are before every lane's first pixel: OUT = IN there.
    Load(-7, in, dn);
    __m128i up3 = Up(in[5], -2), up2 = Up(in[6], -1), up1 = Up(in[7], 0);
    __m128i left = in[7];
    Load(1, in, dn);
    Load(9, in + 8, dn + 8);
    const __m128i six = _mm_set1_epi16(6), limit = _mm_set1_epi16(80), recip = _mm_set1_epi16(5462);
    for (int T = 1;; T += 8) {
      if (sync) sync->Wait(T + 16);
      const bool allActive = T - 14 >= 1 && T + 7 <= m_w - 2;
      __m128i out[8];
      for (int j = 0; j < 8; ++j) {
        const __m128i v = in[j];
        // The two neighbours from the previous step (left, above-right) are
        // added last: they sit on the step-to-step dependency chain.
        auto absDiff = [&](__m128i x) { return _mm_sub_epi16(_mm_max_epi16(v, x), _mm_min_epi16(v, x)); };
        const __m128i n[6] = {up3, up2, in[j + 1], dn[j + 1], dn[j + 2], dn[j + 3]};
        __m128i sum = _mm_add_epi16(_mm_slli_epi16(v, 2), six);
        __m128i act = _mm_setzero_si128();
        for (int k = 0; k < 6; ++k) {
          sum = _mm_add_epi16(sum, n[k]);
          act = _mm_add_epi16(act, absDiff(n[k]));
        }
        sum = _mm_add_epi16(sum, _mm_add_epi16(left, up1));
        act = _mm_add_epi16(act, _mm_add_epi16(absDiff(left), absDiff(up1)));
        __m128i smooth = _mm_cmplt_epi16(act, limit);
        if (!allActive) smooth = _mm_and_si128(smooth, LaneMask(T + j));
        // sum / 12 = (sum * 2731) >> 15 = (sum * 5462) >> 16 for sum < 8192.
        const __m128i mean = _mm_mulhi_epu16(sum, recip);
        const __m128i o = _mm_or_si128(_mm_and_si128(smooth, mean), _mm_andnot_si128(smooth, v));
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
      if (sync && ((T - 1) & 31) == 24) sync->Publish(T);  // every fourth step
    }
  }

 private:
  // Whole 8 x 8 skewed block inside the rows: columns T - 14 .. T + 7.
  bool Inside(int T) const { return T - 14 >= 0 && T + 7 <= m_w - 1; }
  int TopAt(int c) const { return c >= 0 && c < m_w ? m_top[c] : 0; }
  int BotAt(int c) const { return c >= 0 && c < m_w ? m_bot[c] : 0; }
  uint8_t* Row(int k) const { return m_rows + static_cast<ptrdiff_t>(k) * m_w; }

  __m128i Up(__m128i out, int s) const { return _mm_insert_epi16(_mm_slli_si128(out, 2), TopAt(s + 2), 0); }

  __m128i LaneMask(int t) const {
    alignas(16) int16_t m[8];
    for (int k = 0; k < 8; ++k) {
      const int x = t - 2 * k;
      m[k] = static_cast<int16_t>(x >= 1 && x <= m_w - 2 ? -1 : 0);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
  }

  // IN_T .. IN_{T+7} and DN_T .. DN_{T+7}.
  void Load(int T, __m128i* in, __m128i* dn) const {
    const __m128i z = _mm_setzero_si128();
    if (Inside(T)) {
      __m128i r[8];
      for (int k = 0; k < 8; ++k) r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Row(k) + T - 2 * k));
      const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
      const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
      const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
      const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
      const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                            _mm_unpackhi_epi32(b1, b3)};
      for (int i = 0; i < 4; ++i) {
        in[2 * i] = _mm_unpacklo_epi8(c[i], z);
        in[2 * i + 1] = _mm_unpackhi_epi8(c[i], z);
      }
    } else {
      alignas(16) int16_t tmp[8][8];
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k) {
          const int x = T + j - 2 * k;
          tmp[j][k] = static_cast<int16_t>(x >= 0 && x < m_w ? Row(k)[x] : 0);
        }
      for (int j = 0; j < 8; ++j) in[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(tmp[j]));
    }
    for (int j = 0; j < 8; ++j) dn[j] = _mm_insert_epi16(_mm_srli_si128(in[j], 2), BotAt(T + j - 16), 7);
  }

  // Writes OUT_T .. OUT_{T+7} back to the rows (columns 1 .. w - 2 only
  // change: other lanes hold their input).
  void Store(int T, const __m128i* out) const {
    if (Inside(T)) {
      __m128i x[8];
      for (int i = 0; i < 4; ++i) {
        const __m128i c = _mm_packus_epi16(out[2 * i], out[2 * i + 1]);
        x[2 * i] = c;
        x[2 * i + 1] = _mm_srli_si128(c, 8);
      }
      const __m128i a0 = _mm_unpacklo_epi8(x[0], x[1]), a1 = _mm_unpacklo_epi8(x[2], x[3]);
      const __m128i a2 = _mm_unpacklo_epi8(x[4], x[5]), a3 = _mm_unpacklo_epi8(x[6], x[7]);
      const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
      const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
      const __m128i r[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                            _mm_unpackhi_epi32(b1, b3)};
      for (int i = 0; i < 4; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Row(2 * i) + T - 4 * i), r[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Row(2 * i + 1) + T - 4 * i - 2), _mm_srli_si128(r[i], 8));
      }
    } else {
      alignas(16) int16_t tmp[8][8];
      for (int j = 0; j < 8; ++j) _mm_store_si128(reinterpret_cast<__m128i*>(tmp[j]), out[j]);
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k) {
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

void SpaceRows_SSE2(uint8_t* plane, int w, int h, int yStart) {
  int y = yStart;
  for (; y + 8 <= h - 1; y += 8) WaveBand8(plane, w, y).Run();
  RowChains(plane, w, h, y);
}

void SpaceWave8_SSE2(uint8_t* plane, int w, int y0, const WaveSync& sync) { WaveBand8(plane, w, y0).Run(&sync); }

void SpacePlane_SSE2(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  SpaceRows_SSE2(plane, w, h, 1);
}

}  // namespace zc
