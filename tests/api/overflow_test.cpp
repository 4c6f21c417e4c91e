// Sizes whose buffer computations overflow 32 or 64 bits are refused by every
// class, before anything is read, written or allocated from them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "ZetConv2.h"

namespace {

struct HugeSize {
  int w, h;
};
// Sizes whose buffer computations overflow: a 32-bit row stride (INT_MAX x 4),
// or 64-bit block sizes (x 4 pictures x 4 bytes).  Large sizes whose products
// still fit are valid requests (the buffers the arguments describe are that
// large), so they are not used here.
const HugeSize kHuge[] = {{INT_MAX, 2}, {INT_MAX, INT_MAX}, {1 << 30, 1 << 30}};
// The noise filter keeps its frame size in 32 bits: w x h x 3 / 2 beyond INT32_MAX is refused too.
const HugeSize kHugeFrame[] = {{65536, 65536}, {46341, 46341}, {INT_MAX, 2}, {INT_MAX, INT_MAX}};

TEST(Overflow, CNewScaleRefusesAtInit) {
  const uint32_t big = 0xFFFFFFFFu;
  struct Case { uint32_t sw, sh, dw, dh; } cases[] = {
      {big, big, 8, 8}, {8, 8, big, big}, {big, 8, 8, 8}, {8, big, 8, 8}, {0x40000000u, 0x40000000u, 8, 8}};
  for (const Case& c : cases)
    for (uint32_t n : {1u, 3u, 4u}) {
      CNewScale s;
      EXPECT_FALSE(s.Init(c.sw, c.sh, c.dw, c.dh, n)) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
      uint8_t px[64] = {};
      EXPECT_FALSE(s.Scale(px, 16, px));  // Empty after a refused Init
    }
}

TEST(Overflow, CYV12ResamplerRefusesAtResize) {
  // The source size has no upper limit of its own: what overflows is the
  // intermediate picture (source height x destination width) or a plane offset.
  uint8_t tiny[64] = {}, out[64] = {};
  struct Case { int sw, sh, dw, dh; } cases[] = {
      {4, INT_MAX - 1, 2000, 4}, {4, 1 << 30, 1000, 8}, {INT_MAX - 1, INT_MAX - 1, 1500, 4}};
  for (const Case& c : cases)
    for (uint32_t cpu : {0u, 1u, 15u}) {
      CYV12Resampler r(cpu);
      EXPECT_FALSE(r.Resize(tiny, c.sw, c.sh, out, c.dw, c.dh)) << c.sw << "x" << c.sh << " -> " << c.dw;
    }
  for (const HugeSize& s : kHuge) {  // destinations beyond 2000 x 1500
    CYV12Resampler r(15u);
    EXPECT_FALSE(r.Resize(tiny, 4, 4, out, s.w & ~1, s.h & ~1)) << s.w << "x" << s.h;
  }
}

TEST(Overflow, CCovRGBYV12ResizeConvertsNothing) {
  uint8_t tiny[64] = {}, out[64] = {};
  for (const HugeSize& s : kHuge) {
    for (int code : {0, 1}) {  // packed: the scaler's buffers would overflow
      CCovRGBYV12Resize r;
      const _VIFHead a = {code, s.w, s.h}, b = {code, 8, 8};
      r.Init(&a, &b, 0);
      EXPECT_EQ(r.Convert(tiny, out), 0) << code << " " << s.w << "x" << s.h;
    }
    for (int code : {0, 1, 9}) {  // huge destinations (a rounded height of 0 writes nothing at all)
      if (s.w != INT_MAX || s.h != INT_MAX) continue;  // smaller ones are valid, enormous requests
      CCovRGBYV12Resize r;
      const _VIFHead c = {code, 8, 8}, d = {code, s.w, s.h};
      r.Init(&c, &d, 0);
      EXPECT_EQ(r.Convert(tiny, out), 0) << code << " to " << s.w << "x" << s.h;
    }
  }
  CCovRGBYV12Resize r;  // planar: the intermediate picture would overflow
  const _VIFHead a = {9, 4, INT_MAX - 1}, b = {9, 2000, 4};
  ASSERT_EQ(r.Init(&a, &b, 0), 1);
  EXPECT_EQ(r.Convert(tiny, out), 0);
}

TEST(Overflow, CVideoFilterRefusesTheTemporalFrame) {
  uint8_t frame[96];
  std::memset(frame, 7, sizeof frame);
  for (const HugeSize& s : kHugeFrame)
    for (int accel : {0, 1}) {
      CVideoFilter f(accel, 0);
      EXPECT_EQ(f.DoTempalFilter(frame, s.w, s.h, static_cast<E_ColorType>(4)), 0) << s.w << "x" << s.h;
      for (uint8_t b : frame) ASSERT_EQ(b, 7);
    }
}

TEST(Overflow, CDFSFilterRefusesSelectionAndFrames) {
  std::vector<uint8_t> bits(64 * 64 * 4, 9);
  tagBITMAP bm{};
  bm.bmWidth = 64, bm.bmHeight = 64, bm.bmBitsPixel = 32, bm.bmBits = bits.data();
  std::vector<tagBITMAP*> list = {&bm};
  uint8_t frame[256];
  std::memset(frame, 5, sizeof frame);
  for (const HugeSize& s : kHuge) {
    CDFSFilter f(15u);
    EXPECT_FALSE(f.Initial(DFS::Filter1, &list, s.w, s.h)) << s.w << "x" << s.h;
    CDFSFilter g(15u);
    ASSERT_TRUE(g.Initial(DFS::Filter1, &list, 64, 64));
    EXPECT_FALSE(g.DoFilter(frame, s.w, s.h)) << s.w << "x" << s.h;
    for (uint8_t b : frame) ASSERT_EQ(b, 5);
  }
}

TEST(Overflow, CVideoBgMgrRefusesSetUpAndFrames) {
  std::vector<uint8_t> bits(16 * 16 * 4, 0);
  tagBITMAP bm{};
  bm.bmWidth = 16, bm.bmHeight = 16, bm.bmBitsPixel = 32, bm.bmBits = bits.data();
  std::vector<tagBITMAP*> list = {&bm};
  uint8_t frame[256];
  std::memset(frame, 5, sizeof frame);
  for (const HugeSize& s : kHuge) {
    CVideoBgMgr m;
    EXPECT_FALSE(m.Initial(&list, s.w, s.h)) << s.w << "x" << s.h;
    CVideoBgMgr n;
    ASSERT_TRUE(n.Initial(&list, 16, 16));
    EXPECT_FALSE(n.Do(frame, 0, s.w, s.h)) << s.w << "x" << s.h;
    for (uint8_t b : frame) ASSERT_EQ(b, 5);
  }
}

}  // namespace
