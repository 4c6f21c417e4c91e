// Type 10 in 256-bit lanes, eight pixels per step: the colour pass in 32-bit
// lanes (multiplications and shifts only), then Overlay with mask 1 and
// Screen with mask 2 on bytes; the fourth byte becomes 255.
//
// For every map entry RgbToHsv produces (H < 4096, S <= 4096) and V = 16 v
// every intermediate stays below 2^31, and S = 0 needs no case of its own:
// it makes lo = mid = hi.
#include "frame/intrin.h"
#include <cstdint>
#include <cstring>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

namespace {

// HsvToRgb(hs, 16 max(B, G, R)) for eight pixels, the fourth byte kept.
inline __m256i ColourPass(__m256i px, __m256i hs) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i b = _mm256_and_si256(px, byte);
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte);
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), byte);
  const __m256i hi = _mm256_max_epi32(b, _mm256_max_epi32(g, r));
  const __m256i v = _mm256_slli_epi32(hi, 4);
  const __m256i h = _mm256_and_si256(hs, _mm256_set1_epi32(0xFFFF));
  const __m256i s = _mm256_srli_epi32(hs, 16);
  const __m256i t = _mm256_mullo_epi32(h, _mm256_set1_epi32(6));
  const __m256i sector = _mm256_srli_epi32(t, 12);
  const __m256i base = _mm256_slli_epi32(_mm256_srli_epi32(sector, 1), 13);
  const __m256i c4096 = _mm256_set1_epi32(4096);
  const __m256i f = _mm256_sub_epi32(c4096, _mm256_abs_epi32(_mm256_sub_epi32(_mm256_sub_epi32(t, base), c4096)));
  const __m256i chroma = _mm256_srai_epi32(_mm256_mullo_epi32(v, s), 12);
  const __m256i white = _mm256_mullo_epi32(_mm256_sub_epi32(c4096, s), v);
  const __m256i lo = _mm256_srai_epi32(white, 16);
  const __m256i mid = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(f, chroma), white), 12),
                       _mm256_set1_epi32(8)),
      4);
  // lo, mid and hi as bytes 0, 1, 2 of each lane, then one byte shuffle per
  // lane picks blue, green and red by the sector (0 .. 5 for every map entry
  // RgbToHsv produces): the control comes from an eight-entry table indexed
  // by the sector's low three bits (6 and 7 give lo throughout), plus the
  // lane's byte offset within its 128-bit half.
  const __m256i packed = _mm256_or_si256(lo, _mm256_or_si256(_mm256_slli_epi32(mid, 8), _mm256_slli_epi32(hi, 16)));
  //                         (blue, green, red) source per sector: 0 lo, 1 mid, 2 hi
  const __m256i controls = _mm256_setr_epi32(0x80020100, 0x80010200, 0x80000201, 0x80000102, 0x80010002, 0x80020001,
                                             static_cast<int>(0x80000000), static_cast<int>(0x80000000));
  const __m256i laneOffset = _mm256_setr_epi32(0, 0x04040404, 0x08080808, 0x0C0C0C0C, 0, 0x04040404, 0x08080808,
                                               0x0C0C0C0C);
  const __m256i control = _mm256_add_epi8(_mm256_permutevar8x32_epi32(controls, sector), laneOffset);
  const __m256i fourth = _mm256_andnot_si256(_mm256_set1_epi32(0x00FFFFFF), px);
  return _mm256_or_si256(_mm256_shuffle_epi8(packed, control), fourth);
}

}  // namespace

void Type10Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  avx2fx::Run8(frame, masks, n, [](uint8_t* f, const uint8_t* map, const uint8_t* m1, const uint8_t* m2) {
    const __m256i x = ColourPass(avx2fx::LoadU(f), avx2fx::LoadU(map));
    const __m256i b = avx2fx::LoadU(m1);
    const __m256i c = avx2fx::LoadU(m2);
    const __m256i y = avx2::ScreenBytes(avx2::OverlayBytes(x, b), c);
    avx2fx::StoreU(f, _mm256_or_si256(y, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  });
}

}  // namespace fxk
}  // namespace zc
