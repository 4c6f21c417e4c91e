// zetconvconvert: packed RGB / 4:2:2 <-> I420 through the library's
// whole-frame conversions.
#include <cstring>

#include "zcgst.h"

namespace {

// Implements a GStreamer video filter that converts between I420 and the packed formats in
// kRoutes. During negotiation convert_transform_caps offers the formats that can pair with the
// other pad's; convert_set_info then stores the matching route and direction in the instance, or
// selects passthrough. convert_transform_frame reads that stored choice for each frame and calls
// the library function, through a thread team when there is one. Caps must therefore be set before
// a frame can be converted. The remaining functions connect the shared zcgst helpers for threads
// and allocation to the GObject class.
typedef void (*ToPlanar)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
// Same argument order as ToPlanar, packed picture first, but here the packed side is the one
// written.
typedef void (*FromPlanar)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                           int, int);

// One packed format with its conversion in each direction. A new entry must also be named in
// ZC_CONVERT_CAPS, or the pads will not accept it.
struct Route {
  GstVideoFormat packed;
  ToPlanar toI420;
  FromPlanar fromI420;
};

// Library formats are named by their bytes in memory order, as GStreamer's are.
const Route kRoutes[] = {
    {GST_VIDEO_FORMAT_BGRx, MMXRGB32ToYV12, MMXYV12ToRGB32},
    {GST_VIDEO_FORMAT_xRGB, XRGBToYV12, YV12ToXRGB},
    {GST_VIDEO_FORMAT_RGBx, RGBXToYV12, YV12ToRGBX},
    {GST_VIDEO_FORMAT_xBGR, XBGRToYV12, YV12ToXBGR},
    {GST_VIDEO_FORMAT_BGR, MMXRGB24ToYV12, MMXYV12ToRGB24},
    {GST_VIDEO_FORMAT_RGB16, RGB565ToYV12, YV12ToRGB565},
    {GST_VIDEO_FORMAT_RGB15, RGB555ToYV12, YV12ToRGB555},
    {GST_VIDEO_FORMAT_YUY2, MMXYUY2ToYV12, MMXYV12ToYUY2},
    {GST_VIDEO_FORMAT_UYVY, MMXUYVYToYV12, MMXYV12ToUYVY},
};

// Returns null for I420 as well as for unlisted formats; convert_set_info turns that null into a
// failed negotiation.
const Route* FindRoute(GstVideoFormat f) {
  for (const Route& r : kRoutes)
    if (r.packed == f) return &r;
  return nullptr;
}

#define ZC_CONVERT_CAPS \
  GST_VIDEO_CAPS_MAKE("{ I420, BGRx, xRGB, RGBx, xBGR, BGR, RGB16, RGB15, YUY2, UYVY }")

}  // namespace

G_BEGIN_DECLS
struct GstZetConvConvert {
  // Must stay first: GObject and the reinterpret_casts below treat a pointer to the parent and a
  // pointer to this struct as the same address.
  GstVideoFilter parent;
  const Route* route;  // null: passthrough
  // Has a meaning only while route is set.
  gboolean toI420;
  zcgst::ElementThreads threads;
};
struct GstZetConvConvertClass {
  GstVideoFilterClass parent_class;
};
// Defines the type function and gst_zetconv_convert_parent_class, and expects the class_init and
// init functions at the end of the file under exactly these names.
G_DEFINE_TYPE(GstZetConvConvert, gst_zetconv_convert, GST_TYPE_VIDEO_FILTER)
G_END_DECLS

enum { PROP_0, PROP_N_THREADS };

static GstStaticPadTemplate convert_sink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_CONVERT_CAPS));
static GstStaticPadTemplate convert_src = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_CONVERT_CAPS));

// The formats one structure's format field names (all, when it has none).
static std::vector<GstVideoFormat> FormatsOf(const GstStructure* s) {
  std::vector<GstVideoFormat> out;
  const GValue* v = gst_structure_get_value(s, "format");
  auto add = [&out](const GValue* sv) {
    // An unrecognised name becomes GST_VIDEO_FORMAT_UNKNOWN, which matches no route and so adds
    // nothing to the caps.
    if (G_VALUE_HOLDS_STRING(sv)) out.push_back(gst_video_format_from_string(g_value_get_string(sv)));
  };
  if (!v) {
    out.push_back(GST_VIDEO_FORMAT_I420);
    for (const Route& r : kRoutes) out.push_back(r.packed);
  } else if (GST_VALUE_HOLDS_LIST(v)) {
    for (guint i = 0; i < gst_value_list_get_size(v); ++i) add(gst_value_list_get_value(v, i));
  } else {
    add(v);
  }
  return out;
}

// I420 pairs with every packed format, each packed format with I420; a
// format also pairs with itself (passthrough).
static GstCaps* convert_transform_caps(GstBaseTransform*, GstPadDirection, GstCaps* caps,
                                       GstCaps* filter) {
  // The direction is ignored because the pairing is symmetric: whatever a format can become, it
  // can also be made from.
  GstCaps* out = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    const size_t n = G_N_ELEMENTS(kRoutes);
    // want runs parallel to kRoutes. A structure listing BGRx yields I420 and BGRx; one listing
    // I420 yields I420 and every packed format.
    bool wantI420 = false, want[G_N_ELEMENTS(kRoutes)] = {};
    for (GstVideoFormat f : FormatsOf(s)) {
      if (f == GST_VIDEO_FORMAT_I420) {
        wantI420 = true;
        for (size_t k = 0; k < n; ++k) want[k] = true;
      } else if (const Route* r = FindRoute(f)) {
        want[r - kRoutes] = wantI420 = true;
      }
    }
    // A structure without a supported format contributes nothing, so the result may be empty caps.
    if (!wantI420) continue;
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    auto push = [&list](GstVideoFormat f) {
      GValue v = G_VALUE_INIT;
      g_value_init(&v, G_TYPE_STRING);
      g_value_set_string(&v, gst_video_format_to_string(f));
      // Moves v into the list, so v must not be unset afterwards.
      gst_value_list_append_and_take_value(&list, &v);
    };
    // I420 goes first because the order in a caps list expresses preference.
    push(GST_VIDEO_FORMAT_I420);
    for (size_t k = 0; k < n; ++k)
      if (want[k]) push(kRoutes[k].packed);
    // Copying keeps the width, height and frame rate, which this element cannot change.
    GstStructure* o = gst_structure_copy(s);
    // The structure takes over the list's contents, so there is no g_value_unset for it.
    gst_structure_take_value(o, "format", &list);
    // These fields describe the format on the other pad. Left in, they would tie an RGB side to
    // YUV colour details, or the reverse, and could block the pairing.
    gst_structure_remove_fields(o, "colorimetry", "chroma-site", nullptr);
    // Takes ownership of both arguments and skips a structure that the caps already cover.
    out = gst_caps_merge_structure(out, o);
  }
  if (filter) {
    // Intersecting with the filter first keeps the filter's order of preference. The result is a
    // new object, so the old caps are released, while the filter still belongs to the caller.
    GstCaps* t = gst_caps_intersect_full(filter, out, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(out);
    out = t;
  }
  return out;
}

static gboolean convert_set_info(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*,
                                 GstVideoInfo* out) {
  GstZetConvConvert* self = reinterpret_cast<GstZetConvConvert*>(filter);
  const GstVideoFormat fi = GST_VIDEO_INFO_FORMAT(in), fo = GST_VIDEO_INFO_FORMAT(out);
  if (GST_VIDEO_INFO_WIDTH(in) != GST_VIDEO_INFO_WIDTH(out) ||
      GST_VIDEO_INFO_HEIGHT(in) != GST_VIDEO_INFO_HEIGHT(out))
    return FALSE;
  // Cleared before any choice is made, so that a renegotiation never keeps the previous route.
  self->route = nullptr;
  if (fi == fo) {
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), TRUE);
    return TRUE;
  }
  // An earlier negotiation may have switched passthrough on, so it has to be switched off
  // explicitly.
  gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), FALSE);
  if (fo == GST_VIDEO_FORMAT_I420) {
    self->route = FindRoute(fi);
    self->toI420 = TRUE;
  } else if (fi == GST_VIDEO_FORMAT_I420) {
    self->route = FindRoute(fo);
    self->toI420 = FALSE;
  }
  // Reached for a pair of different packed formats, such as BGRx to YUY2: neither side is I420, so
  // no route was looked up.
  if (!self->route) {
    GST_ERROR_OBJECT(self, "no conversion from %s to %s", gst_video_format_to_string(fi),
                     gst_video_format_to_string(fo));
    return FALSE;
  }
  return TRUE;
}

static GstFlowReturn convert_transform_frame(GstVideoFilter* filter, GstVideoFrame* in,
                                             GstVideoFrame* out) {
  GstZetConvConvert* self = reinterpret_cast<GstZetConvConvert*>(filter);
  // Without a route there is no function to call, so the frame is refused.
  if (!self->route) return GST_FLOW_NOT_NEGOTIATED;
  const int w = GST_VIDEO_FRAME_WIDTH(in), h = GST_VIDEO_FRAME_HEIGHT(in);
  // With a null team the conversion runs directly on the calling thread, with the same arguments.
  CThreadTeam* team = zcgst::ThreadsTeam(G_OBJECT(self), &self->threads);
  if (self->toI420) {
    const uint8_t* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    uint8_t* const y = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    uint8_t* const u = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 1));
    uint8_t* const v = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 2));
    const int ss = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0);
    // The library takes a single chroma stride, so the one of plane 1 serves both U and V.
    const int ys = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0), cs = GST_VIDEO_FRAME_PLANE_STRIDE(out, 1);
    // The final 0 means no vertical flip.
    if (team) team->ToYV12(self->route->toI420, src, ss, y, u, v, ys, cs, w, h, 0);
    else self->route->toI420(src, ss, y, u, v, ys, cs, w, h, 0);
  } else {
    uint8_t* const dst = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    const uint8_t* y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    const uint8_t* u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 1));
    const uint8_t* v = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 2));
    const int ds = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    const int ys = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0), cs = GST_VIDEO_FRAME_PLANE_STRIDE(in, 1);
    // Mirrors the branch above: the packed plane is now the destination, and the three planes are
    // only read.
    if (team) team->FromYV12(self->route->fromI420, dst, ds, y, u, v, ys, cs, w, h, 0);
    else self->route->fromI420(dst, ds, y, u, v, ys, cs, w, h, 0);
  }
  return GST_FLOW_OK;
}

static void convert_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstZetConvConvert* self = reinterpret_cast<GstZetConvConvert*>(object);
  if (id == PROP_N_THREADS) zcgst::ThreadsSet(object, &self->threads, value);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void convert_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstZetConvConvert* self = reinterpret_cast<GstZetConvConvert*>(object);
  if (id == PROP_N_THREADS) zcgst::ThreadsGet(object, &self->threads, value);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void convert_finalize(GObject* object) {
  // Must come before the parent's finalize, which ends with the instance memory being freed.
  zcgst::ThreadsRelease(&reinterpret_cast<GstZetConvConvert*>(object)->threads);
  G_OBJECT_CLASS(gst_zetconv_convert_parent_class)->finalize(object);
}

static gboolean convert_decide_allocation(GstBaseTransform* trans, GstQuery* query) {
  // The parent class is passed along so that the shared helper can reach the base implementation.
  return zcgst::DecideAllocation(trans, query, GST_BASE_TRANSFORM_CLASS(gst_zetconv_convert_parent_class));
}

static void gst_zetconv_convert_class_init(GstZetConvConvertClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = convert_set_property;
  gobject->get_property = convert_get_property;
  gobject->finalize = convert_finalize;
  zcgst::InstallThreadsProperty(gobject, PROP_N_THREADS);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &convert_sink);
  gst_element_class_add_static_pad_template(element, &convert_src);
  gst_element_class_set_static_metadata(
      element, "ZetConv2 frame converter", "Filter/Converter/Video",
      "Converts between I420 and packed RGB (BGRx, xRGB, RGBx, xBGR, BGR, RGB16, RGB15) or "
      "packed 4:2:2 (YUY2, UYVY) in either direction",
      "ZetConv2");
  GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
  bt->decide_allocation = convert_decide_allocation;
  bt->transform_caps = convert_transform_caps;
  // Equal caps go straight to passthrough in the base class. convert_set_info still handles equal
  // formats itself, for caps that differ in some other field.
  bt->passthrough_on_same_caps = TRUE;
  GstVideoFilterClass* vf = GST_VIDEO_FILTER_CLASS(klass);
  vf->set_info = convert_set_info;
  vf->transform_frame = convert_transform_frame;
}

static void gst_zetconv_convert_init(GstZetConvConvert* self) {
  // No route until convert_set_info succeeds. ThreadsInit below pairs with ThreadsRelease in
  // convert_finalize.
  self->route = nullptr;
  self->toI420 = FALSE;
  zcgst::ThreadsInit(&self->threads);
}
