// Converts a generated RGB32 frame to planar 4:2:0, smooths it, and converts
// it back: the smallest complete use of the library.
#include <ZetConv2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Builds a 64 x 48 gradient, takes it through planar 4:2:0 with an in-place smoothing step, and
// returns success only if no colour byte moved by 40 or more. The three planes share one buffer:
// 3072 luma bytes, then two chroma planes of 768.
int main() {
  const int w = 64, h = 48;
  std::vector<uint8_t> rgb(w * h * 4), planar(w * h * 3 / 2), back(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // The gradients peak at 63 * 4 = 252 and 47 * 5 = 235, so neither wraps within a byte.
    rgb[i * 4 + 0] = static_cast<uint8_t>(i % w * 4);
    rgb[i * 4 + 1] = static_cast<uint8_t>(i / w * 5);
    rgb[i * 4 + 2] = 128;
    rgb[i * 4 + 3] = 255;
  }
  uint8_t* y = planar.data();
  uint8_t* u = y + w * h;
  uint8_t* v = u + w * h / 4;
  MMXRGB32ToYV12(rgb.data(), w * 4, y, u, v, w, w / 2, w, h, 0);

  CVideoFilter filter(GetCpuFeatures() & 8, 0);
  if (!filter.DoSpaceFilter(planar.data(), w, h)) return EXIT_FAILURE;

  MMXYV12ToRGB32(back.data(), w * 4, y, u, v, w, w / 2, w, h, 0);
  int maxDiff = 0;
  for (int i = 0; i < w * h * 4; ++i)
    if (i % 4 != 3) maxDiff = std::max(maxDiff, std::abs(back[i] - rgb[i]));
  std::printf("cpu features %u, round-trip max difference %d\n", GetCpuFeatures(), maxDiff);
  return maxDiff < 40 ? EXIT_SUCCESS : EXIT_FAILURE;
}
