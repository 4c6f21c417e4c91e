// Per-frame time of the library call a zetconv element makes, on the same
// raw frames the benchmark pipelines read (gst/bench.sh): the floor an
// element's per-frame time is compared with.
//
//   zcgst_libtime OP WIDTH HEIGHT FRAMES.raw [MASK.png ...]
//
// OP: convert-to-i420 (BGRx in), convert-from-i420, scale-i420 and
// scale-bgrx (to half size), denoise (spatial + temporal), effect (pencil
// sketch, two masks), overlay (the masks as overlays).  Prints milliseconds
// per frame, the best of three passes.
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"

namespace {

// Loads all raw frames and masks into memory, sets up the library objects, then times one chosen
// operation over the frames in three passes and prints the lowest average. Each frame is copied
// into a work buffer before the clock starts, so file reading and copying stay out of the figure.
// Objects live across frames and passes, as they would in an element, which is why the denoiser
// has to be reset after each pass.
typedef std::chrono::steady_clock Clock;

// Appends the file in 64 KiB pieces. Only a failed open returns false, so main also checks that at
// least one whole frame arrived.
bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

// Uses libpng's simplified interface, whose order matters: the structure is zeroed and given its
// version before the header is read, and the format is set before PNG_IMAGE_SIZE, which depends on
// it.
bool ReadPng(const char* path, std::vector<uint8_t>* px, int* w, int* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_BGRA;
  px->resize(PNG_IMAGE_SIZE(image));
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, px->data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: zcgst_libtime OP WIDTH HEIGHT FRAMES.raw [MASK.png ...]\n");
    return 2;
  }
  const std::string op = argv[1];
  const int W = std::atoi(argv[2]), H = std::atoi(argv[3]);
  const bool planarIn = op == "convert-from-i420" || op == "scale-i420" || op == "denoise";
  // At 640 x 480 a planar frame is 460800 bytes and a four-byte one 1228800.
  const size_t frameBytes = planarIn ? static_cast<size_t>(W) * H * 3 / 2 : static_cast<size_t>(W) * H * 4;
  std::vector<uint8_t> raw;
  if (!ReadFile(argv[4], &raw) || raw.size() < frameBytes) {
    std::fprintf(stderr, "cannot read frames from %s\n", argv[4]);
    return 1;
  }
  // A partial frame at the end of the file is dropped by the division.
  const int frames = static_cast<int>(raw.size() / frameBytes);
  std::vector<std::vector<uint8_t>> masks;
  std::vector<tagBITMAP> records;
  int mw = 0, mh = 0;
  for (int i = 5; i < argc; ++i) {
    masks.emplace_back();
    if (!ReadPng(argv[i], &masks.back(), &mw, &mh)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  // The records share the size of the last mask read, so masks are expected to be equally large.
  // They point into masks, which must outlive them.
  for (auto& m : masks) records.push_back(tagBITMAP{0, mw, mh, mw * 4, 1, 32, m.data()});
  std::vector<tagBITMAP*> list;
  // Pointers are taken only after records is full, since a growing vector moves its elements.
  for (auto& r : records) list.push_back(&r);

  const int dw = W / 2, dh = H / 2;
  // Four bytes per pixel at full size is the largest output of the operations below.
  std::vector<uint8_t> out(static_cast<size_t>(W) * H * 4), work(frameBytes);
  CYV12Resampler resampler;
  CNewScale scaler;
  scaler.Init(W, H, dw, dh, 4);
  CVideoFilter denoiser((GetCpuFeatures() & 8) ? 1 : 0, 0);
  CDFSFilter effect;
  CVideoBgMgr overlay;
  if (op == "effect" && !effect.Initial(DFS::Filter6, &list, mw, mh)) return 1;
  if (op == "overlay" && !overlay.Initial(&list, mw, mh)) return 1;

  double best = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    double total = 0;
    for (int i = 0; i < frames; ++i) {
      // The frame arrives (in cache, as in a pipeline); not timed.
      std::memcpy(work.data(), raw.data() + i * frameBytes, frameBytes);
      uint8_t* in = work.data();
      const Clock::time_point t0 = Clock::now();
      if (op == "convert-to-i420") {
        // The chroma planes follow the luma plane directly: at 640 x 480 they start at 307200 and
        // 384000.
        MMXRGB32ToYV12(in, W * 4, out.data(), out.data() + W * H, out.data() + W * H * 5 / 4, W, W / 2, W, H, 0);
      } else if (op == "convert-from-i420") {
        MMXYV12ToRGB32(out.data(), W * 4, in, in + W * H, in + W * H * 5 / 4, W, W / 2, W, H, 0);
      } else if (op == "scale-i420") {
        resampler.Resize(in, W, H, out.data(), dw, dh);
      } else if (op == "scale-bgrx") {
        scaler.Scale(in, W * 4, out.data());
      } else if (op == "denoise") {
        denoiser.DoSpaceFilter(in, W, H);
        denoiser.DoTempalFilter(in, W, H, E_ColorType_YV12);
      } else if (op == "effect") {
        effect.DoFilter(in, W, H);
      } else if (op == "overlay") {
        overlay.Do(in, i, W, H);
      } else {
        std::fprintf(stderr, "unknown OP %s\n", op.c_str());
        return 2;
      }
      total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    // Without this the first frame of the next pass would be blended with the last frame of this
    // one.
    if (op == "denoise") denoiser.StopFilter();
    if (total / frames < best) best = total / frames;
  }
  std::printf("%.3f\n", best);
  return 0;
}
