// Packed 4:2:2 <-> planar 4:2:0: worked round trips, odd sizes, flip, and
// every vector kernel against the plain one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "convert/yuv422_kernels.h"
#include "frame/cpu.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zc::PackedYv12RowFn;
using zc::Yuv422Kernels;
using zc::Yv12PackedRowFn;
using zctest::GuardedBuffer;

// Source bytes that end exactly at the end of their allocation, starting
// `offset` bytes into it: a read past the picture's last byte faults under
// AddressSanitizer.
class TailSource {
 public:
  // The storage holds size + offset bytes, so data() + size is the end of the heap block. For size
  // 67 and offset 4 the block is 71 bytes and the bytes used are 4 to 70. The fill runs in the
  // body because data() needs both members set.
  TailSource(size_t size, size_t offset, uint32_t seed) : m_storage(size + offset), m_offset(offset) {
    zctest::FillRandom(data(), size, seed);
  }
  uint8_t* data() { return m_storage.data() + m_offset; }
  size_t size() const { return m_storage.size() - m_offset; }

 private:
  std::vector<uint8_t> m_storage;
  size_t m_offset;
};

// The int after the packed pointer is its stride; the last five are the Y stride, the chroma
// stride, width, height and flip. Both directions share this order.
typedef void (*ToPlanarFn)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
typedef void (*ToPackedFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int,
                           int);

// Ties a public conversion pair to the matching row kernels. The kernels are held as member
// pointers, so one Layout can pick its kernel out of the table of any level.
struct Layout {
  const char* name;
  ToPlanarFn toPlanar;
  ToPackedFn toPacked;
  PackedYv12RowFn Yuv422Kernels::*planarKernel;
  Yv12PackedRowFn Yuv422Kernels::*packedKernel;
  int y0, u, v;  // byte offsets in a pair; right Y at y0 + 2
};

// A pair lies in memory as Y, U, Y, V.
const Layout kYuy2 = {"YUY2", &MMXYUY2ToYV12, &MMXYV12ToYUY2, &Yuv422Kernels::yuy2ToYv12,
                      &Yuv422Kernels::yv12ToYuy2, 0, 1, 3};
// A pair lies in memory as U, Y, V, Y.
const Layout kUyvy = {"UYVY", &MMXUYVYToYV12, &MMXYV12ToUYVY, &Yuv422Kernels::uyvyToYv12,
                      &Yuv422Kernels::yv12ToUyvy, 1, 0, 2};
const Layout* const kLayouts[] = {&kYuy2, &kUyvy};

// Value every output buffer holds before a conversion; a padding byte that differs from it
// afterwards was written.
const uint8_t kPad = 0x3C;

// Planar picture with padded rows. Chroma sizes round up: 7x3 with pad 3 gives cw 4, ch 2, strides
// 10 and 7, and planes of 30, 14 and 14 bytes.
struct Planes {
  // These must stay declared ahead of the buffers: members are initialised in declaration order,
  // and the buffer sizes are computed from the strides and ch.
  int w, h, cw, ch, yStride, uvStride;
  GuardedBuffer y, u, v;
  Planes(int width, int height, int pad, size_t offset)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), yStride(width + pad),
        uvStride(cw + pad), y(static_cast<size_t>(yStride) * h, offset, kPad),
        u(static_cast<size_t>(uvStride) * ch, offset, kPad), v(static_cast<size_t>(uvStride) * ch, offset, kPad) {}
  // Checks two zones: the padding between the rows inside each plane, and the guards around each
  // buffer.
  void ExpectConfined() const {
    EXPECT_TRUE(zctest::PaddingIntact(y.data(), yStride, w, h, kPad));
    EXPECT_TRUE(zctest::PaddingIntact(u.data(), uvStride, cw, ch, kPad));
    EXPECT_TRUE(zctest::PaddingIntact(v.data(), uvStride, cw, ch, kPad));
    std::string where;
    EXPECT_TRUE(y.GuardsIntact(&where)) << where;
    EXPECT_TRUE(u.GuardsIntact(&where)) << where;
    EXPECT_TRUE(v.GuardsIntact(&where)) << where;
  }
  // Compares whole buffers, padding included, so both objects must be built with the same size and
  // pad. The offsets may differ.
  bool Equal(const Planes& o) const {
    return zctest::FirstDiff(y.data(), o.y.data(), y.size()) == -1 &&
           zctest::FirstDiff(u.data(), o.u.data(), u.size()) == -1 &&
           zctest::FirstDiff(v.data(), o.v.data(), v.size()) == -1;
  }
};

// Packed rows of ceil(w/2) pairs with a padded stride.
struct Packed {
  int w, h, rowBytes, stride;
  GuardedBuffer buf;
  Packed(int width, int height, int pad, size_t offset)
      : w(width), h(height), rowBytes(4 * ((width + 1) / 2)), stride(rowBytes + pad),
        buf(static_cast<size_t>(stride) * height, offset, kPad) {}
  // Counts rows in memory order; a caller testing a flipped picture maps the row number itself.
  uint8_t* row(int r) { return buf.data() + static_cast<size_t>(r) * stride; }
};

// Runs the picture loop with a given row kernel instead of the one a public function would choose,
// so plain and vector kernels see the same geometry and flip handling.
void ToPlanar(PackedYv12RowFn k, const uint8_t* src, int stride, Planes* p, int flip) {
  zc::PackedToYv12Picture(k, src, stride, p->y.data(), p->u.data(), p->v.data(), p->yStride, p->uvStride, p->w,
                          p->h, flip);
}
void ToPacked(Yv12PackedRowFn k, Packed* d, const Planes& p, int flip) {
  zc::Yv12ToPackedPicture(k, d->buf.data(), d->stride, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride,
                          p.w, p.h, flip);
}

// Odd and even sizes against the pair model: Y copied, chroma the rounded
// average of the two rows (a single last row averages with itself); and back:
// every packed row gets its own Y and the pair's chroma, an odd width's last
// pair carrying the left Y twice.
TEST(Yuv422, ToPlanarAndBackMatchPairModel) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 3}, {6, 4}, {7, 2}, {19, 5}, {33, 4}};
  uint32_t seed = 3;
  for (const Layout* L : kLayouts) {
    for (const auto& s : sizes) {
      for (int flip = 0; flip < 2; ++flip) {
        const int w = s[0], h = s[1];
        SCOPED_TRACE(std::string(L->name) + " " + std::to_string(w) + "x" + std::to_string(h) + " flip " +
                     std::to_string(flip));
        // Odd pads and differing offsets keep rows unaligned: width 6 has 12 bytes per row and a
        // stride of 17.
        Packed src(w, h, 5, 1);
        src.buf.FillRandom(seed++);
        Planes p(w, h, 3, 2);
        L->toPlanar(src.buf.data(), src.stride, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, w, h,
                    flip);
        // Maps a picture row to its packed row. Flip reverses only the packed side: with h = 5,
        // picture row 0 is packed row 4, while the planes stay top down.
        auto pr = [&](int r) { return src.row(flip ? h - 1 - r : r); };
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(p.y.data()[r * p.yStride + x], pr(r)[4 * (x / 2) + L->y0 + 2 * (x & 1)]) << x << "," << r;
        for (int i = 0; i < p.ch; ++i)
          for (int j = 0; j < p.cw; ++j) {
            const uint8_t* a = pr(2 * i) + 4 * j;
            // With h = 5 and i = 2 there is no row 5, so b falls back to row 4, and (a + a + 1) >>
            // 1 gives back a.
            const uint8_t* b = pr(2 * i + 1 < h ? 2 * i + 1 : 2 * i) + 4 * j;
            ASSERT_EQ(p.u.data()[i * p.uvStride + j], (a[L->u] + b[L->u] + 1) >> 1);
            ASSERT_EQ(p.v.data()[i * p.uvStride + j], (a[L->v] + b[L->v] + 1) >> 1);
          }
        p.ExpectConfined();

        // The input is the planes just checked, and the same flip is applied again, so rows return
        // to their original packed positions.
        Packed back(w, h, 5, 3);
        L->toPacked(back.buf.data(), back.stride, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, w, h,
                    flip);
        for (int r = 0; r < h; ++r) {
          const uint8_t* d = back.row(flip ? h - 1 - r : r);
          for (int j = 0; j < p.cw; ++j) {
            // For w = 7 and j = 3 the right pixel would be column 7, outside the picture, so
            // column 6 is expected in both Y bytes.
            const int xr = 2 * j + 1 < w ? 2 * j + 1 : 2 * j;
            ASSERT_EQ(d[4 * j + L->y0], p.y.data()[r * p.yStride + 2 * j]);
            ASSERT_EQ(d[4 * j + L->y0 + 2], p.y.data()[r * p.yStride + xr]);
            // Rows 2 and 3 both take chroma row 1; a last odd row has a chroma row to itself.
            ASSERT_EQ(d[4 * j + L->u], p.u.data()[(r / 2) * p.uvStride + j]);
            ASSERT_EQ(d[4 * j + L->v], p.v.data()[(r / 2) * p.uvStride + j]);
          }
        }
        EXPECT_TRUE(zctest::PaddingIntact(back.buf.data(), back.stride, back.rowBytes, h, kPad));
        std::string where;
        EXPECT_TRUE(back.buf.GuardsIntact(&where)) << where;
        EXPECT_TRUE(src.buf.GuardsIntact(&where)) << where;
      }
    }
  }
}

TEST(Yuv422, RoundTripKeepsLumaAndAveragesChroma) {
  // Two rows of 16 pixels: U bytes 10 and 13 come back as 12 on both rows.
  const int w = 16, h = 2;
  std::vector<uint8_t> src(4 * 8 * h), back(src.size());
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < 8; ++j) {
      uint8_t* p = &src[r * 32 + 4 * j];
      // Left lumas run from 16 to 73 and right ones from 100 to 107, so swapping the two Y bytes
      // of a pair cannot go unnoticed.
      p[0] = static_cast<uint8_t>(16 + 8 * j + r);
      p[1] = r ? 13 : 10;
      p[2] = static_cast<uint8_t>(100 + j);
      p[3] = r ? 200 : 201;
    }
  std::vector<uint8_t> y(w * h), u(8), v(8);
  MMXYUY2ToYV12(src.data(), 32, y.data(), u.data(), v.data(), w, 8, w, h, 0);
  MMXYV12ToYUY2(back.data(), 32, y.data(), u.data(), v.data(), w, 8, w, h, 0);
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(back[r * 32 + 4 * j], src[r * 32 + 4 * j]);
      EXPECT_EQ(back[r * 32 + 4 * j + 2], src[r * 32 + 4 * j + 2]);
      // (10 + 13 + 1) >> 1 = 12; an average that rounds down would give 11.
      EXPECT_EQ(back[r * 32 + 4 * j + 1], 12);
      EXPECT_EQ(back[r * 32 + 4 * j + 3], 201);  // (200 + 201 + 1) >> 1
    }
}

TEST(Yuv422, UyvyAndYuy2OfOnePictureGiveSamePlanes) {
  const int w = 40, h = 6;
  std::vector<uint8_t> yuy2(4 * (w / 2) * h), uyvy(yuy2.size());
  zctest::FillRandom(yuy2.data(), yuy2.size(), 21);
  // Swaps the bytes within each 16-bit half, which turns Y U Y V into U Y V Y for the same
  // picture.
  for (size_t i = 0; i < yuy2.size(); i += 4) {
    uyvy[i] = yuy2[i + 1];
    uyvy[i + 1] = yuy2[i];
    uyvy[i + 2] = yuy2[i + 3];
    uyvy[i + 3] = yuy2[i + 2];
  }
  // Pad 0 makes the strides exactly w and w / 2, the values passed to the calls below.
  Planes a(w, h, 0, 0), b(w, h, 0, 0);
  MMXYUY2ToYV12(yuy2.data(), 2 * w, a.y.data(), a.u.data(), a.v.data(), w, w / 2, w, h, 1);
  MMXUYVYToYV12(uyvy.data(), 2 * w, b.y.data(), b.u.data(), b.v.data(), w, w / 2, w, h, 1);
  EXPECT_TRUE(a.Equal(b));
}

TEST(Yuv422, NonPositiveSizesTouchNothing) {
  const int sizes[][2] = {{0, 4}, {4, 0}, {-2, 4}, {4, -2}};
  for (const Layout* L : kLayouts) {
    for (const auto& s : sizes) {
      // The buffers are real and prefilled, so a stray write shows up as a changed byte. Flip is
      // on because its starting row, h - 1, would be negative for these heights of 0 and -2.
      GuardedBuffer y(64, 0, kPad), u(64, 0, kPad), v(64, 0, kPad), packed(256, 0, kPad);
      L->toPlanar(packed.data(), 16, y.data(), u.data(), v.data(), 8, 4, s[0], s[1], 1);
      L->toPacked(packed.data(), 16, y.data(), u.data(), v.data(), 8, 4, s[0], s[1], 1);
      for (size_t i = 0; i < 64; ++i) ASSERT_TRUE(y.data()[i] == kPad && u.data()[i] == kPad && v.data()[i] == kPad);
      for (size_t i = 0; i < 256; ++i) ASSERT_EQ(packed.data()[i], kPad);
    }
  }
}

#ifdef ZC_HAVE_SIMD
TEST(Yuv422, TablesPerLevel) {
  for (const zc::SimdLevel level : {zc::SimdLevel::kPlain, zc::SimdLevel::kSse2, zc::SimdLevel::kAvx2})
    EXPECT_EQ(zc::Yuv422KernelsFor(level).level, level);
  // Compares addresses: the active table must be the very object returned for the best level, not
  // an equal copy.
  EXPECT_EQ(&zc::Yuv422ActiveKernels(), &zc::Yuv422KernelsFor(zc::BestSimdLevel()));
  for (const Layout* L : kLayouts) {
    // Only pointers are compared here. A table entry that repeated the kernel of a lower level
    // would still pass the tests that compare output, as the results are identical.
    EXPECT_NE(zc::kYuv422Sse2.*L->planarKernel, zc::kYuv422Plain.*L->planarKernel);
    EXPECT_NE(zc::kYuv422Avx2.*L->planarKernel, zc::kYuv422Sse2.*L->planarKernel);
    EXPECT_NE(zc::kYuv422Sse2.*L->packedKernel, zc::kYuv422Plain.*L->packedKernel);
    EXPECT_NE(zc::kYuv422Avx2.*L->packedKernel, zc::kYuv422Sse2.*L->packedKernel);
  }
}
#endif  // ZC_HAVE_SIMD


TEST(Yuv422, VectorKernelsEqualPlain) {
  const int sizes[][2] = {{1, 1},  {2, 3},  {15, 2}, {16, 1}, {17, 3},  {31, 2},   {32, 5},
                          {33, 2}, {63, 3}, {64, 2}, {65, 3}, {67, 35}, {176, 144}, {1920, 1080}};
  for (const zc::SimdLevel level : zctest::TableLevels(zc::Yuv422KernelsFor)) {
    const Yuv422Kernels& k = zc::Yuv422KernelsFor(level);
    uint32_t seed = 500;
    for (const Layout* L : kLayouts) {
      for (const auto& s : sizes) {
        for (int flip = 0; flip < 2; ++flip) {
          const int w = s[0], h = s[1];
          // The largest size runs unflipped only; the other sizes cover both directions.
          if (w == 1920 && flip) continue;
          // Each run uses four seeds, so off steps through 4, 8, 12, 0 and pad visits every value
          // from 0 to 6. Both must be read before seed advances.
          const size_t off = seed % 16;
          const int pad = static_cast<int>(seed % 7);
          SCOPED_TRACE(std::string(L->name) + " level " + std::to_string(static_cast<int>(level)) + " " +
                       std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flip));
          const int rowBytes = 4 * ((w + 1) / 2), stride = rowBytes + pad;
          // The last row carries no padding: for 15x2 and pad 3 that is 35 + 32 = 67 bytes, and
          // reading on past the final pair leaves the allocation.
          TailSource src(static_cast<size_t>(stride) * (h - 1) + rowBytes, off, seed++);
          const std::vector<uint8_t> before(src.data(), src.data() + src.size());
          // The same strides keep the two results comparable byte by byte, while the different
          // offsets give the kernels different alignments.
          Planes ref(w, h, pad, off), got(w, h, pad, (off + 7) % 16);
          ToPlanar(zc::kYuv422Plain.*L->planarKernel, src.data(), stride, &ref, flip);
          ToPlanar(k.*L->planarKernel, src.data(), stride, &got, flip);
          ASSERT_TRUE(ref.Equal(got));
          got.ExpectConfined();
          // The source must come out of both conversions unchanged.
          ASSERT_EQ(zctest::FirstDiff(before.data(), src.data(), before.size()), -1);

          // Back to packed from random planes (chroma not derived from luma).
          ref.y.FillRandom(seed++);
          ref.u.FillRandom(seed++);
          ref.v.FillRandom(seed++);
          // From here ref serves as input for both kernels, and its earlier result is gone.
          Packed a(w, h, pad, off), b(w, h, pad, (off + 3) % 16);
          ToPacked(zc::kYuv422Plain.*L->packedKernel, &a, ref, flip);
          ToPacked(k.*L->packedKernel, &b, ref, flip);
          ASSERT_EQ(zctest::FirstDiff(a.buf.data(), b.buf.data(), a.buf.size()), -1);
          // Equality with the plain output is not enough: both could have written the same bytes
          // into the padding.
          EXPECT_TRUE(zctest::PaddingIntact(b.buf.data(), b.stride, b.rowBytes, h, kPad));
          std::string where;
          EXPECT_TRUE(b.buf.GuardsIntact(&where)) << where;
        }
      }
    }
  }
}

// The to-packed row kernels end a row with a vector step overlapping the
// previous one and take an odd width's last pair plain: every width around
// the 16-, 32- and 64-pixel steps at every destination offset within a cache
// line, each input row ending its allocation.
TEST(Yuv422, PackedRowEndsAtEveryWidthAndOffset) {
  std::vector<int> widths;
  for (int w = 1; w <= 70; ++w) widths.push_back(w);
  for (int w : {94, 95, 96, 97, 98, 126, 127, 128, 129, 130, 158, 159, 160, 161, 191, 192, 193, 1279}) widths.push_back(w);
  for (const zc::SimdLevel level : zctest::TableLevels(zc::Yuv422KernelsFor)) {
    const Yuv422Kernels& k = zc::Yuv422KernelsFor(level);
    uint32_t seed = 900;
    for (const Layout* L : kLayouts) {
      for (const int w : widths) {
        const int cw = (w + 1) / 2;
        // The three inputs get different offsets and seeds, so their alignments differ and a
        // mix-up of U and V shows in the output.
        TailSource y(w, seed % 16, seed), u(cw, (seed + 5) % 16, seed + 1), v(cw, (seed + 9) % 16, seed + 2);
        seed += 3;
        // One plain result per width serves all 64 offsets, since the expected bytes do not depend
        // on where they are stored.
        GuardedBuffer ref(4 * cw, 0, kPad);
        (zc::kYuv422Plain.*L->packedKernel)(y.data(), u.data(), v.data(), ref.data(), w);
        for (size_t off = 0; off < 64; ++off) {
          SCOPED_TRACE(std::string(L->name) + " level " + std::to_string(static_cast<int>(level)) + " width " +
                       std::to_string(w) + " offset " + std::to_string(off));
          GuardedBuffer got(4 * cw, off, kPad);
          (k.*L->packedKernel)(y.data(), u.data(), v.data(), got.data(), w);
          ASSERT_EQ(zctest::FirstDiff(ref.data(), got.data(), ref.size()), -1);
          std::string where;
          // An overlapping last step reaches backwards, so on a short row it could write ahead of
          // the first byte as well as past the end; the guards are checked for each offset.
          ASSERT_TRUE(got.GuardsIntact(&where)) << where;
        }
      }
    }
  }
}

}  // namespace
