// Shared pieces of the zetconv GStreamer elements.
#ifndef ZETCONV_GST_ZCGST_H
#define ZETCONV_GST_ZCGST_H

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/gstvideofilter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"

G_BEGIN_DECLS
GType gst_zetconv_convert_get_type(void);
GType gst_zetconv_scale_get_type(void);
GType gst_zetconv_denoise_get_type(void);
GType gst_zetconv_effect_get_type(void);
GType gst_zetconv_overlay_get_type(void);
G_END_DECLS

namespace zcgst {

// Splits a comma-separated list of file names; empty entries are skipped.
std::vector<std::string> SplitList(const char* csv);

// A 4:2:0 frame as the library's one-block picture: luma, then two
// (w/2) x (h/2) chroma planes (U first), rows exactly their width apart.
// With odd sizes the last chroma column and row are not part of the block.
size_t BlockSize(int width, int height);
void FrameToBlock(const GstVideoFrame* frame, uint8_t* block);
void BlockToFrame(const uint8_t* block, GstVideoFrame* frame);
// True when the mapped I420 frame already is such a block (no copy needed).
bool FrameIsBlock(const GstVideoFrame* frame);

// Output buffers come from a pool even when downstream offers none, so
// frames are not allocated (and faulted in) one by one.
gboolean DecideAllocation(GstBaseTransform* trans, GstQuery* query, GstBaseTransformClass* parent);

// 32-bit frames: rows of the frame copied to / from tight rows.
void PackedToTight(const GstVideoFrame* frame, uint8_t* tight);
void TightToPacked(const uint8_t* tight, GstVideoFrame* frame);
bool PackedIsTight(const GstVideoFrame* frame);
// The pixels of a 32-bit frame with rows width * 4 apart, as the library
// takes them: the frame's own memory when its rows are tight, otherwise a copy
// in *scratch (grown as needed; the caller g_free()s it).  nullptr when the
// copy cannot be allocated.  FinishTight copies such a copy back.
uint8_t* TightPixels(GstVideoFrame* frame, uint8_t** scratch, size_t* scratchSize);
void FinishTight(const uint8_t* px, GstVideoFrame* frame);

// n-threads, the property of every element (as videoconvert has it): 1, the
// default, works on the streaming thread; 0 on one thread per core; N on N
// threads (at most the cores).  The output does not depend on it.
struct ElementThreads {
  gint requested;     // the property, under the object lock
  CThreadTeam* team;  // streaming thread only; null for one thread
  gint teamFor;       // the value the team was made for
};
void ThreadsInit(ElementThreads* t);
void InstallThreadsProperty(GObjectClass* gobject, guint id);
void ThreadsSet(GObject* object, ElementThreads* t, const GValue* value);
void ThreadsGet(GObject* object, ElementThreads* t, GValue* value);
// The team for the current value, made anew when it changed; null for one thread.
CThreadTeam* ThreadsTeam(GObject* object, ElementThreads* t);
void ThreadsRelease(ElementThreads* t);

}  // namespace zcgst

#endif
