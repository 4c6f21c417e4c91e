// The spatial smoother with the row's independent work vectorised.  Within a
// row only the left neighbour is still to be decided when a pixel is reached
// (the row above is final, the row below and the right neighbour are input),
// so the seven other neighbours' sum and activity are computed 16 pixels at a
// time and only the left-neighbour chain runs pixel by pixel.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "denoise/denoise_kernels.h"

namespace zc {
namespace {

constexpr int kChunk = 256;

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
    auto half = [&](__m128i (*unpack)(__m128i, __m128i)) {
      __m128i s = _mm_add_epi16(unpack(n0, z), unpack(n1, z));
      s = _mm_add_epi16(s, _mm_add_epi16(unpack(n2, z), unpack(n3, z)));
      s = _mm_add_epi16(s, _mm_add_epi16(unpack(n4, z), unpack(n5, z)));
      s = _mm_add_epi16(s, _mm_add_epi16(unpack(n6, z), six));
      return _mm_add_epi16(s, _mm_slli_epi16(unpack(v, z), 2));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + i), half(_mm_unpacklo_epi8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + i + 8), half(_mm_unpackhi_epi8));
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

}  // namespace

void SpacePlane_SSE2(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  alignas(16) int16_t base[kChunk];
  alignas(16) uint8_t act[kChunk];
  for (int y = 1; y <= h - 2; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * w;
    const uint8_t* up = row - w;
    const uint8_t* dn = row + w;
    int left = row[0];
    for (int x0 = 1; x0 <= w - 2; x0 += kChunk) {
      const int n = (w - 1 - x0) < kChunk ? (w - 1 - x0) : kChunk;
      Prepare(up, row, dn, x0, n, w, base, act);
      uint8_t* p = row + x0;
      for (int i = 0; i < n; ++i) {
        const int v = p[i];
        const int d = act[i] + std::abs(v - left);
        // (base + left) / 12, exact below 8192.
        const int mean = ((base[i] + left) * 2731) >> 15;
        left = d < 80 ? mean : v;
        p[i] = static_cast<uint8_t>(left);
      }
    }
  }
}

}  // namespace zc
