// Types 2, 4 and 8 in 512-bit lanes, 64 pixels per step: the channels moved
// apart into planes for their curves (one two-register byte permute per half
// table), back, and the mask blends on the interleaved bytes.  Also the
// 512-bit run table of the six run types.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"
#include "effects/blocks_avx512.h"

namespace zc {
namespace fxk {

namespace {

using avx512::ByteTable;
using avx512::LoadU;
using avx512::StoreU;

struct InvertedCurves {
  CurveTable b, g, r, a;
};

// Type 4's overlay of (32, 73, 170, 255) at 20/128 followed by the curve, per
// channel (the fourth byte: the overlay with 255, no curve), inverted for the
// screens that follow.
constexpr InvertedCurves MakeType4Tables() {
  InvertedCurves t{};
  for (int c = 0; c < 256; ++c) {
    auto step1 = [c](int k) { return ClampByte((c * 108 + Overlay(c, k) * 20) >> 7); };
    t.b.v[c] = static_cast<uint8_t>(255 - blend::Curve4B[step1(blend::OverlayColor4[0])]);
    t.g.v[c] = static_cast<uint8_t>(255 - blend::Curve4G[step1(blend::OverlayColor4[1])]);
    t.r.v[c] = static_cast<uint8_t>(255 - blend::Curve4R[step1(blend::OverlayColor4[2])]);
    t.a.v[c] = static_cast<uint8_t>(255 - step1(blend::OverlayColor4[3]));
  }
  return t;
}

constexpr InvertedCurves kType4 = MakeType4Tables();

// Type 8's curve raised to the floor colour (171, 68, 0); the fourth byte
// becomes 255.
constexpr InvertedCurves MakeType8Tables() {
  InvertedCurves t{};
  for (int c = 0; c < 256; ++c) {
    t.b.v[c] = static_cast<uint8_t>(Lighten(blend::Curve8[c], blend::FloorColor8[0]));
    t.g.v[c] = static_cast<uint8_t>(Lighten(blend::Curve8[c], blend::FloorColor8[1]));
    t.r.v[c] = static_cast<uint8_t>(Lighten(blend::Curve8[c], blend::FloorColor8[2]));
  }
  return t;
}

constexpr InvertedCurves kType8 = MakeType8Tables();

}  // namespace

// The fourth byte starts from A itself (no curve).
void Type2Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const ByteTable tables[3] = {avx512::MakeByteTable(blend::Curve2B.v), avx512::MakeByteTable(blend::Curve2G.v),
                                avx512::MakeByteTable(blend::Curve2R.v)};
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  const __m512i w = avx512::MixWeights(78, 50);
  struct Curved {
    __m512i v[4];
  };
  const auto curves = [&](const uint8_t* f, const uint8_t*, const uint8_t*, const uint8_t*) {
    Curved t;
    for (int j = 0; j < 4; ++j) t.v[j] = LoadU(f + 64 * j);
    avx512::CurvesOnPlanes(t.v, sh, tables, 3);
    return t;
  };
  const auto blends = [&](const Curved& t, uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    // Each blend over all four vectors before the next.
    __m512i x[4];
    for (int j = 0; j < 4; ++j) x[j] = avx512::MixBytes(t.v[j], avx512::OverlayBytes(t.v[j], LoadU(m0 + 64 * j)), w);
    for (int j = 0; j < 4; ++j) StoreU(f + 64 * j, avx512::MixBytes(x[j], avx512::OverlayBytes(x[j], LoadU(m1 + 64 * j)), w));
  };
  avx512::RunStagedSteps<64>(frame, masks, n, curves, blends);
}

// Step 1 and the curve as one inverted table per channel, then both screens
// as products of inverted values.
void Type4Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const ByteTable t[4] = {avx512::MakeByteTable(kType4.b.v), avx512::MakeByteTable(kType4.g.v),
                          avx512::MakeByteTable(kType4.r.v), avx512::MakeByteTable(kType4.a.v)};
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    __m512i v[4];
    for (int j = 0; j < 4; ++j) v[j] = LoadU(f + 64 * j);
    avx512::CurvesOnPlanes(v, sh, t, 4);
    for (int j = 0; j < 4; ++j) {
      const __m512i s = avx512::ProductBytes(v[j], avx512::Not(LoadU(m0 + 64 * j)));
      StoreU(f + 64 * j, avx512::Not(avx512::ProductBytes(s, avx512::Not(LoadU(m1 + 64 * j)))));
    }
  });
}

// The floored curve, then Darken(Mix(Multiply(m0, t), 50, t, 78), m1).
void Type8Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const ByteTable t[3] = {avx512::MakeByteTable(kType8.b.v), avx512::MakeByteTable(kType8.g.v),
                          avx512::MakeByteTable(kType8.r.v)};
  const __m512i fourth = avx512::Bytes(blend::FloorColor8[3]);
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  const __m512i w = avx512::MixWeights(50, 78);
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    __m512i v[4];
    for (int j = 0; j < 4; ++j) v[j] = LoadU(f + 64 * j);
    avx512::CurvesOnPlanes(v, sh, t, 3, &fourth);
    for (int j = 0; j < 4; ++j) {
      const __m512i x = avx512::MixBytes(avx512::ProductBytes(LoadU(m0 + 64 * j), v[j]), v[j], w);
      StoreU(f + 64 * j, _mm512_min_epu8(x, LoadU(m1 + 64 * j)));
    }
  });
}

const RunKernels kRunAvx512 = {SimdLevel::kAvx512,
                               {nullptr, nullptr, Type2Avx512, nullptr, Type4Avx512, Type5Avx512, nullptr, nullptr,
                                Type8Avx512, Type9Avx512, Type10Avx512}};

}  // namespace fxk
}  // namespace zc
