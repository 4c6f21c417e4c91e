// The effects with the frame and every mask plane flush against protected
// pages: every variant of every type, the kernels of each instruction-set
// level, and CDFSFilter itself for the feature words 0, 1, 7 and 15.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ZetConv2.h"
#include "effects/blend_effects_kernels.h"
#include "effects/curve_effects_kernels.h"
#include "effects/effect_table.h"
#include "effects/sketch_effects_kernels.h"
#include "guard/guard_page.h"

namespace {

using zctest::GuardPage;

struct Size {
  int w, h;
};
// Pixel counts that are and are not multiples of 4 and 16, widths not
// multiples of 8, sizes below and above the blur windows (29 and 49).
constexpr Size kSizes[] = {{1, 1},   {3, 1},   {5, 3},   {7, 5},   {17, 3},  {13, 11},
                           {29, 7},  {31, 50}, {49, 29}, {50, 49}, {64, 64}, {65, 67},
                           {97, 70}, {1, 61}};
constexpr size_t kMaxPixels = 97 * 70;

// A frame and four planes, each in its own guarded mapping.
struct Pictures {
  explicit Pictures(GuardPage::Side side)
      : frame(kMaxPixels * 4, side),
        plane{GuardPage(kMaxPixels * 4, side), GuardPage(kMaxPixels * 4, side),
              GuardPage(kMaxPixels * 4, side), GuardPage(kMaxPixels * 4, side)} {}

  // Random frame and masks of w x h pixels; the type's hook prepares the
  // planes as CDFSFilter does after every rescale.
  uint8_t* Place(int type, int w, int h, uint32_t seed) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    for (int k = 0; k < 4; ++k) planes.planes[k] = plane[k].PlaceRandom(bytes, seed + 1 + k);
    const zc::EffectEntry* e = zc::GetEffectEntry(type, zc::SimdLevel::kPlain);
    if (e && e->init) e->init(w, h, &planes);
    return frame.PlaceRandom(bytes, seed);
  }

  GuardPage frame;
  GuardPage plane[4];
  DFS::MaskPlanes planes{};
};

#define TRACE_CASE(what, type, s, side)                                                   \
  SCOPED_TRACE(::testing::Message() << what << " type " << type << " " << (s).w << "x" \
                                    << (s).h << " " << zctest::SideName(side))

TEST(EffectGuard, EveryVariantOfEveryType) {
  for (GuardPage::Side side : zctest::kBothSides) {
    Pictures pics(side);
    uint32_t seed = 1;
    for (const zc::EffectKernels* table : zctest::LevelTables(zc::EffectKernelsFor))
    for (int type = 0; type < zc::kEffectTypeCount; ++type) {
      const zc::EffectEntry* e = &table->types[type];
      ASSERT_NE(e->plain, nullptr) << type;
      const std::pair<const char*, DFS::FrameFunc> variants[] = {
          {"plain", e->plain}, {"MMX", e->mmx}, {"SSE", e->sse}, {"SSE2", e->sse2}};
      for (const auto& v : variants) {
        if (!v.second) continue;
        for (const Size& s : kSizes) {
          TRACE_CASE(v.first << " at " << zc::SimdLevelName(table->level), type, s, side);
          uint8_t* f = pics.Place(type, s.w, s.h, seed += 8);
          v.second(f, s.w, s.h, &pics.planes);
        }
      }
    }
  }
}

// Each level's kernels on their own (the sketch rows with both fourth-byte rules).
TEST(EffectGuard, KernelsOfEveryLevel) {
  for (GuardPage::Side side : zctest::kBothSides) {
    Pictures pics(side);
    uint32_t seed = 1;
    for (const Size& s : kSizes) {
#ifdef ZC_HAVE_SIMD  // the vector-only kernel sets
      const size_t n = static_cast<size_t>(s.w) * s.h;
      // Types 1, 7, 11.
      for (const zc::CurveKernels* k : zctest::VectorTables(zc::CurveKernelsFor)) {
        TRACE_CASE("curve " << zc::SimdLevelName(k->level), "1 7 11", s, side);
        k->type1(pics.Place(1, s.w, s.h, seed += 8), n);
        k->type7(pics.Place(7, s.w, s.h, seed += 8), pics.planes.planes[0], n);
        k->type11(pics.Place(11, s.w, s.h, seed += 8), pics.planes.planes[0], n);
      }
      // Types 2, 4, 5, 8, 9, 10.
      for (const zc::fxk::RunKernels* r : zctest::VectorTables(zc::fxk::RunKernelsFor)) {
        for (int type = 0; type < zc::kEffectTypeCount; ++type) {
          if (!r->run[type]) continue;
          TRACE_CASE("run " << zc::SimdLevelName(r->level), type, s, side);
          uint8_t* f = pics.Place(type, s.w, s.h, seed += 8);
          const uint8_t* masks[3] = {pics.planes.planes[0], pics.planes.planes[1],
                                     pics.planes.planes[2]};
          r->run[type](f, masks, n);
        }
      }
#endif
      // Types 3, 6 with each set of box and row kernels.
      for (const zc::SketchKernels* k : zctest::LevelTables(zc::SketchKernelsFor))
        for (bool alpha255 : {false, true}) {
          TRACE_CASE("sketch " << zc::SimdLevelName(k->level), "3 6", s, side);
          uint8_t* f = pics.Place(3, s.w, s.h, seed += 8);
          const zc::MaskPlanesView view = {pics.planes.planes[0], pics.planes.planes[1],
                                           pics.planes.planes[2]};
          zc::SketchFrame3(f, s.w, s.h, view, *k, alpha255);
          f = pics.Place(6, s.w, s.h, seed += 8);
          zc::SketchFrame6(f, s.w, s.h, view, *k, alpha255);
        }
    }
  }
}

// Mask bits that end at protected pages: Initial copies exactly them.
std::vector<std::unique_ptr<GuardPage>> MakeMasks(int count, int w, int h, uint32_t seed,
                                                  std::vector<tagBITMAP>* bitmaps) {
  std::vector<std::unique_ptr<GuardPage>> bits;
  bitmaps->clear();
  for (int i = 0; i < count; ++i) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    bits.emplace_back(new GuardPage(bytes));
    bitmaps->push_back({0, w, h, w * 4, 1, 32, bits.back()->PlaceRandom(bytes, seed + i)});
  }
  return bits;
}

// The object end to end: masks set up at 64 x 64, then frames of other
// sizes (every DoFilter rescales), the frame flush against the page.
TEST(EffectGuard, CDFSFilterForEveryTypeAndFeatureWord) {
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage frame(kMaxPixels * 4, side);
    uint32_t seed = 1;
    for (int type = 0; type < zc::kEffectTypeCount; ++type) {
      const int count = type == 0 ? 2 : zc::GetEffectEntry(type, zc::SimdLevel::kPlain)->maskCount;
      std::vector<tagBITMAP> bitmaps;
      const auto bits = MakeMasks(count, 64, 64, seed += 8, &bitmaps);
      std::vector<tagBITMAP*> list;
      for (tagBITMAP& b : bitmaps) list.push_back(&b);
      for (uint32_t features : {0u, 1u, 7u, 15u, 15u | E_CpuLevel_Plain, 7u | E_CpuLevel_128,
                                15u | E_CpuLevel_256}) {
        CDFSFilter f(features);
        ASSERT_TRUE(f.Initial(static_cast<DFS::FilterType>(type), &list, 64, 64))
            << "type " << type;
        for (const Size& s : kSizes) {
          TRACE_CASE("features " << features, type, s, side);
          const size_t bytes = static_cast<size_t>(s.w) * s.h * 4;
          EXPECT_TRUE(f.DoFilter(frame.PlaceRandom(bytes, seed += 8), s.w, s.h));
        }
      }
    }
  }
}

}  // namespace
