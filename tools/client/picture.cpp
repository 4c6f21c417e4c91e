/*
 * Moves 32-bit pictures between memory and PNG files through libpng's simplified API, under one
 * size limit for both directions. Reading goes header first, then the size check, then the pixel
 * buffer, then decoding, so a huge header costs no pixel memory. Failures return false with one
 * line in *err.
 */
#include "picture.h"

#include <png.h>

#include <cstring>
#include <new>

namespace zct {

// The limit is on the area, not on each side: 16384x4096 is exactly 2^26 and passes, 16384x4097
// does not. Sides that fit 32 bits cannot overflow the 64-bit product.
bool PictureSizeAcceptable(int64_t w, int64_t h) {
  return w > 0 && h > 0 && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kMaxPicturePixels;
}

std::string PictureSizeError(int64_t w, int64_t h) {
  return "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + " (at most 8192x8192 = " +
         std::to_string(kMaxPicturePixels) + " pixels)";
}

bool ReadPng(const std::string& path, Image* img, std::string* err) {
  png_image image;
  // libpng needs the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *err = path + ": not a readable PNG (" + image.message + ")";
    png_image_free(&image);
    return false;
  }
  if (!PictureSizeAcceptable(image.width, image.height)) {
    *err = path + ": " + PictureSizeError(image.width, image.height);
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  try {
    // From here on *img has the new size, even if decoding fails below, so its pixels count only
    // when the result is true.
    img->Resize(static_cast<int>(image.width), static_cast<int>(image.height));
  } catch (const std::bad_alloc&) {
    *err = path + ": out of memory for a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
           " picture";
    png_image_free(&image);
    return false;
  }
  // Row stride 0 means tightly packed rows, which is how Image stores them.
  if (!png_image_finish_read(&image, nullptr, img->bgra.data(), 0, nullptr)) {
    *err = path + ": damaged PNG (" + image.message + ")";
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& img, bool withAlpha, std::string* err) {
  if (!PictureSizeAcceptable(img.width, img.height)) {
    *err = path + ": " + PictureSizeError(img.width, img.height);
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  const uint8_t* pixels = img.bgra.data();
  // Declared outside the branch because pixels may point into it until the file is written.
  std::vector<uint8_t> packed;
  if (withAlpha) {
    image.format = PNG_FORMAT_BGRA;
  } else {
    image.format = PNG_FORMAT_BGR;
    const size_t n = static_cast<size_t>(img.width) * img.height;
    try {
      packed.resize(n * 3);
    } catch (const std::bad_alloc&) {
      *err = path + ": out of memory";
      return false;
    }
    // Drops the alpha byte: pixel 2 moves from bytes 8..10 to bytes 6..8.
    for (size_t i = 0; i < n; ++i) std::memcpy(&packed[i * 3], &img.bgra[i * 4], 3);
    pixels = packed.data();
  }
  // On failure libpng removes the file it started.
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr)) {
    *err = path + ": cannot write PNG (" + image.message + ")";
    return false;
  }
  return true;
}

}  // namespace zct
