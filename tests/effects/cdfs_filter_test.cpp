#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ZetConv2.h"
#include "effects/curve_effects.h"
#include "effects/effect_table.h"
#include "support/guarded.h"
#include "support/pictures.h"

namespace {

static_assert(!std::is_copy_constructible<CDFSFilter>::value, "filters own their blocks");
static_assert(!std::is_copy_assignable<CDFSFilter>::value, "filters own their blocks");

// The words of the four processor classes, and forced levels.
const uint32_t kFeatureWords[] = {0, 1, 7, 15, 15 | E_CpuLevel_Plain, 7 | E_CpuLevel_128};

// A mask bitmap owning its pixels.
struct Mask {
  std::vector<uint8_t> bits;
  tagBITMAP bm;
  Mask(int w, int h, uint32_t seed, int bitsPixel = 32) : bits(static_cast<size_t>(w) * h * 4 + 64) {
    zctest::FillRandom(bits.data(), bits.size(), seed);
    bm = tagBITMAP{0, w, h, w * 4, 1, static_cast<uint16_t>(bitsPixel), bits.data()};
  }
  Mask(int w, int h, uint8_t value) : bits(static_cast<size_t>(w) * h * 4, value) {
    bm = tagBITMAP{0, w, h, w * 4, 1, 32, bits.data()};
  }
};

using MaskList = zctest::BitmapList<Mask>;
using zctest::RandomPicture;

// The plane a mask should occupy at frame size w x h: the copy itself at the
// selection size, otherwise a fresh rescale of the copy laid out on the
// frame's grid (last scaled column and row repeated).
std::vector<uint8_t> ExpectedPlane(const std::vector<uint8_t>& copy, int sw, int sh, int w, int h, bool rescaled) {
  if (!rescaled) {
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h * 4);
    std::memcpy(plane.data(), copy.data(), plane.size());
    return plane;
  }
  return zctest::RescaledOnFrameGrid(copy, sw, sh, w, h);
}

// The frame as the selected function sees it with model planes: hook, then
// the per-frame function.
std::vector<uint8_t> ModelFilter(int type, uint32_t flags, std::vector<uint8_t> frame, int w, int h,
                                 const std::vector<std::vector<uint8_t>>& planesIn) {
  const zc::EffectEntry* e = zc::GetEffectEntry(type, zc::SimdLevelFor(flags));
  const size_t pb = static_cast<size_t>(w) * h * 4;
  std::vector<uint8_t> block(pb * 4, 0);
  DFS::MaskPlanes planes;
  for (int k = 0; k < 4; ++k) planes.planes[k] = block.data() + k * pb;
  for (size_t i = 0; i < planesIn.size(); ++i) std::memcpy(planes.planes[i], planesIn[i].data(), pb);
  if (e->init) e->init(w, h, &planes);
  zc::SelectFrameFunc(*e, flags)(frame.data(), w, h, &planes);
  return frame;
}

bool Untouched(CDFSFilter& f, int w, int h) {
  std::vector<uint8_t> frame = RandomPicture(w, h, 99);
  const std::vector<uint8_t> before = frame;
  return f.DoFilter(frame.data(), w, h) && frame == before;
}

// Runs one frame through the filter and compares with the model.
void ExpectFrame(CDFSFilter& f, int type, uint32_t flags, const MaskList& ml, int sw, int sh, int w, int h,
                 bool rescaled, uint32_t seed) {
  std::vector<std::vector<uint8_t>> planes;
  for (const Mask& m : ml.items) {
    std::vector<uint8_t> copy(m.bits.begin(), m.bits.begin() + static_cast<long>(sw) * sh * 4);
    planes.push_back(ExpectedPlane(copy, sw, sh, w, h, rescaled));
  }
  std::vector<uint8_t> frame = RandomPicture(w, h, seed);
  const std::vector<uint8_t> want = ModelFilter(type, flags, frame, w, h, planes);
  ASSERT_TRUE(f.DoFilter(frame.data(), w, h));
  EXPECT_EQ(zctest::FirstDiff(frame.data(), want.data(), frame.size()), -1)
      << "type " << type << " flags " << flags << " at " << w << "x" << h;
}

std::vector<int> AvailableTypes() {
  std::vector<int> t;
  for (int i = 1; i < zc::kEffectTypeCount; ++i)
    if (zc::GetEffectEntry(i, zc::SimdLevel::kPlain)->plain) t.push_back(i);
  return t;
}

TEST(CDFSFilter, NewAndTypeZero) {
  CDFSFilter f(15);
  EXPECT_TRUE(Untouched(f, 64, 64));
  // Type 0 is already selected: nothing is loaded, even a list of five.
  MaskList five(5, 64, 64, 1);
  EXPECT_TRUE(f.Initial(DFS::FilterNone, &five.list, 64, 64));
  EXPECT_TRUE(Untouched(f, 64, 64));
  // After another type, type 0 takes up to four masks that nothing reads.
  MaskList one(1, 64, 64, 2), two(2, 64, 64, 3);
  ASSERT_TRUE(f.Initial(DFS::Filter1, &one.list, 64, 64));
  EXPECT_TRUE(f.Initial(DFS::FilterNone, &two.list, 64, 64));
  EXPECT_TRUE(Untouched(f, 64, 64));
  EXPECT_TRUE(Untouched(f, 80, 72));
  ASSERT_TRUE(f.Initial(DFS::Filter1, &one.list, 64, 64));
  EXPECT_FALSE(f.Initial(DFS::FilterNone, &five.list, 64, 64));
  EXPECT_TRUE(Untouched(f, 64, 64));
}

TEST(CDFSFilter, SelectionFailuresBeforeTheListKeepTheSelection) {
  CDFSFilter f(0);
  MaskList a(1, 64, 64, 10), b(1, 128, 128, 20);
  ASSERT_TRUE(f.Initial(DFS::Filter7, &a.list, 64, 64));
  // Same type again: true, the old masks and size stay.
  EXPECT_TRUE(f.Initial(DFS::Filter7, &b.list, 128, 128));
  ExpectFrame(f, 7, 0, a, 64, 64, 64, 64, false, 1);
  // Too small, too large, null list: false, selection unchanged.
  EXPECT_FALSE(f.Initial(DFS::Filter1, &b.list, 63, 480));
  EXPECT_FALSE(f.Initial(DFS::Filter1, &b.list, 480, 63));
  EXPECT_FALSE(f.Initial(DFS::Filter1, &b.list, 0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_FALSE(f.Initial(DFS::Filter1, nullptr, 64, 64));
  ExpectFrame(f, 7, 0, a, 64, 64, 64, 64, false, 2);
}

TEST(CDFSFilter, SelectionFailuresAfterTheListDropTheMasks) {
  struct Case {
    const char* name;
    int type;
    int count;
    bool nullBits;
  };
  const Case cases[] = {
      {"type 14", 14, 1, false}, {"type -1", -1, 1, false},   {"two masks for type 1", 1, 2, false},
      {"no mask for type 11", 11, 0, false}, {"null bits", 11, 1, true},
  };
  for (const Case& c : cases) {
    CDFSFilter f(15);
    MaskList a(1, 64, 64, 10), m(c.count, 64, 64, 30);
    if (c.nullBits) m.items[0].bm.bmBits = nullptr;
    ASSERT_TRUE(f.Initial(DFS::Filter7, &a.list, 64, 64));
    EXPECT_FALSE(f.Initial(static_cast<DFS::FilterType>(c.type), &m.list, 64, 64)) << c.name;
    EXPECT_TRUE(Untouched(f, 64, 64)) << c.name;
    EXPECT_TRUE(Untouched(f, 96, 80)) << c.name;
  }
  // A failure after the type was stored: selecting it again loads nothing,
  // another type in between does.
  CDFSFilter f(0);
  MaskList bad(1, 64, 64, 5), good(1, 64, 64, 6);
  bad.items[0].bm.bmBits = nullptr;
  EXPECT_FALSE(f.Initial(DFS::Filter1, &bad.list, 64, 64));
  EXPECT_TRUE(f.Initial(DFS::Filter1, &good.list, 64, 64));
  EXPECT_TRUE(Untouched(f, 64, 64));
  ASSERT_TRUE(f.Initial(DFS::Filter7, &good.list, 64, 64));
  ASSERT_TRUE(f.Initial(DFS::Filter1, &good.list, 64, 64));
  ExpectFrame(f, 1, 0, good, 64, 64, 64, 64, false, 3);
}

TEST(CDFSFilter, UnavailableTypesFail) {
  for (int t = 1; t < zc::kEffectTypeCount; ++t) {
    const zc::EffectEntry* e = zc::GetEffectEntry(t, zc::SimdLevel::kPlain);
    if (e->plain) continue;
    CDFSFilter f(15);
    MaskList m(e->maskCount, 64, 64, 1);
    EXPECT_FALSE(f.Initial(static_cast<DFS::FilterType>(t), &m.list, 64, 64)) << t;
    EXPECT_TRUE(Untouched(f, 64, 64)) << t;
  }
}

TEST(CDFSFilter, MaskByteCounts) {
  // Larger than the plane, or negative: refused like null bits.
  const tagBITMAP over = {0, 64, 65, 256, 1, 32, nullptr};
  const tagBITMAP wide = {0, 64, 64, 256, 1, 33, nullptr};
  const tagBITMAP neg = {0, -64, 64, 256, 1, 32, nullptr};
  const tagBITMAP huge = {0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 1, 32, nullptr};
  for (tagBITMAP bm : {over, wide, neg, huge}) {
    std::vector<uint8_t> bits(64 * 65 * 5);
    bm.bmBits = bits.data();
    std::vector<tagBITMAP*> list = {&bm};
    CDFSFilter f(0);
    EXPECT_FALSE(f.Initial(DFS::Filter1, &list, 64, 64)) << bm.bmWidth << "x" << bm.bmHeight;
    EXPECT_TRUE(Untouched(f, 64, 64));
  }
  // Smaller: fills the start of the plane; the rest is zero, so the plain
  // type 1 turns those pixels black.
  Mask half(64, 32, uint8_t{255});
  std::vector<tagBITMAP*> list = {&half.bm};
  CDFSFilter f(0);
  ASSERT_TRUE(f.Initial(DFS::Filter1, &list, 64, 64));
  std::vector<uint8_t> frame(64 * 64 * 4, 255);
  ASSERT_TRUE(f.DoFilter(frame.data(), 64, 64));
  // Blue, green, red: curve 255 times 255; the fourth byte: (243 * 255) >> 8.
  for (size_t i = 0; i < frame.size(); ++i) {
    ASSERT_EQ(frame[i], i < frame.size() / 2 ? (i % 4 == 3 ? 242 : 254) : 0) << i;
  }
}

TEST(CDFSFilter, DoFilterRefusals) {
  CDFSFilter f(15);
  MaskList m(1, 64, 64, 4);
  ASSERT_TRUE(f.Initial(DFS::Filter11, &m.list, 64, 64));
  EXPECT_FALSE(f.DoFilter(nullptr, 64, 64));
  uint8_t frame[16] = {1, 2, 3, 4};
  for (auto wh : {std::pair<int, int>{0, 64}, {64, 0}, {-64, 64}, {64, -1}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
    EXPECT_FALSE(f.DoFilter(frame, wh.first, wh.second)) << wh.first << "x" << wh.second;
  }
  EXPECT_EQ(frame[0], 1);
  EXPECT_EQ(frame[3], 4);
  // The selection still works at its size afterwards.
  ExpectFrame(f, 11, 15, m, 64, 64, 64, 64, false, 8);
}

// A rescale whose planes cannot be allocated fails without touching the
// frame; a frame of the earlier size afterwards gets its planes rebuilt
// instead of running the effect without them.
TEST(CDFSFilter, FailedRescaleThenTheEarlierSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts on a request beyond the address space";
#endif
  CDFSFilter f(15);
  MaskList m(1, 64, 64, 9);
  ASSERT_TRUE(f.Initial(DFS::Filter7, &m.list, 64, 64));
  uint8_t frame[16] = {1, 2, 3, 4};
  // A size every check accepts and no allocation satisfies: the four planes
  // would take 2^49 bytes, or just under 4 GiB where size_t has 32 bits.
  const bool wide = sizeof(size_t) == 8;
  EXPECT_FALSE(f.DoFilter(frame, wide ? 1 << 22 : 1 << 14, wide ? 1 << 23 : (1 << 14) - 1));
  EXPECT_EQ(frame[0], 1);
  EXPECT_EQ(frame[3], 4);
  ExpectFrame(f, 7, 15, m, 64, 64, 64, 64, true, 11);
}

// Every available type and feature word: masks follow size changes, always
// rescaled from the copies, laid out on the frame's grid for widths and
// heights that are not multiples of 4, with the hook run after each rescale.
TEST(CDFSFilter, SizeChangesRescaleFromTheCopies) {
  struct Size {
    int w, h;
  };
  const Size seq[] = {{640, 480}, {160, 120}, {320, 240}, {322, 243}, {101, 67}, {320, 240}};
  for (int type : AvailableTypes()) {
    for (uint32_t flags : kFeatureWords) {
      const zc::EffectEntry* e = zc::GetEffectEntry(type, zc::SimdLevel::kPlain);
      CDFSFilter f(flags);
      MaskList m(e->maskCount, 320, 240, 100 + static_cast<uint32_t>(type));
      ASSERT_TRUE(f.Initial(static_cast<DFS::FilterType>(type), &m.list, 320, 240));
      ExpectFrame(f, type, flags, m, 320, 240, 320, 240, false, 1);
      uint32_t seed = 2;
      for (const Size& s : seq) {
        ExpectFrame(f, type, flags, m, 320, 240, s.w, s.h, true, seed++);
        // The same size again runs on the same planes.
        ExpectFrame(f, type, flags, m, 320, 240, s.w, s.h, true, seed++);
      }
    }
  }
}

TEST(CDFSFilter, SmallFramesBelowOneScaledBlock) {
  CDFSFilter f(15);
  MaskList m(1, 64, 64, 7);
  ASSERT_TRUE(f.Initial(DFS::Filter7, &m.list, 64, 64));
  // Rounded down to 0 columns: the plane stays zero (no mask contribution).
  for (auto wh : {std::pair<int, int>{3, 64}, {64, 2}, {1, 1}}) {
    std::vector<uint8_t> frame = RandomPicture(wh.first, wh.second, 5);
    std::vector<uint8_t> want = frame;
    std::vector<uint8_t> zero(want.size(), 0);
    DFS::MaskPlanes planes = {{zero.data(), zero.data(), zero.data(), zero.data()}};
    zc::SelectFrameFunc(*zc::GetEffectEntry(7, zc::BestSimdLevel()), 15)(want.data(), wh.first, wh.second, &planes);
    ASSERT_TRUE(f.DoFilter(frame.data(), wh.first, wh.second));
    EXPECT_EQ(frame, want);
  }
}

TEST(CDFSFilter, VariantChoice) {
  using zc::SimdLevel;
  const zc::EffectEntry* e = zc::GetEffectEntry(1, SimdLevel::kSse2);
  EXPECT_EQ(zc::SelectFrameFunc(*e, 0), &zc::Effect1_C);
#ifdef ZC_HAVE_SIMD
  EXPECT_EQ(zc::SelectFrameFunc(*e, 1), &zc::Effect1_MMX<SimdLevel::kSse2>);
  EXPECT_EQ(zc::SelectFrameFunc(*e, 7), &zc::Effect1_MMX<SimdLevel::kSse2>);
  EXPECT_EQ(zc::SelectFrameFunc(*e, 9), &zc::Effect1_SSE2<SimdLevel::kSse2>);
  EXPECT_EQ(zc::SelectFrameFunc(*e, 15), &zc::Effect1_SSE2<SimdLevel::kSse2>);
  EXPECT_EQ(zc::SelectFrameFunc(*zc::GetEffectEntry(0, SimdLevel::kSse2), 15), &zc::EffectNone);
  // The level bits choose the table (here for a processor with AVX2): plain
  // has no variants, 128 bits the SSE2 forms, 256 bits the AVX2 forms.
  auto chosen = [](uint32_t word) {
    return zc::SelectFrameFunc(*zc::GetEffectEntry(1, zc::SimdLevelFor(word, SimdLevel::kAvx2)), word);
  };
  EXPECT_EQ(chosen(15 | E_CpuLevel_Plain), &zc::Effect1_C);
  EXPECT_EQ(chosen(15 | E_CpuLevel_128), &zc::Effect1_SSE2<SimdLevel::kSse2>);
  EXPECT_EQ(chosen(1 | E_CpuLevel_128), &zc::Effect1_MMX<SimdLevel::kSse2>);
  EXPECT_EQ(chosen(15 | E_CpuLevel_256), &zc::Effect1_SSE2<SimdLevel::kAvx2>);
  EXPECT_EQ(chosen(15), &zc::Effect1_SSE2<SimdLevel::kAvx2>);
#else
  // Without vector kernels every word selects the plain function.
  EXPECT_EQ(zc::SelectFrameFunc(*e, 15), &zc::Effect1_C);
#endif
  // Observable through the object: type 1's vector forms ignore the mask.
  Mask black(64, 64, uint8_t{0});
  std::vector<tagBITMAP*> list = {&black.bm};
  for (uint32_t flags : kFeatureWords) {
    CDFSFilter f(flags);
    ASSERT_TRUE(f.Initial(DFS::Filter1, &list, 64, 64));
    std::vector<uint8_t> frame(64 * 64 * 4, 255);
    ASSERT_TRUE(f.DoFilter(frame.data(), 64, 64));
    const bool plain = flags == 0 || (flags & E_CpuLevel_Mask) == E_CpuLevel_Plain || !zc::kHaveVectorKernels;
    EXPECT_EQ(frame[0], plain ? 0 : 255) << flags;
  }
}

}  // namespace
