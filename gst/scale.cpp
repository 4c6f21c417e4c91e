// zetconvscale: I420 through CYV12Resampler, 32-bit packed through CNewScale.
// The output size comes from caps negotiation.
#include <algorithm>
#include <cstring>
#include <new>

#include "zcgst.h"

enum ZcScaleVariant { ZC_VARIANT_AUTO = 0, ZC_VARIANT_PLAIN, ZC_VARIANT_MMX, ZC_VARIANT_SSE2 };

static GType zc_scale_variant_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {
      {ZC_VARIANT_AUTO, "The best this processor runs", "auto"},
      {ZC_VARIANT_PLAIN, "Plain", "plain"},
      {ZC_VARIANT_MMX, "MMX-named (64-bit groups)", "mmx"},
      {ZC_VARIANT_SSE2, "SSE2-named (128-bit groups)", "sse2"},
      {0, nullptr, nullptr}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstZetConvScaleVariant", values));
  return type;
}

#define ZC_SCALE_CAPS GST_VIDEO_CAPS_MAKE("{ I420, BGRx, xRGB, RGBx, xBGR, BGRA, ARGB, RGBA, ABGR }")

G_BEGIN_DECLS
struct GstZetConvScale {
  GstVideoFilter parent;
  ZcScaleVariant variant;       // property, under the object lock
  ZcScaleVariant activeVariant;  // streaming thread only
  CYV12Resampler* resampler;
  CNewScale* scaler;
  uint8_t* srcBlock;  // copies when a frame is not laid out as the library wants
  uint8_t* dstBlock;
  gboolean planar;
  zcgst::ElementThreads threads;
};
struct GstZetConvScaleClass {
  GstVideoFilterClass parent_class;
};
G_DEFINE_TYPE(GstZetConvScale, gst_zetconv_scale, GST_TYPE_VIDEO_FILTER)
G_END_DECLS

enum { PROP_0, PROP_VARIANT, PROP_N_THREADS };

static GstStaticPadTemplate scale_sink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_SCALE_CAPS));
static GstStaticPadTemplate scale_src = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_SCALE_CAPS));

static uint32_t VariantFeatures(ZcScaleVariant v) {
  switch (v) {
    case ZC_VARIANT_PLAIN: return 0;
    case ZC_VARIANT_MMX: return 1;
    case ZC_VARIANT_SSE2: return GetCpuFeatures() & 8 ? 9 : 1;
    default: return GetCpuFeatures();
  }
}

static void scale_free_buffers(GstZetConvScale* self) {
  g_free(self->srcBlock);
  g_free(self->dstBlock);
  self->srcBlock = self->dstBlock = nullptr;
  delete self->scaler;
  self->scaler = nullptr;
}

static GstCaps* scale_transform_caps(GstBaseTransform*, GstPadDirection, GstCaps* caps, GstCaps* filter) {
  GstCaps* out = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
    gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1, G_MAXINT,
                      nullptr);
    if (gst_structure_has_field(s, "pixel-aspect-ratio"))
      gst_structure_set(s, "pixel-aspect-ratio", GST_TYPE_FRACTION_RANGE, 1, G_MAXINT, G_MAXINT, 1, nullptr);
    out = gst_caps_merge_structure(out, s);
  }
  if (filter) {
    GstCaps* t = gst_caps_intersect_full(filter, out, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(out);
    out = t;
  }
  return out;
}

// Keeps the display aspect ratio where downstream leaves a size open; a
// free size is rounded to what the scaler writes (even for I420, a multiple
// of 4 for packed frames).
static GstCaps* scale_fixate_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                                  GstCaps* othercaps) {
  othercaps = gst_caps_truncate(gst_caps_make_writable(othercaps));
  GstStructure* ins = gst_caps_get_structure(caps, 0);
  GstStructure* outs = gst_caps_get_structure(othercaps, 0);
  int inW = 0, inH = 0, parN = 1, parD = 1;
  gst_structure_get_int(ins, "width", &inW);
  gst_structure_get_int(ins, "height", &inH);
  gst_structure_get_fraction(ins, "pixel-aspect-ratio", &parN, &parD);
  const char* fmt = gst_structure_get_string(ins, "format");
  const int step = fmt && std::strcmp(fmt, "I420") == 0 ? 2 : 4;
  if (gst_structure_has_field(outs, "pixel-aspect-ratio"))
    gst_structure_fixate_field_nearest_fraction(outs, "pixel-aspect-ratio", parN, parD);
  int oParN = parN, oParD = parD;
  gst_structure_get_fraction(outs, "pixel-aspect-ratio", &oParN, &oParD);
  const GValue* wv = gst_structure_get_value(outs, "width");
  const GValue* hv = gst_structure_get_value(outs, "height");
  const bool wFixed = wv && G_VALUE_HOLDS_INT(wv), hFixed = hv && G_VALUE_HOLDS_INT(hv);
  auto round = [step](double v) { return std::max(step, static_cast<int>(v / step + 0.5) * step); };
  if (inW > 0 && inH > 0) {
    // display aspect = inW * parN / (inH * parD); out size keeps it with the out PAR
    const double dar = static_cast<double>(inW) * parN / (static_cast<double>(inH) * parD);
    if (wFixed && !hFixed) {
      const int w = g_value_get_int(wv);
      gst_structure_fixate_field_nearest_int(outs, "height", round(w * static_cast<double>(oParN) / oParD / dar));
    } else if (hFixed && !wFixed) {
      const int h = g_value_get_int(hv);
      gst_structure_fixate_field_nearest_int(outs, "width", round(h * dar * oParD / oParN));
    } else if (!wFixed && !hFixed) {
      gst_structure_fixate_field_nearest_int(outs, "width", inW);
      gst_structure_fixate_field_nearest_int(outs, "height", inH);
    }
  }
  return GST_BASE_TRANSFORM_CLASS(gst_zetconv_scale_parent_class)->fixate_caps(trans, direction, caps, othercaps);
}

static gboolean scale_set_info(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out) {
  GstZetConvScale* self = reinterpret_cast<GstZetConvScale*>(filter);
  scale_free_buffers(self);
  const int sw = GST_VIDEO_INFO_WIDTH(in), sh = GST_VIDEO_INFO_HEIGHT(in);
  const int dw = GST_VIDEO_INFO_WIDTH(out), dh = GST_VIDEO_INFO_HEIGHT(out);
  if (GST_VIDEO_INFO_FORMAT(in) != GST_VIDEO_INFO_FORMAT(out)) return FALSE;
  if (sw == dw && sh == dh) {
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), TRUE);
    return TRUE;
  }
  gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), FALSE);
  self->planar = GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_FORMAT_I420;
  if (self->planar) {
    if ((sw | sh | dw | dh) & 1 || dw > 2000 || dh > 1500) {
      GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("I420 scaling needs even sizes and an output of at most 2000x1500"),
                        ("%dx%d -> %dx%d", sw, sh, dw, dh));
      return FALSE;
    }
    self->srcBlock = static_cast<uint8_t*>(g_try_malloc(zcgst::BlockSize(sw, sh)));
    self->dstBlock = static_cast<uint8_t*>(g_try_malloc(zcgst::BlockSize(dw, dh)));
  } else {
    if ((dw | dh) & 3 || sw < 4 || sh < 4) {
      GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                        ("32-bit scaling needs an output width and height that are multiples of 4, and an input of at least 4x4"),
                        ("%dx%d -> %dx%d", sw, sh, dw, dh));
      return FALSE;
    }
    self->scaler = new (std::nothrow) CNewScale();
    if (!self->scaler || !self->scaler->Init(sw, sh, dw, dh, 4)) {
      GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("cannot set up the scaler"), (nullptr));
      return FALSE;
    }
    self->dstBlock = static_cast<uint8_t*>(g_try_malloc(static_cast<size_t>(dw) * dh * 4));
  }
  if (!self->dstBlock || (self->planar && !self->srcBlock)) {
    GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("out of memory"), (nullptr));
    return FALSE;
  }
  return TRUE;
}

static GstFlowReturn scale_transform_frame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
  GstZetConvScale* self = reinterpret_cast<GstZetConvScale*>(filter);
  const int sw = GST_VIDEO_FRAME_WIDTH(in), sh = GST_VIDEO_FRAME_HEIGHT(in);
  const int dw = GST_VIDEO_FRAME_WIDTH(out), dh = GST_VIDEO_FRAME_HEIGHT(out);
  CThreadTeam* team = zcgst::ThreadsTeam(G_OBJECT(self), &self->threads);
  bool ok;
  if (self->planar) {
    GST_OBJECT_LOCK(self);
    const ZcScaleVariant want = self->variant;
    GST_OBJECT_UNLOCK(self);
    if (!self->resampler || want != self->activeVariant) {
      delete self->resampler;
      self->resampler = new (std::nothrow) CYV12Resampler(VariantFeatures(want));
      self->activeVariant = want;
      if (!self->resampler) return GST_FLOW_ERROR;
    }
    const bool inDirect = zcgst::FrameIsBlock(in), outDirect = zcgst::FrameIsBlock(out);
    const uint8_t* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    uint8_t* dst = outDirect ? static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0)) : self->dstBlock;
    if (!inDirect) {
      zcgst::FrameToBlock(in, self->srcBlock);
      src = self->srcBlock;
    }
    ok = team ? team->Resize(*self->resampler, src, sw, sh, dst, dw, dh)
              : self->resampler->Resize(src, sw, sh, dst, dw, dh);
    if (ok && !outDirect) zcgst::BlockToFrame(dst, out);
  } else {
    const bool outDirect = zcgst::PackedIsTight(out);
    uint8_t* dst = outDirect ? static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0)) : self->dstBlock;
    const uint8_t* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    const uint32_t stride = static_cast<uint32_t>(GST_VIDEO_FRAME_PLANE_STRIDE(in, 0));
    ok = self->scaler && (team ? team->Scale(*self->scaler, src, stride, dst) : self->scaler->Scale(src, stride, dst));
    if (ok && !outDirect) zcgst::TightToPacked(dst, out);
  }
  if (!ok) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("scaling failed"), ("%dx%d -> %dx%d", sw, sh, dw, dh));
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

static gboolean scale_stop(GstBaseTransform* trans) {
  GstZetConvScale* self = reinterpret_cast<GstZetConvScale*>(trans);
  scale_free_buffers(self);
  delete self->resampler;
  self->resampler = nullptr;
  return TRUE;
}

static void scale_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstZetConvScale* self = reinterpret_cast<GstZetConvScale*>(object);
  if (id == PROP_N_THREADS) return zcgst::ThreadsSet(object, &self->threads, value);
  if (id != PROP_VARIANT) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  self->variant = static_cast<ZcScaleVariant>(g_value_get_enum(value));
  GST_OBJECT_UNLOCK(self);
}

static void scale_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstZetConvScale* self = reinterpret_cast<GstZetConvScale*>(object);
  if (id == PROP_N_THREADS) return zcgst::ThreadsGet(object, &self->threads, value);
  if (id != PROP_VARIANT) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  g_value_set_enum(value, self->variant);
  GST_OBJECT_UNLOCK(self);
}

static void scale_finalize(GObject* object) {
  GstZetConvScale* self = reinterpret_cast<GstZetConvScale*>(object);
  scale_free_buffers(self);
  delete self->resampler;
  zcgst::ThreadsRelease(&self->threads);
  G_OBJECT_CLASS(gst_zetconv_scale_parent_class)->finalize(object);
}

static gboolean scale_decide_allocation(GstBaseTransform* trans, GstQuery* query) {
  return zcgst::DecideAllocation(trans, query, GST_BASE_TRANSFORM_CLASS(gst_zetconv_scale_parent_class));
}

static void gst_zetconv_scale_class_init(GstZetConvScaleClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = scale_set_property;
  gobject->get_property = scale_get_property;
  gobject->finalize = scale_finalize;
  g_object_class_install_property(
      gobject, PROP_VARIANT,
      g_param_spec_enum("variant", "Variant",
                        "Kernel variant of the I420 cubic resampler (all give the same bytes on planes of "
                        "3x3 samples or more); takes effect at the next frame",
                        zc_scale_variant_get_type(), ZC_VARIANT_AUTO,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                 GST_PARAM_MUTABLE_PLAYING)));
  zcgst::InstallThreadsProperty(gobject, PROP_N_THREADS);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &scale_sink);
  gst_element_class_add_static_pad_template(element, &scale_src);
  gst_element_class_set_static_metadata(
      element, "ZetConv2 scaler", "Filter/Converter/Video/Scaler",
      "Resizes I420 frames with a 4-tap cubic filter and 32-bit packed frames with a 2-tap filter "
      "(output width and height multiples of 4); the size comes from the caps",
      "ZetConv2");
  GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
  bt->decide_allocation = scale_decide_allocation;
  bt->transform_caps = scale_transform_caps;
  bt->fixate_caps = scale_fixate_caps;
  bt->stop = scale_stop;
  bt->passthrough_on_same_caps = TRUE;
  GstVideoFilterClass* vf = GST_VIDEO_FILTER_CLASS(klass);
  vf->set_info = scale_set_info;
  vf->transform_frame = scale_transform_frame;
  gst_type_mark_as_plugin_api(zc_scale_variant_get_type(), static_cast<GstPluginAPIFlags>(0));
}

static void gst_zetconv_scale_init(GstZetConvScale* self) {
  self->variant = self->activeVariant = ZC_VARIANT_AUTO;
  self->resampler = nullptr;
  self->scaler = nullptr;
  self->srcBlock = self->dstBlock = nullptr;
  self->planar = FALSE;
  zcgst::ThreadsInit(&self->threads);
}
