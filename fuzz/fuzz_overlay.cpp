// CVideoBgMgr: overlay lists, frame sizes and indexes from the input.
#include <algorithm>
#include <vector>

#include "ZetConv2.h"
#include "fuzz_input.h"

// Gives CVideoBgMgr up to four overlay bitmaps and then draws one to three random frames with it.
// Nothing is compared: the run looks for crashes and bad memory accesses when bitmap shapes, frame
// sizes, pointers or indexes do not fit what Initial was told.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zcfuzz::Input in(data, size);
  const int w = in.Int(10, 80), h = in.Int(10, 70);
  const int count = in.Int(0, 4);
  std::vector<tagBITMAP> bms(count);
  std::vector<std::vector<uint8_t>> bits(count);
  std::vector<tagBITMAP*> list;
  for (int i = 0; i < count; ++i) {
    const int shape = in.Int(0, 9);
    bms[i] = tagBITMAP{};
    bms[i].bmWidth = shape == 7 ? w * 2 : w;
    bms[i].bmHeight = shape == 8 ? -h : h;
    bms[i].bmBitsPixel = 32;
    const long long declared = static_cast<long long>(bms[i].bmWidth) * bms[i].bmHeight * 4;
    // A doubled width or negative height gets a single byte, so the declared size is not backed by
    // memory.
    bits[i].resize(declared > 0 && declared <= static_cast<long long>(w) * h * 4 ? static_cast<size_t>(declared) : 1);
    in.Fill(bits[i].data(), bits[i].size());
    // Colour may not exceed alpha: 200 with alpha 128 becomes 128.
    for (size_t p = 0; p + 3 < bits[i].size(); p += 4)  // premultiplied
      for (int k = 0; k < 3; ++k) bits[i][p + k] = std::min(bits[i][p + k], bits[i][p + 3]);
    bms[i].bmBits = shape == 9 ? nullptr : bits[i].data();
    list.push_back(&bms[i]);
  }
  CVideoBgMgr bg;
  bg.Initial(in.Int(0, 15) ? &list : nullptr, w, h);
  const int frames = in.Int(1, 3);
  for (int f = 0; f < frames; ++f) {
    const int fw = in.Int(0, 2) ? w : in.Int(-1, 100), fh = in.Int(0, 2) ? h : in.Int(-1, 90);
    const size_t off = static_cast<size_t>(in.Int(0, 15));
    const size_t bytes = fw > 0 && fh > 0 ? static_cast<size_t>(fw) * fh * 4 : 0;
    // The offset of 0 to 15 bytes varies the alignment of the frame's first pixel.
    std::vector<uint8_t> frame(bytes + off);
    in.Fill(frame.data(), frame.size());
    // Indexes run from -2 to 10, beyond both ends of a list of at most four.
    bg.Do(bytes ? frame.data() + off : nullptr, in.Int(-2, 10), fw, fh);
  }
  return 0;
}
