// CVideoFilter: sequences of spatial and temporal calls with size changes,
// restarts and complexity changes; the accelerated set against the plain set.
#include <vector>

#include "ZetConv2.h"
#include "fuzz_input.h"

// Drives a plain and an accelerated CVideoFilter through the same one to six steps and stops at
// the first difference in return value or picture. Both objects keep state between calls, so each
// size change, restart and complexity change has to reach both at the same point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zcfuzz::Input in(data, size);
  const int complexity = in.Int(0, 2) == 0 ? 1 : 0;
  CVideoFilter plain(0, complexity), fast(1, complexity);
  int w = in.Int(0, 72), h = in.Int(0, 56);
  const int steps = in.Int(1, 6);
  for (int step = 0; step < steps; ++step) {
    const int op = in.Int(0, 9);
    if (op == 0) {
      w = in.Int(-1, 72);
      h = in.Int(-1, 56);
      continue;
    }
    if (op == 1) {
      plain.StopFilter();
      fast.StopFilter();
      continue;
    }
    if (op == 2) {
      const int c = in.Int(0, 1);
      plain.ChangeComplexity(c);
      fast.ChangeComplexity(c);
      continue;
    }
    // Sizes of zero or less leave the buffer empty, and the filters then get a null pointer.
    const size_t bytes = w > 0 && h > 0 ? static_cast<size_t>(w) * h * 3 / 2 : 0;
    std::vector<uint8_t> a(bytes);
    in.Fill(a.data(), a.size());
    std::vector<uint8_t> b = a;
    int ra, rb;
    if (op < 5) {
      ra = plain.DoSpaceFilter(a.empty() ? nullptr : a.data(), w, h);
      rb = fast.DoSpaceFilter(b.empty() ? nullptr : b.data(), w, h);
    } else {
      // Operation 9 passes colour type 3 and operations 5 to 8 pass 4, so both kinds of call mix
      // in one sequence.
      const E_ColorType type = static_cast<E_ColorType>(op == 9 ? 3 : 4);
      ra = plain.DoTempalFilter(a.empty() ? nullptr : a.data(), w, h, type);
      rb = fast.DoTempalFilter(b.empty() ? nullptr : b.data(), w, h, type);
    }
    if (ra != rb || a != b) zcfuzz::Mismatch("accelerated noise filter differs from plain");
  }
  return 0;
}
