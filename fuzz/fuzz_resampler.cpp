// CYV12Resampler and CCovRGBYV12Resize: any sizes, exact frames, the three
// resampler variants identical.
#include <vector>

#include "ZetConv2.h"
#include "fuzz_input.h"

namespace {

// Checks the resampler and the format converter on frames whose buffers are exactly as large as
// their sizes imply. Modes 0 to 2 resize with the plain variant, then with two others that must
// agree on the result and on the bytes; mode 3 runs the converter twice without comparing. A
// planar frame takes one luma plane and two chroma planes with halves rounded down, so 5 x 5 needs
// 25 + 2 * 4 = 33 bytes, and a size of zero or less needs none.
size_t FrameBytes(int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  return static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zcfuzz::Input in(data, size);
  const int mode = in.Int(0, 3);
  const int sw = in.Int(-1, 200), sh = in.Int(-1, 160), dw = in.Int(-1, 220), dh = in.Int(-1, 160);
  if (mode < 3) {
    std::vector<uint8_t> src(FrameBytes(sw, sh)), a(FrameBytes(dw, dh), 1);
    in.Fill(src.data(), src.size());
    CYV12Resampler plain(0u);
    const bool ok = plain.Resize(src.empty() ? nullptr : src.data(), sw, sh, a.empty() ? nullptr : a.data(), dw, dh);
    for (uint32_t cpu : {1u, 15u}) {
      CYV12Resampler r(cpu);
      std::vector<uint8_t> b(a.size(), 1);
      const bool ok2 = r.Resize(src.empty() ? nullptr : src.data(), sw, sh, b.empty() ? nullptr : b.data(), dw, dh);
      // The return values must agree even for refused sizes; the pixels count only when the plain
      // call succeeded.
      if (ok2 != ok || (ok && b != a)) zcfuzz::Mismatch("resampler variants differ");
    }
    // A second call on the same object reuses its scratch.
    std::vector<uint8_t> c(a.size(), 1);
    if (ok && (!plain.Resize(src.data(), sw, sh, c.data(), dw, dh) || c != a)) zcfuzz::Mismatch("repeat differs");
    return 0;
  }
  // The format converter with its three formats and refused codes.
  static const int kCodes[] = {0, 1, 9, 2, -1};
  const int code = kCodes[in.Int(0, 4)];
  CCovRGBYV12Resize r;
  const _VIFHead s = {code, sw, sh}, d = {code, dw, dh};
  if (!r.Init(&s, &d, 0)) return 0;
  size_t srcBytes = 0, dstBytes = 0;
  if (code == 9) {
    srcBytes = FrameBytes(sw, sh);
    dstBytes = FrameBytes(dw, dh);
  } else if (sw > 0 && sh > 0 && dw > 0 && dh > 0) {
    const int n = code == 0 ? 3 : 4;
    // For code 0 the row is cut to a multiple of 4 bytes: sw = 5 gives 18 / 4 * 4 = 16.
    const size_t stride = code == 0 ? static_cast<size_t>((sw + 1) * 3 / 4 * 4) : static_cast<size_t>(4) * sw;
    const size_t rows = static_cast<size_t>(sh & ~3);
    // As the last row needs only its pixels, the padding after it is not allocated.
    srcBytes = rows ? stride * (rows - 1) + static_cast<size_t>(sw & ~3) * n : 0;
    dstBytes = static_cast<size_t>(dw & ~3) * (dh & ~3) * n;
  }
  std::vector<uint8_t> src(srcBytes), dst(dstBytes);
  in.Fill(src.data(), src.size());
  r.Convert(src.data(), dst.data());
  r.Init(&s, &d, 0);  // same records: the scaler stays as it is
  r.Convert(src.data(), dst.data());
  return 0;
}
