/*
 * Checks the temporal denoiser at two depths: the block kernels, which blend a current block in
 * place with one or two reference blocks, and the filter object, which feeds them frames, motion
 * vectors and kernel choices. Kernel tests first pin hand-worked pixel values, then use the plain
 * kernels as the reference for the vector ones, on random data at awkward strides and offsets.
 * Filter tests push frames through DoTempalFilter, which overwrites the caller's buffer and
 * delivers one frame late: the first call returns 0 and the next returns 1 with the previous
 * picture. Where internal state matters, a FilterProbe exposes buffers, vector fields and function
 * pointers, so that a test can run a single stage directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "denoise_probe.h"
#include "denoise/denoise_kernels.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zctest::FilterProbe;
using zctest::FrameBytes;
using zctest::MovingFrame;

// The temporal entry points of one kernel table, copied out with the level's name so that a
// failure message can say which set broke.
struct KernelSet {
  const char* name;
  // Arguments are the current block, the reference block, the current stride and the reference
  // stride. The result is written over the current block.
  int (*block2)(uint8_t*, uint8_t*, int, int);
  // U and V are handled in one call: current U, reference U, current V, reference V, then the two
  // strides.
  int (*chr2)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, int, int);
  int (*block3)(uint8_t*, uint8_t*, uint8_t*, int, int);
  // The order is easy to get wrong: current U, previous U, current V, previous V, and only then
  // next U and next V, followed by the current and reference strides.
  int (*chr3)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, int, int);
};
std::vector<KernelSet> Sets() {
  std::vector<KernelSet> v;
  for (const zc::DenoiseKernels* k : zctest::LevelTables(zc::DenoiseKernelsFor))
    v.push_back({zc::SimdLevelName(k->level), k->tfOneBlock2, k->tfOneChrBlock2, k->tfOneBlock3, k->tfOneChrBlock3});
  return v;
}
const std::vector<KernelSet> kSets = Sets();

// A uniform block of `size` in a plane of stride 13 surrounded by 0xEE.
struct Plane {
  // An odd stride puts successive rows at different alignments, so a kernel that relies on aligned
  // rows would show up here.
  static constexpr int kStride = 13;
  // Twelve rows leave a border around the largest block used: with size 8 the block covers rows 1
  // to 8 and columns 2 to 9, leaving row 0, rows 9 to 11, columns 0 and 1 and columns 10 to 12 as
  // the surround.
  Plane(int size, uint8_t v) : size(size), px(kStride * 12, 0xEE) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) px[(y + 1) * kStride + x + 2] = v;
  }
  // Address of the block's top left pixel, at row 1, column 2, which is the pointer the kernels
  // take.
  uint8_t* At() { return px.data() + kStride + 2; }
  // The block holds `v` everywhere and the surround is untouched.
  ::testing::AssertionResult Holds(int v) const {
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < kStride; ++x) {
        // x and y count from the start of the storage, not of the block, so the bounds repeat the
        // (2, 1) offset used by the constructor and At. A change to one must be made in all three.
        const bool in = y >= 1 && y <= size && x >= 2 && x < size + 2;
        const int want = in ? v : 0xEE;
        if (px[y * kStride + x] != want)
          return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << int(px[y * kStride + x])
                                               << " want " << want;
      }
    return ::testing::AssertionSuccess();
  }
  int size;
  std::vector<uint8_t> px;
};

TEST(TemporalKernels, WorkedValues) {
  // Two-picture blending pins the closeness limit from both sides: a difference of 14 is blended
  // and 15 is not. 100 with 114 gives (100 + 114 + 1) / 2 = 107, while 100 with 115 stays 100. The
  // pair 255 and 250 shows that halves round up: 505 / 2 = 252.5 becomes 253.
  struct Two {
    int c, r, expected;
  } twos[] = {{100, 114, 107}, {100, 115, 100}, {100, 86, 93}, {100, 85, 100}, {0, 0, 0}, {255, 250, 253}};
  // With three pictures the limit is one lower: 13 is close and 14 is not. Luma also depends on
  // which neighbour is close, since a lone 110 against 100 gives 104 as the previous picture but
  // 103 as the next, while chroma gives 105 either way. That is why the table needs separate luma
  // and chroma columns.
  struct Three {
    int c, a, n, luma, chroma;
  } threes[] = {
      {100, 110, 120, 104, 105},  // previous close only
      {100, 90, 105, 96, 96},     // both close
      {100, 114, 110, 103, 105},  // next close only
      {100, 114, 86, 100, 100},   // neither (14 is not close)
      {100, 87, 113, 97, 97},     // both at 13: close
      {255, 255, 255, 255, 255},
  };
  for (const KernelSet& k : kSets) {
    for (const Two& t : twos) {
      Plane cur(8, t.c), ref(8, t.r);
      k.block2(cur.At(), ref.At(), Plane::kStride, Plane::kStride);
      EXPECT_TRUE(cur.Holds(t.expected)) << k.name << " luma " << t.c << "/" << t.r;
      // Chroma blocks are 4 x 4, against 8 x 8 for luma. U and V get planes of their own, so a
      // kernel that updates just one of them fails.
      Plane cu(4, t.c), ru(4, t.r), cv(4, t.c), rv(4, t.r);
      k.chr2(cu.At(), ru.At(), cv.At(), rv.At(), Plane::kStride, Plane::kStride);
      EXPECT_TRUE(cu.Holds(t.expected)) << k.name << " chroma U " << t.c << "/" << t.r;
      EXPECT_TRUE(cv.Holds(t.expected)) << k.name << " chroma V " << t.c << "/" << t.r;
    }
    for (const Three& t : threes) {
      Plane cur(8, t.c), a(8, t.a), n(8, t.n);
      k.block3(cur.At(), a.At(), n.At(), Plane::kStride, Plane::kStride);
      EXPECT_TRUE(cur.Holds(t.luma)) << k.name << " luma " << t.c << "/" << t.a << "/" << t.n;
      Plane cu(4, t.c), au(4, t.a), cv(4, t.c), av(4, t.a), nu(4, t.n), nv(4, t.n);
      k.chr3(cu.At(), au.At(), cv.At(), av.At(), nu.At(), nv.At(), Plane::kStride, Plane::kStride);
      EXPECT_TRUE(cu.Holds(t.chroma)) << k.name << " chroma " << t.c << "/" << t.a << "/" << t.n;
      EXPECT_TRUE(cv.Holds(t.chroma)) << k.name << " chroma V";
    }
  }
}

TEST(TemporalKernels, AcceleratedEqualsPlain) {
  // Random blocks around a common level (all four cases of the closeness
  // tests occur) and fully random ones, at strides that are not multiples of
  // 4, 8 or 16 and from unaligned starts.
  const zc::DenoiseKernels& p = zc::kDenoisePlain;
  for (const zc::DenoiseKernels* k : zctest::VectorTables(zc::DenoiseKernelsFor)) {
  SCOPED_TRACE(zc::SimdLevelName(k->level));
  uint32_t seed = 1;
  for (int stride : {8, 9, 12, 13, 20, 50, 100, 168, 176}) {
    for (int off = 0; off < 16; off += 3) {
      for (int spread : {24, 256}) {
        // Eight rows of a luma block, plus 16 bytes of slack for the shifted reference pointers
        // and the larger reference stride below. The worst reference read ends at 2 + 7 * (stride
        // + 1) + 7 = 7 * stride + 16, which is still inside the buffer.
        const size_t n = static_cast<size_t>(stride) * 8 + 16;
        std::vector<zctest::GuardedBuffer> bufs;
        for (int i = 0; i < 9; ++i) bufs.emplace_back(n, (off + i) % 16);
        // The seed moves on for each combination, so the combinations do not repeat the same
        // pixels.
        std::mt19937 rng(++seed);
        // A spread of 24 gives values from 110 to 133. Differences then run from 0 to 23 and fall
        // on both sides of the closeness limits, whereas bytes over the full range are mostly too
        // far apart to blend.
        for (auto& b : bufs)
          for (size_t i = 0; i < n; ++i)
            b.data()[i] = static_cast<uint8_t>(spread == 256 ? rng() : 110 + rng() % spread);
        // bufs: 0..2 current copies pairs (plain, accel), others references.
        auto run = [&](auto fnPlain, auto fnAccel, const char* what) {
          std::vector<uint8_t> a(bufs[0].data(), bufs[0].data() + n);
          zctest::GuardedBuffer pc(n, off), ac(n, (off + 5) % 16);
          std::memcpy(pc.data(), a.data(), n);
          std::memcpy(ac.data(), a.data(), n);
          fnPlain(pc.data());
          fnAccel(ac.data());
          EXPECT_EQ(zctest::FirstDiff(pc.data(), ac.data(), n), -1) << what << " stride " << stride << " off " << off;
          EXPECT_TRUE(ac.GuardsIntact()) << what;
        };
        uint8_t* r1 = bufs[3].data() + 1;
        uint8_t* r2 = bufs[4].data() + 2;
        uint8_t* r3 = bufs[5].data();
        uint8_t* r4 = bufs[6].data() + 3;
        const int sr = stride + (off & 1);  // the reference stride differs sometimes
        run([&](uint8_t* c) { p.tfOneBlock2(c, r1, stride, sr); },
            [&](uint8_t* c) { k->tfOneBlock2(c, r1, stride, sr); }, "block2");
        run([&](uint8_t* c) { p.tfOneBlock3(c, r1, r2, stride, sr); },
            [&](uint8_t* c) { k->tfOneBlock3(c, r1, r2, stride, sr); }, "block3");
        // The V block lies in the same buffer as U, four rows further down, so a single comparison
        // covers both planes. The three-picture call adds 3 more bytes to give V another
        // alignment.
        run([&](uint8_t* c) { p.tfOneChrBlock2(c, r1, c + 4 * stride, r2, stride, sr); },
            [&](uint8_t* c) { k->tfOneChrBlock2(c, r1, c + 4 * stride, r2, stride, sr); }, "chr2");
        run([&](uint8_t* c) { p.tfOneChrBlock3(c, r1, c + 4 * stride + 3, r2, r3, r4, stride, sr); },
            [&](uint8_t* c) { k->tfOneChrBlock3(c, r1, c + 4 * stride + 3, r2, r3, r4, stride, sr); },
            "chr3");
      }
    }
  }
  }
}

TEST(TemporalFilter, SequenceStartsAndRestarts) {
  const int w = 32, h = 16;
  for (int accel : {0, 1}) {
    // The whole scenario runs for both accel settings, since the start and restart rules belong to
    // the object and not to its kernels.
    FilterProbe f(accel, 0);
    std::vector<uint8_t> f1 = MovingFrame(w, h, 1, 3), frame = f1;
    // The first picture has no neighbour to blend with, so the call stores it, returns 0 and
    // leaves the caller's frame as it was.
    EXPECT_EQ(f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12), 0);
    EXPECT_EQ(frame, f1);
    EXPECT_EQ(f.m_nFrameCount, 1);

    std::vector<uint8_t> f2 = MovingFrame(w, h, 2, 3);
    frame = f2;
    EXPECT_EQ(f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12), 1);
    std::vector<uint8_t> out2 = frame;  // f1 filtered against f2

    // StopFilter: f2 is never delivered; the sequence restarts with f3.
    f.StopFilter();
    // Taken before the restart so that the later comparison can tell reused memory from a new
    // allocation.
    uint8_t* const buf0 = f.m_pBuf0;
    frame = MovingFrame(w, h, 3, 3);
    const std::vector<uint8_t> f3 = frame;
    // Had StopFilter left f2 pending, this call would return 1 and overwrite the frame with it.
    EXPECT_EQ(f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12), 0);
    EXPECT_EQ(frame, f3);
    EXPECT_EQ(f.m_pBuf0, buf0);  // buffers kept

    // Same as a fresh object fed f3, f4: the two-picture forward mode again.
    FilterProbe fresh(accel, 0);
    std::vector<uint8_t> g = f3;
    fresh.DoTempalFilter(g.data(), w, h, E_ColorType_YV12);
    std::vector<uint8_t> f4 = MovingFrame(w, h, 4, 3);
    g = f4;
    frame = f4;
    // Both objects now hold f3 and receive f4. Equal output shows that nothing of f1 or f2
    // survives in the stopped object.
    EXPECT_EQ(fresh.DoTempalFilter(g.data(), w, h, E_ColorType_YV12), 1);
    EXPECT_EQ(f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12), 1);
    EXPECT_EQ(frame, g);
  }
}

TEST(TemporalFilter, ConstantSequencePassesUnchanged) {
  const int w = 48, h = 24;
  const std::vector<uint8_t> still = MovingFrame(w, h, 0, 9, 20);
  for (int accel : {0, 1}) {
    CVideoFilter f(accel, 0);
    for (int i = 0; i < 5; ++i) {
      // A fresh copy for each call, because the filter writes its output over the input.
      std::vector<uint8_t> frame = still;
      // Five calls cover the start, the two-picture step and several three-picture steps. Blending
      // equal pixels must give the same value back, so any rounding drift would change the
      // picture.
      EXPECT_EQ(f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12), i > 0 ? 1 : 0);
      EXPECT_EQ(frame, still) << "call " << i;
    }
  }
}

TEST(TemporalFilter, PartialBlocksAreDeliveredUnfiltered) {
  // Width 100 (12 block columns), height 20 (2 block rows).
  const int w = 100, h = 20, cw = 50;
  CVideoFilter f(0, 0);
  std::vector<std::vector<uint8_t>> in;
  for (int k = 0; k < 3; ++k) in.push_back(MovingFrame(w, h, k, 11, 30));
  std::vector<uint8_t> frame;
  for (int k = 0; k < 3; ++k) {
    frame = in[k];
    f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12);
  }
  // The third call delivers frame 1.
  const std::vector<uint8_t>& src = in[1];
  // Guards against an empty pass: if the filter did nothing, the equality checks on the border
  // would hold as well.
  bool changed = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // Only whole 8 x 8 blocks are filtered: 100 / 8 = 12 columns reach x = 95 and 20 / 8 = 2
      // rows reach y = 15. The rest must be the delivered picture's own pixels, not those of the
      // frame just passed in.
      if (x >= 96 || y >= 16) {
        ASSERT_EQ(frame[i], src[i]) << x << "," << y;
      } else {
        changed |= frame[i] != src[i];
      }
    }
  EXPECT_TRUE(changed);
  for (int p = 0; p < 2; ++p) {
    // Each chroma plane is 50 x 10 = 500 bytes, so the two start at 2000 and 2500. Its whole 4 x 4
    // blocks end at x = 47 and y = 7, matching the luma limits halved.
    const size_t base = static_cast<size_t>(w) * h + p * (w * h / 4);
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < cw; ++x)
        if (x >= 48 || y >= 8) {
          ASSERT_EQ(frame[base + y * cw + x], src[base + y * cw + x]) << "chroma " << p << " " << x << "," << y;
        }
  }
}

// The middle block of a 24 x 8 ramp moves by (-3, 0): in two-picture mode
// its chroma blocks are displaced by -3 / 2 = -1, in three-picture mode by
// -3 >> 1 = -2.
TEST(TemporalFilter, ChromaDisplacementRounding) {
  const int w = 24, h = 8, cw = 12;
  for (int three : {0, 1}) {
    FilterProbe f(0, 0);
    // The pictures are filled by hand and TempalFilter is called directly, so the buffers and the
    // picture pointers must exist first.
    ASSERT_EQ(f.InitFilter(w, h, E_ColorType_YV12), 1);
    PictureInfo* cur = f.m_pPicCur;
    PictureInfo* prev = f.m_pPicPrev;
    PictureInfo* next = f.m_pPicNext;
    std::mt19937 rng(5);
    for (PictureInfo* p : {cur, prev, next}) {
      // The current ramp is the reference ramp shifted right by 3. The middle block at x = 8 to 15
      // therefore equals the reference at x = 5 to 12 exactly, which makes (-3, 0) a perfect
      // match.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          p->pY[y * w + x] = static_cast<uint8_t>(p == cur ? (x >= 3 ? 8 * (x - 3) : 0) : 8 * x);
      // Chroma: a level with noise so that the blends depend on the offset.
      for (int i = 0; i < cw * 4; ++i) {
        p->pU[i] = static_cast<uint8_t>(100 + rng() % 40);
        p->pV[i] = static_cast<uint8_t>(100 + rng() % 40);
      }
    }
    // Copied before filtering, because TempalFilter overwrites the current picture and the
    // expected values must start from the original chroma.
    std::vector<uint8_t> u(cur->pU, cur->pU + cw * 4), v(cur->pV, cur->pV + cw * 4);
    if (three) {
      // Must be set before the call: the backward search reads the forward field as its guide, and
      // the forward search then replaces it with new vectors.
      for (int i = 0; i < 3; ++i) f.m_pMvFwd[i] = S_MV{1, 1};  // a guide that searches every block
      f.TempalFilter(prev, cur, next);
    } else {
      f.TempalFilter(nullptr, cur, next);
    }
    const S_MV* field = three ? f.m_pMvBack : f.m_pMvFwd;
    ASSERT_EQ(field[1].x, -3);
    ASSERT_EQ(field[1].y, 0);
    if (three) {
      ASSERT_EQ(f.m_pMvFwd[1].x, -3);
    }
    // Expected chroma of the middle block from the plain kernels at the
    // stated displacement.
    const int d = three ? -2 : -1;
    // The middle chroma block starts at x = 4, so its reference starts at x = 3 in two-picture
    // mode and at x = 2 in three-picture mode. The noise makes the neighbouring offset give
    // different pixels.
    const int off = 4 + d;
    if (three) {
      FilterProbe::TFOneChrBlock3(u.data() + 4, prev->pU + off, v.data() + 4, prev->pV + off, next->pU + off,
                                  next->pV + off, cw, cw);
    } else {
      FilterProbe::TFOneChrBlock2(u.data() + 4, next->pU + off, v.data() + 4, next->pV + off, cw, cw);
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 4; x < 8; ++x) {
        EXPECT_EQ(cur->pU[y * cw + x], u[y * cw + x]) << (three ? "three" : "two") << " U " << x << "," << y;
        EXPECT_EQ(cur->pV[y * cw + x], v[y * cw + x]) << (three ? "three" : "two") << " V " << x << "," << y;
      }
  }
}

TEST(TemporalFilter, ComplexityOneUsesZeroVectors) {
  const int w = 64, h = 32;
  FilterProbe f(1, 0);
  f.ChangeComplexity(1);
  // Three frames are needed because both vector fields are filled only once a picture has a
  // neighbour on each side, which first happens on the third call.
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> frame = MovingFrame(w, h, k, 1);
    f.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12);
  }
  for (int i = 0; i < (w / 8) * (h / 8); ++i) {
    EXPECT_TRUE(f.m_pMvBack[i].x == 0 && f.m_pMvBack[i].y == 0);
    EXPECT_TRUE(f.m_pMvFwd[i].x == 0 && f.m_pMvFwd[i].y == 0);
  }
  // With the search on, the moving scene gives vectors.
  FilterProbe g(1, 0);
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> frame = MovingFrame(w, h, k, 1);
    g.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12);
  }
  bool moved = false;
  // One nonzero vector is enough. It shows that the zeros above come from the complexity setting
  // and not from a scene without motion.
  for (int i = 0; i < (w / 8) * (h / 8); ++i) moved |= g.m_pMvFwd[i].x != 0;
  EXPECT_TRUE(moved);
}

TEST(TemporalFilter, InitFilterKeepsOrRebuilds) {
  FilterProbe f(0, 0);
  std::vector<uint8_t> frame(FrameBytes(32, 16), 7);
  // Refused: wrong colour types, sizes that are not positive or overflow.
  struct Bad {
    int w, h, type;
  } bad[] = {{32, 16, 3}, {32, 16, 5}, {0, 16, 4}, {32, 0, 4}, {-8, 16, 4}, {65536, 65536, 4}, {INT_MAX, 2, 4}};
  for (const Bad& b : bad) {
    // The buffer holds only 32 x 16 pixels, so a refusal has to come before any pixel is read. The
    // checks after it show that nothing was allocated or recorded either.
    EXPECT_EQ(f.DoTempalFilter(frame.data(), b.w, b.h, static_cast<E_ColorType>(b.type)), 0);
    EXPECT_EQ(f.m_bInited, 0);
    EXPECT_EQ(f.m_pBuf0, nullptr);
    EXPECT_EQ(f.m_nWidth, 0);
  }
  ASSERT_EQ(f.InitFilter(32, 16, E_ColorType_YV12), 1);
  // 32 * 16 * 3 / 2 = 768 bytes. V comes straight after the 512 luma bytes and U after V's 128, at
  // 640; swapping the two would exchange the colours.
  EXPECT_EQ(f.m_nFrameSize, 768);
  EXPECT_EQ(f.m_pPicPrev->pV, f.m_pBuf0 + 512);
  EXPECT_EQ(f.m_pPicPrev->pU, f.m_pBuf0 + 640);
  // Stores one picture so that the frame count becomes 1. Without it, the checks below could not
  // tell a kept sequence from a restarted one.
  f.DoTempalFilter(frame.data(), 32, 16, E_ColorType_YV12);
  uint8_t* const b0 = f.m_pBuf0;
  S_MV* const mv = f.m_pMvFwd;
  // Asking again for the current geometry must succeed without reallocating or losing the stored
  // picture, since the pointers and the count are compared with their earlier values.
  EXPECT_EQ(f.InitFilter(32, 16, E_ColorType_YV12), 1);
  EXPECT_EQ(f.m_pBuf0, b0);
  EXPECT_EQ(f.m_pMvFwd, mv);
  EXPECT_EQ(f.m_nFrameCount, 1);
  // A refused call afterwards changes nothing either.
  EXPECT_EQ(f.InitFilter(32, 16, static_cast<E_ColorType>(3)), 0);
  EXPECT_EQ(f.InitFilter(-1, 16, E_ColorType_YV12), 0);
  EXPECT_EQ(f.m_bInited, 1);
  EXPECT_EQ(f.m_nFrameCount, 1);
  EXPECT_EQ(f.m_nWidth, 32);
  // A null frame is refused after the initialisation and stores nothing.
  EXPECT_EQ(f.DoTempalFilter(nullptr, 32, 16, E_ColorType_YV12), 0);
  EXPECT_EQ(f.m_nFrameCount, 1);
  // A new geometry rebuilds and restarts.
  EXPECT_EQ(f.InitFilter(40, 16, E_ColorType_YV12), 1);
  // The stored picture has the old size and cannot be blended with a 40 x 16 one, so the count
  // returns to 0. The new frame size is 40 * 16 * 3 / 2 = 960.
  EXPECT_EQ(f.m_nFrameCount, 0);
  EXPECT_EQ(f.m_nWidth, 40);
  EXPECT_EQ(f.m_nFrameSize, 960);
}

// The object's kernels are the table's of its level: accel 0 the plain set,
// any other value the accelerated set at the level its bits allow.
// A run kernel over n blocks gives the bytes of the plain block kernel on
// each block: runs of 1 to 19 blocks (every tail of the vector widths), both
// closeness regimes, unaligned rows, and nothing written past the run.
TEST(TemporalKernels, RunsEqualPlainBlocks) {
  const zc::DenoiseKernels& p = zc::kDenoisePlain;
  // Counts the tables that really have run kernels, so that skipping them all cannot pass
  // unnoticed on a machine with AVX2.
  int tables = 0;
  for (const zc::DenoiseKernels* k : zctest::VectorTables(zc::DenoiseKernelsFor)) {
    if (!k->run2) {
      continue;
    }
    ++tables;
    SCOPED_TRACE(zc::SimdLevelName(k->level));
    uint32_t seed = 70;
    for (int n = 1; n <= 19; ++n) {
      for (int spread : {24, 256}) {
        for (int size : {8, 4}) {  // luma blocks, chroma blocks
          // width is the run length in pixels. The stride leaves a gap of 5 to 7 bytes after each
          // row, and since the gap is part of the comparison, a vector write that spills past the
          // run is detected.
          const int width = size * n, stride = width + 5 + n % 3, rows = size;
          const size_t bytes = static_cast<size_t>(stride) * rows;
          std::mt19937 rng(++seed);
          std::vector<uint8_t> a(bytes), b(bytes), c(bytes);
          for (size_t i = 0; i < bytes; ++i) {
            a[i] = static_cast<uint8_t>(spread == 256 ? rng() : 110 + rng() % spread);
            b[i] = static_cast<uint8_t>(spread == 256 ? rng() : 110 + rng() % spread);
            c[i] = static_cast<uint8_t>(spread == 256 ? rng() : 110 + rng() % spread);
          }
          // Mode 0 blends with one reference and mode 1 with two. Both start from the same
          // unmodified c.
          for (int mode = 0; mode < 2; ++mode) {
            zctest::GuardedBuffer want(bytes, 3), got(bytes, (n * 7) % 16);
            std::copy(c.begin(), c.end(), want.data());
            std::copy(c.begin(), c.end(), got.data());
            // The plain chroma kernels need a V plane, while a run kernel handles one plane per
            // call. V gets the same references as U, and its result is not compared.
            std::vector<uint8_t> other = c;  // the second chroma plane of the plain kernel
            for (int i = 0; i < n; ++i) {
              uint8_t* w = want.data() + size * i;
              uint8_t* v = other.data() + size * i;
              uint8_t* pa = a.data() + size * i;
              uint8_t* pb = b.data() + size * i;
              if (size == 8 && mode == 0) p.tfOneBlock2(w, pa, stride, stride);
              if (size == 8 && mode == 1) p.tfOneBlock3(w, pa, pb, stride, stride);
              if (size == 4 && mode == 0) p.tfOneChrBlock2(w, pa, v, pa, stride, stride);
              if (size == 4 && mode == 1) p.tfOneChrBlock3(w, pa, v, pa, pb, pb, stride, stride);
            }
            if (mode == 0) {
              // One two-picture run kernel serves luma and chroma, since both use the same blend.
              // Three-picture blending differs between them, so there the block size picks
              // lumaRun3 or chromaRun3.
              k->run2(got.data(), a.data(), stride, width, rows);
            } else {
              (size == 8 ? k->lumaRun3 : k->chromaRun3)(got.data(), a.data(), b.data(), stride, width, rows);
            }
            ASSERT_EQ(zctest::FirstDiff(want.data(), got.data(), bytes), -1)
                << "blocks " << n << " size " << size << " mode " << mode << " spread " << spread;
            ASSERT_TRUE(got.GuardsIntact());
          }
        }
      }
    }
  }
  if (zctest::HasAvx2()) {
    EXPECT_GT(tables, 0);
  }
}

TEST(TemporalFilter, KernelSetFollowsAccelAndLevel) {
  using zc::SimdLevel;
  const SimdLevel best = zc::BestSimdLevel();
  // The level bits in accel cap the choice. Adding E_CpuLevel_Plain forces the plain set even with
  // 15 in the low bits, and a 128 or 256 width gives the lower of that level and the best one the
  // machine has.
  const struct {
    int accel;
    SimdLevel level;
  } cases[] = {{0, SimdLevel::kPlain},
               {1, best},
               {15, best},
               {static_cast<int>(15 | E_CpuLevel_Plain), SimdLevel::kPlain},
               {static_cast<int>(1 | E_CpuLevel_128), zc::MinLevel(best, zc::LevelForWidth(128))},
               {static_cast<int>(15 | E_CpuLevel_256), zc::MinLevel(best, zc::LevelForWidth(256))}};
  for (const auto& c : cases) {
    const zc::DenoiseKernels& want = zc::DenoiseKernelsFor(c.level);
    EXPECT_EQ(zc::DenoiseLevelFor(c.accel), c.level) << c.accel;
    FilterProbe f(c.accel, 0);
    // Compares function addresses, so a wrong table is caught even where two kernels would give
    // the same bytes.
    EXPECT_EQ(f.m_pfnCalcSad, want.calcSad) << c.accel;
    EXPECT_EQ(f.m_pfnTFOneBlock2, want.tfOneBlock2) << c.accel;
    EXPECT_EQ(f.m_pfnTFOneChrBlock2, want.tfOneChrBlock2) << c.accel;
    EXPECT_EQ(f.m_pfnTFOneBlock3, want.tfOneBlock3) << c.accel;
    EXPECT_EQ(f.m_pfnTFOneChrBlock3, want.tfOneChrBlock3) << c.accel;
  }
  // The plain set is the plain code in every stage, the spatial filter included.
  EXPECT_EQ(zc::DenoiseKernelsFor(SimdLevel::kPlain).spacePlane, &zc::SpacePlane_C);
  EXPECT_EQ(zc::DenoiseKernelsFor(SimdLevel::kPlain).search, &zc::BlockSearch_C);
  EXPECT_EQ(zc::DenoiseKernelsFor(SimdLevel::kPlain).calcSad, &zc::CalcBlockSad_C);
#ifdef ZC_HAVE_SIMD
  EXPECT_EQ(zc::DenoiseKernelsFor(SimdLevel::kSse2).spacePlane, &zc::SpacePlane_SSE2);
  EXPECT_EQ(zc::DenoiseKernelsFor(SimdLevel::kAvx2).spacePlane, &zc::SpacePlane_AVX2);
#endif
}

TEST(TemporalFilter, AcceleratedObjectEqualsPlain) {

  // The sizes include exact multiples of 8, leftovers in one or both directions, and 7 x 5, which
  // does not hold a single whole block.
  struct Size {
    int w, h;
  } sizes[] = {{176, 144}, {100, 36}, {88, 40}, {40, 20}, {24, 8}, {7, 5}, {18, 17}, {600, 24}};
  for (const int word : {1, 7, 15, static_cast<int>(15 | E_CpuLevel_Plain), static_cast<int>(1 | E_CpuLevel_128),
                         static_cast<int>(15 | E_CpuLevel_256)})
  for (const Size& s : sizes) {
    SCOPED_TRACE(word);
    CVideoFilter plain(0, 0), accel(word, 0);
    for (int k = 0; k < 8; ++k) {
      // Frame 5 runs with zero vectors; from frame 6 the search is back on and the sequence starts
      // afresh. Both objects must get the same calls in the same order, because their stored
      // pictures and vectors carry over from frame to frame.
      if (k == 5) {
        plain.ChangeComplexity(1);
        accel.ChangeComplexity(1);
      }
      if (k == 6) {
        plain.ChangeComplexity(0);
        accel.ChangeComplexity(0);
        plain.StopFilter();
        accel.StopFilter();
      }
      std::vector<uint8_t> a = MovingFrame(s.w, s.h, k, 21, k % 2 ? 12 : 4), b = a;
      ASSERT_EQ(plain.DoTempalFilter(a.data(), s.w, s.h, E_ColorType_YV12),
                accel.DoTempalFilter(b.data(), s.w, s.h, E_ColorType_YV12));
      ASSERT_EQ(zctest::FirstDiff(a.data(), b.data(), a.size()), -1) << s.w << "x" << s.h << " frame " << k;
      // The spatial filter runs on the temporal output, already shown to be equal, so a difference
      // found after it comes from the spatial stage.
      ASSERT_EQ(plain.DoSpaceFilter(a.data(), s.w, s.h), accel.DoSpaceFilter(b.data(), s.w, s.h));
      ASSERT_EQ(a, b);
    }
  }
}

}  // namespace

namespace {

// The filter interleaves the searches and the kernels block row by block row;
// the result must be that of the whole-frame passes: backward search (guided),
// forward search, then the kernels.
TEST(TemporalFilter, RowInterleavingMatchesWholeFramePasses) {
  // 88 x 40 gives 11 block columns and 5 block rows with nothing left over, so the loops below
  // cover the whole picture.
  const int w = 88, h = 40, cw = w / 2, cols = w / 8, rows = h / 8;
  for (int mode = 0; mode < 3; ++mode) {  // 0: three pictures, 1: backward, 2: forward
    for (int accel : {0, 1}) {
      FilterProbe a(accel, 0), b(accel, 0);
      ASSERT_EQ(a.InitFilter(w, h, E_ColorType_YV12), 1);
      ASSERT_EQ(b.InitFilter(w, h, E_ColorType_YV12), 1);
      const std::vector<uint8_t> f0 = MovingFrame(w, h, 0, 4, 8), f1 = MovingFrame(w, h, 1, 4, 8),
                                 f2 = MovingFrame(w, h, 2, 4, 8);
      for (FilterProbe* p : {&a, &b}) {
        std::copy(f0.begin(), f0.end(), p->m_pPicPrev->pY);
        std::copy(f1.begin(), f1.end(), p->m_pPicCur->pY);
        std::copy(f2.begin(), f2.end(), p->m_pPicNext->pY);
        // Both probes restart the generator from the same seed and so get the same mix of (0, 0)
        // and (1, 0) guide vectors. A different guide could lead to different searches and make
        // the comparison meaningless.
        std::mt19937 rng(17);
        for (int i = 0; i < cols * rows; ++i)
          p->m_pMvFwd[i] = (rng() & 1) ? S_MV{0, 0} : S_MV{1, 0};
      }
      PictureInfo* prevA = mode == 2 ? nullptr : a.m_pPicPrev;
      PictureInfo* nextA = mode == 1 ? nullptr : a.m_pPicNext;
      a.TempalFilter(prevA, a.m_pPicCur, nextA);

      PictureInfo *cur = b.m_pPicCur, *prev = b.m_pPicPrev, *next = b.m_pPicNext;
      // The order matters: FrameMotionEst2 takes the forward field as its guide, and
      // FrameMotionEst then overwrites that field. Both searches also finish before any kernel
      // changes the current picture, which the interleaved filter has to match.
      if (mode == 0) {
        b.FrameMotionEst2(cur, prev, b.m_pMvBack, b.m_pMvFwd);
        b.FrameMotionEst(cur, next, b.m_pMvFwd);
      } else {
        b.FrameMotionEst(cur, mode == 1 ? prev : next, mode == 1 ? b.m_pMvBack : b.m_pMvFwd);
      }
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          const S_MV bk = b.m_pMvBack[r * cols + c], fw = b.m_pMvFwd[r * cols + c];
          // Offsets of the block's first pixel. Row 1, column 2 gives 8 * 88 + 16 = 720 in luma
          // and 4 * 44 + 8 = 184 in chroma.
          const int luma = 8 * r * w + 8 * c, chr = 4 * r * cw + 4 * c;
          if (mode == 0) {
            b.m_pfnTFOneBlock3(cur->pY + luma, prev->pY + luma + bk.y * w + bk.x, next->pY + luma + fw.y * w + fw.x,
                               w, w);
            // Shifting rounds the halved vector down, while the two-picture branch divides and
            // rounds toward zero. For -5 that is -3 here and -2 there, so the two forms cannot be
            // exchanged.
            const int dp = (bk.y >> 1) * cw + (bk.x >> 1), dn = (fw.y >> 1) * cw + (fw.x >> 1);
            b.m_pfnTFOneChrBlock3(cur->pU + chr, prev->pU + chr + dp, cur->pV + chr, prev->pV + chr + dp,
                                  next->pU + chr + dn, next->pV + chr + dn, cw, cw);
          } else {
            const S_MV mv = mode == 1 ? bk : fw;
            PictureInfo* ref = mode == 1 ? prev : next;
            b.m_pfnTFOneBlock2(cur->pY + luma, ref->pY + luma + mv.y * w + mv.x, w, w);
            const int d = (mv.y / 2) * cw + (mv.x / 2);
            b.m_pfnTFOneChrBlock2(cur->pU + chr, ref->pU + chr + d, cur->pV + chr, ref->pV + chr + d, cw, cw);
          }
        }
      // Starting at pY and spanning a full frame, this covers luma and both chroma planes, which
      // lie one after another in the buffer.
      EXPECT_EQ(zctest::FirstDiff(a.m_pPicCur->pY, b.m_pPicCur->pY, FrameBytes(w, h)), -1)
          << "mode " << mode << " accel " << accel;
      for (int i = 0; i < cols * rows; ++i) {
        // A mode without a previous picture does no backward search, and one without a next
        // picture does no forward search, so only the fields that were searched are compared.
        if (mode != 2) {
          EXPECT_TRUE(a.m_pMvBack[i].x == b.m_pMvBack[i].x && a.m_pMvBack[i].y == b.m_pMvBack[i].y) << i;
        }
        if (mode != 1) {
          EXPECT_TRUE(a.m_pMvFwd[i].x == b.m_pMvFwd[i].x && a.m_pMvFwd[i].y == b.m_pMvFwd[i].y) << i;
        }
      }
    }
  }
}

}  // namespace
