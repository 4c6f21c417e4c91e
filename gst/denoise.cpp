// zetconvdenoise: CVideoFilter's spatial smoother and motion-compensated
// temporal filter on I420.  The temporal filter returns each frame one frame
// late, so the element holds one frame: it reports that as latency, pushes
// the held frame on EOS (and before a caps or segment change), and drops it
// on a flush.
#include <cstring>
#include <new>
#include <utility>

#include "zcgst.h"

G_BEGIN_DECLS
struct GstZetConvDenoise {
  // Has to stay the first member: GObject treats an instance pointer as a pointer to its parent,
  // and the reinterpret_casts in this element rely on both having the same address.
  GstVideoFilter parent;
  // properties, under the object lock
  gboolean spatial;
  gboolean temporal;
  gint complexity;
  // streaming thread only
  CVideoFilter* filter;
  // The complexity last given to the filter. A frame compares it with the property to decide
  // whether ChangeComplexity is due.
  gint activeComplexity;
  // The temporal setting the previous frame ran with. A difference from the property makes the
  // next frame drain before it switches.
  gboolean activeTemporal;
  // The negotiated input layout. It is needed to map the held buffer once the call that delivered
  // it is over.
  GstVideoInfo info;
  uint8_t* block;     // the library's one-block picture when a frame is laid out otherwise
  GstBuffer* held;    // the input the temporal filter holds, as it came in
  gboolean heldSpatial;  // whether it went through the spatial pass
  zcgst::ElementThreads threads;
};
struct GstZetConvDenoiseClass {
  GstVideoFilterClass parent_class;
};
G_DEFINE_TYPE(GstZetConvDenoise, gst_zetconv_denoise, GST_TYPE_VIDEO_FILTER)
G_END_DECLS

enum { PROP_0, PROP_SPATIAL, PROP_TEMPORAL, PROP_COMPLEXITY, PROP_N_THREADS };

#define ZC_DENOISE_CAPS GST_VIDEO_CAPS_MAKE("I420")
static GstStaticPadTemplate denoise_sink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_DENOISE_CAPS));
static GstStaticPadTemplate denoise_src = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZC_DENOISE_CAPS));

// Drops the held frame without pushing it, so a caller that still wants it downstream has to drain
// first. Both pointers end up null, which lets set_info, stop and finalize each call this in any
// order. The CVideoFilter is left to the caller.
static void denoise_release(GstZetConvDenoise* self) {
  g_free(self->block);
  self->block = nullptr;
  gst_clear_buffer(&self->held);
}

// With odd sizes the block leaves out the last chroma column and row; they
// pass through from `from`.
static void CopyChromaEdges(const GstVideoFrame* from, GstVideoFrame* to) {
  const int w = GST_VIDEO_FRAME_WIDTH(from), h = GST_VIDEO_FRAME_HEIGHT(from);
  // Chroma sizes round up. A 5x5 frame has 3x3 chroma planes, of which the block covers 2x2, so
  // column 2 and row 2 are the ones copied here.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  for (int p = 1; p < 3; ++p) {
    const uint8_t* s = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(from, p));
    uint8_t* d = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(to, p));
    const int ss = GST_VIDEO_FRAME_PLANE_STRIDE(from, p), ds = GST_VIDEO_FRAME_PLANE_STRIDE(to, p);
    // With both sizes odd the corner sample is written twice, with the same value.
    if (w & 1)
      for (int y = 0; y < ch; ++y) d[y * ds + cw - 1] = s[y * ss + cw - 1];
    if (h & 1) std::memcpy(d + (ch - 1) * ds, s + (ch - 1) * ss, cw);
  }
}

// In temporal mode the output picture is the frame from an earlier call, while the base class
// prepares the output buffer from the current input. Without this copy each picture would carry
// the times of the frame after it.
static void CopyTimes(GstBuffer* dst, GstBuffer* src) {
  GST_BUFFER_PTS(dst) = GST_BUFFER_PTS(src);
  GST_BUFFER_DTS(dst) = GST_BUFFER_DTS(src);
  GST_BUFFER_DURATION(dst) = GST_BUFFER_DURATION(src);
  GST_BUFFER_OFFSET(dst) = GST_BUFFER_OFFSET(src);
  GST_BUFFER_OFFSET_END(dst) = GST_BUFFER_OFFSET_END(src);
}

// Copies `in` into `out` through the library's block, running the spatial
// pass on the way.  The block is `out` itself when its layout allows.
static uint8_t* denoise_load(GstZetConvDenoise* self, const GstVideoFrame* in, GstVideoFrame* out,
                             bool spatial) {
  // When the output's planes already lie as the library wants them, the work is done right there
  // and the second copy is saved. The caller hands the returned pointer to denoise_store, which
  // tells the two cases apart by address.
  const bool direct = zcgst::FrameIsBlock(out);
  uint8_t* work = direct ? static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0)) : self->block;
  // The filters change the picture in place, so they get a copy. The input buffer stays as it came
  // and can be held and read again later.
  zcgst::FrameToBlock(in, work);
  const int w = GST_VIDEO_FRAME_WIDTH(in), h = GST_VIDEO_FRAME_HEIGHT(in);
  CThreadTeam* team = zcgst::ThreadsTeam(G_OBJECT(self), &self->threads);
  // Without a thread team the filter runs directly on the calling thread.
  if (spatial) team ? team->DoSpaceFilter(*self->filter, work, w, h) : self->filter->DoSpaceFilter(work, w, h);
  return work;
}

// Completes denoise_load. If the work was done in the output's own memory, the picture is already
// there and nothing is copied.
static void denoise_store(const uint8_t* work, GstVideoFrame* out) {
  if (work != GST_VIDEO_FRAME_PLANE_DATA(out, 0)) zcgst::BlockToFrame(work, out);
}

// Pushes the held frame as it reached the temporal filter: nothing follows
// it to filter it against.
static GstFlowReturn denoise_push_held(GstZetConvDenoise* self) {
  // Nothing held counts as success, so draining needs no check beforehand.
  if (!self->held) return GST_FLOW_OK;
  GstBuffer* in = self->held;
  // The reference moves to the local variable before anything can fail. Every path below then
  // releases it once, and the field is not left pointing at a released buffer.
  self->held = nullptr;
  // This runs from event handling or beside a frame whose own output buffer belongs to the base
  // class, so the held frame needs a buffer of its own.
  GstBuffer* out = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&self->info), nullptr);
  GstVideoFrame fi, fo;
  bool ok = out && gst_video_frame_map(&fi, &self->info, in, GST_MAP_READ);
  // If the output cannot be mapped, the input mapping is undone here, because the shared unmapping
  // below is skipped.
  if (ok && !gst_video_frame_map(&fo, &self->info, out, GST_MAP_WRITE)) {
    gst_video_frame_unmap(&fi);
    ok = false;
  }
  if (ok) {
    // Copies the whole planes first. With odd sizes the block lacks the last chroma column and
    // row, and these are then already in place when the block is written over the rest.
    gst_video_frame_copy(&fo, &fi);
    // The held buffer is the raw input, so the spatial pass is run again, with the setting that
    // applied when the frame arrived and not the present one.
    denoise_store(denoise_load(self, &fi, &fo, self->heldSpatial), &fo);
    gst_video_frame_unmap(&fo);
    gst_video_frame_unmap(&fi);
    CopyTimes(out, in);
  }
  gst_buffer_unref(in);
  if (!ok) {
    if (out) gst_buffer_unref(out);
    return GST_FLOW_ERROR;
  }
  // gst_pad_push takes over the reference to the output whatever it returns, so there is nothing
  // to release afterwards.
  return gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), out);
}

// The held frame leaves, and the filter starts a new sequence.
static GstFlowReturn denoise_drain(GstZetConvDenoise* self) {
  // Caps and segment events arrive before the first frame, when no filter exists yet.
  if (self->filter) self->filter->StopFilter();
  return denoise_push_held(self);
}

// Runs on a caps change. The sink event handler has drained the held frame by then, so the release
// here mainly discards a block of the old size.
static gboolean denoise_set_info(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(filter);
  denoise_release(self);
  const int w = GST_VIDEO_INFO_WIDTH(in), h = GST_VIDEO_INFO_HEIGHT(in);
  // Computed in 64 bits because the product may not fit an int. For 40000x40000 it is 2400000000,
  // above the limit of 2147483647, and the frame size is refused.
  if (static_cast<int64_t>(w) * h * 3 / 2 > G_MAXINT32) {
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("frames of %dx%d are too large", w, h), (nullptr));
    return FALSE;
  }
  self->info = *in;
  // g_try_malloc returns null on failure where g_malloc would abort the process, so the element
  // can report the error.
  self->block = static_cast<uint8_t*>(g_try_malloc(zcgst::BlockSize(w, h) + 1));
  if (!self->block) {
    GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("out of memory"), (nullptr));
    return FALSE;
  }
  return TRUE;
}

// Brings the filter in line with the properties, loads the frame into the work block, and then
// either stores it at once or exchanges it for the held one. GST_FLOW_OK means that `out` has a
// picture to push; the dropped code means that it has none.
static GstFlowReturn denoise_transform_frame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(filter);
  // One copy of the settings serves the whole frame. The lock is not kept during filtering, so
  // setting a property does not wait for a frame.
  GST_OBJECT_LOCK(self);
  const bool spatial = self->spatial, temporal = self->temporal;
  const int complexity = self->complexity;
  GST_OBJECT_UNLOCK(self);

  if (!self->filter) {
    self->filter = new (std::nothrow) CVideoFilter((GetCpuFeatures() & 8) ? 1 : 0, complexity);
    if (!self->filter) return GST_FLOW_ERROR;
    self->activeComplexity = complexity;
  }
  if (complexity != self->activeComplexity) {
    self->filter->ChangeComplexity(complexity);
    self->activeComplexity = complexity;
  }
  // The held frame has to leave before this one to keep the order, and once the temporal filter is
  // off no later call would deliver it. The latency message makes the pipeline ask again, since
  // the answer of denoise_query changes with this setting.
  if (temporal != static_cast<bool>(self->activeTemporal)) {
    GstFlowReturn r = denoise_drain(self);
    self->activeTemporal = temporal;
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
    // The new mode is recorded before this return, so a failed push does not make the next frame
    // repeat the switch.
    if (r != GST_FLOW_OK) return r;
  }

  // The low bit of the OR is set if either size is odd: 640x481 gives true, 640x480 false.
  const bool odd = ((GST_VIDEO_FRAME_WIDTH(in) | GST_VIDEO_FRAME_HEIGHT(in)) & 1) != 0;
  uint8_t* work = denoise_load(self, in, out, spatial);
  if (!temporal) {
    denoise_store(work, out);
    if (odd) CopyChromaEdges(in, out);
    return GST_FLOW_OK;
  }

  // The output is the held frame, filtered; this frame is held in its place.
  CThreadTeam* team = zcgst::ThreadsTeam(G_OBJECT(self), &self->threads);
  const int w = GST_VIDEO_FRAME_WIDTH(in), h = GST_VIDEO_FRAME_HEIGHT(in);
  // The call works in place: this frame goes in through `work`, and a nonzero result says that the
  // filtered previous frame has replaced it there.
  const int delivered = team ? team->DoTempalFilter(*self->filter, work, w, h, E_ColorType_YV12)
                             : self->filter->DoTempalFilter(work, w, h, E_ColorType_YV12);
  // Stays in force for the first frame of a sequence, which has no predecessor to deliver. The
  // base class takes this code as "no output", not as an error.
  GstFlowReturn ret = GST_BASE_TRANSFORM_FLOW_DROPPED;
  if (delivered && self->held) {
    denoise_store(work, out);
    if (odd) {
      GstVideoFrame hf;
      if (!gst_video_frame_map(&hf, &self->info, self->held, GST_MAP_READ)) return GST_FLOW_ERROR;
      // The edges come from the held frame, not from `in`, because `out` now shows the earlier
      // picture.
      CopyChromaEdges(&hf, out);
      gst_video_frame_unmap(&hf);
    }
    CopyTimes(out->buffer, self->held);
    gst_buffer_unref(self->held);
    self->held = nullptr;
    ret = GST_FLOW_OK;
  } else if (self->held) {
    // The filter started a new sequence with this frame: the held one
    // leaves as it came.
    ret = denoise_push_held(self);
    // The held frame went out in a buffer of its own, so the base class must not push `out` as
    // well. A failed push is returned unchanged.
    if (ret == GST_FLOW_OK) ret = GST_BASE_TRANSFORM_FLOW_DROPPED;
  }
  // Each branch above that goes on to here leaves `held` null, so no reference is overwritten. The
  // extra reference keeps the input alive after the base class lets go of it.
  self->held = gst_buffer_ref(in->buffer);
  self->heldSpatial = spatial;
  return ret;
}

// The element's own work comes before the parent handler, which forwards the event. In the other
// order the held frame would follow the EOS, caps or segment it belongs in front of.
static gboolean denoise_sink_event(GstBaseTransform* trans, GstEvent* event) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(trans);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
      // Data from before a flush must not come out after it, so both the buffer and the filter's
      // own history go.
      gst_clear_buffer(&self->held);
      if (self->filter) self->filter->StopFilter();
      break;
    case GST_EVENT_EOS:
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
      // For caps, this has to happen while `info` still describes the held buffer; the parent
      // handler leads to set_info, which replaces it and drops the frame.
      denoise_drain(self);
      break;
    default:
      break;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_zetconv_denoise_parent_class)->sink_event(trans, event);
}

// One frame of latency while the temporal filter runs.
static gboolean denoise_query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(trans);
  if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
    return GST_BASE_TRANSFORM_CLASS(gst_zetconv_denoise_parent_class)->query(trans, direction, query);
  GstPad* sinkpad = GST_BASE_TRANSFORM_SINK_PAD(trans);
  // Upstream fills in its latency first, and this element adds its own share to that answer.
  if (!gst_pad_peer_query(sinkpad, query)) return FALSE;
  GST_OBJECT_LOCK(self);
  const bool temporal = self->temporal;
  GST_OBJECT_UNLOCK(self);
  if (!temporal) return TRUE;
  GstCaps* caps = gst_pad_get_current_caps(sinkpad);
  GstClockTime frame = 0;
  if (caps) {
    GstVideoInfo info;
    // Without caps or with a variable rate (0/1) the addition stays zero. At 30000/1001 fps one
    // frame is 33366666 ns, rounded down.
    if (gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FPS_N(&info) > 0)
      frame = gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&info), GST_VIDEO_INFO_FPS_N(&info));
    gst_caps_unref(caps);
  }
  gboolean live;
  GstClockTime mn, mx;
  gst_query_parse_latency(query, &live, &mn, &mx);
  // A maximum of GST_CLOCK_TIME_NONE means no limit and is passed on, since adding to it would
  // wrap around. With a minimum of 20 ms upstream and 25 fps the new minimum is 60 ms.
  gst_query_set_latency(query, live, mn + frame, GST_CLOCK_TIME_IS_VALID(mx) ? mx + frame : mx);
  return TRUE;
}

// A frame still held is discarded here. With the filter gone, the first frame after a restart
// creates one with the complexity of that moment.
static gboolean denoise_stop(GstBaseTransform* trans) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(trans);
  denoise_release(self);
  delete self->filter;
  self->filter = nullptr;
  return TRUE;
}

// Stores the value and no more. The streaming thread compares it with its active state at the next
// frame, so the filter is not touched from the application's thread.
static void denoise_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_SPATIAL: self->spatial = g_value_get_boolean(value); break;
    case PROP_TEMPORAL: self->temporal = g_value_get_boolean(value); break;
    case PROP_COMPLEXITY: self->complexity = g_value_get_int(value); break;
    case PROP_N_THREADS: self->threads.requested = static_cast<gint>(g_value_get_uint(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void denoise_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_SPATIAL: g_value_set_boolean(value, self->spatial); break;
    case PROP_TEMPORAL: g_value_set_boolean(value, self->temporal); break;
    case PROP_COMPLEXITY: g_value_set_int(value, self->complexity); break;
    case PROP_N_THREADS: g_value_set_uint(value, static_cast<guint>(self->threads.requested)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(self);
}

// Repeats the cleanup of stop, which may not have run if the element was never started. The thread
// state is released here and not in stop, so it outlasts a restart. The parent's finalize comes
// last because it ends the life of the instance.
static void denoise_finalize(GObject* object) {
  GstZetConvDenoise* self = reinterpret_cast<GstZetConvDenoise*>(object);
  denoise_release(self);
  delete self->filter;
  zcgst::ThreadsRelease(&self->threads);
  G_OBJECT_CLASS(gst_zetconv_denoise_parent_class)->finalize(object);
}

static gboolean denoise_decide_allocation(GstBaseTransform* trans, GstQuery* query) {
  return zcgst::DecideAllocation(trans, query, GST_BASE_TRANSFORM_CLASS(gst_zetconv_denoise_parent_class));
}

static void gst_zetconv_denoise_class_init(GstZetConvDenoiseClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = denoise_set_property;
  gobject->get_property = denoise_get_property;
  gobject->finalize = denoise_finalize;
  const GParamFlags flags =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      gobject, PROP_SPATIAL,
      g_param_spec_boolean("spatial", "Spatial", "3x3 smoothing of nearly flat neighbourhoods, frame by frame",
                           TRUE, flags));
  g_object_class_install_property(
      gobject, PROP_TEMPORAL,
      g_param_spec_boolean("temporal", "Temporal",
                           "Motion-compensated blending of every 8x8 block with the frames before and after "
                           "it (after the spatial pass); adds one frame of latency, and the last frame "
                           "before EOS leaves unfiltered",
                           FALSE, flags));
  g_object_class_install_property(
      gobject, PROP_COMPLEXITY,
      g_param_spec_int("complexity", "Complexity",
                       "0: motion search on; any other value: off, blocks are compared with the same place "
                       "in the neighbouring frames (takes effect at the next frame)",
                       G_MININT, G_MAXINT, 0, flags));
  zcgst::InstallThreadsProperty(gobject, PROP_N_THREADS);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &denoise_sink);
  gst_element_class_add_static_pad_template(element, &denoise_src);
  gst_element_class_set_static_metadata(element, "ZetConv2 noise filter", "Filter/Effect/Video",
                                        "Removes camera noise from I420 frames: a spatial smoother and a "
                                        "motion-compensated temporal filter (one frame of latency)",
                                        "ZetConv2");
  GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
  bt->decide_allocation = denoise_decide_allocation;
  bt->sink_event = denoise_sink_event;
  bt->query = denoise_query;
  bt->stop = denoise_stop;
  GstVideoFilterClass* vf = GST_VIDEO_FILTER_CLASS(klass);
  vf->set_info = denoise_set_info;
  // The separate input and output frames matter: the input is kept after the call, so the result
  // must not be written over it.
  vf->transform_frame = denoise_transform_frame;
}

// The defaults set here have to agree with those in the property specs of class_init, which
// GObject does not apply by itself.
static void gst_zetconv_denoise_init(GstZetConvDenoise* self) {
  self->spatial = TRUE;
  self->temporal = FALSE;
  self->complexity = 0;
  self->filter = nullptr;
  self->activeComplexity = 0;
  self->activeTemporal = FALSE;
  gst_video_info_init(&self->info);
  self->block = nullptr;
  self->held = nullptr;
  self->heldSpatial = FALSE;
  zcgst::ThreadsInit(&self->threads);
  // Every frame feeds the recursive filter: none may be skipped for QoS.
  gst_base_transform_set_qos_enabled(GST_BASE_TRANSFORM(self), FALSE);
}
