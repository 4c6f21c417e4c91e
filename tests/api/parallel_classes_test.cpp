// The classes' per-frame calls on a thread team against the single call,
// byte for byte: band counts 1 to 17, one-row, odd and tiny sizes, fewer
// rows than bands and a 1920 x 1080 frame, on a team of threads and on an
// executor.  Also run under ThreadSanitizer by the sanitizer script.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "ZetConv2Parallel.h"
#include "parallel_support.h"

namespace {

using zctest::Random;
using Bytes = std::vector<uint8_t>;

// Smooth picture with a little noise and a few sharp patches, shifted by
// (dx, dy): flat enough for the smoothers to act, busy enough for the search.
Bytes Picture(int w, int h, int dx, int dy, uint32_t seed, int bytesPerPixel = 1) {
  // Fills w x h pixels of interleaved bytes. Callers also use it for planar frames by asking for
  // extra rows.
  Bytes v(static_cast<size_t>(w) * h * bytesPerPixel);
  // The generator restarts from the seed, so the same arguments give the same picture.
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bytesPerPixel; ++c) {
        // The pattern is sampled at the shifted place, so a positive dx moves the content left and
        // a positive dy moves it up.
        const int X = x + dx, Y = y + dy;
        // A gentle ramp: 3/4 of a level per column, half a level per row, ten levels between
        // channels, plus noise of 0 to 4. The final cast wraps values above 255 back to the start.
        int value = (X * 3 + Y * 2 + c * 40) / 4 + static_cast<int>(rng() % 5);
        // Squares of 16 x 16 whose tile numbers add up to a multiple of eight are replaced by
        // full-range noise, for example the tiles starting at X = 0 and X = 128 in the top row.
        if (((X / 16 + Y / 16) & 7) == 0) value = static_cast<int>(rng() & 255);
        v[(static_cast<size_t>(y) * w + x) * bytesPerPixel + c] = static_cast<uint8_t>(value);
      }
  return v;
}

std::vector<int> BandCounts(int w, int h) {
  // Above 300000 pixels a few counts stand for the full range, to limit the work. The product is
  // taken in 64 bits so that it cannot overflow.
  if (static_cast<int64_t>(w) * h > 300000) return {1, 2, 3, 8, 16, 17};
  std::vector<int> all;
  for (int b = 1; b <= 17; ++b) all.push_back(b);
  return all;
}

class Parallel : public ::testing::TestWithParam<int> {
 protected:
  // Each test gets a fresh team of the kind the parameter names, so a band count set by one test
  // does not reach the next.
  void SetUp() override { team = zctest::MakeTeam(static_cast<zctest::TeamKind>(GetParam())); }
  std::unique_ptr<CThreadTeam> team;
};

TEST_P(Parallel, NewScaleMatchesTheSingleCall) {
  struct Case {
    uint32_t sw, sh, dw, dh, n, stride;
  };
  const Case cases[] = {
      {4, 4, 8, 8, 1, 0},        {16, 16, 12, 12, 3, 0},  {17, 9, 11, 7, 4, 0},     {64, 36, 37, 5, 4, 0},
      {43, 8, 100, 4, 3, 140},   {8, 8, 8, 8, 4, 0},      {64, 64, 32, 32, 1, 0},   {80, 60, 40, 30, 1, 80},
      {1920, 1080, 1280, 720, 4, 0}, {1920, 1080, 960, 540, 1, 0}, {1280, 720, 1920, 1080, 3, 3840},
  };
  for (const Case& c : cases) {
    // A stride of 0 stands for tightly packed rows. Of the given strides, 140 is the padded one:
    // 43 pixels of 3 bytes need 129.
    const uint32_t stride = c.stride ? c.stride : c.sw * c.n;
    // The picture is made stride bytes wide with one byte per pixel, so the row padding holds data
    // too. Reading it by mistake would change the output.
    const Bytes src = Picture(static_cast<int>(stride), static_cast<int>(c.sh), 0, 0, c.sw + c.n);
    CNewScale one, banded;
    ASSERT_TRUE(one.Init(c.sw, c.sh, c.dw, c.dh, c.n));
    ASSERT_TRUE(banded.Init(c.sw, c.sh, c.dw, c.dh, c.n));
    // The 64 bytes after the picture start as 7 in all buffers and take part in the comparison, so
    // a banded write past the end is noticed.
    const size_t out = static_cast<size_t>(c.dw) * c.dh * c.n + 64;
    Bytes want(out, 7), again(out, 7);
    ASSERT_TRUE(one.Scale(src.data(), stride, want.data()));
    // Picks the member that matches the bytes per pixel. It gets no source and works from what the
    // last Scale left in the object, so Scale has to come first on both objects.
    bool (CNewScale::*pass)(uint8_t*) = c.n == 1 ? &CNewScale::ScaleI : c.n == 3 ? &CNewScale::ScaleIII
                                                                               : &CNewScale::ScaleIV;
    (one.*pass)(again.data());
    for (int bands : BandCounts(static_cast<int>(c.dw), static_cast<int>(c.dh))) {
      team->SetBands(bands);
      Bytes got(out, 7), gotAgain(out, 7);
      ASSERT_TRUE(team->Scale(banded, src.data(), stride, got.data()));
      (banded.*pass)(gotAgain.data());  // the copy of the source it keeps
      ASSERT_EQ(want, got) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " n " << c.n << " bands " << bands;
      ASSERT_EQ(again, gotAgain) << c.sw << "x" << c.sh << " bands " << bands;
    }
  }
  // A scaler that was never initialised must be refused by the team as well.
  CNewScale empty;
  uint8_t byte = 0;
  EXPECT_FALSE(team->Scale(empty, &byte, 1, &byte));
}

TEST_P(Parallel, ResamplerAndFormatResizeMatchTheSingleCall) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{16, 2, 12, 2}, {8, 8, 8, 8}, {2, 2, 6, 4}, {64, 36, 30, 4},
                        {176, 144, 352, 288}, {1920, 1080, 1280, 720}, {3840, 2160, 1920, 1080}};
  // Feature words: none, the lowest bit alone, this machine's own word held to the 128-bit level,
  // and that word without a limit.
  for (uint32_t cpu : {0u, 1u, GetCpuFeatures() | E_CpuLevel_128, GetCpuFeatures()}) {
    for (const Case& c : cases) {
      // sh * 3 / 2 rows cover luma and chroma: a 16 x 2 source needs 3 rows of 16 bytes.
      const Bytes src = Picture(c.sw, c.sh * 3 / 2, 0, 0, static_cast<uint32_t>(c.sw + c.dh));
      CYV12Resampler one(cpu), banded(cpu);
      const size_t out = static_cast<size_t>(c.dw) * c.dh * 3 / 2;
      Bytes want(out, 1);
      ASSERT_TRUE(one.Resize(src.data(), c.sw, c.sh, want.data(), c.dw, c.dh));
      std::vector<int> counts = BandCounts(c.dw, c.dh);
      // Applies to the 3840-wide source only, the costliest case in the table.
      if (c.sw > 2000) counts = {4, 17};
      for (int bands : counts) {
        team->SetBands(bands);
        Bytes got(out, 1);
        ASSERT_TRUE(team->Resize(banded, src.data(), c.sw, c.sh, got.data(), c.dw, c.dh));
        ASSERT_EQ(want, got) << "cpu " << cpu << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                             << " bands " << bands;
      }
    }
  }
  CYV12Resampler r;
  Bytes a(64), b(64);
  // Refusals must come through the team too: a source 7 wide, then a null source.
  EXPECT_FALSE(team->Resize(r, a.data(), 7, 4, b.data(), 4, 4));
  EXPECT_FALSE(team->Resize(r, nullptr, 8, 4, b.data(), 4, 4));

  // The format converter: packed 24-bit, 32-bit and planar.
  for (int format : {0, 1, 9, 2}) {
    const _VIFHead from{format, 322, 182}, to{format, 640, 360};
    CCovRGBYV12Resize one, banded;
    // Acceptance is recorded, not demanded. For a format that Init turns down, the two objects
    // still have to agree on the results of Init and Convert and on the output bytes.
    const int accepted = one.Init(&from, &to, 0);
    EXPECT_EQ(accepted, banded.Init(&from, &to, 0));
    // Only the total matters here: 364000 bytes, more than the 234416 that 322 x 182 pixels of
    // four bytes take.
    const Bytes src = Picture(1000, 182 * 2, 0, 0, 3);
    // Sized for the widest format at four bytes per pixel. Narrower formats leave the tail at zero
    // in both buffers, and the comparison includes it.
    Bytes want(640 * 360 * 4, 0), got(640 * 360 * 4, 0);
    const int r1 = one.Convert(src.data(), want.data());
    team->SetBands(5);
    EXPECT_EQ(r1, team->Convert(banded, src.data(), got.data())) << format;
    EXPECT_EQ(want, got) << format;
  }
}

TEST_P(Parallel, SpatialFilterMatchesTheSingleCall) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{1, 1}, {3, 3}, {7, 5}, {88, 10}, {65, 33}, {40, 1}, {17, 300}, {200, 41}, {1920, 1080}};
  for (const Case& c : cases) {
   for (int accel : {0, 1 | static_cast<int>(E_CpuLevel_128), 1}) {
    // One object does the single call and all banded ones, so the test also relies on a spatial
    // result depending on the frame alone and not on earlier calls.
    CVideoFilter filter(accel, 0);
    // Room for the chroma rows plus one spare row, which matters for odd heights: h = 5 gives 8
    // rows. The whole buffer is compared, not just the luma.
    Bytes frame = Picture(c.w, c.h * 3 / 2 + 1, 0, 0, static_cast<uint32_t>(c.w * c.h));
    Bytes want = frame;
    filter.DoSpaceFilter(want.data(), c.w, c.h);
    for (int bands : BandCounts(c.w, c.h)) {
      team->SetBands(bands);
      // The filter works in place, so each band count starts from an untouched copy.
      Bytes got = frame;
      EXPECT_EQ(1, team->DoSpaceFilter(filter, got.data(), c.w, c.h));
      ASSERT_EQ(want, got) << "accel " << accel << " " << c.w << "x" << c.h << " bands " << bands;
    }
   }
  }
  CVideoFilter filter(1, 0);
  // A null frame must be answered with 0 and not reach the bands.
  EXPECT_EQ(0, team->DoSpaceFilter(filter, nullptr, 8, 8));
}

TEST_P(Parallel, TemporalFilterMatchesTheSingleCall) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{16, 8}, {100, 20}, {48, 17}, {64, 136}, {7, 30}, {1920, 1080}};
  for (int accel : {0, 1 | static_cast<int>(E_CpuLevel_128), 1}) {
    for (const Case& c : cases) {
      const std::vector<int> counts = c.w * c.h > 300000 ? std::vector<int>{3, 16} : BandCounts(c.w, c.h);
      for (int bands : counts) {
        team->SetBands(bands);
        // Both filters are new for each band count and then see the same five frames in step. A
        // difference in what the filter keeps from one frame may show only in a later one, so
        // results are compared after every frame.
        CVideoFilter one(accel, 0), banded(accel, 0);
        for (int k = 0; k < 5; ++k) {
          // The setting changes in mid-sequence, on both filters before the same frame, so frames
          // 3 and 4 run with it on top of history built without it.
          if (k == 3) {
            one.ChangeComplexity(1);
            banded.ChangeComplexity(1);
          }
          // The content moves three columns left and one row down per frame, with new noise each
          // time. Twice the height is more than a planar frame needs, so the resize below only
          // cuts.
          Bytes frame = Picture(c.w, c.h * 2, k * 3, -k, 11 + static_cast<uint32_t>(k));
          frame.resize(static_cast<size_t>(c.w) * c.h * 3 / 2);
          Bytes got = frame;
          const int r = one.DoTempalFilter(frame.data(), c.w, c.h, E_ColorType_YV12);
          ASSERT_EQ(r, team->DoTempalFilter(banded, got.data(), c.w, c.h, E_ColorType_YV12));
          ASSERT_EQ(frame, got) << "accel " << accel << " " << c.w << "x" << c.h << " frame " << k << " bands "
                                << bands;
        }
      }
    }
  }
  CVideoFilter f(1, 0);
  EXPECT_EQ(0, team->DoTempalFilter(f, nullptr, 16, 16, E_ColorType_YV12));
  // 16 x 24 bytes are a complete planar frame of 16 x 16, so size is no reason to refuse; the
  // colour type 3 is what must give 0.
  Bytes frame(16 * 24, 5);
  EXPECT_EQ(0, team->DoTempalFilter(f, frame.data(), 16, 16, static_cast<E_ColorType>(3)));
}

struct Case2 {
  int w, h;
};

// Masks and frames of one size, the type's mask count.
struct EffectCase {
  int type, w, h;
};

TEST_P(Parallel, EffectsMatchTheSingleCall) {
  // How many masks each type is given; the largest count is 3, the size of the bits vector below.
  static const int kMasks[14] = {0, 1, 3, 2, 2, 3, 2, 1, 2, 2, 3, 1, 1, 1};
  std::vector<EffectCase> cases;
  for (int type = 0; type <= 13; ++type) {
    cases.push_back({type, 64, 64});
    // 97 x 67 is odd in both directions, so rows do not divide evenly into vector blocks, nor
    // lines evenly into most band counts.
    cases.push_back({type, 97, 67});
  }
  for (int type : {1, 3, 6, 12}) cases.push_back({type, 1920, 1080});
  for (const EffectCase& c : cases) {
    std::vector<Bytes> masks;
    // Sized up front, so the addresses put in the list stay valid. The masks vector may still
    // grow: moving a vector keeps its heap buffer, and with it the pixel pointers.
    std::vector<tagBITMAP> bits(3);
    std::vector<tagBITMAP*> list;
    for (int i = 0; i < kMasks[c.type]; ++i) {
      masks.push_back(Random(static_cast<size_t>(c.w) * c.h * 4, 100 + static_cast<uint32_t>(i)));
      bits[i] = tagBITMAP{0, c.w, c.h, c.w * 4, 1, 32, masks.back().data()};
      list.push_back(&bits[i]);
    }
    const bool large = c.w * c.h > 300000;
    for (uint32_t cpu : {0u, GetCpuFeatures() | E_CpuLevel_128, GetCpuFeatures()}) {
      // Full-size frames run only with the machine's own feature word.
      if (large && cpu != GetCpuFeatures()) continue;
      CDFSFilter one(cpu), banded(cpu);
      const auto type = static_cast<DFS::FilterType>(c.type);
      // The filters must agree on accepting the selection; the DoFilter checks below then require
      // that it worked.
      ASSERT_EQ(one.Initial(type, &list, c.w, c.h), banded.Initial(type, &list, c.w, c.h));
      // The size given at selection, then a rescale to another.
      for (Case2 s : {Case2{c.w, c.h}, Case2{c.w - 4, c.h + 4}}) {
        // The second size is four narrower and four taller than the masks, for example 93 x 71
        // after 97 x 67. It follows on the same objects, so the change of size is tested as well.
        const Bytes frame = Picture(s.w, s.h, 0, 0, static_cast<uint32_t>(c.type), 4);
        Bytes want = frame;
        ASSERT_TRUE(one.DoFilter(want.data(), s.w, s.h));
        for (int bands : large ? std::vector<int>{3, 17} : BandCounts(s.w, s.h)) {
          team->SetBands(bands);
          Bytes got = frame;
          ASSERT_TRUE(team->DoFilter(banded, got.data(), s.w, s.h));
          ASSERT_EQ(want, got) << "type " << c.type << " cpu " << cpu << " " << s.w << "x" << s.h << " bands "
                               << bands;
        }
      }
    }
  }
}

TEST_P(Parallel, OverlaysMatchTheSingleCall) {
  for (Case2 s : {Case2{16, 16}, Case2{33, 17}, Case2{1920, 1080}}) {
    std::vector<Bytes> pics;
    std::vector<tagBITMAP> bits(2);
    std::vector<tagBITMAP*> list;
    for (int i = 0; i < 2; ++i) {
      pics.push_back(Random(static_cast<size_t>(s.w) * s.h * 4, 7 + static_cast<uint32_t>(i)));
      // Caps the colours at alpha, as premultiplied pixels require.
      for (size_t p = 0; p < pics.back().size(); p += 4)
        for (int k = 0; k < 3; ++k) pics.back()[p + k] = std::min(pics.back()[p + k], pics.back()[p + 3]);
      bits[i] = tagBITMAP{0, s.w, s.h, s.w * 4, 1, 32, pics.back().data()};
      list.push_back(&bits[i]);
    }
    CVideoBgMgr one, banded;
    ASSERT_TRUE(one.Initial(&list, s.w, s.h));
    ASSERT_TRUE(banded.Initial(&list, s.w, s.h));
    // Both overlays are drawn, each on a fresh copy of the same frame.
    for (int index : {0, 1}) {
      const Bytes frame = Picture(s.w, s.h, 0, 0, 9, 4);
      Bytes want = frame;
      ASSERT_TRUE(one.Do(want.data(), index, s.w, s.h));
      for (int bands : BandCounts(s.w, s.h)) {
        team->SetBands(bands);
        Bytes got = frame;
        ASSERT_TRUE(team->Do(banded, got.data(), index, s.w, s.h));
        ASSERT_EQ(want, got) << s.w << "x" << s.h << " bands " << bands;
      }
    }
  }
  // No Initial was called and the frame is null; the team must return false.
  CVideoBgMgr none;
  EXPECT_FALSE(team->Do(none, nullptr, 0, 16, 16));
}

// Runs every test of the fixture twice, once per kind of team. The values are plain ints because
// that is the fixture's parameter type; SetUp casts them back.
INSTANTIATE_TEST_SUITE_P(Teams, Parallel,
                         ::testing::Values(static_cast<int>(zctest::TeamKind::kThreads),
                                           static_cast<int>(zctest::TeamKind::kExecutor)));

}  // namespace
