/*
 * Applies the variants of effect types 12 and 13 to a frame in place. GradeVariant picks the type,
 * WidePrefix lets the wide kernels take whole steps from the front, and the table code here
 * finishes the rest, which is the entire frame when the arithmetic forms are not exact. Type 12
 * grades through tables and then screens with the mask; type 13 mixes the mask in before its
 * luma-group lookup. Both read mask plane 0.
 */
#include "frame/intrin.h"

#include <cstring>

#include "effects/grade_effects.h"
#include "effects/grade_effects_kernels.h"
#include "frame/cpu.h"

namespace zc {

namespace {

// Pixels per chunk: the table pass leaves them in L1 for the screen pass.
constexpr int64_t kChunk = 1024;

// The pixels the 512-bit (null where it is not built) and then the 256-bit
// kernel take at `level` (their whole steps; none unless the tables are
// exact), the rest left to the caller.
template <class Tables>
struct PixelsFn {
  // Nested so that Tables is deduced from the argument t alone, which lets a plain null stand for
  // a kernel.
  typedef int64_t (*type)(uint8_t*, const uint8_t*, int64_t, const Tables&);
};
template <class Tables>
int64_t WidePrefix(SimdLevel level, const Tables& t, uint8_t* frame, const uint8_t* mask, int64_t n,
                   typename PixelsFn<Tables>::type pixels512, typename PixelsFn<Tables>::type pixels256) {
  if (!t.exact) return 0;
  int64_t done = 0;
  // Each kernel returns the pixels it took and the next starts there: of n = 100 the 512-bit
  // kernel takes 64 and leaves 36.
  if (pixels512 && AtLeast(level, SimdLevel::kAvx512)) done = pixels512(frame, mask, n, t);
  if (AtLeast(level, SimdLevel::kAvx2)) done += pixels256(frame + 4 * done, mask + 4 * done, n - done, t);
  return done;
}

void Effect12Variant(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes, SimdLevel level) {
  if (width <= 0 || height <= 0) return;
  int64_t n = static_cast<int64_t>(width) * height;
  const uint8_t* mask = planes->planes[0];
  const Type12Mul& mul = GetType12Mul();
  const int64_t done = WidePrefix(level, mul, frame, mask, n, ZC_AVX512_KERNEL(&Effect12Pixels_AVX512), &Effect12Pixels_AVX2);
  // The screen works in place, so the finished prefix must be skipped or it would be screened
  // twice.
  frame += 4 * done;
  mask += 4 * done;
  n -= done;
  const uint8_t* groups = Type12GradeTable() + kGradeBaseSize;
  for (int64_t i0 = 0; i0 < n; i0 += kChunk) {
    const int64_t cnt = n - i0 < kChunk ? n - i0 : kChunk;
    uint8_t* p = frame + 4 * i0;
    for (int64_t i = 0; i < cnt; ++i, p += 4) {
      // The ungraded pixel picks the group, 0 .. 63, since (4 * 255) >> 4 = 63.
      const uint8_t* g = groups + kGradeBaseSize * ((p[0] + 2 * p[1] + p[2]) >> 4);
      const uint8_t b = g[p[0]], gr = g[256 + p[1]], r = g[512 + p[2]];
      p[0] = b;
      p[1] = gr;
      p[2] = r;
    }
    // Covers all four bytes of each pixel, including the fourth, which the table pass leaves
    // alone.
    ScreenAltBytes_SSE2(frame + 4 * i0, mask + 4 * i0, 4 * cnt);
  }
}

inline int SoftLightLift(int x, int lift, int m) {
  const int dm = m - 128;
  // m = 128 gives d = 0 and leaves x unchanged. The shifts round down: x = 100, m = 0 gives d =
  // -3993600 >> 16 = -61, then (-61 * 102) >> 8 = -25 and a result of 75.
  const int d = m < 128 ? ((256 - x) * dm * x * 2) >> 16 : (lift * dm * 2) >> 8;
  return x + ((d * 102) >> 8);
}

// Steps 1 to 5 of one pixel from the per-channel tables.
inline void Effect13Pixel(uint8_t* p, const uint8_t* m, const Type13VariantTables& t, const uint8_t* groups) {
  const int x0 = p[0], x1 = p[1], x2 = p[2];
  const int b = SoftLightLift(t.pre[0][x0], t.sqrtMinus[0][x0], m[0]);
  const int g = SoftLightLift(t.pre[1][x1], t.sqrtMinus[1][x1], m[1]);
  const int r = SoftLightLift(t.pre[2][x2], t.sqrtMinus[2][x2], m[2]);
  // The group needs all three soft-light results; they index the tables unclamped, so they must
  // lie in 0 .. 255.
  const uint8_t* grp = groups + kGradeBaseSize * ((b + 2 * g + r) >> 4);
  p[0] = grp[b];
  p[1] = grp[256 + g];
  p[2] = grp[512 + r];
  p[3] = t.alpha[p[3]];
}

void Effect13Variant(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes, SimdLevel level) {
  if (width <= 0 || height <= 0) return;
  const int64_t n = static_cast<int64_t>(width) * height;
  const uint8_t* mask = planes->planes[0];
  const Type13VariantTables& t = GetType13VariantTables();
  const uint8_t* groups = Type13GradeTableB() + kGradeBaseSize;
  const Type13Arith& arith = GetType13Arith();
  const int64_t done = WidePrefix(level, arith, frame, mask, n, ZC_AVX512_KERNEL(&Effect13Pixels_AVX512), &Effect13Pixels_AVX2);
  for (int64_t i = done; i < n; ++i) Effect13Pixel(frame + 4 * i, mask + 4 * i, t, groups);
}

}  // namespace

// Every type other than 12 takes the type 13 path.
void GradeVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  // The 512- and 256-bit whole-pixel kernels where the level has them; the
  // rest in 128 bits.
  if (type == 12) Effect12Variant(frame, width, height, planes, level);
  else Effect13Variant(frame, width, height, planes, level);
}

void ScreenAltBytes_C(uint8_t* dst, const uint8_t* mask, int64_t n) {
  for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(ScreenAlt(dst[i], mask[i]));
}

void ScreenAltBytes_SSE2(uint8_t* dst, const uint8_t* mask, int64_t n) {
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
    const __m128i xl = _mm_unpacklo_epi8(x, zero), xh = _mm_unpackhi_epi8(x, zero);
    const __m128i ml = _mm_unpacklo_epi8(m, zero), mh = _mm_unpackhi_epi8(m, zero);
    // Products reach 65025, beyond the signed 16-bit range, so the shift has to be logical.
    const __m128i pl = _mm_srli_epi16(_mm_mullo_epi16(xl, ml), 8);
    const __m128i ph = _mm_srli_epi16(_mm_mullo_epi16(xh, mh), 8);
    const __m128i rl = _mm_sub_epi16(_mm_add_epi16(xl, ml), pl);
    const __m128i rh = _mm_sub_epi16(_mm_add_epi16(xh, mh), ph);
    // x = m = 255 gives 510 - 254 = 256, which the unsigned saturating pack brings to 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(rl, rh));
  }
  ScreenAltBytes_C(dst + i, mask + i, n - i);
}

}  // namespace zc
