// Vector forms of types 1, 7 and 11: four pixels per step in 16-bit lanes,
// curves as byte-wise table reads.  The last N % 4 pixels go through the same
// per-pixel arithmetic one by one.  The MMX- and SSE2-named variants give the
// same results and share the kernel set chosen for the processor.
#include <cstring>

#include "effects/blocks.h"
#include "effects/blocks_sse2.h"
#include "effects/curve_effects.h"
#include "effects/curve_effects_kernels.h"
#include "frame/cpu.h"
#include "effects/curve_effects_tables.h"
#include "effects/pixel_count.h"

namespace zc {

using namespace curvefx;

namespace {

// memcpy accepts any alignment of p and avoids reading bytes through a uint32_t pointer. On x86
// the byte at p[0] lands in the low eight bits, which the masks and shifts of the pixel helpers
// below rely on.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Type 1 vector form: colour curves only, fourth byte kept, no mask.
inline uint32_t Curve1Pixel(uint32_t px) {
  // Each masked byte indexes its own 256-entry curve. For px = 0x80FF1020 the blue index is 0x20,
  // green 0x10 and red 0xFF, while 0x80 stays on top.
  return static_cast<uint32_t>(kCurve1B[px & 0xFF]) | static_cast<uint32_t>(kCurve1G[(px >> 8) & 0xFF]) << 8 |
         static_cast<uint32_t>(kCurve1R[(px >> 16) & 0xFF]) << 16 | (px & 0xFF000000u);
}

// Screened bytes s (all four) -> curves on the colour bytes, s kept as the fourth.
inline uint32_t Curve7Pixel(uint32_t s) {
  return static_cast<uint32_t>(kCurve7B[s & 0xFF]) | static_cast<uint32_t>(kCurve7G[(s >> 8) & 0xFF]) << 8 |
         static_cast<uint32_t>(kCurve7R[(s >> 16) & 0xFF]) << 16 | (s & 0xFF000000u);
}

// Per-pixel counterpart of sse2::ScreenBytes for the leftover pixels. The fourth byte is screened
// too, since Curve7Pixel passes it on. Casting before the shift by 24 keeps a value of 128 or more
// out of an int's sign bit.
inline uint32_t Screen7Pixel(const uint8_t* f, const uint8_t* m) {
  return static_cast<uint32_t>(Screen(f[0], m[0])) | static_cast<uint32_t>(Screen(f[1], m[1])) << 8 |
         static_cast<uint32_t>(Screen(f[2], m[2])) << 16 | static_cast<uint32_t>(Screen(f[3], m[3])) << 24;
}

// Output colour of type 11 by ramp value v, fourth byte 255.
constexpr uint32_t Ramp11(int v) {
  return static_cast<uint32_t>(kCurve11OutB[v]) | static_cast<uint32_t>(kCurve11OutG[v]) << 8 |
         static_cast<uint32_t>(kCurve11OutR[v]) << 16 | 0xFF000000u;
}
struct Ramp11Table {
  uint32_t v[256];
};
constexpr Ramp11Table MakeRamp11() {
  Ramp11Table t{};
  for (int i = 0; i < 256; ++i) t.v[i] = Ramp11(i);
  return t;
}
// Evaluated at compile time, so the three output curves and the packing cost one 32-bit read per
// pixel.
constexpr Ramp11Table kRamp11 = MakeRamp11();

// Mixed blue x0 and red x2 -> output pixel.
inline uint32_t Ramp11Pixel(int xb, int xr) {
  const int b = kCurve11InB[xb];
  const int r = kCurve11InR[xr];
  // The weights 103 and 25 add up to 128, so curve values up to 255 give an index of at most 255.
  // With r = 200 and b = 100, 20600 + 2500 = 23100, and 23100 >> 7 = 180.
  return kRamp11.v[(r * 103 + b * 25) >> 7];
}

}  // namespace

void Curve1Pixels_SSE2(uint8_t* frame, size_t n) {
  // Table reads dominate here, so pixels go singly and no remainder loop is needed.
  for (size_t i = 0; i < n; ++i, frame += 4) Store32(frame, Curve1Pixel(Load32(frame)));
}

void Curve7Pixels_SSE2(uint8_t* frame, const uint8_t* m, size_t n) {
  const size_t steps = n / 4;
  // _mm_store_si128 requires a 16-byte aligned target; frame and m use unaligned loads instead.
  // All four screened pixels are held here before frame is overwritten.
  alignas(16) uint32_t s[4];
  for (size_t i = 0; i < steps; ++i, frame += 16, m += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(s),
                    sse2::ScreenBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(m))));
    Store32(frame + 0, Curve7Pixel(s[0]));
    Store32(frame + 4, Curve7Pixel(s[1]));
    Store32(frame + 8, Curve7Pixel(s[2]));
    Store32(frame + 12, Curve7Pixel(s[3]));
  }
  // Both pointers already stand past the vector steps. For n = 10, steps is 2 and this loop
  // handles pixels 8 and 9.
  for (size_t i = steps * 4; i < n; ++i, frame += 4, m += 4) Store32(frame, Curve7Pixel(Screen7Pixel(frame, m)));
}

void Curve11Pixels_SSE2(uint8_t* frame, const uint8_t* m, size_t n) {
  const size_t steps = n / 4;
  const __m128i w80 = sse2::Const16(80);
  const __m128i w48 = sse2::Const16(48);
  alignas(16) uint8_t x[16];
  for (size_t i = 0; i < steps; ++i, frame += 16, m += 16) {
    // Mix(Multiply(c, mc), 80, c, 48) on every byte; blue and red are used.
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame));
    const __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
    // The products need 16-bit lanes: 255 * 255 = 65025 fits one only as an unsigned value.
    const __m128i flo = sse2::WidenLo(f), fhi = sse2::WidenHi(f);
    const __m128i lo = sse2::Mix16(sse2::Multiply16(flo, sse2::WidenLo(mk)), w80, flo, w48);
    const __m128i hi = sse2::Mix16(sse2::Multiply16(fhi, sse2::WidenHi(mk)), w80, fhi, w48);
    _mm_store_si128(reinterpret_cast<__m128i*>(x), sse2::Narrow(lo, hi));
    // Blue and red of pixel k sit at x[4k] and x[4k + 2]. The whole pixel is replaced, so its
    // fourth byte becomes 255.
    Store32(frame + 0, Ramp11Pixel(x[0], x[2]));
    Store32(frame + 4, Ramp11Pixel(x[4], x[6]));
    Store32(frame + 8, Ramp11Pixel(x[8], x[10]));
    Store32(frame + 12, Ramp11Pixel(x[12], x[14]));
  }
  for (size_t i = steps * 4; i < n; ++i, frame += 4, m += 4) {
    // The weights must match w80 and w48, or a pixel's colour would depend on its place in the row
    // of four. Both arguments are computed from frame before the store.
    Store32(frame, Ramp11Pixel(Mix(Multiply(frame[0], m[0]), 80, frame[0], 48),
                               Mix(Multiply(frame[2], m[2]), 80, frame[2], 48)));
  }
}

const CurveKernels kCurveSse2 = {SimdLevel::kSse2, Curve1Pixels_SSE2, Curve7Pixels_SSE2, Curve11Pixels_SSE2};
const CurveKernels kCurveAvx2 = {SimdLevel::kAvx2, Curve1Pixels_AVX2, Curve7Pixels_AVX2, Curve11Pixels_AVX2};

const CurveKernels& CurveKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const CurveKernels* const kByLevel[kSimdLevelCount] = {&kCurveSse2, &kCurveSse2, nullptr, &kCurveAvx2,
                                                                ZC_AVX512_KERNEL(&kCurveAvx512)};
  return LevelTable(kByLevel, level);
}

void CurveVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const CurveKernels& k = CurveKernelsFor(level);
  if (type == 1) k.type1(frame, n);
  else if (type == 7) k.type7(frame, planes->planes[0], n);
  else k.type11(frame, planes->planes[0], n);
}

}  // namespace zc
