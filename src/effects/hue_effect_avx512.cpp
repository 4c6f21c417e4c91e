// Type 10 in 512-bit lanes, 64 pixels per step (four vectors, each step over
// all four before the next): the colour pass in 32-bit lanes as in the
// 256-bit kernel, then Overlay with mask 1 and Screen with mask 2 on bytes;
// the fourth byte becomes 255.
//
// For every map entry RgbToHsv produces (H < 4096, S <= 4096) and V = 16 v
// every intermediate stays below 2^31, and S = 0 needs no case of its own:
// it makes lo = mid = hi.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blend_effects_kernels.h"
#include "effects/blocks_avx512.h"

namespace zc {
namespace fxk {

namespace {

// The 32-bit forms GCC 12 does not warn about (see blocks_avx512.h).
constexpr __mmask16 kAll = 0xFFFF;
inline __m512i Srli32(__m512i v, unsigned n) { return _mm512_maskz_srli_epi32(kAll, v, n); }
inline __m512i Srai32(__m512i v, unsigned n) { return _mm512_maskz_srai_epi32(kAll, v, n); }
inline __m512i Slli32(__m512i v, unsigned n) { return _mm512_maskz_slli_epi32(kAll, v, n); }
inline __m512i Max32(__m512i a, __m512i b) { return _mm512_maskz_max_epi32(kAll, a, b); }
inline __m512i Abs32(__m512i v) { return _mm512_maskz_abs_epi32(kAll, v); }
inline __m512i Dwords(int v) { return _mm512_set1_epi32(v); }

struct HueConsts {
  __m512i controls, laneOffset;
};

inline HueConsts MakeHueConsts() {
  //               (blue, green, red) source per sector: 0 lo, 1 mid, 2 hi
  alignas(64) const uint32_t controls[16] = {0x80020100, 0x80010200, 0x80000201, 0x80000102, 0x80010002, 0x80020001,
                                             0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000,
                                             0x80000000, 0x80000000, 0x80000000, 0x80000000};
  alignas(64) uint32_t offsets[16];
  for (int i = 0; i < 16; ++i) offsets[i] = 0x04040404u * static_cast<uint32_t>(i % 4);
  return {_mm512_load_si512(controls), _mm512_load_si512(offsets)};
}

// HsvToRgb(hs, 16 max(B, G, R)) for sixteen pixels, the fourth byte kept.
inline __m512i ColourPass(__m512i px, __m512i hs, const HueConsts& k) {
  const __m512i byte = Dwords(0xFF);
  const __m512i b = _mm512_and_si512(px, byte);
  const __m512i g = _mm512_and_si512(Srli32(px, 8), byte);
  const __m512i r = _mm512_and_si512(Srli32(px, 16), byte);
  const __m512i hi = Max32(b, Max32(g, r));
  const __m512i v = Slli32(hi, 4);
  const __m512i h = _mm512_and_si512(hs, Dwords(0xFFFF));
  const __m512i s = Srli32(hs, 16);
  const __m512i t = _mm512_mullo_epi32(h, Dwords(6));
  const __m512i sector = Srli32(t, 12);
  const __m512i base = Slli32(Srli32(sector, 1), 13);
  const __m512i c4096 = Dwords(4096);
  const __m512i f = _mm512_sub_epi32(c4096, Abs32(_mm512_sub_epi32(_mm512_sub_epi32(t, base), c4096)));
  const __m512i chroma = Srai32(_mm512_mullo_epi32(v, s), 12);
  const __m512i white = _mm512_mullo_epi32(_mm512_sub_epi32(c4096, s), v);
  const __m512i lo = Srai32(white, 16);
  const __m512i mid =
      Srai32(_mm512_add_epi32(Srai32(_mm512_add_epi32(_mm512_mullo_epi32(f, chroma), white), 12), Dwords(8)), 4);
  // lo, mid and hi as bytes 0, 1, 2 of each lane, then one byte shuffle per
  // lane picks blue, green and red by the sector (0 .. 5 for every map entry
  // RgbToHsv produces; 6 and 7 give lo throughout).
  const __m512i packed = _mm512_ternarylogic_epi32(lo, Slli32(mid, 8), Slli32(hi, 16), 0xFE);  // lo | mid | hi
  const __m512i control = _mm512_add_epi8(_mm512_maskz_permutexvar_epi32(kAll, sector, k.controls), k.laneOffset);
  const __m512i fourth = avx512::AndNot(Dwords(0x00FFFFFF), px);
  return _mm512_or_si512(_mm512_shuffle_epi8(packed, control), fourth);
}

}  // namespace

void Type10Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const HueConsts k = MakeHueConsts();
  const __m512i fourth = Dwords(static_cast<int>(0xFF000000u));
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t* map, const uint8_t* m1, const uint8_t* m2) {
    __m512i x[4];
    for (int j = 0; j < 4; ++j) x[j] = ColourPass(avx512::LoadU(f + 64 * j), avx512::LoadU(map + 64 * j), k);
    for (int j = 0; j < 4; ++j) x[j] = avx512::OverlayBytes(x[j], avx512::LoadU(m1 + 64 * j));
    for (int j = 0; j < 4; ++j) {
      // Screen(x, c) = 255 - ((255 - x) (255 - c) >> 8), with the fourth byte set.
      const __m512i is = avx512::ProductBytes(avx512::Not(x[j]), avx512::Not(avx512::LoadU(m2 + 64 * j)));
      avx512::StoreU(f + 64 * j, _mm512_ternarylogic_epi32(is, fourth, fourth, 0xCF));  // ~is | fourth
    }
  });
}

}  // namespace fxk
}  // namespace zc
