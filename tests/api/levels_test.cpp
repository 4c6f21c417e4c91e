// Every class through the shared library once per feature word 0, 1, 7, 15
// and per forced level (E_CpuLevel_*): the level never changes a result, the
// plain level gives the bytes of a word of 0, and a word's variants give the
// same bytes at every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ZetConv2.h"

namespace {

// Runs the library's classes on fixed pseudo-random pictures and compares the bytes they produce
// under different constructor words. Each runner takes a word, builds its own objects and inputs,
// and returns its output buffers joined into one vector, so two runs differ only through the word.
// The two tests at the end call the runners; the effects have a test of their own because their
// vector forms need not match the plain ones.
constexpr int kW = 96, kH = 64;
const uint32_t kWords[] = {0, 1, 7, 15};
// A level is combined with a feature word by OR, and the constructors take the two as one
// argument.
const uint32_t kLevels[] = {E_CpuLevel_Best, E_CpuLevel_Plain, E_CpuLevel_128, E_CpuLevel_256, E_CpuLevel_512};

// Equal seeds give equal bytes, which is what lets separate runs be compared. The top eight bits
// of each draw are used.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() >> 24);
  return v;
}

// A smooth picture with noise: flat enough for the spatial filter to act and
// moving, so the block search finds vectors.
std::vector<uint8_t> Planar(int w, int h, int k, uint32_t seed) {
  // One luma plane and two quarter-size chroma planes: 9216 bytes for 96 x 64. The pattern simply
  // runs on through the chroma as if it were more rows.
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
  std::mt19937 rng(seed + static_cast<uint32_t>(k));
  for (size_t i = 0; i < f.size(); ++i) {
    // Raising k by one moves the pattern two pixels left and one row up. The noise does not move
    // with it, since k also changes the seed.
    const int x = static_cast<int>(i % w) + 2 * k, y = static_cast<int>(i / w) + k;
    f[i] = static_cast<uint8_t>(((x * x + 3 * y * y) >> 5) + rng() % 7);
  }
  return f;
}

std::vector<uint8_t> Scale(uint32_t word) {
  std::vector<uint8_t> out;
  for (uint32_t n : {1u, 3u, 4u}) {
    const std::vector<uint8_t> src = Random(static_cast<size_t>(kW) * kH * n, 10 + n);
    // From 96 x 64, 40 shrinks and 150 enlarges in both directions.
    for (const int d : {40, 150}) {
      CNewScale s(word);
      std::vector<uint8_t> dst(static_cast<size_t>(d) * d * n);
      EXPECT_TRUE(s.Init(kW, kH, d, d, n));
      EXPECT_TRUE(s.Scale(src.data(), kW * n, dst.data()));
      out.insert(out.end(), dst.begin(), dst.end());
    }
  }
  return out;
}

std::vector<uint8_t> Resample(uint32_t word) {
  const std::vector<uint8_t> src = Planar(kW, kH, 0, 3);
  std::vector<uint8_t> out;
  // One object serves both sizes, so the second call also covers a change of size. d = 2 keeps 96
  // x 64, d = 3 gives 144 x 96.
  CYV12Resampler r(word);
  for (const int d : {2, 3}) {
    std::vector<uint8_t> dst(static_cast<size_t>(kW * d / 2) * (kH * d / 2) * 3 / 2);
    EXPECT_TRUE(r.Resize(src.data(), kW, kH, dst.data(), kW * d / 2, kH * d / 2));
    out.insert(out.end(), dst.begin(), dst.end());
  }
  return out;
}

std::vector<uint8_t> Resize(uint32_t word) {
  std::vector<uint8_t> out;
  for (const int format : {1, 9}) {
    CCovRGBYV12Resize c(word);
    const _VIFHead from = {format, kW, kH}, to = {format, 140, 90};
    // Format 9 is planar with 3 / 2 bytes per pixel; format 1 is given four bytes per pixel.
    const std::vector<uint8_t> src = format == 9 ? Planar(kW, kH, 1, 4) : Random(kW * kH * 4, 5);
    std::vector<uint8_t> dst(format == 9 ? 140 * 90 * 3 / 2 : 140 * 90 * 4);
    EXPECT_EQ(c.Init(&from, &to, 0), 1);
    EXPECT_EQ(c.Convert(src.data(), dst.data()), 1);
    out.insert(out.end(), dst.begin(), dst.end());
  }
  return out;
}

std::vector<uint8_t> Denoise(uint32_t accel) {
  // The filter must live across all four frames, because the temporal step works on a sequence. A
  // new filter per frame would leave nothing to compare against.
  CVideoFilter f(static_cast<int>(accel), 0);
  std::vector<uint8_t> out;
  for (int k = 0; k < 4; ++k) {
    std::vector<uint8_t> frame = Planar(kW, kH, k, 6);
    EXPECT_EQ(f.DoSpaceFilter(frame.data(), kW, kH), 1);
    // The return value is not checked here; the frame's bytes carry the comparison.
    f.DoTempalFilter(frame.data(), kW, kH, E_ColorType_YV12);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// Owns pixels, bitmap records and the pointer list that Initial takes. The members point into each
// other, so a copy would still refer to the original's memory.
struct Bitmaps {
  explicit Bitmaps(int n, uint32_t seed, bool premultiplied) {
    for (int i = 0; i < n; ++i) {
      bits.push_back(Random(kW * kH * 4, seed + static_cast<uint32_t>(i)));
      // Caps each colour at its pixel's fourth byte, the rule for premultiplied alpha: a colour of
      // 200 with alpha 90 becomes 90.
      if (premultiplied)
        for (size_t p = 0; p < bits.back().size(); p += 4)
          for (int c = 0; c < 3; ++c) bits.back()[p + c] = std::min(bits.back()[p + c], bits.back()[p + 3]);
    }
    for (std::vector<uint8_t>& b : bits) bm.push_back({0, kW, kH, kW * 4, 1, 32, b.data()});
    // Pointers are taken only after bm is complete, since a later push_back could move the records
    // and leave the list dangling.
    for (tagBITMAP& b : bm) list.push_back(&b);
  }
  std::vector<std::vector<uint8_t>> bits;
  std::vector<tagBITMAP> bm;
  std::vector<tagBITMAP*> list;
};

std::vector<uint8_t> Effect(uint32_t word, int type) {
  // Number of masks handed over for each type, indexed by type; type 0 takes none.
  static const int kMasks[14] = {0, 1, 3, 2, 2, 3, 2, 1, 2, 2, 3, 1, 1, 1};
  Bitmaps masks(kMasks[type], 20 + static_cast<uint32_t>(type), false);
  CDFSFilter f(word);
  EXPECT_TRUE(f.Initial(static_cast<DFS::FilterType>(type), &masks.list, kW, kH));
  std::vector<uint8_t> frame = Random(kW * kH * 4, 30);
  EXPECT_TRUE(f.DoFilter(frame.data(), kW, kH));
  // The same filter now gets a frame smaller than the size given to Initial.
  std::vector<uint8_t> small = Random(64 * 48 * 4, 31);  // rescaled masks
  EXPECT_TRUE(f.DoFilter(small.data(), 64, 48));
  frame.insert(frame.end(), small.begin(), small.end());
  return frame;
}

std::vector<uint8_t> Overlay(uint32_t word) {
  Bitmaps overlays(2, 40, true);
  CVideoBgMgr m(word);
  EXPECT_TRUE(m.Initial(&overlays.list, kW, kH));
  std::vector<uint8_t> out;
  // Each overlay is applied once to its own frame; a third call then uses a size other than the
  // one set up.
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> frame = Random(kW * kH * 4, 50 + static_cast<uint32_t>(i));
    EXPECT_TRUE(m.Do(frame.data(), i, kW, kH));
    out.insert(out.end(), frame.begin(), frame.end());
  }
  std::vector<uint8_t> small = Random(80 * 50 * 4, 52);
  EXPECT_TRUE(m.Do(small.data(), 1, 80, 50));
  out.insert(out.end(), small.begin(), small.end());
  return out;
}

std::string Name(uint32_t word, uint32_t level) {
  static const char* const kNames[] = {"best", "plain", "128", "256"};
  return "word " + std::to_string(word) + " level " + kNames[level >> 16];
}

// Classes whose variants all give the plain bytes.
TEST(ForcedLevels, SameBytesForEveryWordAndLevel) {
  const struct {
    const char* name;
    std::vector<uint8_t> (*run)(uint32_t);
  } classes[] = {{"CNewScale", Scale},  {"CYV12Resampler", Resample}, {"CCovRGBYV12Resize", Resize},
                 {"CVideoFilter", Denoise}, {"CVideoBgMgr", Overlay}};
  for (const auto& c : classes) {
    const std::vector<uint8_t> plain = c.run(0);
    // Comparing inside EXPECT_TRUE keeps the buffers out of the failure message, which names the
    // class, word and level instead.
    for (uint32_t word : kWords)
      for (uint32_t level : kLevels) EXPECT_TRUE(c.run(word | level) == plain) << c.name << " " << Name(word, level);
  }
}

// The effects: the plain level is the plain functions whatever the word; at
// every vector level a word gives the bytes of its variant at the best level.
TEST(ForcedLevels, EffectVariantsAreTheSameAtEveryLevel) {
  for (int type = 0; type < 14; ++type) {
    const std::vector<uint8_t> plain = Effect(0, type);
    for (uint32_t word : kWords) {
      // The reference is made anew for each word, because the variant may depend on the word. Only
      // for word 0 must it equal the plain bytes.
      const std::vector<uint8_t> best = Effect(word, type);
      if (word == 0) {
        EXPECT_TRUE(best == plain) << type;
      }
      EXPECT_TRUE(Effect(word | E_CpuLevel_Plain, type) == plain) << "type " << type << " word " << word;
      EXPECT_TRUE(Effect(word | E_CpuLevel_128, type) == best) << "type " << type << " word " << word;
      EXPECT_TRUE(Effect(word | E_CpuLevel_256, type) == best) << "type " << type << " word " << word;
    }
  }
#ifdef ZC_HAVE_SIMD
  // Type 1's vector forms ignore the mask: the level bits really switch the function.
  EXPECT_FALSE(Effect(15, 1) == Effect(15 | E_CpuLevel_Plain, 1));
#endif
}

}  // namespace
