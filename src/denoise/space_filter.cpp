// The spatial smoother: a 3 x 3 weighted mean wherever the neighbourhood is
// nearly flat, rewritten in place in raster order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ZetConv2.h"
#include "denoise/denoise_kernels.h"

namespace zc {

void SpaceRun_C(uint8_t* p, int stride, int count) {
  for (int i = 0; i < count; ++i, ++p) {
    const uint8_t* a = p - stride;
    const uint8_t* b = p + stride;
    const int n[8] = {a[-1], a[0], a[1], p[-1], p[1], b[-1], b[0], b[1]};
    const int v = p[0];
    int activity = 0, sum = 0;
    for (int k = 0; k < 8; ++k) {
      activity += std::abs(v - n[k]);
      sum += n[k];
    }
    if (activity < 80) p[0] = static_cast<uint8_t>((4 * v + sum + 6) / 12);
  }
}

void SpacePlane_C(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  for (int y = 1; y <= h - 2; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * w;
    for (int x = 1; x <= w - 2; x += 6) SpaceRun_C(row + x, w, (w - 1 - x) < 6 ? (w - 1 - x) : 6);
  }
}

}  // namespace zc

void CVideoFilter::SpaceFilter(uint8_t* p, int stride, int count) {
  zc::SpaceRun_C(p, stride, count < 6 ? count : 6);
}

int CVideoFilter::DoSpaceFilter(uint8_t* frame, int width, int height) {
  if (!frame) return 0;
  if (width <= 0 || height <= 0) return 1;
  const zc::SpacePlaneFn fn = zc::DenoiseKernelsFor(zc::DenoiseLevelFor(m_bAccel)).spacePlane;
  const int64_t luma = static_cast<int64_t>(width) * height;
  fn(frame, width, height);
  fn(frame + luma, width / 2, height / 2);
  fn(frame + luma + luma / 4, width / 2, height / 2);
  return 1;
}
