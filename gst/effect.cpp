// zetconveffect: one of CDFSFilter's thirteen mask-driven effects on 32-bit
// frames, in place.  Masks are PNG files, top row first like the frames.
#include <cstring>
#include <new>
#include <string>

#include "bitmaps.h"
#include "effects.h"
#include "zcgst.h"

// The enum comes from the clients' effect table: one list of names and mask
// counts for the element and the tool.
static GType zc_effect_type_get_type(void) {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    // Static because g_enum_register_static keeps pointers to the table and its strings. Each text
    // has to be finished before its c_str() is stored, as a later append could move the
    // characters.
    static std::string texts[zct::kEffectTypes];
    static GEnumValue values[zct::kEffectTypes + 1];
    for (int t = 0; t < zct::kEffectTypes; ++t) {
      const zct::EffectInfo& e = zct::Effect(t);
      texts[t] = e.summary;
      // Type 0 gets no count because it accepts a varying number of masks. The others read like
      // "(1 mask)" or "(2 masks)".
      if (t > 0) texts[t] += " (" + std::to_string(e.masks) + (e.masks == 1 ? " mask)" : " masks)");
      if (e.variants) texts[t] += std::string("; ") + e.variants;
      // The long text becomes the value's name and the short effect name its nick, which is the
      // form used in pipeline descriptions and in the error messages below.
      values[t] = {e.type, texts[t].c_str(), e.name};
    }
    // GLib finds the end of the table by this zeroed entry, hence the extra element in the array.
    values[zct::kEffectTypes] = {0, nullptr, nullptr};
    // Publishes the type once the table is complete. Threads that came in meanwhile wait in
    // g_once_init_enter.
    g_once_init_leave(&type, g_enum_register_static("GstZetConvEffectType", values));
  }
  return type;
}

#define ZC_EFFECT_CAPS GST_VIDEO_CAPS_MAKE("{ BGRx, BGRA }")

G_BEGIN_DECLS
struct GstZetConvEffect {
  GstVideoFilter parent;
  // properties, under the object lock.  set_property stages a value; the
  // values staged by one g_object_set() call are committed together when it
  // ends, so a frame never sees a new type with the old masks.
  gint stagedType;
  // An owned string, separate from `masks`. The staged pair is what get_property reports, and the
  // committed pair is what the streaming thread builds from.
  gchar* stagedMasks;
  gint type;
  gchar* masks;
  gboolean dirty;  // set by a commit, taken by the next frame
  // streaming thread only
  CDFSFilter* filter;
  uint8_t* tight;  // the frame with rows packed, when its stride has padding
  // Goes to TightPixels by address together with `tight`, so the two have to be reset together.
  size_t tightSize;
  zcgst::ElementThreads threads;
};
struct GstZetConvEffectClass {
  GstVideoFilterClass parent_class;
};
G_DEFINE_TYPE(GstZetConvEffect, gst_zetconv_effect, GST_TYPE_VIDEO_FILTER)
G_END_DECLS

enum { PROP_0, PROP_TYPE, PROP_MASKS, PROP_N_THREADS };

static GstStaticPadTemplate effect_sink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_EFFECT_CAPS));
static GstStaticPadTemplate effect_src = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_EFFECT_CAPS));

// Builds a filter for the current settings; on failure posts an element
// error and keeps the previous filter.
static bool effect_apply_settings(GstZetConvEffect* self) {
  // Type and masks are copied in one locked section, so they come from the same commit. The string
  // is duplicated because the next commit frees it.
  GST_OBJECT_LOCK(self);
  const int type = self->type;
  gchar* csv = g_strdup(self->masks);
  // Cleared together with the copy: a commit that arrives during the loading below sets it again
  // and is picked up by the next frame. It stays cleared if the build fails.
  self->dirty = FALSE;
  GST_OBJECT_UNLOCK(self);
  // Kept for the error message, as csv is freed before it is needed. A std::string cannot be built
  // from null, so an unset property becomes an empty text.
  const std::string given = csv ? csv : "";
  const std::vector<std::string> paths = zcgst::SplitList(csv);
  g_free(csv);

  // Peeking takes no reference. The class is there because the "type" property's spec holds one.
  GEnumValue* ev = g_enum_get_value(static_cast<GEnumClass*>(g_type_class_peek(zc_effect_type_get_type())), type);
  const char* name = ev ? ev->value_nick : "?";
  const int n = static_cast<int>(paths.size());
  const int need = zct::EffectMaskCount(type);
  // Type 0 takes from zero to four masks, the others exactly their count: an effect with two masks
  // refuses both one path and three.
  if (type == 0 ? n > 4 : n != need) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("effect %d (%s) takes %s%d mask%s, %d given", type, name, type == 0 ? "at most " : "",
                       type == 0 ? 4 : need, (type == 0 ? 4 : need) == 1 ? "" : "s", n),
                      ("masks=\"%s\"", given.c_str()));
    return false;
  }
  zct::BitmapList bitmaps;
  std::string err;
  if (!zct::LoadMasks(paths, &bitmaps, &err)) {
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("cannot use mask: %s", err.c_str()), (nullptr));
    return false;
  }
  // Both sides have to reach the minimum, so 64x63 is refused. Without masks there is no size to
  // check.
  if (n > 0 && (bitmaps.width < 64 || bitmaps.height < 64)) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("masks are %dx%d, the effect needs at least 64x64", bitmaps.width, bitmaps.height),
                      (nullptr));
    return false;
  }
  CDFSFilter* f = new (std::nothrow) CDFSFilter();
  // Masks are rescaled to the frame size by the filter; without masks the
  // size given here is only checked.
  const int mw = n > 0 ? bitmaps.width : 64, mh = n > 0 ? bitmaps.height : 64;
  if (!f || !f->Initial(static_cast<DFS::FilterType>(type), &bitmaps.list, mw, mh)) {
    delete f;
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("cannot set up effect %d (%s) with %d mask%s of %dx%d", type, name,
                                                 n, n == 1 ? "" : "s", mw, mh),
                      (nullptr));
    return false;
  }
  // The old filter goes once the new one has been set up, so no error above can leave the element
  // without the filter it had. No lock is needed, as the properties' setters do not touch this
  // field.
  delete self->filter;
  self->filter = f;
  return true;
}

// Settings are applied here, on the streaming thread and between frames, so a filter is not
// replaced while it is at work. The frame that finds new settings waits until the masks are
// loaded.
static GstFlowReturn effect_transform_frame_ip(GstVideoFilter* filter, GstVideoFrame* frame) {
  GstZetConvEffect* self = reinterpret_cast<GstZetConvEffect*>(filter);
  GST_OBJECT_LOCK(self);
  const bool dirty = self->dirty;
  GST_OBJECT_UNLOCK(self);
  // The second condition covers the first frame after a stop, which deletes the filter.
  if ((dirty || !self->filter) && !effect_apply_settings(self)) return GST_FLOW_ERROR;

  const int w = GST_VIDEO_FRAME_WIDTH(frame), h = GST_VIDEO_FRAME_HEIGHT(frame);
  // The filter is given a width and height but no stride, so it needs rows without padding.
  uint8_t* px = zcgst::TightPixels(frame, &self->tight, &self->tightSize);
  if (!px) return GST_FLOW_ERROR;
  CThreadTeam* team = zcgst::ThreadsTeam(G_OBJECT(self), &self->threads);
  // The effect changes the pixels in place. On failure the function returns before FinishTight, so
  // a packed copy is not written back.
  if (!(team ? team->DoFilter(*self->filter, px, w, h) : self->filter->DoFilter(px, w, h))) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("the effect failed on a %dx%d frame", w, h), (nullptr));
    return GST_FLOW_ERROR;
  }
  zcgst::FinishTight(px, frame);
  return GST_FLOW_OK;
}

static void effect_commit(GstZetConvEffect* self);

// Commits what is staged even if no notification has been dispatched yet, for example while the
// application has notifications frozen. It also marks the settings dirty, so the masks are read
// again on each start.
static gboolean effect_start(GstBaseTransform* trans) {
  effect_commit(reinterpret_cast<GstZetConvEffect*>(trans));
  return TRUE;
}

// Frees what belongs to a run. The settings stay, and the next run builds its filter from them.
static gboolean effect_stop(GstBaseTransform* trans) {
  GstZetConvEffect* self = reinterpret_cast<GstZetConvEffect*>(trans);
  delete self->filter;
  self->filter = nullptr;
  g_free(self->tight);
  self->tight = nullptr;
  self->tightSize = 0;
  return TRUE;
}

// Changes the staged values alone and leaves `dirty` as it is. Frames see nothing of them until
// effect_commit runs.
static void effect_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstZetConvEffect* self = reinterpret_cast<GstZetConvEffect*>(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_TYPE: self->stagedType = g_value_get_enum(value); break;
    case PROP_MASKS:
      // Frees the staged string without a reader losing it, since `masks` is a copy of its own and
      // get_property reads under the same lock.
      g_free(self->stagedMasks);
      self->stagedMasks = g_value_dup_string(value);
      break;
    case PROP_N_THREADS: self->threads.requested = static_cast<gint>(g_value_get_uint(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(self);
}

// Copies the staged values and does not move them: get_property still reads them, and a later call
// that sets the type alone commits the same masks again.
static void effect_commit(GstZetConvEffect* self) {
  GST_OBJECT_LOCK(self);
  self->type = self->stagedType;
  g_free(self->masks);
  self->masks = g_strdup(self->stagedMasks);
  self->dirty = TRUE;
  GST_OBJECT_UNLOCK(self);
}

// Called once at the end of each g_object_set() / g_object_set_property().
static void effect_dispatch_properties_changed(GObject* object, guint n, GParamSpec** pspecs) {
  bool effect = false;  // n-threads alone leaves the effect as it is
  // Setting type and masks in one g_object_set() gives n = 2 and a single commit.
  for (guint i = 0; i < n; ++i) effect = effect || pspecs[i]->param_id != PROP_N_THREADS;
  if (effect) effect_commit(reinterpret_cast<GstZetConvEffect*>(object));
  // The parent emits the notify signals, so handlers run after the commit.
  G_OBJECT_CLASS(gst_zetconv_effect_parent_class)->dispatch_properties_changed(object, n, pspecs);
}

// Reports the staged values, so a property reads back as it was set even before the commit.
static void effect_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstZetConvEffect* self = reinterpret_cast<GstZetConvEffect*>(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_TYPE: g_value_set_enum(value, self->stagedType); break;
    case PROP_MASKS: g_value_set_string(value, self->stagedMasks); break;
    case PROP_N_THREADS: g_value_set_uint(value, static_cast<guint>(self->threads.requested)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void effect_finalize(GObject* object) {
  GstZetConvEffect* self = reinterpret_cast<GstZetConvEffect*>(object);
  delete self->filter;
  g_free(self->tight);
  g_free(self->masks);
  g_free(self->stagedMasks);
  zcgst::ThreadsRelease(&self->threads);
  G_OBJECT_CLASS(gst_zetconv_effect_parent_class)->finalize(object);
}

static void gst_zetconv_effect_class_init(GstZetConvEffectClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = effect_set_property;
  gobject->get_property = effect_get_property;
  gobject->finalize = effect_finalize;
  gobject->dispatch_properties_changed = effect_dispatch_properties_changed;
  // G_PARAM_EXPLICIT_NOTIFY has to stay out of these flags: GObject then queues a notification for
  // each set, even of an equal value, and the commit depends on it.
  const GParamFlags flags =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      gobject, PROP_TYPE,
      g_param_spec_enum("type", "Effect type", "The effect (each takes a fixed number of masks); takes effect at the next frame",
                        zc_effect_type_get_type(), 0, flags));
  g_object_class_install_property(
      gobject, PROP_MASKS,
      g_param_spec_string("masks", "Masks",
                          "Comma-separated PNG files, all of one size (at least 64x64), in the order the "
                          "effect uses them; rescaled to the frame size.  Takes effect at the next frame; "
                          "a file that cannot be read or a wrong count or size is an element error",
                          nullptr, flags));
  zcgst::InstallThreadsProperty(gobject, PROP_N_THREADS);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &effect_sink);
  gst_element_class_add_static_pad_template(element, &effect_src);
  gst_element_class_set_static_metadata(element, "ZetConv2 effects", "Filter/Effect/Video",
                                        "Thirteen mask-driven special effects on 32-bit frames, in the variant "
                                        "this processor runs (for types 1, 12 and 13 the MMX and SSE2 "
                                        "variants give other results than the plain form)",
                                        "ZetConv2");
  GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
  bt->start = effect_start;
  bt->stop = effect_stop;
  GstVideoFilterClass* vf = GST_VIDEO_FILTER_CLASS(klass);
  vf->transform_frame_ip = effect_transform_frame_ip;
  // Makes the enum known as part of the plugin's interface, so that the documentation tools list
  // it.
  gst_type_mark_as_plugin_api(zc_effect_type_get_type(), static_cast<GstPluginAPIFlags>(0));
}

static void gst_zetconv_effect_init(GstZetConvEffect* self) {
  // Type 0 without masks passes the count check, so an element with no properties set gets as far
  // as building its filter.
  self->type = self->stagedType = 0;
  self->masks = self->stagedMasks = nullptr;
  self->dirty = TRUE;
  self->filter = nullptr;
  self->tight = nullptr;
  self->tightSize = 0;
  zcgst::ThreadsInit(&self->threads);
}
