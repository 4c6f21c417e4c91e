// Types 1, 7 and 11 in 512-bit lanes, 64 pixels per step, the curves as byte
// permutes on channel planes.  Type 11 takes its mask step on blue and red in
// the 16-bit halves of each pixel and gathers just those two planes for the
// input curves; the ramp value and the three output curves follow on the
// planes, which are interleaved back.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blocks_avx512.h"
#include "effects/curve_effects_kernels.h"
#include "effects/curve_effects_tables.h"

namespace zc {

namespace {

using avx512::ByteTable;

// Bytes 0 and 2 of the 32 pixels of two vectors: byte 0 to the low half,
// byte 2 to the high half.
inline __m512i BlueRedIndex() {
  alignas(64) uint8_t idx[64];
  for (int i = 0; i < 32; ++i) {
    idx[i] = static_cast<uint8_t>(64 * (i / 16) + 4 * (i % 16));
    idx[32 + i] = static_cast<uint8_t>(64 * (i / 16) + 4 * (i % 16) + 2);
  }
  return _mm512_load_si512(idx);
}

// The colour planes of 64 pixels through one curve each, the fourth byte
// kept.
struct ColourCurves {
  ByteTable c[3];
  avx512::PlaneShuffles sh;
};

inline ColourCurves MakeColourCurves(const CurveTable& b, const CurveTable& g, const CurveTable& r) {
  return {{avx512::MakeByteTable(b.v), avx512::MakeByteTable(g.v), avx512::MakeByteTable(r.v)},
          avx512::MakePlaneShuffles()};
}

inline void ApplyColourCurves(__m512i* v, const ColourCurves& k) { avx512::CurvesOnPlanes(v, k.sh, k.c, 3); }

}  // namespace

void Curve1Pixels_AVX512(uint8_t* frame, size_t n) {
  const ColourCurves k = MakeColourCurves(curvefx::kCurve1B, curvefx::kCurve1G, curvefx::kCurve1R);
  const uint8_t* const masks[3] = {nullptr, nullptr, nullptr};
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t*, const uint8_t*, const uint8_t*) {
    __m512i v[4];
    for (int j = 0; j < 4; ++j) v[j] = avx512::LoadU(f + 64 * j);
    ApplyColourCurves(v, k);
    for (int j = 0; j < 4; ++j) avx512::StoreU(f + 64 * j, v[j]);
  });
}

// The screen on all four bytes as the product of the inverted bytes, then
// the curves on the colour planes.
void Curve7Pixels_AVX512(uint8_t* frame, const uint8_t* mask, size_t n) {
  const ColourCurves k = MakeColourCurves(curvefx::kCurve7B, curvefx::kCurve7G, curvefx::kCurve7R);
  const uint8_t* const masks[3] = {mask, nullptr, nullptr};
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t* m, const uint8_t*, const uint8_t*) {
    __m512i v[4];
    for (int j = 0; j < 4; ++j)
      v[j] = avx512::Not(avx512::ProductBytes(avx512::Not(avx512::LoadU(f + 64 * j)), avx512::Not(avx512::LoadU(m + 64 * j))));
    ApplyColourCurves(v, k);
    for (int j = 0; j < 4; ++j) avx512::StoreU(f + 64 * j, v[j]);
  });
}

// Mix(Multiply(c, mc), 80, c, 48) for c blue and red: the product of the low
// bytes of each 16-bit half, then (product >> 8) | (c << 8) by one double
// shift, and the mix as one multiply-add of those two bytes.
void Curve11Pixels_AVX512(uint8_t* frame, const uint8_t* mask, size_t n) {
  const ByteTable inB = avx512::MakeByteTable(curvefx::kCurve11InB.v);
  const ByteTable inR = avx512::MakeByteTable(curvefx::kCurve11InR.v);
  const ByteTable outB = avx512::MakeByteTable(curvefx::kCurve11OutB.v);
  const ByteTable outG = avx512::MakeByteTable(curvefx::kCurve11OutG.v);
  const ByteTable outR = avx512::MakeByteTable(curvefx::kCurve11OutR.v);
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  const __m512i blueRed = BlueRedIndex();
  const __m512i lowBytes = avx512::Words(0x00FF);
  const __m512i wMask = avx512::MixWeights(80, 48), wRamp = avx512::MixWeights(25, 103);
  const uint8_t* const masks[3] = {mask, nullptr, nullptr};
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t* m, const uint8_t*, const uint8_t*) {
    __m512i x[4];
    for (int j = 0; j < 4; ++j) {
      const __m512i c = _mm512_and_si512(avx512::LoadU(f + 64 * j), lowBytes);
      const __m512i mc = _mm512_and_si512(avx512::LoadU(m + 64 * j), lowBytes);
      const __m512i pc = _mm512_shrdi_epi16(_mm512_mullo_epi16(c, mc), c, 8);
      x[j] = _mm512_srli_epi16(_mm512_maddubs_epi16(pc, wMask), 7);
    }
    const __m512i a = _mm512_permutex2var_epi8(x[0], blueRed, x[1]);
    const __m512i b = _mm512_permutex2var_epi8(x[2], blueRed, x[3]);
    const __m512i blue = avx512::Lookup(avx512::ShuffleLanes<0x44>(a, b), inB);
    const __m512i red = avx512::Lookup(avx512::ShuffleLanes<0xEE>(a, b), inR);
    const __m512i v = avx512::MixBytes(blue, red, wRamp);
    avx512::Planes p;
    p.c[0] = avx512::Lookup(v, outB);
    p.c[1] = avx512::Lookup(v, outG);
    p.c[2] = avx512::Lookup(v, outR);
    p.c[3] = avx512::Bytes(255);
    avx512::FromPlanes(p, sh, x);
    for (int j = 0; j < 4; ++j) avx512::StoreU(f + 64 * j, x[j]);
  });
}

const CurveKernels kCurveAvx512 = {SimdLevel::kAvx512, Curve1Pixels_AVX512, Curve7Pixels_AVX512, Curve11Pixels_AVX512};

}  // namespace zc
