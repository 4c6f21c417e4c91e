#include "zcgst.h"

#include <algorithm>
#include <cstring>
#include <new>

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

void ThreadsInit(ElementThreads* t) {
  t->requested = 1;
  t->team = nullptr;
  t->teamFor = 1;
}

void InstallThreadsProperty(GObjectClass* gobject, guint id) {
  g_object_class_install_property(
      gobject, id,
      g_param_spec_uint("n-threads", "Threads",
                        "Threads each frame is spread over (0: one per core; never more than the cores)", 0,
                        4096, 1, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

void ThreadsSet(GObject* object, ElementThreads* t, const GValue* value) {
  GST_OBJECT_LOCK(object);
  t->requested = static_cast<gint>(g_value_get_uint(value));
  GST_OBJECT_UNLOCK(object);
}

void ThreadsGet(GObject* object, ElementThreads* t, GValue* value) {
  GST_OBJECT_LOCK(object);
  g_value_set_uint(value, static_cast<guint>(t->requested));
  GST_OBJECT_UNLOCK(object);
}

CThreadTeam* ThreadsTeam(GObject* object, ElementThreads* t) {
  GST_OBJECT_LOCK(object);
  const gint wanted = t->requested;
  GST_OBJECT_UNLOCK(object);
  if (wanted != t->teamFor) {
    ThreadsRelease(t);
    t->teamFor = wanted;
    if (wanted != 1) {
      t->team = new (std::nothrow) CThreadTeam(wanted);
      if (t->team && t->team->Threads() <= 1) {
        delete t->team;
        t->team = nullptr;
      }
    }
  }
  return t->team;
}

void ThreadsRelease(ElementThreads* t) {
  delete t->team;
  t->team = nullptr;
  t->teamFor = 1;
}

}  // namespace zcgst
