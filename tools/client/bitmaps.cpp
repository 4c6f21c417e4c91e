/*
 * Loads PNG masks and overlays into lists of tagBITMAP records that point at the loaded pixels.
 * Both loaders share one loop that reads a file, holds it to the first one's size and adds it to
 * the list; overlays are premultiplied and flipped before that. On failure they return false with
 * a message in err, and images already added stay in the list.
 */
#include "bitmaps.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zct {

// The record borrows img's buffer, so img must outlive it and keep its size.
tagBITMAP BitmapOf(Image& img) {
  tagBITMAP b{};
  b.bmWidth = img.width;
  b.bmHeight = img.height;
  b.bmWidthBytes = img.width * 4;
  b.bmPlanes = 1;
  b.bmBitsPixel = 32;
  b.bmBits = img.bgra.data();
  return b;
}

void BitmapList::Add(Image img) {
  images.push_back(std::move(img));
  // Growing a vector can move its elements, so both pointer levels are rebuilt; pointers taken
  // from list before an Add are stale.
  records.clear();
  list.clear();
  for (Image& im : images) records.push_back(BitmapOf(im));
  for (tagBITMAP& b : records) list.push_back(&b);
}

namespace {

bool LoadAll(const char* what, const std::vector<std::string>& paths, bool overlays, BitmapList* out,
             std::string* err) {
  try {
    for (const std::string& p : paths) {
      Image img;
      if (!ReadPng(p, &img, err)) return false;
      if (out->images.empty()) {
        out->width = img.width;
        out->height = img.height;
      } else if (img.width != out->width || img.height != out->height) {
        *err = p + ": " + what + " is " + std::to_string(img.width) + "x" + std::to_string(img.height) +
               ", the first one is " + std::to_string(out->width) + "x" + std::to_string(out->height) +
               " (all must be the same size)";
        return false;
      }
      if (overlays) PremultiplyAndFlip(&img);
      out->Add(std::move(img));
    }
  } catch (const std::bad_alloc&) {
    *err = std::string("out of memory for the ") + what + "s";
    return false;
  }
  return true;
}

}  // namespace

bool LoadMasks(const std::vector<std::string>& paths, BitmapList* out, std::string* err) {
  return LoadAll("mask", paths, false, out, err);
}

bool LoadOverlays(const std::vector<std::string>& paths, BitmapList* out, std::string* err) {
  return LoadAll("overlay", paths, true, out, err);
}

void PremultiplyAndFlip(Image* img) {
  for (size_t i = 0; i < img->bgra.size(); i += 4) {
    const unsigned a = img->bgra[i + 3];
    // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
    for (int k = 0; k < 3; ++k) img->bgra[i + k] = static_cast<uint8_t>((img->bgra[i + k] * a + 127) / 255);
  }
  const size_t row = static_cast<size_t>(img->width) * 4;
  // Stops at half the height, since going on would swap the rows back; an odd middle row stays.
  for (int y = 0; y < img->height / 2; ++y)
    std::swap_ranges(img->Row(y), img->Row(y) + row, img->Row(img->height - 1 - y));
}

}  // namespace zct
