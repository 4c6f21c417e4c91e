// CNewScale: any sizes and bytes per pixel, exact source and destination
// buffers, every forced level against plain.
#include <vector>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "fuzz_input.h"
#include "scale/new_scale_kernels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zcfuzz::Input in(data, size);
  const uint32_t sw = in.Int(0, 150), sh = in.Int(0, 120), dw = in.Int(0, 150), dh = in.Int(0, 120);
  static const uint32_t kBpp[] = {1, 3, 4, 0, 2, 9, 12};
  const uint32_t bpp = kBpp[in.Int(0, 6)];
  const uint32_t n = bpp & 7;
  const bool box = in.Int(0, 7) == 0;  // the 80 x 60 -> 40 x 28..31 box path
  const uint32_t srcW = box ? 80 : sw, srcH = box ? 60 : sh, dstW = box ? 40 : dw, dstH = box ? 28 + in.Int(0, 3) : dh;
  const uint32_t bppUsed = box ? 1 : bpp;
  const uint32_t nUsed = box ? 1 : n;
  const uint32_t stride = (srcW & ~3u) * nUsed + in.Int(0, 9);

  CNewScale ref(15 | E_CpuLevel_Plain);
  if (!ref.Init(srcW, srcH, dstW, dstH, bppUsed)) return 0;
  const uint32_t rows = srcH & ~3u;
  std::vector<uint8_t> src(rows ? static_cast<size_t>(stride) * (rows - 1) + (srcW & ~3u) * nUsed : 0);
  in.Fill(src.data(), src.size());
  // The box path is chosen on the rounded sizes and writes min(30, dstH) rows of 40 bytes.
  const bool boxPath = nUsed == 1 && (srcW & ~3u) == 80 && (srcH & ~3u) == 60 && (dstW & ~3u) == 40 &&
                       (dstH & ~3u) == 28 && stride <= 80;
  const size_t dstBytes = boxPath ? static_cast<size_t>(dstH < 30 ? dstH : 30) * 40
                                  : static_cast<size_t>(dstW & ~3u) * (dstH & ~3u) * nUsed;
  std::vector<uint8_t> expect(dstBytes, 0x33);
  if (!ref.Scale(src.data(), stride, expect.data())) return 0;
  for (uint32_t level : {E_CpuLevel_128, E_CpuLevel_256}) {
    CNewScale s(15 | level);
    if (!s.Init(srcW, srcH, dstW, dstH, bppUsed)) zcfuzz::Mismatch("second Init failed");
    std::vector<uint8_t> out(dstBytes, 0x33);
    if (!s.Scale(src.data(), stride, out.data()) || out != expect) zcfuzz::Mismatch("scaler level differs");
  }
  return 0;
}
