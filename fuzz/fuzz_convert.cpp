// The 21 conversion functions: sizes, strides, flips and pointers decoded
// from the input, buffers sized exactly; every processor level against plain.
#include <cstring>
#include <vector>

#include "ZetConv2.h"
#include "convert/rgb_repack_kernels.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "convert/yuv422_kernels.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "frame/cpu.h"
#include "fuzz_input.h"

namespace {

using namespace zc;

// Packed bytes per row for each packed layout.
int PackedRow(int kind, int w) {
  // kind is also the index into the kernel and API tables below, so all of them must keep one
  // order. The 4:2:2 layouts, 7 and 8, store pixels in pairs of four bytes, so an odd width rounds
  // up: 5 pixels take 12 bytes.
  switch (kind) {
    case 0: case 1: case 2: case 5: return w * 4;
    case 3: case 4: return w * 2;
    case 6: return w * 3;
    default: return (w + 1) / 2 * 4;  // 4:2:2
  }
}

PackedYv12RowFn ToPlanarRow(SimdLevel l, int kind) {
  const RgbYv12Kernels& k = RgbYv12KernelsFor(l);
  const Yuv422Kernels& q = Yuv422KernelsFor(l);
  // Same order as kToPlanar, so one kind selects both the public function and the row kernel it is
  // compared with. The index is not checked; it must be 0 to 8.
  const PackedYv12RowFn fns[] = {k.xrgb, k.rgbx, k.xbgr, k.rgb555, k.rgb565, k.rgb32, k.rgb24, q.uyvyToYv12, q.yuy2ToYv12};
  return fns[kind];
}

Yv12RgbRowFn FromPlanarRow(SimdLevel l, int kind) {
  const Yv12RgbKernels& k = Yv12RgbKernelsFor(l);
  // Covers kinds 0 to 6 only. The two 4:2:2 outputs go through another picture function, so the
  // caller must branch before asking for kind 7 or 8.
  const Yv12RgbRowFn fns[] = {k.xrgb, k.rgbx, k.xbgr, k.rgb555, k.rgb565, k.rgb32, k.rgb24};
  return fns[kind];
}

typedef void (*ToPlanarApi)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
typedef void (*FromPlanarApi)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int, int);
const ToPlanarApi kToPlanar[] = {XRGBToYV12, RGBXToYV12, XBGRToYV12, RGB555ToYV12, RGB565ToYV12,
                                 MMXRGB32ToYV12, MMXRGB24ToYV12, MMXUYVYToYV12, MMXYUY2ToYV12};
const FromPlanarApi kFromPlanar[] = {YV12ToXRGB, YV12ToRGBX, YV12ToXBGR, YV12ToRGB555, YV12ToRGB565,
                                     MMXYV12ToRGB32, MMXYV12ToRGB24, MMXYV12ToUYVY, MMXYV12ToYUY2};

size_t PlaneBytes(int stride, int rowBytes, int rows) {
  // The last row carries no padding: stride 10, 8 bytes per row and 3 rows give 28, not 30. A read
  // or write of padding after the last row therefore leaves the buffer.
  return rows <= 0 ? 0 : static_cast<size_t>(stride) * (rows - 1) + rowBytes;
}

// Running a kernel above the host's level would stop on an illegal instruction, so callers skip
// those levels.
bool LevelAvailable(SimdLevel l) { return zc::AtLeast(zc::BestSimdLevel(), l); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zcfuzz::Input in(data, size);
  // 0 to 8 convert packed to planar, 9 to 17 planar to packed, and 18 to 20 repack to RGB32. All
  // parameters are decoded before Fill, which takes its pixels from the bytes that remain.
  const int op = in.Int(0, 20);
  const int w = in.Int(-2, 80), h = in.Int(-2, 40);
  const int flip = in.Bool();
  const int padP = in.Int(0, 33), padY = in.Int(0, 17), padC = in.Int(0, 9);
  // The clamped sizes are for allocation only; the functions still receive the raw w and h, so
  // zero and negative sizes are exercised too. Chroma rounds up: width 5 gives 3 samples.
  const int ww = w > 0 ? w : 0, hh = h > 0 ? h : 0, cw = (ww + 1) / 2, ch = (hh + 1) / 2;
  const int yStride = ww + padY, uvStride = cw + padC;
  const SimdLevel levels[] = {SimdLevel::kPlain, SimdLevel::kSse2, SimdLevel::kAvx2};

  if (op >= 18) {  // repacking to RGB32: rows contiguous
    const int kind = op - 18;  // 0: 555, 1: 565, 2: 24-bit
    const size_t srcBytes = static_cast<size_t>(ww) * hh * (kind == 2 ? 3 : 2);
    // Reference and output start with the same filler, so a byte that only one of them writes
    // shows up in the comparison.
    std::vector<uint8_t> src(srcBytes), ref(static_cast<size_t>(ww) * hh * 4, 0x5A);
    in.Fill(src.data(), src.size());
    std::vector<uint16_t> words(srcBytes / 2);
    // The copy gives the 16-bit functions properly aligned words. It is skipped when empty because
    // memcpy must not be given a null pointer, even for zero bytes.
    if (!words.empty()) std::memcpy(words.data(), src.data(), words.size() * 2);
    if (kind == 0) RGB555ToRGB32(words.data(), ref.data(), w, h);
    if (kind == 1) RGB565ToRGB32(words.data(), ref.data(), w, h);
    if (kind == 2) RGB24ToRGB32(src.data(), ref.data(), w, h, flip);
    for (SimdLevel l : levels) {
      if (!LevelAvailable(l)) continue;
      std::vector<uint8_t> out(ref.size(), 0x5A);
      const RgbRepackKernels& k = RgbRepackKernelsFor(l);
      // The 16-bit repackers take no flip argument, so flip affects only the 24-bit kind.
      if (kind < 2) WordsToRgb32Picture(kind ? k.rgb565 : k.rgb555, words.data(), out.data(), w, h);
      else Rgb24ToRgb32Picture(k.rgb24, src.data(), out.data(), w, h, flip);
      if (out != ref) zcfuzz::Mismatch("repack level differs from plain");
    }
    return 0;
  }

  const bool toPlanar = op < 9;
  const int kind = toPlanar ? op : op - 9;
  // Padding of 0 to 33 bytes lets rows start at uneven addresses.
  const int packedStride = PackedRow(kind, ww) + padP;
  // Exact sizes: ASan reports any access past the picture.
  std::vector<uint8_t> packed(PlaneBytes(packedStride, PackedRow(kind, ww), hh));
  std::vector<uint8_t> y(PlaneBytes(yStride, ww, hh)), u(PlaneBytes(uvStride, cw, ch)),
      v(PlaneBytes(uvStride, cw, ch));
  if (toPlanar) {
    in.Fill(packed.data(), packed.size());
    std::vector<uint8_t> y0 = y, u0 = u, v0 = v;
    // The public function's planes are the reference for each level below.
    kToPlanar[kind](packed.data(), packedStride, y0.data(), u0.data(), v0.data(), yStride, uvStride, w, h, flip);
    for (SimdLevel l : levels) {
      if (!LevelAvailable(l)) continue;
      // Fresh copies of the zeroed planes for each level. Whole buffers are compared, row padding
      // included, so a stray write between rows counts as a difference.
      std::vector<uint8_t> y1 = y, u1 = u, v1 = v;
      PackedToYv12Picture(ToPlanarRow(l, kind), packed.data(), packedStride, y1.data(), u1.data(), v1.data(), yStride,
                          uvStride, w, h, flip);
      if (y1 != y0 || u1 != u0 || v1 != v0) zcfuzz::Mismatch("packed->planar level differs from plain");
    }
  } else {
    in.Fill(y.data(), y.size());
    in.Fill(u.data(), u.size());
    in.Fill(v.data(), v.size());
    std::vector<uint8_t> p0 = packed;
    kFromPlanar[kind](p0.data(), packedStride, y.data(), u.data(), v.data(), yStride, uvStride, w, h, flip);
    for (SimdLevel l : levels) {
      if (!LevelAvailable(l)) continue;
      // Each level starts from the same zeroed picture as p0, for the same whole-buffer
      // comparison.
      std::vector<uint8_t> p1 = packed;
      if (kind < 7)
        Yv12ToRgbPicture(FromPlanarRow(l, kind), p1.data(), packedStride, y.data(), u.data(), v.data(), yStride,
                         uvStride, w, h, flip);
      else
        Yv12ToPackedPicture(kind == 7 ? Yuv422KernelsFor(l).yv12ToUyvy : Yuv422KernelsFor(l).yv12ToYuy2, p1.data(),
                            packedStride, y.data(), u.data(), v.data(), yStride, uvStride, w, h, flip);
      if (p1 != p0) zcfuzz::Mismatch("planar->packed level differs from plain");
    }
  }
  return 0;
}
