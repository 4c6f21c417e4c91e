// The conversions on a thread team against the single call, byte for byte:
// every band count from 1 to 17, one-row and odd sizes, fewer rows than
// bands, both flips and a 1920 x 1080 frame; on a team of threads and on an
// executor.  Also run under ThreadSanitizer by the sanitizer script.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ZetConv2Parallel.h"
#include "parallel_support.h"

namespace {

using zctest::Random;

struct Size {
  int w, h;
};
// Tiny, odd, one row, fewer rows than bands, and a full HD frame.
const Size kSizes[] = {{16, 1}, {2, 2}, {18, 3}, {35, 5}, {64, 7}, {33, 17}, {48, 34}, {1920, 1080}};

// Buffers that hold every function's extent (widths rounded up to 16, whole
// row pairs) with slack rows before and after the packed picture, for the
// row an odd height reads beyond it.
struct Pictures {
  int w, h, pw, packedStride, yStride, uvStride;
  std::vector<uint8_t> packed, planes;
  Pictures(int w_, int h_, uint32_t seed) : w(w_), h(h_) {
    // For w = 35 the width rounds up to 48 and gains 16 more, so pw is 64, the packed stride 264,
    // the luma stride 72 and the chroma stride 36. Strides wider than the picture leave gaps where
    // a stray write shows.
    pw = (w + 15) / 16 * 16 + 16;
    packedStride = pw * 4 + 8;
    yStride = pw + 8;
    uvStride = pw / 2 + 4;
    packed = Random(static_cast<size_t>(packedStride) * (h + 4), seed);
    // All three planes share one vector, so a single comparison covers Y, U, V and the bytes
    // between their rows. For h = 5 that is 7 luma rows and 4 rows for each chroma plane; U() and
    // V() repeat these row counts and must change with them.
    planes = Random(static_cast<size_t>(yStride) * (h + 2) + 2 * static_cast<size_t>(uvStride) * (h / 2 + 2), seed + 1);
  }
  // Starts one row into the buffer, which leaves one slack row before the picture and three after
  // it.
  uint8_t* Packed() { return packed.data() + packedStride; }
  uint8_t* Y() { return planes.data(); }
  uint8_t* U() { return Y() + static_cast<size_t>(yStride) * (h + 2); }
  uint8_t* V() { return U() + static_cast<size_t>(uvStride) * (h / 2 + 2); }
  // The const overloads reuse the offset arithmetic of the others; the cast only serves to compute
  // a pointer, which is handed back as const.
  const uint8_t* Packed() const { return const_cast<Pictures*>(this)->Packed(); }
  const uint8_t* Y() const { return const_cast<Pictures*>(this)->Y(); }
  const uint8_t* U() const { return const_cast<Pictures*>(this)->U(); }
  const uint8_t* V() const { return const_cast<Pictures*>(this)->V(); }
};

// The test walks this table and kFromYV12 with one index up to 9, so both need nine entries. Equal
// positions do not mean equal formats: entry 0 reads XRGB here and writes UYVY there.
const ZC2ToYV12Func kToYV12[] = {&XRGBToYV12,     &RGBXToYV12,    &XBGRToYV12,
                                 &RGB555ToYV12,   &RGB565ToYV12,  &MMXRGB32ToYV12,
                                 &MMXRGB24ToYV12, &MMXUYVYToYV12, &MMXYUY2ToYV12};
const ZC2FromYV12Func kFromYV12[] = {&MMXYV12ToUYVY, &MMXYV12ToYUY2, &YV12ToXRGB,
                                     &YV12ToRGBX,    &YV12ToXBGR,    &YV12ToRGB555,
                                     &YV12ToRGB565,  &MMXYV12ToRGB32, &MMXYV12ToRGB24};

// Band counts 1 .. 17; on the large frame a spread of them.
std::vector<int> BandCounts(const Size& s) {
  // 1920 x 1080 is 2073600 pixels and takes the short list; the next largest size, 48 x 34, is
  // 1632 and gets every count.
  if (s.w * s.h > 200000) return {1, 2, 3, 5, 8, 12, 16, 17};
  std::vector<int> all;
  for (int b = 1; b <= 17; ++b) all.push_back(b);
  return all;
}

class ParallelConvert : public ::testing::TestWithParam<int> {};

TEST_P(ParallelConvert, EveryBandCountGivesTheSingleCallBytes) {
  zctest::TeamKind kind = static_cast<zctest::TeamKind>(GetParam());
  std::unique_ptr<CThreadTeam> team = zctest::MakeTeam(kind);
  uint32_t seed = 1;
  for (const Size& s : kSizes) {
    const Pictures in(s.w, s.h, seed++);
    Pictures one = in, back = in, b = in, p = in;
    for (int flip = 0; flip <= 1; ++flip) {
      for (size_t f = 0; f < 9; ++f) {
        // Both sides start from the same random planes, so bytes that neither call writes compare
        // equal, while a write outside the expected area fails the comparison.
        one.planes = in.planes;
        kToYV12[f](in.Packed(), in.packedStride, one.Y(), one.U(), one.V(), in.yStride, in.uvStride, s.w, s.h, flip);
        back.packed = in.packed;
        kFromYV12[f](back.Packed(), in.packedStride, in.Y(), in.U(), in.V(), in.yStride, in.uvStride, s.w, s.h, flip);
        for (int bands : BandCounts(s)) {
          team->SetBands(bands);
          // Restored for every band count; otherwise rows that a band failed to convert would
          // still hold the right bytes from the previous count.
          b.planes = in.planes;
          team->ToYV12(kToYV12[f], in.Packed(), in.packedStride, b.Y(), b.U(), b.V(), in.yStride, in.uvStride, s.w,
                       s.h, flip);
          ASSERT_EQ(one.planes, b.planes) << "to planar #" << f << " " << s.w << "x" << s.h << " flip " << flip
                                          << " bands " << bands;
          p.packed = in.packed;
          team->FromYV12(kFromYV12[f], p.Packed(), in.packedStride, in.Y(), in.U(), in.V(), in.yStride,
                         in.uvStride, s.w, s.h, flip);
          ASSERT_EQ(back.packed, p.packed) << "to packed #" << f << " " << s.w << "x" << s.h << " flip " << flip
                                           << " bands " << bands;
        }
      }
      // Repacking: sources without row gaps.
      const std::vector<uint8_t> src = Random(static_cast<size_t>(s.w) * s.h * 3 + 16, seed++);
      // The 16 bytes past the last pixel stay in the comparison, so a band that writes beyond the
      // picture is noticed.
      const std::vector<uint8_t> fill = Random(static_cast<size_t>(s.w) * s.h * 4 + 16, seed++);
      std::vector<uint16_t> words(static_cast<size_t>(s.w) * s.h);
      // Copying into a uint16_t vector gives the 16-bit functions properly aligned words; they use
      // the first two thirds of the random source.
      std::memcpy(words.data(), src.data(), words.size() * 2);
      std::vector<uint8_t> one24 = fill, one555 = fill, one565 = fill;
      RGB24ToRGB32(src.data(), one24.data(), s.w, s.h, flip);
      // The 16-bit repackers take no flip, so the second pass of the flip loop just repeats them
      // on new random words.
      RGB555ToRGB32(words.data(), one555.data(), s.w, s.h);
      RGB565ToRGB32(words.data(), one565.data(), s.w, s.h);
      std::vector<uint8_t> b24, b555, b565;
      for (int bands : BandCounts(s)) {
        team->SetBands(bands);
        b24 = fill, b555 = fill, b565 = fill;
        team->RGB24ToRGB32(src.data(), b24.data(), s.w, s.h, flip);
        team->Repack16(&RGB555ToRGB32, words.data(), b555.data(), s.w, s.h);
        team->Repack16(&RGB565ToRGB32, words.data(), b565.data(), s.w, s.h);
        ASSERT_EQ(one24, b24) << s.w << "x" << s.h << " flip " << flip << " bands " << bands;
        ASSERT_EQ(one555, b555) << s.w << "x" << s.h << " bands " << bands;
        ASSERT_EQ(one565, b565) << s.w << "x" << s.h << " bands " << bands;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Teams, ParallelConvert,
                         ::testing::Values(static_cast<int>(zctest::TeamKind::kThreads),
                                           static_cast<int>(zctest::TeamKind::kExecutor)));

// SetBands is not called here, so the team picks the band count itself.
TEST(ParallelConvertDefaults, AutomaticBandsAndSizesBelowOneGiveTheSingleCallBytes) {
  CThreadTeam team(4);
  for (const Size& s : {Size{1280, 720}, Size{0, 8}, Size{8, 0}, Size{-4, 6}}) {
    // The buffers need a real size even when the call gets none: for -4 x 6 the picture is made 8
    // x 6, while both conversions still receive -4 and 6.
    Pictures in(s.w > 0 ? s.w : 8, s.h > 0 ? s.h : 8, 77);
    Pictures one = in, b = in;
    MMXRGB32ToYV12(in.Packed(), in.packedStride, one.Y(), one.U(), one.V(), in.yStride, in.uvStride, s.w, s.h, 1);
    team.ToYV12(&MMXRGB32ToYV12, in.Packed(), in.packedStride, b.Y(), b.U(), b.V(), in.yStride, in.uvStride, s.w,
                s.h, 1);
    EXPECT_EQ(one.planes, b.planes) << s.w << "x" << s.h;
  }
}

}  // namespace
