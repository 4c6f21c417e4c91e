// Pictures for the ZetConv2 clients (the zetconv tool and the GStreamer
// plugin): a 32-bit picture in memory and PNG files through libpng.  Errors
// come back as one line of text; nothing here throws.
#ifndef ZETCONV_CLIENT_PICTURE_H
#define ZETCONV_CLIENT_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace zct {

// The largest picture the clients read or write: 8192 x 8192 pixels (any
// shape of at most that many pixels).  Every size a client accepts for an
// output is one it can read back.
constexpr uint64_t kMaxPicturePixels = 1ull << 26;
bool PictureSizeAcceptable(int64_t width, int64_t height);
// "picture too large: WxH (at most 8192x8192 = 67108864 pixels)"
std::string PictureSizeError(int64_t width, int64_t height);

// A 32-bit picture in the library's RGB32 layout: blue, green, red, alpha;
// rows contiguous (width * 4 bytes), top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
  uint8_t* Row(int y) { return bgra.data() + static_cast<size_t>(y) * width * 4; }
  const uint8_t* Row(int y) const { return bgra.data() + static_cast<size_t>(y) * width * 4; }
  // May throw std::bad_alloc; ReadPng and the bitmap loaders catch it.
  void Resize(int w, int h) {
    width = w;
    height = h;
    std::vector<uint8_t>(static_cast<size_t>(w) * h * 4).swap(bgra);
  }
};

// Any PNG (grey, palette, RGB, with or without alpha, 8 or 16 bits) becomes
// RGB32; pictures without alpha get alpha 255.  Pictures over the size limit
// are refused before any pixel memory is taken.
bool ReadPng(const std::string& path, Image* img, std::string* err);
// Writes RGB (withAlpha false) or RGBA.  "-" is not accepted.  A failed write
// leaves no file behind.
bool WritePng(const std::string& path, const Image& img, bool withAlpha, std::string* err);

}  // namespace zct

#endif
