// CDFSFilter: selection with any mask list (counts, declared sizes, null
// bits), frames of changing sizes and alignments; every feature word, with
// blue, green and red equal to the plain result where the variants agree.
#include <cstdio>
#include <vector>

#include "ZetConv2.h"
#include "fuzz_input.h"

namespace {

// Feeds one decoded mask list to five CDFSFilter objects that differ only in their feature word,
// then runs the same frames through each of them. A Mask keeps a bitmap header beside the pixels
// it points to, so both live as long as the filters are used. The filters persist across frames,
// so state left by one frame is present for the next. Word 0 supplies the reference for the colour
// comparison.
struct Mask {
  tagBITMAP bm{};
  std::vector<uint8_t> bits;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zcfuzz::Input in(data, size);
  const int type = in.Int(-1, 14);
  const int w = in.Int(60, 100), h = in.Int(60, 90);
  const int count = in.Int(0, 5);
  // Sized once up front, so the header addresses stored in list stay valid.
  std::vector<Mask> masks(count);
  std::vector<tagBITMAP*> list;
  for (Mask& m : masks) {
    // Shapes 0 to 5 are regular masks; 6 declares 24 bits, 7 is one pixel too wide, 8 has a
    // negative width and 9 has null bits.
    const int shape = in.Int(0, 9);
    m.bm.bmWidth = shape == 7 ? w + 1 : shape == 8 ? -w : w;
    m.bm.bmHeight = h;
    m.bm.bmBitsPixel = shape == 6 ? 24 : 32;
    const long long declared = static_cast<long long>(m.bm.bmWidth) * m.bm.bmHeight * m.bm.bmBitsPixel / 8;
    // An oversize or negative declaration must be refused before any read: give it one byte.
    m.bits.resize(declared > 0 && declared <= static_cast<long long>(w) * h * 4 ? static_cast<size_t>(declared) : 1);
    in.Fill(m.bits.data(), m.bits.size());
    m.bm.bmBits = shape == 9 ? nullptr : m.bits.data();
    list.push_back(&m.bm);
  }
  const uint32_t words[] = {0, 1, 7, 8, 15};
  CDFSFilter filters[5] = {CDFSFilter(words[0]), CDFSFilter(words[1]), CDFSFilter(words[2]), CDFSFilter(words[3]),
                           CDFSFilter(words[4])};
  const std::vector<tagBITMAP*>* given = in.Int(0, 15) ? &list : nullptr;
  for (CDFSFilter& f : filters) f.Initial(static_cast<DFS::FilterType>(type), given, w, h);
  const int frames = in.Int(1, 3);
  for (int f = 0; f < frames; ++f) {
    // About one frame in four gets a fresh width, and likewise the height, which may be zero or
    // negative; the filter then receives a null frame.
    const int fw = in.Int(0, 3) ? w : in.Int(-1, 130), fh = in.Int(0, 3) ? h : in.Int(-1, 100);
    const size_t off = static_cast<size_t>(in.Int(0, 15));
    const size_t bytes = fw > 0 && fh > 0 ? static_cast<size_t>(fw) * fh * 4 : 0;
    std::vector<uint8_t> base(bytes + off);
    in.Fill(base.data(), base.size());
    std::vector<uint8_t> ref;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> frame = base;
      const bool ok = filters[i].DoFilter(bytes ? frame.data() + off : nullptr, fw, fh);
      if (!ok) continue;
      // If word 0 refuses the frame, ref stays empty and the other words are not compared.
      if (i == 0) {
        ref = frame;
      } else if (type != 1 && type != 12 && type != 13 && !ref.empty()) {
        for (size_t p = off; p < frame.size(); ++p)
          if ((p - off) % 4 != 3 && frame[p] != ref[p]) {
            std::fprintf(stderr, "type %d word %u frame %dx%d masks %dx%d pixel %zu: %d vs plain %d\n", type, words[i], fw,
                             fh, w, h, (p - off) / 4, frame[p], ref[p]);
            zcfuzz::Mismatch("variant colour bytes differ from plain");
          }
      }
    }
  }
  return 0;
}
