// Every conversion at every level with each input and output flush against a
// protected page: a kernel that reads or writes past the picture's last row
// (or before its first) kills the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ZetConv2.h"
#include "convert/rgb_repack_kernels.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "convert/yuv422_kernels.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "guard/guard_page.h"

namespace {

using zc::SimdLevel;
using zctest::GuardPage;

// The levels at which any of the four conversion modules has a table of its
// own (a module without one there runs its next lower table again).
std::vector<SimdLevel> ConvertLevels() {
  // The order of RunnableLevels() is kept, because LevelTablesAreTheRequestedOnes takes back() as
  // the highest level. The list must not be empty either, since back() has no meaning then.
  std::vector<SimdLevel> v;
  for (SimdLevel l : zctest::RunnableLevels()) {
    // A table carries the level it was written for, so a mismatch with l shows that the module
    // fell back to a lower one. One module with its own table is enough to keep the level.
    if (zc::RgbYv12KernelsFor(l).level == l || zc::Yv12RgbKernelsFor(l).level == l ||
        zc::Yuv422KernelsFor(l).level == l || zc::RgbRepackKernelsFor(l).level == l)
      v.push_back(l);
  }
  return v;
}

// Widths around every vector step and tail, a few heights with odd last rows.
std::vector<int> Widths() {
  // Gives 48 widths: 1 to 40 without gaps, so that each possible tail length of a short vector
  // loop occurs, then values beside larger multiples of 16. The largest must not exceed kMaxW,
  // from which the buffers are sized.
  std::vector<int> w;
  for (int i = 1; i <= 40; ++i) w.push_back(i);
  for (int i : {47, 48, 63, 64, 65, 95, 127, 129}) w.push_back(i);
  return w;
}
constexpr int kHeights[] = {1, 2, 3, 4, 7};
constexpr int kPads[] = {0, 3};  // padded strides leave rows unaligned
// These have to stay the maxima of Widths(), kHeights and kPads; a larger entry there needs a
// larger value here.
constexpr int kMaxW = 129, kMaxH = 7, kMaxPad = 3;

// Selects the buffers and the picture function in RunConversion, and with them which function
// pointer of Conversion has to be set.
enum class Kind { kToPlanar, kFromPlanar, kWords, kRgb24 };

// One row of the table below. Exactly one of the five getters is set, the one that the kind calls
// for; kFromPlanar accepts either toRgb or toPacked. The initialisers are positional, so the
// nullptr entries must keep the field order.
struct Conversion {
  const char* name;
  Kind kind;
  int packedBytes;  // per pixel; 0: a 4:2:2 row of (w + 1) / 2 four-byte pairs
  zc::PackedYv12RowFn (*toPlanar)(SimdLevel);
  zc::Yv12RgbRowFn (*toRgb)(SimdLevel);
  zc::Yv12PackedRowFn (*toPacked)(SimdLevel);
  zc::WordsToRgb32Fn (*words)(SimdLevel);
  zc::Rgb24ToRgb32RowFn (*rgb24)(SimdLevel);
};

// A macro is needed because a member name cannot be passed as an argument. The lambda captures
// nothing and so converts to the plain function pointer stored in Conversion, provided that the
// member has exactly the field's kernel type.
#define TO_PLANAR(member) \
  [](SimdLevel l) { return zc::RgbYv12KernelsFor(l).member; }
#define TO_RGB(member) \
  [](SimdLevel l) { return zc::Yv12RgbKernelsFor(l).member; }

const Conversion kConversions[] = {
    {"XRGBToYV12", Kind::kToPlanar, 4, TO_PLANAR(xrgb), nullptr, nullptr, nullptr, nullptr},
    {"RGBXToYV12", Kind::kToPlanar, 4, TO_PLANAR(rgbx), nullptr, nullptr, nullptr, nullptr},
    {"XBGRToYV12", Kind::kToPlanar, 4, TO_PLANAR(xbgr), nullptr, nullptr, nullptr, nullptr},
    {"RGB555ToYV12", Kind::kToPlanar, 2, TO_PLANAR(rgb555), nullptr, nullptr, nullptr, nullptr},
    {"RGB565ToYV12", Kind::kToPlanar, 2, TO_PLANAR(rgb565), nullptr, nullptr, nullptr, nullptr},
    {"MMXRGB32ToYV12", Kind::kToPlanar, 4, TO_PLANAR(rgb32), nullptr, nullptr, nullptr, nullptr},
    {"MMXRGB24ToYV12", Kind::kToPlanar, 3, TO_PLANAR(rgb24), nullptr, nullptr, nullptr, nullptr},
    {"MMXUYVYToYV12", Kind::kToPlanar, 0,
     [](SimdLevel l) { return zc::Yuv422KernelsFor(l).uyvyToYv12; }, nullptr, nullptr, nullptr,
     nullptr},
    {"MMXYUY2ToYV12", Kind::kToPlanar, 0,
     [](SimdLevel l) { return zc::Yuv422KernelsFor(l).yuy2ToYv12; }, nullptr, nullptr, nullptr,
     nullptr},
    {"MMXYV12ToUYVY", Kind::kFromPlanar, 0, nullptr, nullptr,
     [](SimdLevel l) { return zc::Yuv422KernelsFor(l).yv12ToUyvy; }, nullptr, nullptr},
    {"MMXYV12ToYUY2", Kind::kFromPlanar, 0, nullptr, nullptr,
     [](SimdLevel l) { return zc::Yuv422KernelsFor(l).yv12ToYuy2; }, nullptr, nullptr},
    {"YV12ToXRGB", Kind::kFromPlanar, 4, nullptr, TO_RGB(xrgb), nullptr, nullptr, nullptr},
    {"YV12ToRGBX", Kind::kFromPlanar, 4, nullptr, TO_RGB(rgbx), nullptr, nullptr, nullptr},
    {"YV12ToXBGR", Kind::kFromPlanar, 4, nullptr, TO_RGB(xbgr), nullptr, nullptr, nullptr},
    {"YV12ToRGB555", Kind::kFromPlanar, 2, nullptr, TO_RGB(rgb555), nullptr, nullptr, nullptr},
    {"YV12ToRGB565", Kind::kFromPlanar, 2, nullptr, TO_RGB(rgb565), nullptr, nullptr, nullptr},
    {"MMXYV12ToRGB32", Kind::kFromPlanar, 4, nullptr, TO_RGB(rgb32), nullptr, nullptr, nullptr},
    {"MMXYV12ToRGB24", Kind::kFromPlanar, 3, nullptr, TO_RGB(rgb24), nullptr, nullptr, nullptr},
    {"RGB555ToRGB32", Kind::kWords, 2, nullptr, nullptr, nullptr,
     [](SimdLevel l) { return zc::RgbRepackKernelsFor(l).rgb555; }, nullptr},
    {"RGB565ToRGB32", Kind::kWords, 2, nullptr, nullptr, nullptr,
     [](SimdLevel l) { return zc::RgbRepackKernelsFor(l).rgb565; }, nullptr},
    {"RGB24ToRGB32", Kind::kRgb24, 3, nullptr, nullptr, nullptr, nullptr,
     [](SimdLevel l) { return zc::RgbRepackKernelsFor(l).rgb24; }},
};

size_t PackedRowBytes(const Conversion& c, int w) {
  // In 4:2:2 an odd last pixel still takes a whole pair: w = 5 gives 3 pairs, 12 bytes, not 10.
  return c.packedBytes ? static_cast<size_t>(c.packedBytes) * w : static_cast<size_t>((w + 1) / 2) * 4;
}

// Bytes of `rows` rows of `rowBytes`, `stride` apart: the last row ends the buffer.
size_t PictureSpan(size_t rowBytes, int stride, int rows) {
  // The padding after the last row is left out, so that the byte following its last pixel is
  // already out of bounds. Five RGB24 pixels with pad 3 have rowBytes 15 and stride 18; four rows
  // span 18 * 3 + 15 = 69 bytes, not 72. Needs rows >= 1.
  return static_cast<size_t>(stride) * (rows - 1) + rowBytes;
}

// The packed picture, the three planes, each in its own guarded mapping.
struct Buffers {
  explicit Buffers(GuardPage::Side side)
      : packed(kBytes, side), y(kBytes, side), u(kBytes, side), v(kBytes, side) {}
  // Room for the largest case, four-byte pixels with padding: (129 * 4 + 3) * 7 = 3633 bytes, of
  // which a picture spans at most 3630. The planes get the same size because y also holds the
  // packed input of the kWords and kRgb24 cases.
  static constexpr size_t kBytes = static_cast<size_t>(kMaxW * 4 + kMaxPad) * kMaxH;
  GuardPage packed, y, u, v;
};

// Runs one conversion on one picture size, placing each buffer afresh at its exact span so that it
// touches the guard for that size. The output is not compared with anything: an access outside a
// buffer shows up as a fault.
void RunConversion(const Conversion& c, SimdLevel level, Buffers& b, int w, int h, int pad, int flip,
         uint32_t seed) {
  // Chroma sizes round up, so an odd last column or row has its own sample: 5 x 3 pixels use 3 x 2
  // chroma samples.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const size_t packedRow = PackedRowBytes(c, w);
  // The pad is in bytes and is added to each stride, packed, luma and chroma alike; with pad 3 the
  // rows start at changing alignments.
  const int packedStride = static_cast<int>(packedRow) + pad;
  const int yStride = w + pad, uvStride = cw + pad;
  const size_t packedBytes = PictureSpan(packedRow, packedStride, h);
  const size_t yBytes = PictureSpan(w, yStride, h), uvBytes = PictureSpan(cw, uvStride, ch);
  switch (c.kind) {
    case Kind::kToPlanar: {
      const uint8_t* src = b.packed.PlaceRandom(packedBytes, seed);
      zc::PackedToYv12Picture(c.toPlanar(level), src, packedStride, b.y.Place(yBytes),
                              b.u.Place(uvBytes), b.v.Place(uvBytes), yStride, uvStride, w, h,
                              flip);
      break;
    }
    case Kind::kFromPlanar: {
      // Each plane has its own seed, so the three do not depend on one another's data.
      const uint8_t* py = b.y.PlaceRandom(yBytes, seed);
      const uint8_t* pu = b.u.PlaceRandom(uvBytes, seed + 1);
      const uint8_t* pv = b.v.PlaceRandom(uvBytes, seed + 2);
      uint8_t* dst = b.packed.Place(packedBytes);
      // Both getters share this kind; the one that is set decides between the RGB and the 4:2:2
      // picture function.
      if (c.toRgb)
        zc::Yv12ToRgbPicture(c.toRgb(level), dst, packedStride, py, pu, pv, yStride, uvStride, w,
                             h, flip);
      else
        zc::Yv12ToPackedPicture(c.toPacked(level), dst, packedStride, py, pu, pv, yStride,
                                uvStride, w, h, flip);
      break;
    }
    case Kind::kWords: {
      // Rows contiguous: w x h words in, w x h pixels out.
      const size_t n = static_cast<size_t>(w) * h;
      // The input cannot go into the packed mapping, which takes the output here. This kind
      // ignores pad and flip, so those four combinations differ only in their seed.
      const uint8_t* src = b.y.PlaceRandom(2 * n, seed);  // the Y mapping is large enough
      zc::WordsToRgb32Picture(c.words(level), reinterpret_cast<const uint16_t*>(src),
                              b.packed.Place(4 * n), w, h);
      break;
    }
    case Kind::kRgb24: {
      const size_t n = static_cast<size_t>(w) * h;
      // Three bytes per pixel come to at most 3 * 129 * 7 = 2709 bytes, which the test asserts
      // against the capacity of y. Rows are contiguous, so pad is unused, but flip is passed on.
      const uint8_t* src = b.y.PlaceRandom(3 * n, seed);
      zc::Rgb24ToRgb32Picture(c.rgb24(level), src, b.packed.Place(4 * n), w, h, flip);
      break;
    }
  }
}

TEST(ConversionGuard, EveryLevelStaysInsideItsPictures) {
  const std::vector<int> widths = Widths();
  for (GuardPage::Side side : zctest::kBothSides) {
    // One set of mappings serves all cases of a side; only the placement inside them changes.
    Buffers b(side);
    ASSERT_GE(b.y.capacity(), static_cast<size_t>(3 * kMaxW * kMaxH));
    for (const Conversion& c : kConversions) {
      for (SimdLevel level : ConvertLevels()) {
        SCOPED_TRACE(::testing::Message() << c.name << " level " << static_cast<int>(level)
                                          << " guard " << zctest::SideName(side));
        // The seed restarts for each conversion and level, so a given size, pad and flip gets the
        // same seed at every level. One pass makes 48 * 5 * 2 * 2 = 960 calls.
        uint32_t seed = 1;
        for (int w : widths)
          for (int h : kHeights)
            for (int pad : kPads)
              for (int flip = 0; flip < 2; ++flip) RunConversion(c, level, b, w, h, pad, flip, seed++);
      }
    }
  }
}

// The loop above runs every table of each module: each module's own levels
// are among those it iterates, and the tables the processor reaches are
// vector ones.
TEST(ConversionGuard, LevelTablesAreTheRequestedOnes) {
  const std::vector<SimdLevel> levels = ConvertLevels();
  // Tests for a subset: the first level of a module that is absent from levels gives false, and an
  // empty list passes.
  const auto covered = [&](const std::vector<SimdLevel>& own) {
    for (SimdLevel l : own)
      if (std::find(levels.begin(), levels.end(), l) == levels.end()) return false;
    return true;
  };
  EXPECT_TRUE(covered(zctest::TableLevels(zc::RgbYv12KernelsFor, true)));
  EXPECT_TRUE(covered(zctest::TableLevels(zc::Yv12RgbKernelsFor, true)));
  EXPECT_TRUE(covered(zctest::TableLevels(zc::Yuv422KernelsFor, true)));
  EXPECT_TRUE(covered(zctest::TableLevels(zc::RgbRepackKernelsFor, true)));
#ifdef ZC_HAVE_AVX512
  if (zc::AtLeast(zc::BestSimdLevel(), SimdLevel::kAvx512)) {
    EXPECT_EQ(levels.back(), SimdLevel::kAvx512);
  }
#endif
  const SimdLevel top = ConvertLevels().back();
  // With only the plain level to run, the comparisons below would find equal pointers and fail.
  if (top == SimdLevel::kPlain) return;  // no vector kernels here
  // One kernel per module stands for its table. A module that had fallen all the way back to the
  // plain table would return the same pointer here.
  EXPECT_NE(zc::RgbYv12KernelsFor(top).rgb32, zc::kRgbYv12Plain.rgb32);
  EXPECT_NE(zc::Yv12RgbKernelsFor(top).rgb32, zc::kYv12RgbPlain.rgb32);
  EXPECT_NE(zc::Yuv422KernelsFor(top).yv12ToYuy2, zc::kYuv422Plain.yv12ToYuy2);
  EXPECT_NE(zc::RgbRepackKernelsFor(top).rgb24, zc::kRgbRepackPlain.rgb24);
}

// The public functions (the level chosen for this processor) on a 1920 x 1080
// picture whose planes end at the protected pages.
TEST(ConversionGuard, PublicFunctionsOnAFullFrame) {
  // Both dimensions are odd, so the chroma planes round up to 960 x 540 and the last column and
  // row exercise the tails.
  const int w = 1919, h = 1079, cw = 960, ch = 540;
  // The packed mapping is sized for four bytes per pixel, the largest of the layouts used below.
  // Each call places its buffers again, so that a smaller picture is flush with the guard too.
  GuardPage packed(static_cast<size_t>(w) * h * 4), y(static_cast<size_t>(w) * h),
      u(static_cast<size_t>(cw) * ch), v(static_cast<size_t>(cw) * ch);
  const uint8_t* src = packed.PlaceRandom(static_cast<size_t>(w) * h * 4, 7);
  MMXRGB32ToYV12(src, w * 4, y.Place(static_cast<size_t>(w) * h), u.Place(size_t{cw} * ch),
                 v.Place(size_t{cw} * ch), w, cw, w, h, 1);
  MMXYV12ToRGB32(packed.Place(static_cast<size_t>(w) * h * 4), w * 4,
                 y.Place(static_cast<size_t>(w) * h), u.Place(size_t{cw} * ch),
                 v.Place(size_t{cw} * ch), w, cw, w, h, 0);
  // The stride is cw * 4 = 3840 bytes rather than w * 2 = 3838, since the odd last pixel fills a
  // whole pair.
  MMXYV12ToYUY2(packed.Place(static_cast<size_t>(cw) * 4 * h), cw * 4,
                y.Place(static_cast<size_t>(w) * h), u.Place(size_t{cw} * ch),
                v.Place(size_t{cw} * ch), w, cw, w, h, 1);
  MMXYV12ToRGB24(packed.Place(static_cast<size_t>(w) * h * 3), w * 3,
                 y.Place(static_cast<size_t>(w) * h), u.Place(size_t{cw} * ch),
                 v.Place(size_t{cw} * ch), w, cw, w, h, 1);
}

}  // namespace
