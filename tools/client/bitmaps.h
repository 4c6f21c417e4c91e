// PNG files as the bitmap lists the effect filter and the overlay manager take.
#ifndef ZETCONV_CLIENT_BITMAPS_H
#define ZETCONV_CLIENT_BITMAPS_H

#include <string>
#include <vector>

#include "ZetConv2.h"
#include "picture.h"

namespace zct {

// The record of a 32-bit picture (top row first, no padding); it points at
// img's pixels.
tagBITMAP BitmapOf(Image& img);

// Owns the pixels the bitmap records point at; the records follow the
// pictures, so a list may be moved but its records are rebuilt by Add.
struct BitmapList {
  std::vector<Image> images;
  std::vector<tagBITMAP> records;
  std::vector<tagBITMAP*> list;
  int width = 0, height = 0;

  void Add(Image img);  // keeps records and list in step with images
};

// Effect masks: 32-bit pictures, top row first like the frames, all of one
// size.  The loaders append to *out and never throw.
bool LoadMasks(const std::vector<std::string>& paths, BitmapList* out, std::string* err);

// Overlays: alpha premultiplied, stored bottom-up as the overlay manager reads them.
bool LoadOverlays(const std::vector<std::string>& paths, BitmapList* out, std::string* err);
// Straight alpha -> premultiplied (rounded), rows reversed.
void PremultiplyAndFlip(Image* img);

}  // namespace zct

#endif
