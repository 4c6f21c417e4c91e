// The overlay blend with frames and overlays flush against protected pages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZetConv2.h"
#include "guard/guard_page.h"
#include "overlay/overlay_kernels.h"

namespace {

using zctest::GuardPage;

// Premultiplied-looking pixels with alpha 0 and 255 frequent, so the short
// paths and the blend alternate within a vector step.
void FillOverlay(uint8_t* p, size_t pixels, uint32_t seed) {
  zctest::FillRandom(p, pixels * 4, seed);
  for (size_t i = 0; i < pixels; ++i) {
    // The low two bits of the first byte pick the case: 0 makes the pixel transparent, 1 makes it
    // opaque, and 2 or 3 keep the random alpha. A first byte of 5 gives 5 & 3 = 1, so alpha
    // becomes 255.
    const uint8_t sel = p[4 * i] & 3;
    if (sel == 0) p[4 * i + 3] = 0;
    if (sel == 1) p[4 * i + 3] = 255;
  }
}

TEST(OverlayGuard, BlendRowOfEveryLevel) {
  std::vector<std::pair<const char*, zc::BlendRowFunc>> fns;
  for (const zc::OverlayKernels* k : zctest::LevelTables(zc::OverlayKernelsFor))
    fns.push_back({zc::SimdLevelName(k->level), k->blendRow});
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage dst(200 * 4, side), over(200 * 4, side);
    uint32_t seed = 1;
    // Lengths rise by one from 0 to 70, then by 13, so they end at 200, exactly the capacity. No
    // output is compared; an access into the protected page ends the process.
    for (const auto& f : fns)
      for (size_t n = 0; n <= 200; n += (n < 70 ? 1 : 13)) {
        SCOPED_TRACE(::testing::Message() << f.first << " " << n << " pixels "
                                          << zctest::SideName(side));
        uint8_t* o = over.Place(4 * n);
        FillOverlay(o, n, seed++);
        f.second(dst.PlaceRandom(4 * n, seed++), o, n);
      }
  }
}

TEST(OverlayGuard, DoOnFramesOfManySizes) {
  const int w0 = 32, h0 = 24;
  // The overlays' bits end at protected pages too: Initial copies exactly them.
  std::vector<std::unique_ptr<GuardPage>> bits;
  std::vector<tagBITMAP> bitmaps;
  for (int i = 0; i < 3; ++i) {
    bits.emplace_back(new GuardPage(w0 * h0 * 4));
    uint8_t* p = bits.back()->Place(w0 * h0 * 4);
    FillOverlay(p, w0 * h0, 50 + i);
    bitmaps.push_back({0, w0, h0, w0 * 4, 1, 32, p});
  }
  std::vector<tagBITMAP*> list;
  // The list holds addresses of elements of bitmaps, so it is built only after the last push_back,
  // which could move them.
  for (tagBITMAP& b : bitmaps) list.push_back(&b);
  struct Size {
    int w, h;
  };
  // The first size equals the one given to Initial, and it comes back last, after the manager has
  // gone through other sizes. 101 x 67 is the largest and fills the frame buffer.
  const Size sizes[] = {{32, 24}, {1, 1}, {3, 5}, {17, 9}, {33, 31}, {70, 3}, {101, 67}, {32, 24}};
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage frame(101 * 67 * 4, side);
    CVideoBgMgr m;
    ASSERT_TRUE(m.Initial(&list, w0, h0));
    uint32_t seed = 1;
    for (const Size& s : sizes)
      for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " overlay " << index << " "
                                          << zctest::SideName(side));
        const size_t bytes = static_cast<size_t>(s.w) * s.h * 4;
        EXPECT_TRUE(m.Do(frame.PlaceRandom(bytes, seed++), index, s.w, s.h));
      }
  }
}

}  // namespace
