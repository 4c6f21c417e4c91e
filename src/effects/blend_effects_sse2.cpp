// 128-bit forms of types 2, 4 and 8: whole pixels in 16-bit lanes, four
// pixels per step.  The per-channel table steps (curves, and for types 4 and 8
// the fixed-colour step folded into the curve) are byte reads between the
// vector steps.  Also the choice of level for all six types: the MMX-, SSE-
// and SSE2-named variants give the same bytes, so each runs the best level
// the processor has (the 256-bit forms are in the *_avx2.cpp files).
#include "frame/intrin.h"

#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blend_effects_simd.h"
#include "effects/blocks_sse2.h"
#include "effects/pixel_count.h"
#include "frame/cpu.h"

namespace zc {

namespace {

using fxrun::kRunPixels;
using fxrun::LoadA;
using fxrun::LoadU;
using fxrun::StoreA;
using fxrun::StoreU;

struct FoldedCurves {
  CurveTable b, g, r, a;
};

// Type 4: the fixed-colour overlay followed by the curve, per channel; the
// fourth byte takes the overlay with 255 and no curve.
constexpr FoldedCurves MakeType4Tables() {
  FoldedCurves t{};
  for (int c = 0; c < 256; ++c) {
    auto step1 = [c](int k) { return ClampByte((c * 108 + Overlay(c, k) * 20) >> 7); };
    t.b.v[c] = blend::Curve4B[step1(blend::OverlayColor4[0])];
    t.g.v[c] = blend::Curve4G[step1(blend::OverlayColor4[1])];
    t.r.v[c] = blend::Curve4R[step1(blend::OverlayColor4[2])];
    t.a.v[c] = static_cast<uint8_t>(step1(blend::OverlayColor4[3]));
  }
  return t;
}

// Type 8: the curve raised to the floor colour; the fourth byte becomes 255.
constexpr FoldedCurves MakeType8Tables() {
  FoldedCurves t{};
  for (int c = 0; c < 256; ++c) {
    t.b.v[c] = static_cast<uint8_t>(Lighten(blend::Curve8[c], blend::FloorColor8[0]));
    t.g.v[c] = static_cast<uint8_t>(Lighten(blend::Curve8[c], blend::FloorColor8[1]));
    t.r.v[c] = static_cast<uint8_t>(Lighten(blend::Curve8[c], blend::FloorColor8[2]));
    t.a.v[c] = blend::FloorColor8[3];
  }
  return t;
}

constexpr FoldedCurves kType4 = MakeType4Tables();
constexpr FoldedCurves kType8 = MakeType8Tables();

// Mix(t, 78, Overlay(t, m), 50) on eight lanes.
inline __m128i OverlayMix50(__m128i t, __m128i m) {
  return sse2::Mix16(t, sse2::Const16(78), sse2::Overlay16(t, m), sse2::Const16(50));
}

void Run2(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*, int count) {
  alignas(16) uint8_t t[4 * kRunPixels];
  fxrun::LookupRun(t, f, count, blend::Curve2B.data(), blend::Curve2G.data(), blend::Curve2R.data(), nullptr);
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadA(t + p);
    const __m128i a = LoadU(m0 + p);
    const __m128i b = LoadU(m1 + p);
    const __m128i lo = OverlayMix50(OverlayMix50(sse2::WidenLo(v), sse2::WidenLo(a)), sse2::WidenLo(b));
    const __m128i hi = OverlayMix50(OverlayMix50(sse2::WidenHi(v), sse2::WidenHi(a)), sse2::WidenHi(b));
    StoreU(f + p, sse2::Narrow(lo, hi));
  }
}

void Run4(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*, int count) {
  alignas(16) uint8_t t[4 * kRunPixels];
  fxrun::LookupRun(t, f, count, kType4.b.data(), kType4.g.data(), kType4.r.data(), kType4.a.data());
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadA(t + p);
    const __m128i a = LoadU(m0 + p);
    const __m128i b = LoadU(m1 + p);
    const __m128i lo = sse2::Screen16(sse2::Screen16(sse2::WidenLo(v), sse2::WidenLo(a)), sse2::WidenLo(b));
    const __m128i hi = sse2::Screen16(sse2::Screen16(sse2::WidenHi(v), sse2::WidenHi(a)), sse2::WidenHi(b));
    StoreU(f + p, sse2::Narrow(lo, hi));
  }
}

// Darken(Mix(Multiply(m0, t), 50, t, 78), m1) on eight lanes.
inline __m128i Type8Lanes(__m128i t, __m128i m0, __m128i m1) {
  const __m128i x = sse2::Mix16(sse2::Multiply16(m0, t), sse2::Const16(50), t, sse2::Const16(78));
  return sse2::Darken16(x, m1);
}

void Run8(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*, int count) {
  alignas(16) uint8_t t[4 * kRunPixels];
  fxrun::LookupRun(t, f, count, kType8.b.data(), kType8.g.data(), kType8.r.data(), kType8.a.data());
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadA(t + p);
    const __m128i a = LoadU(m0 + p);
    const __m128i b = LoadU(m1 + p);
    const __m128i lo = Type8Lanes(sse2::WidenLo(v), sse2::WidenLo(a), sse2::WidenLo(b));
    const __m128i hi = Type8Lanes(sse2::WidenHi(v), sse2::WidenHi(a), sse2::WidenHi(b));
    StoreU(f + p, sse2::Narrow(lo, hi));
  }
}

}  // namespace

namespace fxk {

void Type2Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  fxrun::RunPixels(frame, masks[0], masks[1], nullptr, n, Run2);
}
void Type4Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  fxrun::RunPixels(frame, masks[0], masks[1], nullptr, n, Run4);
}
void Type8Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  fxrun::RunPixels(frame, masks[0], masks[1], nullptr, n, Run8);
}

const RunKernels kRunSse2 = {
    SimdLevel::kSse2,
    {nullptr, nullptr, Type2Sse2, nullptr, Type4Sse2, Type5Sse2, nullptr, nullptr, Type8Sse2, Type9Sse2, Type10Sse2}};
const RunKernels kRunAvx2 = {
    SimdLevel::kAvx2,
    {nullptr, nullptr, Type2Avx2, nullptr, Type4Avx2, Type5Avx2, nullptr, nullptr, Type8Avx2, Type9Avx2, Type10Avx2}};

const RunKernels& RunKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const RunKernels* const kByLevel[kSimdLevelCount] = {&kRunSse2, &kRunSse2, nullptr, &kRunAvx2,
                                                              ZC_AVX512_KERNEL(&kRunAvx512)};
  return LevelTable(kByLevel, level);
}

}  // namespace fxk

void RunVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes,
                int maskCount) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* const masks[3] = {planes->planes[0], planes->planes[1], maskCount > 2 ? planes->planes[2] : nullptr};
  fxk::RunKernelsFor(level).run[type](frame, masks, n);
}

}  // namespace zc
