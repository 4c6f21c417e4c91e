#include "zcgst.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace zcgst {

std::vector<std::string> SplitList(const char* csv) {
  std::vector<std::string> out;
  if (!csv) return out;
  std::string cur;
  for (const char* p = csv;; ++p) {
    if (*p == ',' || *p == '\0') {
      const size_t b = cur.find_first_not_of(" \t");
      const size_t e = cur.find_last_not_of(" \t");
      if (b != std::string::npos) out.push_back(cur.substr(b, e - b + 1));
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur.push_back(*p);
    }
  }
  return out;
}

namespace {

bool ReadPng(const std::string& path, std::vector<uint8_t>* bgra, int* w, int* h, std::string* err) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *err = path + ": not a readable PNG (" + image.message + ")";
    png_image_free(&image);
    return false;
  }
  // Records carry signed 32-bit sizes and byte counts.
  if (image.width == 0 || image.height == 0 ||
      static_cast<uint64_t>(image.width) * image.height * 4 > 0x7fffffffu) {
    *err = path + ": picture too large";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  bgra->assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  if (!png_image_finish_read(&image, nullptr, bgra->data(), 0, nullptr)) {
    *err = path + ": damaged PNG (" + image.message + ")";
    png_image_free(&image);
    return false;
  }
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return true;
}

// Premultiplied alpha, rows reversed.
void PremultiplyAndFlip(std::vector<uint8_t>* px, int w, int h) {
  for (size_t i = 0; i < px->size(); i += 4) {
    const unsigned a = (*px)[i + 3];
    for (int k = 0; k < 3; ++k) (*px)[i + k] = static_cast<uint8_t>(((*px)[i + k] * a + 127) / 255);
  }
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h / 2; ++y)
    std::swap_ranges(px->begin() + y * row, px->begin() + (y + 1) * row, px->begin() + (h - 1 - y) * row);
}

}  // namespace

bool LoadBitmaps(const std::vector<std::string>& paths, bool asOverlays, BitmapList* out,
                 std::string* err) {
  *out = BitmapList();
  for (const std::string& p : paths) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!ReadPng(p, &px, &w, &h, err)) return false;
    if (out->pixels.empty()) {
      out->width = w;
      out->height = h;
    } else if (w != out->width || h != out->height) {
      *err = p + " is " + std::to_string(w) + "x" + std::to_string(h) + ", the first one is " +
             std::to_string(out->width) + "x" + std::to_string(out->height) +
             " (all must be the same size)";
      return false;
    }
    if (asOverlays) PremultiplyAndFlip(&px, w, h);
    out->pixels.push_back(std::move(px));
  }
  for (std::vector<uint8_t>& px : out->pixels) {
    tagBITMAP b{};
    b.bmWidth = out->width;
    b.bmHeight = out->height;
    b.bmWidthBytes = out->width * 4;
    b.bmPlanes = 1;
    b.bmBitsPixel = 32;
    b.bmBits = px.data();
    out->records.push_back(b);
  }
  for (tagBITMAP& b : out->records) out->list.push_back(&b);
  return true;
}

size_t BlockSize(int width, int height) {
  return static_cast<size_t>(width) * height * 3 / 2;
}

namespace {

// Plane p of the block: its offset, width and height (rows are one width apart).
void BlockPlane(int w, int h, int p, size_t* off, int* pw, int* ph) {
  const size_t luma = static_cast<size_t>(w) * h;
  if (p == 0) {
    *off = 0, *pw = w, *ph = h;
  } else {
    *off = p == 1 ? luma : luma * 5 / 4;
    *pw = w / 2, *ph = h / 2;
  }
}

}  // namespace

void FrameToBlock(const GstVideoFrame* frame, uint8_t* block) {
  const int w = GST_VIDEO_FRAME_WIDTH(frame), h = GST_VIDEO_FRAME_HEIGHT(frame);
  for (int p = 0; p < 3; ++p) {
    size_t off;
    int pw, ph;
    BlockPlane(w, h, p, &off, &pw, &ph);
    const uint8_t* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, p));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    for (int y = 0; y < ph; ++y)
      std::memcpy(block + off + static_cast<size_t>(y) * pw, src + static_cast<size_t>(y) * stride, pw);
  }
}

void BlockToFrame(const uint8_t* block, GstVideoFrame* frame) {
  const int w = GST_VIDEO_FRAME_WIDTH(frame), h = GST_VIDEO_FRAME_HEIGHT(frame);
  for (int p = 0; p < 3; ++p) {
    size_t off;
    int pw, ph;
    BlockPlane(w, h, p, &off, &pw, &ph);
    uint8_t* dst = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, p));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    for (int y = 0; y < ph; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * stride, block + off + static_cast<size_t>(y) * pw, pw);
  }
}

bool FrameIsBlock(const GstVideoFrame* frame) {
  const int w = GST_VIDEO_FRAME_WIDTH(frame), h = GST_VIDEO_FRAME_HEIGHT(frame);
  if ((w | h) & 1) return false;
  const uint8_t* base = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
  for (int p = 0; p < 3; ++p) {
    size_t off;
    int pw, ph;
    BlockPlane(w, h, p, &off, &pw, &ph);
    if (GST_VIDEO_FRAME_PLANE_STRIDE(frame, p) != pw ||
        static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, p)) != base + off)
      return false;
  }
  return true;
}

gboolean DecideAllocation(GstBaseTransform* trans, GstQuery* query, GstBaseTransformClass* parent) {
  GstCaps* caps = nullptr;
  gboolean needPool = FALSE;
  gst_query_parse_allocation(query, &caps, &needPool);
  GstVideoInfo info;
  if (gst_query_get_n_allocation_pools(query) == 0 && caps && gst_video_info_from_caps(&info, caps)) {
    GstBufferPool* pool = gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), 1, 0);
    gst_buffer_pool_set_config(pool, config);
    gst_query_add_allocation_pool(query, pool, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), 1, 0);
    gst_object_unref(pool);
  }
  return parent->decide_allocation(trans, query);
}

void PackedToTight(const GstVideoFrame* frame, uint8_t* tight) {
  const size_t row = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(frame)) * 4;
  const uint8_t* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
  for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(frame); ++y)
    std::memcpy(tight + y * row, src + static_cast<size_t>(y) * stride, row);
}

void TightToPacked(const uint8_t* tight, GstVideoFrame* frame) {
  const size_t row = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(frame)) * 4;
  uint8_t* dst = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
  for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(frame); ++y)
    std::memcpy(dst + static_cast<size_t>(y) * stride, tight + y * row, row);
}

bool PackedIsTight(const GstVideoFrame* frame) {
  return GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0) == GST_VIDEO_FRAME_WIDTH(frame) * 4;
}

uint8_t* TightPixels(GstVideoFrame* frame, uint8_t** scratch, size_t* scratchSize) {
  if (PackedIsTight(frame)) return static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
  const size_t need = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(frame)) * GST_VIDEO_FRAME_HEIGHT(frame) * 4;
  if (*scratchSize < need) {
    g_free(*scratch);
    *scratch = static_cast<uint8_t*>(g_try_malloc(need));
    *scratchSize = *scratch ? need : 0;
    if (!*scratch) return nullptr;
  }
  PackedToTight(frame, *scratch);
  return *scratch;
}

void FinishTight(const uint8_t* px, GstVideoFrame* frame) {
  if (px != GST_VIDEO_FRAME_PLANE_DATA(frame, 0)) TightToPacked(px, frame);
}

}  // namespace zcgst
