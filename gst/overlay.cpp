// zetconvoverlay: CVideoBgMgr blends one of a list of overlays onto 32-bit
// frames in place, the overlay index following the frame count.
#include <cstring>
#include <new>
#include <string>

#include "bitmaps.h"
#include "zcgst.h"

#define ZC_OVERLAY_CAPS GST_VIDEO_CAPS_MAKE("{ BGRx, BGRA }")

G_BEGIN_DECLS
struct GstZetConvOverlay {
  GstVideoFilter parent;
  // property, under the object lock
  gchar* overlays;
  // Set by set_property and cleared by overlay_apply_settings. There is one setting, so nothing
  // has to be staged to keep a pair together.
  gboolean dirty;
  // streaming thread only
  CVideoBgMgr* mgr;
  guint64 frames;  // frames blended since the element started
  // Buffer for the frame with its rows packed, reused from frame to frame and freed on stop.
  uint8_t* tight;
  size_t tightSize;
  zcgst::ElementThreads threads;
};
struct GstZetConvOverlayClass {
  GstVideoFilterClass parent_class;
};
G_DEFINE_TYPE(GstZetConvOverlay, gst_zetconv_overlay, GST_TYPE_VIDEO_FILTER)
G_END_DECLS

enum { PROP_0, PROP_OVERLAYS, PROP_N_THREADS };

static GstStaticPadTemplate overlay_sink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_OVERLAY_CAPS));
static GstStaticPadTemplate overlay_src = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_OVERLAY_CAPS));

// Loads the listed files and builds a new manager from them on the streaming thread. On failure it
// posts an element error and leaves the previous manager in place.
static bool overlay_apply_settings(GstZetConvOverlay* self) {
  GST_OBJECT_LOCK(self);
  gchar* csv = g_strdup(self->overlays);
  // Cleared in the same locked section that copies the list, so a list set while the files are
  // loading marks it dirty again and is taken up by the next frame.
  self->dirty = FALSE;
  GST_OBJECT_UNLOCK(self);
  // An unset property arrives here as null, since g_strdup passes null through, so SplitList has
  // to accept it.
  const std::vector<std::string> paths = zcgst::SplitList(csv);
  g_free(csv);

  zct::BitmapList bitmaps;
  std::string err;
  if (!zct::LoadOverlays(paths, &bitmaps, &err)) {
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("cannot use overlay: %s", err.c_str()), (nullptr));
    return false;
  }
  // Both sides have to reach 16, so 16x15 is refused. An empty list has no bitmap size and skips
  // the check.
  if (!paths.empty() && (bitmaps.width < 16 || bitmaps.height < 16)) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("overlays are %dx%d, at least 16x16 is needed", bitmaps.width, bitmaps.height), (nullptr));
    return false;
  }
  CVideoBgMgr* mgr = new (std::nothrow) CVideoBgMgr();
  // An empty list is not refused here: Initial then gets a null list and 16x16 in place of a
  // bitmap size.
  if (!mgr || !mgr->Initial(paths.empty() ? nullptr : &bitmaps.list, paths.empty() ? 16 : bitmaps.width,
                            paths.empty() ? 16 : bitmaps.height)) {
    delete mgr;
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("cannot set up %d overlay%s of %dx%d", static_cast<int>(paths.size()),
                       paths.size() == 1 ? "" : "s", bitmaps.width, bitmaps.height),
                      (nullptr));
    return false;
  }
  // Replaced after every check has passed. The frame count goes on, so a new list does not start
  // at its first overlay: with seven overlays set at frame 100, the next one is 100 % 7 = 2.
  delete self->mgr;
  self->mgr = mgr;
  return true;
}

static GstFlowReturn overlay_transform_frame_ip(GstVideoFilter* filter, GstVideoFrame* frame) {
  GstZetConvOverlay* self = reinterpret_cast<GstZetConvOverlay*>(filter);
  GST_OBJECT_LOCK(self);
  const bool dirty = self->dirty;
  GST_OBJECT_UNLOCK(self);
  // The manager is also missing on the first frame after a stop, when the list may not be dirty at
  // all.
  if ((dirty || !self->mgr) && !overlay_apply_settings(self)) return GST_FLOW_ERROR;

  const int w = GST_VIDEO_FRAME_WIDTH(frame), h = GST_VIDEO_FRAME_HEIGHT(frame);
  // The manager is told a width and height but no stride, so padded rows have to be packed first.
  // FinishTight takes the result back to the frame after a successful blend.
  uint8_t* px = zcgst::TightPixels(frame, &self->tight, &self->tightSize);
  if (!px) return GST_FLOW_ERROR;
  // The library takes a non-negative int index and uses index % count.
  const int index = static_cast<int>(self->frames % G_MAXINT32);
  CThreadTeam* team = zcgst::ThreadsTeam(G_OBJECT(self), &self->threads);
  if (!(team ? team->Do(*self->mgr, px, index, w, h) : self->mgr->Do(px, index, w, h))) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("the overlay failed on a %dx%d frame", w, h), (nullptr));
    return GST_FLOW_ERROR;
  }
  // Counted after success, so a failed frame does not use up an index. The counter has 64 bits and
  // its remainder is what is passed on: 2147483646 is the highest index, and the next frame gets 0
  // again.
  ++self->frames;
  zcgst::FinishTight(px, frame);
  return GST_FLOW_OK;
}

// Each run begins with overlay 0. The manager is not built here but by the first frame.
static gboolean overlay_start(GstBaseTransform* trans) {
  reinterpret_cast<GstZetConvOverlay*>(trans)->frames = 0;
  return TRUE;
}

// Runs when streaming has ended, so the manager is no longer in use. The list of files stays for
// the next run, which loads them again.
static gboolean overlay_stop(GstBaseTransform* trans) {
  GstZetConvOverlay* self = reinterpret_cast<GstZetConvOverlay*>(trans);
  delete self->mgr;
  self->mgr = nullptr;
  g_free(self->tight);
  self->tight = nullptr;
  self->tightSize = 0;
  return TRUE;
}

static void overlay_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstZetConvOverlay* self = reinterpret_cast<GstZetConvOverlay*>(object);
  // Handled before the object lock is taken below. That lock is not recursive, so the helper could
  // not take it itself if it were already held here.
  if (id == PROP_N_THREADS) return zcgst::ThreadsSet(object, &self->threads, value);
  if (id != PROP_OVERLAYS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  // The streaming thread works from its own duplicate of the list, so the old string can go even
  // while its files are being loaded.
  g_free(self->overlays);
  self->overlays = g_value_dup_string(value);
  // Set without comparing the strings, so setting the same list again reads the files anew.
  self->dirty = TRUE;
  GST_OBJECT_UNLOCK(self);
}

static void overlay_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstZetConvOverlay* self = reinterpret_cast<GstZetConvOverlay*>(object);
  if (id == PROP_N_THREADS) return zcgst::ThreadsGet(object, &self->threads, value);
  if (id != PROP_OVERLAYS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  // g_value_set_string makes a copy, so the caller's value stays valid after the lock is released
  // and the property changes.
  g_value_set_string(value, self->overlays);
  GST_OBJECT_UNLOCK(self);
}

// Covers an element that was never stopped as well: what stop has already freed is null here, and
// both delete and g_free accept that. The list and the thread state are released here alone.
static void overlay_finalize(GObject* object) {
  GstZetConvOverlay* self = reinterpret_cast<GstZetConvOverlay*>(object);
  delete self->mgr;
  g_free(self->tight);
  g_free(self->overlays);
  zcgst::ThreadsRelease(&self->threads);
  G_OBJECT_CLASS(gst_zetconv_overlay_parent_class)->finalize(object);
}

static void gst_zetconv_overlay_class_init(GstZetConvOverlayClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = overlay_set_property;
  gobject->get_property = overlay_get_property;
  gobject->finalize = overlay_finalize;
  g_object_class_install_property(
      gobject, PROP_OVERLAYS,
      g_param_spec_string("overlays", "Overlays",
                          "Comma-separated PNG files with alpha, all of one size (at least 16x16), rescaled "
                          "to the frame size; frame n gets overlay n modulo their count.  Takes effect at "
                          "the next frame; a file that cannot be read or a wrong size is an element error",
                          nullptr,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_PLAYING)));
  zcgst::InstallThreadsProperty(gobject, PROP_N_THREADS);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &overlay_sink);
  gst_element_class_add_static_pad_template(element, &overlay_src);
  gst_element_class_set_static_metadata(element, "ZetConv2 overlay", "Filter/Effect/Video",
                                        "Blends one of a list of overlays onto 32-bit frames, cycling with "
                                        "the frame count (animated decorations)",
                                        "ZetConv2");
  GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
  bt->start = overlay_start;
  bt->stop = overlay_stop;
  GstVideoFilterClass* vf = GST_VIDEO_FILTER_CLASS(klass);
  // The frame is handed over for reading and writing at once, which suits a blend that builds on
  // the pixels already there.
  vf->transform_frame_ip = overlay_transform_frame_ip;
}

// Sets the state of an element without overlays. The null manager and the dirty mark each suffice
// to make the first frame call overlay_apply_settings.
static void gst_zetconv_overlay_init(GstZetConvOverlay* self) {
  self->overlays = nullptr;
  self->dirty = TRUE;
  self->mgr = nullptr;
  self->frames = 0;
  self->tight = nullptr;
  self->tightSize = 0;
  zcgst::ThreadsInit(&self->threads);
}
