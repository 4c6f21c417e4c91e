#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "overlay/overlay_kernels.h"
#include "support/guarded.h"
#include "support/pictures.h"
#include "support/levels.h"

namespace {

static_assert(!std::is_copy_assignable<CVideoBgMgr>::value, "the manager owns its blocks");
static_assert(!std::is_copy_constructible<CVideoBgMgr>::value, "the manager owns its blocks");

// A premultiplied overlay owning its pixels: random alpha, colours <= alpha.
struct Overlay {
  std::vector<uint8_t> bits;
  tagBITMAP bm;
  // Premultiplied input keeps the blend sum within a byte: with colour <= a it is at most ((255 *
  // (256 - a)) >> 8) + a, which is 127 + 128 = 255 for a = 128.
  Overlay(int w, int h, uint32_t seed) : bits(static_cast<size_t>(w) * h * 4) {
    zctest::FillRandom(bits.data(), bits.size(), seed);
    for (size_t i = 0; i < bits.size(); i += 4) {
      // A third transparent, a third opaque, the rest in between.
      const int sel = bits[i + 3] % 3;
      // The third case maps the byte into 1..254, so it cannot repeat the first two: 5 gives 6 and
      // 254 gives 1.
      const uint8_t a = sel == 0 ? 0 : (sel == 1 ? 255 : static_cast<uint8_t>(1 + bits[i + 3] % 254));
      bits[i + 3] = a;
      for (int k = 0; k < 3; ++k) bits[i + k] = static_cast<uint8_t>(a ? bits[i + k] % (a + 1) : 0);
    }
    // bm points into bits, so a copied Overlay would still refer to the pixels of the first one.
    bm = tagBITMAP{0, w, h, w * 4, 1, 32, bits.data()};
  }
  Overlay(int w, int h, const uint8_t px[4]) : bits(static_cast<size_t>(w) * h * 4) {
    for (size_t i = 0; i < bits.size(); i += 4) std::memcpy(&bits[i], px, 4);
    bm = tagBITMAP{0, w, h, w * 4, 1, 32, bits.data()};
  }
};

using OverlayList = zctest::BitmapList<Overlay>;
using zctest::RandomPicture;

// The frame blended with an overlay of the same size, overlay read bottom-up.
std::vector<uint8_t> ModelBlend(std::vector<uint8_t> frame, const std::vector<uint8_t>& ov, int w, int h) {
  // Frame row r takes overlay row h - 1 - r: with h = 20, frame row 0 takes overlay row 19.
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      uint8_t* d = &frame[(static_cast<size_t>(r) * w + c) * 4];
      const uint8_t* o = &ov[(static_cast<size_t>(h - 1 - r) * w + c) * 4];
      const int a = o[3];
      // The skip matters when colours are not premultiplied: the formula would still add o[k], so
      // {9, 9, 9, 0} would raise the frame by 9.
      if (a == 0) continue;
      // Alpha is blended like the colours. For a = 255 the first term is d >> 8 = 0, so an opaque
      // pixel replaces the frame exactly.
      for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(((d[k] * (256 - a)) >> 8) + o[k]);
    }
  }
  return frame;
}

// The result of Do counts too, because an unchanged frame alone could also come from a refusal.
bool Untouched(CVideoBgMgr& m, int index, int w, int h) {
  std::vector<uint8_t> f = RandomPicture(w, h, 5);
  const std::vector<uint8_t> before = f;
  return m.Do(f.data(), index, w, h) && f == before;
}

// Frame value 100 under alpha 128 gives (100 * 128) >> 8 = 50; adding the overlay pixel {20, 40,
// 60, 128} gives 70, 90, 110 and 178.
TEST(CVideoBgMgr, WorkedPixel) {
  const uint8_t px[4] = {20, 40, 60, 128};
  Overlay o(16, 16, px);
  std::vector<tagBITMAP*> list = {&o.bm};
  CVideoBgMgr m;
  ASSERT_TRUE(m.Initial(&list, 16, 16));
  std::vector<uint8_t> f(16 * 16 * 4, 100);
  ASSERT_TRUE(m.Do(f.data(), 0, 16, 16));
  for (size_t i = 0; i < f.size(); i += 4) {
    ASSERT_EQ(f[i + 0], 70);
    ASSERT_EQ(f[i + 1], 90);
    ASSERT_EQ(f[i + 2], 110);
    ASSERT_EQ(f[i + 3], 178);
  }
}

TEST(CVideoBgMgr, TransparentAndOpaque) {
  const uint8_t clear[4] = {9, 9, 9, 0};  // not premultiplied: still leaves the frame alone
  Overlay t(32, 20, clear);
  OverlayList opaque(1, 32, 20, 3);
  for (size_t i = 3; i < opaque.items[0].bits.size(); i += 4) opaque.items[0].bits[i] = 255;
  std::vector<tagBITMAP*> tl = {&t.bm};
  CVideoBgMgr m;
  ASSERT_TRUE(m.Initial(&tl, 32, 20));
  EXPECT_TRUE(Untouched(m, 0, 32, 20));
  // A second Initial on the same object must replace the transparent overlay, or the next frame
  // would come out unchanged.
  ASSERT_TRUE(m.Initial(&opaque.list, 32, 20));
  std::vector<uint8_t> f = RandomPicture(32, 20, 1);
  ASSERT_TRUE(m.Do(f.data(), 0, 32, 20));
  const std::vector<uint8_t>& ov = opaque.items[0].bits;
  for (int r = 0; r < 20; ++r) ASSERT_EQ(std::memcmp(&f[r * 128], &ov[(19 - r) * 128], 128), 0) << r;
}

TEST(CVideoBgMgr, IndexCyclesAndRefusals) {
  OverlayList three(3, 48, 32, 10);
  CVideoBgMgr m;
  ASSERT_TRUE(m.Initial(&three.list, 48, 32));
  std::vector<uint8_t> f = RandomPicture(48, 32, 2);
  // Index 7 with three overlays means 7 % 3 = 1, hence items[1]. The model runs before the refused
  // calls, so a refusal that wrote to f would show in the last comparison.
  const std::vector<uint8_t> want = ModelBlend(f, three.items[1].bits, 48, 32);
  EXPECT_FALSE(m.Do(f.data(), -1, 48, 32));
  EXPECT_FALSE(m.Do(nullptr, 0, 48, 32));
  for (auto wh : {std::pair<int, int>{0, 32}, {48, 0}, {-48, 32}, {0x7FFFFFFF, 0x7FFFFFFF}})
    EXPECT_FALSE(m.Do(f.data(), 0, wh.first, wh.second)) << wh.first << "x" << wh.second;
  ASSERT_TRUE(m.Do(f.data(), 7, 48, 32));
  EXPECT_EQ(f, want);
}

TEST(CVideoBgMgr, InitialStates) {
  OverlayList one(1, 32, 32, 20);
  CVideoBgMgr m;
  // Empty object: frames untouched, any index.
  EXPECT_TRUE(Untouched(m, 0, 32, 32));
  ASSERT_TRUE(m.Initial(&one.list, 32, 32));
  // Too small or too large: false, overlays kept.
  OverlayList other(1, 32, 32, 21);
  // 15 is refused in either direction, while WorkedPixel has 16 x 16 accepted. other has a
  // different seed, so an overlay swapped in by a failed call would show in the blend below.
  EXPECT_FALSE(m.Initial(&other.list, 15, 32));
  EXPECT_FALSE(m.Initial(&other.list, 32, 15));
  EXPECT_FALSE(m.Initial(&other.list, 0x7FFFFFFF, 0x7FFFFFFF));
  std::vector<uint8_t> f = RandomPicture(32, 32, 3);
  std::vector<uint8_t> want = ModelBlend(f, one.items[0].bits, 32, 32);
  ASSERT_TRUE(m.Do(f.data(), 0, 32, 32));
  EXPECT_EQ(f, want);
  // Null list and empty list: true, object empty.
  EXPECT_TRUE(m.Initial(nullptr, 32, 32));
  EXPECT_TRUE(Untouched(m, 0, 32, 32));
  // Filling the object again makes the empty list, and not the earlier null list, the cause of the
  // empty state.
  ASSERT_TRUE(m.Initial(&one.list, 32, 32));
  std::vector<tagBITMAP*> none;
  EXPECT_TRUE(m.Initial(&none, 32, 32));
  EXPECT_TRUE(Untouched(m, 0, 32, 32));
  // An empty object accepts even index -1 and a size not given to Initial; once overlays are
  // loaded, index -1 must fail, as IndexCyclesAndRefusals checks.
  EXPECT_TRUE(Untouched(m, -1, 40, 40));
}

TEST(CVideoBgMgr, BadBitmapsEmptyTheObject) {
  struct Case {
    const char* name;
    int w, h, bits;
    bool nullBits;
  };
  const Case cases[] = {{"null bits", 32, 32, 32, true},
                        {"taller", 32, 33, 32, false},
                        {"more bits", 32, 32, 40, false},
                        {"negative", -32, 32, 32, false},
                        {"overflowing", 0x7FFFFFFF, 0x7FFFFFFF, 32, false}};
  for (const Case& c : cases) {
    OverlayList good(1, 32, 32, 30);
    CVideoBgMgr m;
    ASSERT_TRUE(m.Initial(&good.list, 32, 32));
    // Room for the largest readable case: 40 bits per pixel take 32 * 32 * 5 = 5120 bytes and the
    // taller bitmap 32 * 33 * 4 = 4224, both more than the 4096 of a 32 x 32 copy.
    std::vector<uint8_t> bits(32 * 33 * 5);
    tagBITMAP bad = {0, c.w, c.h, 0, 1, static_cast<uint16_t>(c.bits), c.nullBits ? nullptr : bits.data()};
    // The valid bitmap comes first, so the list fails only at its second entry. Neither that
    // bitmap nor the earlier set-up may remain, unlike after a refused size in InitialStates.
    std::vector<tagBITMAP*> list = {good.list[0], &bad};
    EXPECT_FALSE(m.Initial(&list, 32, 32)) << c.name;
    EXPECT_TRUE(Untouched(m, 0, 32, 32)) << c.name;
  }
  // A smaller bitmap fills the start of its copy; the rest is transparent.
  const uint8_t px[4] = {1, 2, 3, 255};
  Overlay half(32, 16, px);
  std::vector<tagBITMAP*> list = {&half.bm};
  CVideoBgMgr m;
  ASSERT_TRUE(m.Initial(&list, 32, 32));
  std::vector<uint8_t> f(32 * 32 * 4, 77);
  ASSERT_TRUE(m.Do(f.data(), 0, 32, 32));
  // Overlay rows 0..15 land on frame rows 16..31.
  for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], i < f.size() / 2 ? 77 : px[i % 4]) << i;
}

// Every size gets copies scaled afresh from the source copies, laid on the
// frame's grid also when a size is not a multiple of 4.
TEST(CVideoBgMgr, SizeChangesRescaleFromTheSource) {
  OverlayList two(2, 176, 144, 40);
  CVideoBgMgr m;
  ASSERT_TRUE(m.Initial(&two.list, 176, 144));
  struct Step {
    int w, h, index;
  };
  // 320 x 240 comes back after 640 x 480, which catches copies scaled from the larger copies
  // instead of the source. Index 3 with two overlays selects overlay 1.
  const Step steps[] = {{176, 144, 0}, {320, 240, 1}, {640, 480, 0}, {320, 240, 3}, {322, 243, 2}, {99, 61, 1}};
  bool first = true;
  uint32_t seed = 50;
  for (const Step& s : steps) {
    const std::vector<uint8_t>& src = two.items[static_cast<size_t>(s.index % 2)].bits;
    // The first frame has the size given to Initial, so its overlay is expected unscaled.
    const std::vector<uint8_t> ov = first ? src : zctest::RescaledOnFrameGrid(src, 176, 144, s.w, s.h);
    first = false;
    for (int rep = 0; rep < 2; ++rep) {
      std::vector<uint8_t> f = RandomPicture(s.w, s.h, seed++);
      const std::vector<uint8_t> want = ModelBlend(f, ov, s.w, s.h);
      ASSERT_TRUE(m.Do(f.data(), s.index, s.w, s.h));
      EXPECT_EQ(zctest::FirstDiff(f.data(), want.data(), f.size()), -1) << s.w << "x" << s.h;
    }
  }
}

// A rescale whose copies cannot be allocated fails without touching the
// frame; a frame of the earlier size afterwards gets its copies rebuilt
// instead of blending from none.
TEST(CVideoBgMgr, FailedRescaleThenTheEarlierSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts on a request beyond the address space";
#endif
  OverlayList one(1, 64, 48, 60);
  CVideoBgMgr m;
  ASSERT_TRUE(m.Initial(&one.list, 64, 48));
  uint8_t frame[16] = {1, 2, 3, 4};
  // A size every check accepts and no allocation satisfies: one copy would
  // take 2^47 bytes, or just under 4 GiB where size_t has 32 bits.
  const bool wide = sizeof(size_t) == 8;
  EXPECT_FALSE(m.Do(frame, 0, wide ? 1 << 22 : 1 << 15, wide ? 1 << 23 : (1 << 15) - 1));
  EXPECT_EQ(frame[0], 1);
  EXPECT_EQ(frame[3], 4);
  std::vector<uint8_t> f = RandomPicture(64, 48, 61);
  const std::vector<uint8_t> want = ModelBlend(f, zctest::RescaledOnFrameGrid(one.items[0].bits, 64, 48, 64, 48), 64, 48);
  ASSERT_TRUE(m.Do(f.data(), 0, 64, 48));
  EXPECT_EQ(zctest::FirstDiff(f.data(), want.data(), f.size()), -1);
}

// Blend kernels against the plain one: lengths around both vector steps,
// unaligned rows, runs of transparent and opaque pixels, guard bytes.
TEST(BlendRow, KernelsMatchPlain) {
  ASSERT_EQ(zc::OverlayKernelsFor(zc::SimdLevel::kPlain).blendRow, &zc::BlendRow_C);
#ifdef ZC_HAVE_SIMD
  ASSERT_EQ(zc::OverlayKernelsFor(zc::SimdLevel::kSse2).blendRow, &zc::BlendRow_SSE2);
  ASSERT_EQ(zc::OverlayKernelsFor(zc::SimdLevel::kSsse3).blendRow, &zc::BlendRow_SSE2);
  ASSERT_EQ(zc::OverlayKernelsFor(zc::SimdLevel::kAvx2).blendRow, &zc::BlendRow_AVX2);
#endif
  std::vector<std::pair<const char*, zc::BlendRowFunc>> kernels;
  for (const zc::OverlayKernels* k : zctest::VectorTables(zc::OverlayKernelsFor))
    kernels.push_back({zc::SimdLevelName(k->level), k->blendRow});
  uint32_t seed = 1;
  for (const auto& k : kernels) {
    for (size_t n = 0; n <= 41; ++n) {
      for (size_t off = 0; off < 8; off += 3) {
        for (int pattern = 0; pattern < 4; ++pattern) {
          zctest::GuardedBuffer ov(n * 4, off), want(n * 4, off), got(n * 4, off + 1);
          ov.FillRandom(seed++);
          want.FillRandom(seed++);
          uint8_t* o = ov.data();
          for (size_t i = 0; i < n; ++i) {
            // 0: random alpha; 1: runs of 0 and 255; 2: all 0 but a few; 3: all 255 but a few.
            const uint8_t r = o[4 * i + 3];
            if (pattern == 1) o[4 * i + 3] = ((i / 4) & 1) ? 255 : 0;
            if (pattern == 2) o[4 * i + 3] = (i % 7 == 3) ? r : 0;
            if (pattern == 3) o[4 * i + 3] = (i % 9 == 5) ? r : 255;
          }
          std::memcpy(got.data(), want.data(), n * 4);
          zc::BlendRow_C(want.data(), o, n);
          k.second(got.data(), o, n);
          std::string where;
          ASSERT_TRUE(got.GuardsIntact(&where)) << k.first << " n " << n << ": " << where;
          ASSERT_EQ(zctest::FirstDiff(want.data(), got.data(), n * 4), -1)
              << k.first << " n " << n << " offset " << off << " pattern " << pattern;
        }
      }
    }
    // One frame-sized row set, random alphas.
    zctest::GuardedBuffer ov(1920 * 1080 * 4, 0), want(1920 * 1080 * 4, 0), got(1920 * 1080 * 4, 0);
    ov.FillRandom(7);
    want.FillRandom(8);
    std::memcpy(got.data(), want.data(), want.size());
    zc::BlendRow_C(want.data(), ov.data(), 1920 * 1080);
    k.second(got.data(), ov.data(), 1920 * 1080);
    EXPECT_EQ(zctest::FirstDiff(want.data(), got.data(), want.size()), -1) << k.first;
  }
}

}  // namespace
