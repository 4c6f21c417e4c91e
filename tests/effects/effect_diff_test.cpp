// Every processor-specific variant in the effect table against the plain
// function, on random and extreme frames and masks, over pixel counts that
// are and are not whole vector steps, unaligned frames, with guard bytes.
// What "equal" means for each type comes from the policy table below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/blocks.h"
#include "effects/curve_effects.h"
#include "effects/curve_effects_tables.h"
#include "effects/effect_table.h"
#include "effects/blend_effects.h"
#include "effects/luma_effects.h"
#include "effects/grade_sketch_policy.h"
#include "frame/memory.h"
#include "support/guarded.h"
#include "support/levels.h"
#include "support/vector_fourth_byte.h"

namespace {

using zctest::VariantModel;

// Type 1: the colour curves alone; fourth byte kept; mask not read.
void Model1(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes*) {
  using namespace zc::curvefx;
  for (size_t i = 0; i < n; ++i, in += 4, out += 4) {
    out[0] = kCurve1B[in[0]];
    out[1] = kCurve1G[in[1]];
    out[2] = kCurve1R[in[2]];
    out[3] = in[3];
  }
}

// Type 7: colour bytes as plain; fourth byte Screen(A, mA).
void Model7(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  const uint8_t* m = planes->planes[0];
  for (size_t i = 0; i < n; ++i) out[4 * i + 3] = static_cast<uint8_t>(zc::Screen(in[4 * i + 3], m[4 * i + 3]));
}

struct Policy {
  int type;
  VariantModel model;  // null: byte-exact with the plain function
};

// One row per type with variants.  Add a row when a type's variants land.
const Policy kPolicies[] = {
    {1, Model1},
    {2, zctest::Model2},
    {3, zctest::ModelSketchFourth255},
    {4, zctest::Model4},
    {5, zctest::ModelFourth255},
    {6, zctest::ModelSketchFourth255},
    {7, Model7},
    {8, zctest::Model8},
    {9, zctest::Model9},
    {10, zctest::ModelFourth255},
    {11, zctest::ModelFourth255},
    {12, zctest::ModelGrade12},
    {13, zctest::ModelGrade13},
};

const Policy* FindPolicy(int type) {
  for (const Policy& p : kPolicies)
    if (p.type == type) return &p;
  return nullptr;
}

struct Size {
  int w, h;
};

// Pixel counts 1 .. 17 around the 2- and 4-pixel steps, odd geometries, and
// frames large enough for multi-row kernels.
const Size kSizes[] = {{1, 1},  {2, 1},  {3, 1},   {4, 1},  {5, 1},   {6, 1},   {7, 1},  {8, 1},  {9, 1},
                       {13, 1}, {15, 1}, {16, 1},  {17, 1}, {3, 3},   {5, 7},   {16, 16}, {17, 3}, {33, 5},
                       {64, 64}, {65, 67}, {250, 3}, {7, 129}, {320, 240}};

// Frame and mask content: seeded random bits, or noise between two values.
enum class Fill { kRandom, kZero, kFull, kNoise01, kNoise254 };
const Fill kFills[] = {Fill::kRandom, Fill::kZero, Fill::kFull, Fill::kNoise01, Fill::kNoise254};

void FillBytes(uint8_t* p, size_t n, Fill f, uint32_t seed) {
  zctest::FillRandom(p, n, seed);
  for (size_t i = 0; i < n; ++i) {
    switch (f) {
      case Fill::kRandom: break;
      case Fill::kZero: p[i] = 0; break;
      case Fill::kFull: p[i] = 255; break;
      case Fill::kNoise01: p[i] &= 1; break;
      case Fill::kNoise254: p[i] = static_cast<uint8_t>(254 | (p[i] & 1)); break;
    }
  }
}

// The plane block the filter builds: four planes, 4096-aligned.
class PlaneBlock {
 public:
  PlaneBlock(size_t n) : m_bytes(n * 4), m_p(static_cast<uint8_t*>(zc::AlignedAlloc(m_bytes * 4, 4096))) {
    for (int k = 0; k < 4; ++k) planes.planes[k] = m_p + k * m_bytes;
  }
  ~PlaneBlock() { zc::AlignedFree(m_p); }
  PlaneBlock(const PlaneBlock&) = delete;
  PlaneBlock& operator=(const PlaneBlock&) = delete;
  void CopyFrom(const PlaneBlock& o) { std::memcpy(m_p, o.m_p, m_bytes * 4); }
  uint8_t* data() { return m_p; }
  size_t bytes() const { return m_bytes * 4; }
  DFS::MaskPlanes planes;

 private:
  size_t m_bytes;
  uint8_t* m_p;
};

struct Variant {
  const char* name;
  DFS::FrameFunc f;
};

std::vector<Variant> VariantsOf(const zc::EffectEntry& e) {
  std::vector<Variant> v;
  if (e.mmx) v.push_back({"MMX", e.mmx});
  if (e.sse) v.push_back({"SSE", e.sse});
  if (e.sse2) v.push_back({"SSE2", e.sse2});
  return v;
}

// Runs one variant against the plain function on one case; returns false
// after the first mismatch it reports.
bool CompareOne(int type, const zc::EffectEntry& e, const Policy* pol, const Variant& var, Size s, size_t offset,
                Fill frameFill, Fill maskFill, uint32_t seed) {
  const size_t n = static_cast<size_t>(s.w) * s.h;
  const int masks = type == 0 ? 4 : e.maskCount;
  PlaneBlock base(n), plainPlanes(n), varPlanes(n);
  // Scratch planes start with the same junk for both functions.
  std::memset(base.data(), 0xCD, base.bytes());
  for (int k = 0; k < masks; ++k) FillBytes(base.planes.planes[k], n * 4, maskFill, seed * 7 + 2 + k);
  plainPlanes.CopyFrom(base);
  varPlanes.CopyFrom(base);

  zctest::GuardedBuffer in(n * 4, offset), plain(n * 4, offset), got(n * 4, offset);
  FillBytes(in.data(), n * 4, frameFill, seed);
  std::memcpy(plain.data(), in.data(), n * 4);
  std::memcpy(got.data(), in.data(), n * 4);

  if (e.init) {
    // The hook rewrites its planes; the masks must stay as it left them.
    e.init(s.w, s.h, &base.planes);
    e.init(s.w, s.h, &plainPlanes.planes);
    e.init(s.w, s.h, &varPlanes.planes);
  }
  e.plain(plain.data(), s.w, s.h, &plainPlanes.planes);
  var.f(got.data(), s.w, s.h, &varPlanes.planes);
  if (pol->model) pol->model(in.data(), plain.data(), n, &plainPlanes.planes);

  const std::string where = "type " + std::to_string(type) + " " + var.name + " " + std::to_string(s.w) + "x" +
                            std::to_string(s.h) + " offset " + std::to_string(offset) + " fills " +
                            std::to_string(static_cast<int>(frameFill)) + "/" +
                            std::to_string(static_cast<int>(maskFill));
  std::string guard;
  if (!got.GuardsIntact(&guard)) {
    ADD_FAILURE() << where << ": " << guard;
    return false;
  }
  const long d = zctest::FirstDiff(plain.data(), got.data(), n * 4);
  if (d >= 0) {
    ADD_FAILURE() << where << ": pixel " << d / 4 << " byte " << d % 4 << " want " << int(plain.data()[d])
                  << " got " << int(got.data()[d]) << " (input " << int(in.data()[d]) << ", mask "
                  << int(varPlanes.planes.planes[0][d]) << ")";
    return false;
  }
  for (int k = 0; k < masks; ++k) {
    if (zctest::FirstDiff(base.planes.planes[k], varPlanes.planes.planes[k], n * 4) >= 0) {
      ADD_FAILURE() << where << ": mask plane " << k << " modified";
      return false;
    }
  }
  return true;
}

TEST(EffectDiff, SelectionTakesTheLastApplicableVariant) {
  for (const zc::EffectKernels* table : zctest::LevelTables(zc::EffectKernelsFor)) {
  for (int t = 0; t < zc::kEffectTypeCount; ++t) {
    const zc::EffectEntry& e = table->types[t];
    if (table->level == zc::SimdLevel::kPlain) {
      EXPECT_TRUE(!e.mmx && !e.sse && !e.sse2) << t;
    }
    if (!e.plain) continue;
    EXPECT_EQ(zc::SelectFrameFunc(e, 0), e.plain) << t;
    EXPECT_EQ(zc::SelectFrameFunc(e, 1), e.mmx ? e.mmx : e.plain) << t;
    EXPECT_EQ(zc::SelectFrameFunc(e, 7), e.sse ? e.sse : (e.mmx ? e.mmx : e.plain)) << t;
    EXPECT_EQ(zc::SelectFrameFunc(e, 15), e.sse2 ? e.sse2 : zc::SelectFrameFunc(e, 7)) << t;
    for (const Variant& v : VariantsOf(e)) EXPECT_NE(v.f, e.plain) << t << " " << v.name;
  }
  }
}

TEST(EffectDiff, VariantsAgainstPlain) {
  std::string unpoliced;
  for (const zc::EffectKernels* table : zctest::VectorTables(zc::EffectKernelsFor)) {
  for (int t = 0; t < zc::kEffectTypeCount; ++t) {
    SCOPED_TRACE(zc::SimdLevelName(table->level));
    const zc::EffectEntry& e = table->types[t];
    const std::vector<Variant> vars = VariantsOf(e);
    if (!e.plain || vars.empty()) continue;
    const Policy* pol = FindPolicy(t);
    if (!pol) {
      if (table->level == zc::SimdLevel::kSse2) unpoliced += " " + std::to_string(t);
      continue;
    }
    for (const Variant& v : vars) {
      uint32_t seed = 1000u * static_cast<uint32_t>(t) + 1;
      bool ok = true;
      // All sizes with random content, frames at every offset for the small ones.
      for (const Size& s : kSizes) {
        const size_t maxOffset = static_cast<size_t>(s.w) * s.h <= 17 ? 15 : 3;
        for (size_t off = 0; off <= maxOffset && ok; ++off)
          ok = CompareOne(t, e, pol, v, s, off, Fill::kRandom, Fill::kRandom, seed++);
      }
      // Extremes on a few sizes, every pairing of frame and mask content.
      for (const Size& s : {Size{17, 3}, Size{64, 64}})
        for (Fill ff : kFills)
          for (Fill mf : kFills)
            if (ok) ok = CompareOne(t, e, pol, v, s, 1, ff, mf, seed++);
    }
  }
  }
  // A type with variants but no policy would otherwise go unchecked.
  EXPECT_TRUE(unpoliced.empty()) << "types with variants but no comparison policy:" << unpoliced;
}

// One full-HD frame per variant, through the filter's own selection.
TEST(EffectDiff, FullHdThroughSelection) {
  const Size hd{1920, 1080};
  for (int t = 0; t < zc::kEffectTypeCount; ++t) {
    const zc::EffectEntry& e = *zc::GetEffectEntry(t, zc::BestSimdLevel());
    const Policy* pol = FindPolicy(t);
    if (!e.plain || !pol) continue;
    const DFS::FrameFunc f = zc::SelectFrameFunc(e, 15);
    if (f == e.plain) continue;
    EXPECT_TRUE(CompareOne(t, e, pol, Variant{"selected(15)", f}, hd, 0, Fill::kRandom, Fill::kRandom,
                           77u + static_cast<uint32_t>(t)));
  }
}

}  // namespace
