// The noise filter with frames, and the pictures it keeps, flush against
// protected pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ZetConv2.h"
#include "denoise/denoise_kernels.h"
#include "guard/guard_page.h"

namespace {

using zctest::GuardPage;

// Luma plus two quarter-size chroma planes, with the total rounded down: 24 x 8 gives 288 bytes, 7
// x 7 gives 73.
size_t FrameBytes(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }

// Widths that are and are not multiples of 16 (and of 8), heights with and
// without whole block rows.
struct Size {
  int w, h;
};
// The shared frame mappings in the tests below are sized for 130 x 66, so that must remain the
// largest entry.
constexpr Size kFrameSizes[] = {{1, 1},   {3, 2},   {7, 7},   {8, 8},   {24, 8},
                                {17, 9},  {40, 16}, {33, 23}, {48, 24}, {72, 40},
                                {100, 18}, {90, 34}, {130, 66}};

TEST(SpaceFilterGuard, PlaneKernelsStayInsideThePlane) {
  std::vector<std::pair<const char*, zc::SpacePlaneFn>> fns;
  for (const zc::DenoiseKernels* k : zctest::LevelTables(zc::DenoiseKernelsFor))
    fns.push_back({zc::SimdLevelName(k->level), k->spacePlane});
  for (GuardPage::Side side : zctest::kBothSides) {
    // Covers the largest width and height of the loops below. Widths run from 1 to 40 one by one,
    // then in steps of 11 up to 139.
    GuardPage plane(140 * 12, side);
    uint32_t seed = 1;
    for (const auto& f : fns)
      for (int w = 1; w <= 140; w += (w < 40 ? 1 : 11))
        for (int h : {1, 2, 3, 4, 5, 12}) {
          SCOPED_TRACE(::testing::Message() << f.first << " " << w << "x" << h << " "
                                            << zctest::SideName(side));
          // The kernel gets no stride, so rows are contiguous and the plane is exactly w * h
          // bytes. It is filled anew for each call because the filter works in place.
          f.second(plane.PlaceRandom(static_cast<size_t>(w) * h, seed++), w, h);
        }
  }
}

TEST(SpaceFilterGuard, DoSpaceFilterStaysInsideTheFrame) {
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage frame(FrameBytes(130, 66), side);
    for (int accel : {0, 1}) {
      // One filter object takes all the sizes in turn, so the frame size changes between calls.
      CVideoFilter f(accel, 0);
      uint32_t seed = 1;
      for (const Size& s : kFrameSizes) {
        SCOPED_TRACE(::testing::Message() << "accel " << accel << " " << s.w << "x" << s.h);
        EXPECT_EQ(f.DoSpaceFilter(frame.PlaceRandom(FrameBytes(s.w, s.h), seed++), s.w, s.h), 1);
      }
    }
  }
}

// Points the three stored pictures into guarded blocks, so the searches and
// block kernels that read them fault on any access outside a picture.
class GuardedFilter : public CVideoFilter {
 public:
  GuardedFilter(int accel, int complexity, GuardPage::Side side, int w, int h)
      : CVideoFilter(accel, complexity) {
    // Has to come before the pointers are replaced, as it prepares the filter for this size. A
    // constructor cannot return the failure, so the test checks ok() before using the object.
    m_ok = InitFilter(w, h, E_ColorType_YV12) == 1;
    if (!m_ok) return;
    const size_t bytes = FrameBytes(w, h), luma = static_cast<size_t>(w) * h;
    PictureInfo* pics[3] = {m_pPicPrev, m_pPicCur, m_pPicNext};
    for (int i = 0; i < 3; ++i) {
      m_pages[i].reset(new GuardPage(bytes, side));
      uint8_t* block = m_pages[i]->PlaceRandom(bytes, 100 + i);
      // The planes lie in one block in the order Y, V, U. For 24 x 8, V starts at 192 and U at 240
      // of 288 bytes. Only the ends of the block are guarded: a read that runs from luma into
      // chroma does not fault.
      pics[i]->pY = block;
      pics[i]->pV = block + luma;
      pics[i]->pU = block + luma * 5 / 4;
    }
  }
  bool ok() const { return m_ok; }
  // Tells by the SAD kernel whether the filter took a table other than the plain one.
  bool Accelerated() const { return m_pfnCalcSad != zc::kDenoisePlain.calcSad; }

 private:
  bool m_ok = false;
  // Owns the memory behind the replaced pointers. Members go before the base class is destroyed,
  // so the base destructor must not use those pointers.
  std::unique_ptr<GuardPage> m_pages[3];
};

TEST(TemporalFilterGuard, SequencesStayInsideFramesAndPictures) {
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage frame(FrameBytes(130, 66), side);
    for (int accel : {0, 1})
      for (int complexity : {0, 1})
        for (const Size& s : kFrameSizes) {
          SCOPED_TRACE(::testing::Message() << "accel " << accel << " complexity " << complexity
                                            << " " << s.w << "x" << s.h << " "
                                            << zctest::SideName(side));
          // Built anew for each case, since its guarded pictures fit one frame size only.
          GuardedFilter f(accel, complexity, side, s.w, s.h);
          ASSERT_TRUE(f.ok());
          // Makes sure that the accel runs really use vector kernels where the build has them, and
          // that the others stay plain.
          ASSERT_EQ(f.Accelerated(), accel != 0 && zc::kHaveVectorKernels);
          const size_t bytes = FrameBytes(s.w, s.h);
          // Frames shifted copies of one random picture, so the search moves.
          GuardPage base(bytes + 8);
          const uint8_t* scene = base.PlaceRandom(bytes + 8, 7);
          for (int k = 0; k < 5; ++k) {
            uint8_t* p = frame.Place(bytes);
            // Frame k starts k bytes into the scene, so the content moves by one sample per frame.
            // Offsets reach 4 here; the 8 spare bytes allow for any value of k & 7.
            std::memcpy(p, scene + (k & 7), bytes);
            // The first frame of a new filter is expected to return 0 and the four after it 1.
            EXPECT_EQ(f.DoTempalFilter(p, s.w, s.h, E_ColorType_YV12), k == 0 ? 0 : 1);
          }
        }
  }
}

}  // namespace
