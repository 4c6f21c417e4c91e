// Converts a generated RGB32 frame to planar 4:2:0 (once more on a team of
// two threads, which must give the same bytes), smooths it, and converts it
// back: the smallest complete use of the library.
#include <ZetConv2.h>
#include <ZetConv2Parallel.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main() {
  const int w = 64, h = 48;
  std::vector<uint8_t> rgb(w * h * 4), planar(w * h * 3 / 2), back(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    rgb[i * 4 + 0] = static_cast<uint8_t>(i % w * 4);
    rgb[i * 4 + 1] = static_cast<uint8_t>(i / w * 5);
    rgb[i * 4 + 2] = 128;
    rgb[i * 4 + 3] = 255;
  }
  uint8_t* y = planar.data();
  uint8_t* u = y + w * h;
  uint8_t* v = u + w * h / 4;
  MMXRGB32ToYV12(rgb.data(), w * 4, y, u, v, w, w / 2, w, h, 0);
  std::vector<uint8_t> banded(planar.size());
  CThreadTeam team(2);
  team.SetBands(3);
  uint8_t* by = banded.data();
  team.ToYV12(&MMXRGB32ToYV12, rgb.data(), w * 4, by, by + w * h, by + w * h * 5 / 4, w, w / 2, w, h, 0);
  if (banded != planar) return EXIT_FAILURE;

  CVideoFilter filter(GetCpuFeatures() & 8, 0);
  if (!filter.DoSpaceFilter(planar.data(), w, h)) return EXIT_FAILURE;

  MMXYV12ToRGB32(back.data(), w * 4, y, u, v, w, w / 2, w, h, 0);
  int maxDiff = 0;
  for (int i = 0; i < w * h * 4; ++i)
    if (i % 4 != 3) maxDiff = std::max(maxDiff, std::abs(back[i] - rgb[i]));
  std::printf("cpu features %u, round-trip max difference %d\n", GetCpuFeatures(), maxDiff);
  return maxDiff < 40 ? EXIT_SUCCESS : EXIT_FAILURE;
}
