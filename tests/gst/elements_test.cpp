// Each element against the library called directly on the same frames.
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZetConv2.h"

namespace {

// The function-local static runs the lambda once, however many tests call this. The plugin path
// has to be set before gst_init(), which scans it for elements; a path already in the environment
// wins.
void InitGst() {
  static bool done = [] {
    if (!g_getenv("GST_PLUGIN_PATH")) g_setenv("GST_PLUGIN_PATH", ZC_GST_PLUGIN_DIR, TRUE);
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

// Describes a raw frame at 30 frames a second. The rate is set by hand because
// gst_video_info_set_format() leaves it at 0/1, and the latency test counts on a frame lasting a
// thirtieth of a second.
GstVideoInfo Info(const char* format, int w, int h) {
  InitGst();
  GstVideoInfo info;
  gst_video_info_set_format(&info, gst_video_format_from_string(format), w, h);
  GST_VIDEO_INFO_FPS_N(&info) = 30;
  GST_VIDEO_INFO_FPS_D(&info) = 1;
  return info;
}

std::string CapsOf(const GstVideoInfo& info) {
  GstCaps* c = gst_video_info_to_caps(&info);
  gchar* s = gst_caps_to_string(c);
  // Copied into a std::string so that the GLib string and the caps can be released before
  // returning.
  std::string r = s;
  g_free(s);
  gst_caps_unref(c);
  return r;
}

// The size includes row padding, and the contents are not initialised; the caller owns the
// reference.
GstBuffer* NewBuffer(const GstVideoInfo& info) {
  return gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
}

// The same seed gives the same bytes on each call, so a test can rebuild a frame instead of
// keeping it. Padding is filled as well as pixels, which is why frames are compared by visible
// bytes and not as whole buffers.
GstBuffer* RandomBuffer(const GstVideoInfo& info, uint32_t seed) {
  GstBuffer* b = NewBuffer(info);
  GstMapInfo m;
  gst_buffer_map(b, &m, GST_MAP_WRITE);
  std::mt19937 rng(seed);
  for (gsize i = 0; i < m.size; ++i) m.data[i] = static_cast<uint8_t>(rng());
  gst_buffer_unmap(b, &m);
  return b;
}

// Visible bytes of one row of plane p.
int RowBytes(const GstVideoInfo& info, int p) {
  const int w = GST_VIDEO_INFO_WIDTH(&info);
  switch (GST_VIDEO_INFO_FORMAT(&info)) {
    // Chroma rounds up at odd widths: 33 luma bytes go with 17 chroma bytes.
    case GST_VIDEO_FORMAT_I420: return p == 0 ? w : (w + 1) / 2;
    case GST_VIDEO_FORMAT_BGR: return 3 * w;
    case GST_VIDEO_FORMAT_RGB16:
    case GST_VIDEO_FORMAT_RGB15: return 2 * w;
    case GST_VIDEO_FORMAT_YUY2:
    // Two pixels share four bytes, so an odd width still takes the whole last pair: 33 pixels make
    // 68 bytes.
    case GST_VIDEO_FORMAT_UYVY: return 2 * GST_ROUND_UP_2(w);
    default: return 4 * w;
  }
}

// Empty when equal, else where the first difference is.
std::string FrameDiff(const GstVideoInfo& info, GstBuffer* a, GstBuffer* b) {
  // Compares only visible bytes, stepping through each buffer by its own stride, since an
  // element's output may be padded differently from the expected frame.
  GstVideoFrame fa, fb;
  if (!gst_video_frame_map(&fa, const_cast<GstVideoInfo*>(&info), a, GST_MAP_READ)) return "cannot map a";
  if (!gst_video_frame_map(&fb, const_cast<GstVideoInfo*>(&info), b, GST_MAP_READ)) {
    // The first frame is already mapped here and has to be released on this way out too.
    gst_video_frame_unmap(&fa);
    return "cannot map b";
  }
  std::string diff;
  // Both outer loops stop once `diff` is set, so the text names the first difference in plane, row
  // and byte order. The plane number doubles as the component number, which holds for I420 and
  // gives full height for the packed formats.
  for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info) && diff.empty(); ++p) {
    const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&fa, p);
    for (int y = 0; y < rows && diff.empty(); ++y) {
      const uint8_t* ra = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&fa, p)) + y * GST_VIDEO_FRAME_PLANE_STRIDE(&fa, p);
      const uint8_t* rb = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&fb, p)) + y * GST_VIDEO_FRAME_PLANE_STRIDE(&fb, p);
      for (int x = 0; x < RowBytes(info, p); ++x)
        if (ra[x] != rb[x]) {
          diff = "plane " + std::to_string(p) + " row " + std::to_string(y) + " byte " + std::to_string(x) + ": " +
                 std::to_string(ra[x]) + " vs " + std::to_string(rb[x]);
          break;
        }
    }
  }
  gst_video_frame_unmap(&fa);
  gst_video_frame_unmap(&fb);
  return diff;
}

// Copies the whole buffer, padding included, so the result stays usable after the buffer is pushed
// or released.
std::vector<uint8_t> Bytes(GstBuffer* b) {
  GstMapInfo m;
  gst_buffer_map(b, &m, GST_MAP_READ);
  std::vector<uint8_t> v(m.data, m.data + m.size);
  gst_buffer_unmap(b, &m);
  return v;
}

// The new buffer carries no video metadata, so a later mapping reads it with the default strides
// and offsets of the info it is given. The bytes must therefore already be in that layout.
GstBuffer* FromBytes(const std::vector<uint8_t>& v) {
  GstBuffer* b = gst_buffer_new_allocate(nullptr, v.size(), nullptr);
  gst_buffer_fill(b, 0, v.data(), v.size());
  return b;
}

// Pulls the next output and compares it with a frame of `info` in `want`.
std::string PullDiff(GstHarness* h, const GstVideoInfo& info, const std::vector<uint8_t>& want) {
  // The harness waits for a while and then returns null, so a missing frame ends as a message and
  // not as a hang. The pulled buffer belongs to this function.
  GstBuffer* got = gst_harness_pull(h);
  if (!got) return "no output";
  GstBuffer* w = FromBytes(want);
  const std::string diff = FrameDiff(info, w, got);
  gst_buffer_unref(w);
  gst_buffer_unref(got);
  return diff;
}

// Builds the element from a launch description that may carry properties, and feeds it caps for
// `in`. Without `out` the sink side stays open, which the tests that query caps, fix only a width
// or change size midway depend on.
GstHarness* Harness(const char* launch, const GstVideoInfo& in, const GstVideoInfo* out = nullptr) {
  InitGst();
  // The element is named so that Elem() finds it inside the harness's bin.
  const std::string desc = std::string(launch) + " name=zc";
  GstHarness* h = gst_harness_new_parse(desc.c_str());
  gst_harness_set_src_caps_str(h, CapsOf(in).c_str());
  if (out) gst_harness_set_sink_caps_str(h, CapsOf(*out).c_str());
  return h;
}

// The element under test (a new reference).
GstElement* Elem(GstHarness* h) { return gst_bin_get_by_name(GST_BIN(h->element), "zc"); }

// The value travels as an int through variable arguments, so this fits only properties read as an
// int-sized value, such as booleans and small numbers. Elem() hands out a reference, which is
// dropped again here.
void Set(GstHarness* h, const char* name, int value) {
  GstElement* e = Elem(h);
  g_object_set(e, name, value, nullptr);
  gst_object_unref(e);
}

// An error message the element posted, or "" when none.
std::string PopError(GstBus* bus) {
  // Does not wait, and throws away other messages queued ahead of the error. The element must
  // therefore have posted it before the push returned.
  GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  if (!m) return "";
  GError* e = nullptr;
  gst_message_parse_error(m, &e, nullptr);
  std::string s = e ? e->message : "?";
  g_clear_error(&e);
  gst_message_unref(m);
  return s;
}

// --------------------------------------------------------------------------
// zetconvconvert

typedef void (*ToPlanar)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
// Both signatures run: packed plane and stride, the three planar planes, luma stride, one stride
// shared by the chroma planes, width, height, and a last int that the test passes as 0. They
// differ in which side is const.
typedef void (*FromPlanar)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int, int);
// Ties a GStreamer format name to the library functions expected to give the same pixels in each
// direction.
struct ConvertCase {
  const char* format;
  ToPlanar to;
  FromPlanar from;
};
// GStreamer names these formats by byte order in memory, so the library's RGB32 functions stand
// beside BGRx and its RGB24 functions beside BGR.
const ConvertCase kConvertCases[] = {
    {"BGRx", MMXRGB32ToYV12, MMXYV12ToRGB32}, {"xRGB", XRGBToYV12, YV12ToXRGB},
    {"RGBx", RGBXToYV12, YV12ToRGBX},         {"xBGR", XBGRToYV12, YV12ToXBGR},
    {"BGR", MMXRGB24ToYV12, MMXYV12ToRGB24},  {"RGB16", RGB565ToYV12, YV12ToRGB565},
    {"RGB15", RGB555ToYV12, YV12ToRGB555},    {"YUY2", MMXYUY2ToYV12, MMXYV12ToYUY2},
    {"UYVY", MMXUYVYToYV12, MMXYV12ToUYVY},
};

uint8_t* Plane(GstVideoFrame* f, int p) { return static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(f, p)); }
int Stride(GstVideoFrame* f, int p) { return GST_VIDEO_FRAME_PLANE_STRIDE(f, p); }

TEST(Convert, EveryPairBothWaysMatchesTheLibrary) {
  // An even size, one that is odd both ways (33x17 has 17x9 chroma), and the smallest 4:2:0
  // picture with a single sample in each chroma plane.
  const int sizes[][2] = {{64, 48}, {33, 17}, {2, 2}};
  for (const ConvertCase& c : kConvertCases) {
    for (auto& sz : sizes) {
      for (int toI420 = 0; toI420 < 2; ++toI420) {
        SCOPED_TRACE(std::string(c.format) + (toI420 ? " -> I420 " : " <- I420 ") + std::to_string(sz[0]) + "x" +
                     std::to_string(sz[1]));
        const GstVideoInfo packed = Info(c.format, sz[0], sz[1]), planar = Info("I420", sz[0], sz[1]);
        const GstVideoInfo& in = toI420 ? packed : planar;
        const GstVideoInfo& out = toI420 ? planar : packed;
        GstHarness* h = Harness("zetconvconvert", in, &out);
        // Two frames go through one harness, so anything wrongly kept from the first would show in
        // the second.
        for (uint32_t seed = 1; seed <= 2; ++seed) {
          GstBuffer* src = RandomBuffer(in, seed);
          // Prefilled with random bytes from a seed the sources do not use: a pixel that the
          // library leaves unwritten then stands out, where a zeroed buffer might match by luck.
          GstBuffer* want = RandomBuffer(out, 99);
          GstVideoFrame fi, fo;
          ASSERT_TRUE(gst_video_frame_map(&fi, const_cast<GstVideoInfo*>(&in), src, GST_MAP_READ));
          ASSERT_TRUE(gst_video_frame_map(&fo, const_cast<GstVideoInfo*>(&out), want, GST_MAP_WRITE));
          if (toI420)
            c.to(Plane(&fi, 0), Stride(&fi, 0), Plane(&fo, 0), Plane(&fo, 1), Plane(&fo, 2), Stride(&fo, 0),
                 Stride(&fo, 1), sz[0], sz[1], 0);
          else
            c.from(Plane(&fo, 0), Stride(&fo, 0), Plane(&fi, 0), Plane(&fi, 1), Plane(&fi, 2), Stride(&fi, 0),
                   Stride(&fi, 1), sz[0], sz[1], 0);
          // Both mappings end before the push, because the push gives `src` away and the element
          // needs to map it itself.
          gst_video_frame_unmap(&fi);
          gst_video_frame_unmap(&fo);
          ASSERT_EQ(gst_harness_push(h, src), GST_FLOW_OK);
          GstBuffer* got = gst_harness_pull(h);
          ASSERT_NE(got, nullptr);
          EXPECT_EQ(FrameDiff(out, want, got), "");
          gst_buffer_unref(got);
          gst_buffer_unref(want);
        }
        gst_harness_teardown(h);
      }
    }
  }
}

// The format field can be one string or a list, and several structures can repeat a name. Sorting
// and removing duplicates lets the result be compared as a set; std::unique only drops neighbours,
// so the sort has to come first.
std::vector<std::string> FormatsOfCaps(GstCaps* caps) {
  std::vector<std::string> out;
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GValue* v = gst_structure_get_value(gst_caps_get_structure(caps, i), "format");
    if (G_VALUE_HOLDS_STRING(v)) {
      out.push_back(g_value_get_string(v));
    } else if (GST_VALUE_HOLDS_LIST(v)) {
      for (guint k = 0; k < gst_value_list_get_size(v); ++k) out.push_back(g_value_get_string(gst_value_list_get_value(v, k)));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(Convert, OffersI420WithEachPackedFormatAndNothingElse) {
  std::vector<std::string> all = {"I420"};
  for (const ConvertCase& c : kConvertCases) all.push_back(c.format);
  std::sort(all.begin(), all.end());
  for (const std::string& f : all) {
    SCOPED_TRACE(f);
    // What the source pad offers while upstream can give only f.
    GstHarness* h = Harness("zetconvconvert", Info(f.c_str(), 64, 48));
    GstElement* e = Elem(h);
    GstPad* src = gst_element_get_static_pad(e, "src");
    GstCaps* offered = gst_pad_query_caps(src, nullptr);
    // With I420 upstream the pad should offer the nine packed formats and I420 itself. With a
    // packed format it should offer I420 by conversion and the same format by passing it through.
    std::vector<std::string> want = f == "I420" ? all : std::vector<std::string>{"I420", f};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FormatsOfCaps(offered), want);
    gst_caps_unref(offered);
    // The pad and the element were handed out as new references, so both are released before the
    // harness goes.
    gst_object_unref(src);
    gst_object_unref(e);
    gst_harness_teardown(h);
  }
}

TEST(Convert, RefusesPackedToPackedAndPassesSameFormatThrough) {
  const GstVideoInfo bgrx = Info("BGRx", 32, 16), rgb16 = Info("RGB16", 32, 16);
  GstHarness* h = Harness("zetconvconvert", bgrx, &rgb16);
  // Building the harness succeeds even for an impossible pair; the refusal only surfaces as the
  // result of the first push.
  EXPECT_EQ(gst_harness_push(h, RandomBuffer(bgrx, 1)), GST_FLOW_NOT_NEGOTIATED);
  gst_harness_teardown(h);

  h = Harness("zetconvconvert", bgrx, &bgrx);
  GstBuffer* src = RandomBuffer(bgrx, 2);
  // Taken before the push, which gives the buffer away.
  const std::vector<uint8_t> before = Bytes(src);
  ASSERT_EQ(gst_harness_push(h, src), GST_FLOW_OK);
  GstBuffer* got = gst_harness_pull(h);
  EXPECT_EQ(Bytes(got), before);
  gst_buffer_unref(got);
  gst_harness_teardown(h);
}

// --------------------------------------------------------------------------
// zetconvscale

TEST(Scale, I420EveryVariantMatchesTheResampler) {
  struct Case {
    // The cases shrink, enlarge, and use width 90, whose default I420 rows are padded to 92 luma
    // and 48 chroma bytes. Mixing up tight and padded rows would show there.
    int sw, sh, dw, dh;
  } cases[] = {{320, 240, 176, 144}, {160, 120, 320, 240}, {90, 60, 64, 48}, {64, 48, 90, 62}};
  const char* variants[] = {"auto", "plain", "mmx", "sse2"};
  // Runs parallel to `variants`: the processor's own word, no features, MMX alone, and MMX with
  // SSE2. Where the SSE2 bit (8) is missing, the last entry falls back to 1, the same word as for
  // mmx.
  const uint32_t words[] = {GetCpuFeatures(), 0, 1, GetCpuFeatures() & 8 ? 9u : 1u};
  for (const Case& c : cases) {
    for (int v = 0; v < 4; ++v) {
      SCOPED_TRACE(std::string(variants[v]) + " " + std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " +
                   std::to_string(c.dw) + "x" + std::to_string(c.dh));
      const GstVideoInfo in = Info("I420", c.sw, c.sh), out = Info("I420", c.dw, c.dh);
      GstHarness* h = Harness((std::string("zetconvscale variant=") + variants[v]).c_str(), in, &out);
      // The reference gets its feature word directly, while the element gets the variant by name;
      // equal output shows that the name leads to the same code.
      CYV12Resampler ref(words[v]);
      GstBuffer* src = RandomBuffer(in, 7);
      // the resampler's block: luma, then the two quarter planes, rows tight
      GstVideoFrame fi;
      ASSERT_TRUE(gst_video_frame_map(&fi, const_cast<GstVideoInfo*>(&in), src, GST_MAP_READ));
      std::vector<uint8_t> block(c.sw * c.sh * 3 / 2), res(c.dw * c.dh * 3 / 2);
      // `off` walks the tight block. For 320x240 the planes begin at 0, 76800 and 96000, and the
      // block ends at 115200. Rows are copied one at a time because the mapped frame's stride may
      // exceed the plane width.
      for (int p = 0, off = 0; p < 3; ++p) {
        const int pw = p ? c.sw / 2 : c.sw, ph = p ? c.sh / 2 : c.sh;
        for (int y = 0; y < ph; ++y) std::memcpy(&block[off + y * pw], Plane(&fi, p) + y * Stride(&fi, p), pw);
        off += pw * ph;
      }
      // Unmapped before the push; the reference works from the copied block and no longer needs
      // the buffer.
      gst_video_frame_unmap(&fi);
      ASSERT_TRUE(ref.Resize(block.data(), c.sw, c.sh, res.data(), c.dw, c.dh));
      ASSERT_EQ(gst_harness_push(h, src), GST_FLOW_OK);
      GstBuffer* got = gst_harness_pull(h);
      GstVideoFrame fo;
      ASSERT_TRUE(gst_video_frame_map(&fo, const_cast<GstVideoInfo*>(&out), got, GST_MAP_READ));
      // The same walk over the output size. Only the visible part of a row is compared, as padding
      // has no defined content.
      for (int p = 0, off = 0; p < 3; ++p) {
        const int pw = p ? c.dw / 2 : c.dw, ph = p ? c.dh / 2 : c.dh;
        for (int y = 0; y < ph; ++y)
          ASSERT_EQ(std::memcmp(&res[off + y * pw], Plane(&fo, p) + y * Stride(&fo, p), pw), 0)
              << "plane " << p << " row " << y;
        off += pw * ph;
      }
      gst_video_frame_unmap(&fo);
      gst_buffer_unref(got);
      gst_harness_teardown(h);
    }
  }
}

TEST(Scale, PackedMatchesCNewScale) {
  struct Case {
    // The target widths are multiples of 8 and the heights multiples of 4; the refusal test below
    // uses 42 and 30, which are not. The source sizes are free of this: 62x46 is accepted.
    const char* format;
    int sw, sh, dw, dh;
  } cases[] = {{"BGRx", 64, 48, 40, 32}, {"RGBA", 62, 46, 128, 96}, {"xRGB", 30, 20, 16, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const GstVideoInfo in = Info(c.format, c.sw, c.sh), out = Info(c.format, c.dw, c.dh);
    GstHarness* h = Harness("zetconvscale", in, &out);
    CNewScale ref;
    // Set up once for the size pair and then used for both frames, so the second frame also checks
    // that a reused scaler gives the same result.
    ASSERT_TRUE(ref.Init(c.sw, c.sh, c.dw, c.dh, 4));
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      GstBuffer* src = RandomBuffer(in, seed);
      GstBuffer* want = NewBuffer(out);
      GstMapInfo ms, mw;
      gst_buffer_map(src, &ms, GST_MAP_READ);
      gst_buffer_map(want, &mw, GST_MAP_WRITE);
      // Scale() is told the source stride but no output stride. The default layout of a 32-bit
      // format has rows of exactly 4 * width bytes, so the result can go straight into the buffer.
      ASSERT_TRUE(ref.Scale(ms.data, GST_VIDEO_INFO_PLANE_STRIDE(&in, 0), mw.data));
      gst_buffer_unmap(src, &ms);
      gst_buffer_unmap(want, &mw);
      ASSERT_EQ(gst_harness_push(h, src), GST_FLOW_OK);
      GstBuffer* got = gst_harness_pull(h);
      EXPECT_EQ(FrameDiff(out, want, got), "");
      gst_buffer_unref(got);
      gst_buffer_unref(want);
    }
    gst_harness_teardown(h);
  }
}

TEST(Scale, RefusesSizesTheLibraryCannotWriteAndKeepsTheAspectRatio) {
  InitGst();
  struct Case {
    // The first two break the packed width and the packed height separately. For I420, 30x21 has
    // an odd height, while 2002x48 is even both ways, so it is not parity that rules it out.
    const char* format;
    int sw, sh, dw, dh;
  } bad[] = {{"BGRx", 64, 48, 42, 32}, {"BGRx", 64, 48, 40, 30}, {"I420", 64, 48, 30, 21}, {"I420", 64, 48, 2002, 48}};
  for (const Case& c : bad) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
    const GstVideoInfo in = Info(c.format, c.sw, c.sh), out = Info(c.format, c.dw, c.dh);
    GstHarness* h = Harness("zetconvscale", in, &out);
    // Any failure will do; the test does not depend on which flow error reports the refusal.
    EXPECT_NE(gst_harness_push(h, RandomBuffer(in, 1)), GST_FLOW_OK);
    gst_harness_teardown(h);
  }
  // Downstream fixes the width only: the height follows the picture's shape.
  const GstVideoInfo in = Info("I420", 320, 240);
  GstHarness* h = Harness("zetconvscale", in);
  // Replaces the open sink caps with ones that leave the height to the element: 160 * 240 / 320
  // gives 120.
  gst_harness_set_sink_caps_str(h, "video/x-raw,format=I420,width=160");
  ASSERT_EQ(gst_harness_push(h, RandomBuffer(in, 1)), GST_FLOW_OK);
  // Read after the push, because the output size is only settled when the first buffer makes the
  // element negotiate.
  GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
  ASSERT_NE(caps, nullptr);
  int w = 0, hh = 0;
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &w);
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &hh);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(hh, 120);
  gst_caps_unref(caps);
  // Pulled only to release it.
  gst_buffer_unref(gst_harness_pull(h));
  gst_harness_teardown(h);
}

// --------------------------------------------------------------------------
// zetconvdenoise

// Frames that the filters act on: a moving gradient with small noise.
std::vector<GstBuffer*> NoisyClip(const GstVideoInfo& info, int count) {
  std::vector<GstBuffer*> out;
  // The fixed seed makes the noise repeatable from run to run.
  std::mt19937 rng(42);
  // A sample is 40 + 2x + y + 3 * frame + 30 * plane plus noise of 0 to 6. The highest value in
  // the clips used here is in 72x40 luma at frame 5: 40 + 142 + 39 + 15 + 6 = 242, so the gradient
  // does not wrap. Row padding is left unwritten.
  for (int i = 0; i < count; ++i) {
    GstBuffer* b = NewBuffer(info);
    GstVideoFrame f;
    gst_video_frame_map(&f, const_cast<GstVideoInfo*>(&info), b, GST_MAP_WRITE);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&f, p); ++y)
        for (int x = 0; x < GST_VIDEO_FRAME_COMP_WIDTH(&f, p); ++x)
          Plane(&f, p)[y * Stride(&f, p) + x] = static_cast<uint8_t>(40 + 2 * x + y + 3 * i + p * 30 + rng() % 7);
    gst_video_frame_unmap(&f);
    // Computed from the frame number instead of adding up durations, so rounding does not build
    // up; frame 1 starts at 33333333 ns.
    GST_BUFFER_PTS(b) = i * GST_SECOND / 30;
    GST_BUFFER_DURATION(b) = GST_SECOND / 30;
    out.push_back(b);
  }
  return out;
}

// The library's block layout: luma, then two (w/2) x (h/2) planes.
std::vector<uint8_t> ToBlock(const GstVideoInfo& info, GstBuffer* b) {
  // Chroma sizes round down here, while GStreamer's round up. At 45x27 the block takes 22x13
  // chroma samples of the 23x14 in the frame, so the last column and row are left out.
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  std::vector<uint8_t> block(static_cast<size_t>(w) * h * 3 / 2);
  GstVideoFrame f;
  gst_video_frame_map(&f, const_cast<GstVideoInfo*>(&info), b, GST_MAP_READ);
  // For 64x48 the planes start at 0, 3072 and 3840. At 45x27 they start at 0, 1215 and 1518; with
  // 286 bytes in each chroma plane the last ends at 1804, inside the 1822-byte block.
  const size_t offs[3] = {0, static_cast<size_t>(w) * h, static_cast<size_t>(w) * h * 5 / 4};
  for (int p = 0; p < 3; ++p) {
    const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
    for (int y = 0; y < ph; ++y) std::memcpy(&block[offs[p] + y * pw], Plane(&f, p) + y * Stride(&f, p), pw);
  }
  gst_video_frame_unmap(&f);
  return block;
}

// The reverse of ToBlock(), with the same offsets. It writes only what the block covers: at odd
// sizes the last chroma column and row keep what `b` already held, so callers pass a copy of the
// real frame and not a blank buffer.
void FromBlock(const GstVideoInfo& info, const std::vector<uint8_t>& block, GstBuffer* b) {
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  GstVideoFrame f;
  gst_video_frame_map(&f, const_cast<GstVideoInfo*>(&info), b, GST_MAP_WRITE);
  const size_t offs[3] = {0, static_cast<size_t>(w) * h, static_cast<size_t>(w) * h * 5 / 4};
  for (int p = 0; p < 3; ++p) {
    const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
    for (int y = 0; y < ph; ++y) std::memcpy(Plane(&f, p) + y * Stride(&f, p), &block[offs[p] + y * pw], pw);
  }
  gst_video_frame_unmap(&f);
}

// What a client of the library delivers for a clip (the tool's road): the
// spatial pass, then the temporal filter one frame late; the last frame of a
// run leaves as it reached the temporal filter.  `restartAt` frames begin
// a new run (a flush: the held frame is dropped).
std::vector<std::vector<uint8_t>> ReferenceDenoise(const GstVideoInfo& info, const std::vector<GstBuffer*>& clip,
                                                   bool spatial, int complexity, int restartAt = -1,
                                                   int complexityFrom = -1, int newComplexity = 0) {
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  // The first argument is 1 when the feature word has its SSE2 bit, 8. One filter object serves
  // the whole clip because the temporal pass depends on earlier frames.
  CVideoFilter filter((GetCpuFeatures() & 8) ? 1 : 0, complexity);
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> pending;  // whole frame bytes
  bool have = false;
  for (size_t i = 0; i < clip.size(); ++i) {
    if (static_cast<int>(i) == restartAt) {
      // Ends the run inside the filter. Clearing `have` along with it drops the pending frame, so
      // it does not reach the output.
      filter.StopFilter();
      have = false;
    }
    // Applied before the frame is filtered, so frame `complexityFrom` is the first to see the new
    // value.
    if (static_cast<int>(i) == complexityFrom) filter.ChangeComplexity(newComplexity);
    std::vector<uint8_t> block = ToBlock(info, clip[i]);
    if (spatial) filter.DoSpaceFilter(block.data(), w, h);
    // Saved before the temporal call, which overwrites `block`. Starting from the source bytes
    // keeps the chroma edge that the block does not cover at odd sizes.
    GstBuffer* cur = FromBytes(Bytes(clip[i]));
    FromBlock(info, block, cur);
    // A true result means that `block` now holds the finished previous frame, not the one just
    // passed in. It is therefore laid over `pending`, so the uncovered edge comes from the same
    // frame as the filtered pixels.
    if (filter.DoTempalFilter(block.data(), w, h, E_ColorType_YV12)) {
      // The filter may only deliver a frame when one is held; otherwise the two have fallen out of
      // step.
      EXPECT_TRUE(have);
      GstBuffer* prev = FromBytes(pending);
      FromBlock(info, block, prev);
      out.push_back(Bytes(prev));
      gst_buffer_unref(prev);
    }
    // Replaced only after the previous frame has been written out above.
    pending = Bytes(cur);
    gst_buffer_unref(cur);
    have = true;
  }
  // No later frame arrives to finish the last one, so it leaves with the spatial pass alone, if
  // that is on.
  if (have) out.push_back(pending);
  return out;
}

// Pushes the half-open range [from, to). Each push consumes a reference, so an extra one is taken
// and the clip stays usable for the reference run. An ASSERT failure leaves only this helper, not
// the test that called it.
void PushAll(GstHarness* h, const std::vector<GstBuffer*>& clip, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) ASSERT_EQ(gst_harness_push(h, gst_buffer_ref(clip[i])), GST_FLOW_OK);
}

// The count must match exactly, so an extra frame fails as well as a missing one. Timestamps are
// checked as far as `pts` reaches; an empty list skips them.
void ExpectOutputs(GstHarness* h, const GstVideoInfo& info, const std::vector<std::vector<uint8_t>>& want,
                   const std::vector<GstClockTime>& pts) {
  ASSERT_EQ(gst_harness_buffers_in_queue(h), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    GstBuffer* got = gst_harness_pull(h);
    GstBuffer* w = FromBytes(want[i]);
    EXPECT_EQ(FrameDiff(info, w, got), "") << "output " << i;
    if (i < pts.size()) {
      EXPECT_EQ(GST_BUFFER_PTS(got), pts[i]) << "output " << i;
    }
    gst_buffer_unref(w);
    gst_buffer_unref(got);
  }
}

TEST(Denoise, EveryFrameMatchesTheLibraryAndEosPushesTheHeldFrame) {
  struct Case {
    // The last size is odd both ways and exercises the chroma edge that the library's block does
    // not cover.
    int w, h;
    bool spatial;
    int complexity;
  } cases[] = {{64, 48, true, 0}, {64, 48, false, 0}, {72, 40, true, 1}, {45, 27, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.spatial ? " spatial" : "") + " complexity " +
                 std::to_string(c.complexity));
    const GstVideoInfo info = Info("I420", c.w, c.h);
    std::vector<GstBuffer*> clip = NoisyClip(info, 6);
    // Computed before anything is pushed; the reference works on copies and leaves the clip as it
    // was.
    const auto want = ReferenceDenoise(info, clip, c.spatial, c.complexity);
    GstHarness* h = Harness(("zetconvdenoise temporal=true spatial=" + std::string(c.spatial ? "true" : "false") +
                             " complexity=" + std::to_string(c.complexity))
                                .c_str(),
                            info, &info);
    PushAll(h, clip, 0, 1);
    EXPECT_EQ(gst_harness_buffers_in_queue(h), 0u);  // held
    PushAll(h, clip, 1, clip.size());
    // Six frames pushed give five outputs; the end of the stream releases the sixth.
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
    // A filtered frame must leave with its own timestamp, not with that of the later frame that
    // pushed it out.
    std::vector<GstClockTime> pts;
    for (GstBuffer* b : clip) pts.push_back(GST_BUFFER_PTS(b));
    ExpectOutputs(h, info, want, pts);
    for (GstBuffer* b : clip) gst_buffer_unref(b);
    gst_harness_teardown(h);
  }
}

TEST(Denoise, SpatialOnlyHasNoDelay) {
  const GstVideoInfo info = Info("I420", 64, 48);
  std::vector<GstBuffer*> clip = NoisyClip(info, 2);
  // No properties are set, so this also fixes the defaults: spatial filter on, temporal filter
  // off.
  GstHarness* h = Harness("zetconvdenoise", info, &info);
  CVideoFilter ref(0, 0);
  for (GstBuffer* b : clip) {
    std::vector<uint8_t> block = ToBlock(info, b);
    ref.DoSpaceFilter(block.data(), 64, 48);
    GstBuffer* want = FromBytes(Bytes(b));
    FromBlock(info, block, want);
    ASSERT_EQ(gst_harness_push(h, gst_buffer_ref(b)), GST_FLOW_OK);
    // Pulled right after its own push: with no held frame, each input has to come out before the
    // next goes in.
    GstBuffer* got = gst_harness_pull(h);
    EXPECT_EQ(FrameDiff(info, want, got), "");
    gst_buffer_unref(got);
    gst_buffer_unref(want);
  }
  EXPECT_EQ(gst_harness_query_latency(h), 0u);
  for (GstBuffer* b : clip) gst_buffer_unref(b);
  gst_harness_teardown(h);
}

TEST(Denoise, ReportsOneFrameOfLatency) {
  const GstVideoInfo info = Info("I420", 64, 48);
  GstHarness* h = Harness("zetconvdenoise temporal=true", info, &info);
  std::vector<GstBuffer*> clip = NoisyClip(info, 1);
  PushAll(h, clip, 0, 1);  // negotiates
  // One frame at the 30 frames a second set by Info(): 33333333 ns.
  EXPECT_EQ(gst_harness_query_latency(h), GST_SECOND / 30);
  Set(h, "temporal", FALSE);
  // No frame is pushed after the switch, so the reported latency has to follow the property
  // itself.
  EXPECT_EQ(gst_harness_query_latency(h), 0u);
  for (GstBuffer* b : clip) gst_buffer_unref(b);
  gst_harness_teardown(h);
}

TEST(Denoise, FlushDropsTheHeldFrameAndRestartsTheSequence) {
  const GstVideoInfo info = Info("I420", 64, 48);
  std::vector<GstBuffer*> clip = NoisyClip(info, 6);
  GstHarness* h = Harness("zetconvdenoise temporal=true", info, &info);
  PushAll(h, clip, 0, 3);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start()));
  // A flush also discards the segment, so a new one must follow before more buffers can be pushed.
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
  GstSegment seg;
  gst_segment_init(&seg, GST_FORMAT_TIME);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&seg)));
  PushAll(h, clip, 3, 6);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
  // frames 0 and 1 before the flush (2 is dropped), then 3, 4, 5
  const auto all = ReferenceDenoise(info, clip, true, 0, 3);
  // Five outputs for six inputs: frames 0 and 1 had left before the flush, and the timestamps show
  // that frame 2 is the one missing.
  ExpectOutputs(h, info, all, {clip[0]->pts, clip[1]->pts, clip[3]->pts, clip[4]->pts, clip[5]->pts});
  for (GstBuffer* b : clip) gst_buffer_unref(b);
  gst_harness_teardown(h);
}

TEST(Denoise, CapsChangePushesTheHeldFrameAndRestarts) {
  const GstVideoInfo a = Info("I420", 64, 48), b = Info("I420", 48, 32);
  std::vector<GstBuffer*> clipA = NoisyClip(a, 3), clipB = NoisyClip(b, 3);
  // No sink caps are given, because fixed ones would refuse the second size.
  GstHarness* h = Harness("zetconvdenoise temporal=true", a);
  PushAll(h, clipA, 0, 3);
  // Sends the new caps while frame 2 of the first clip is still held. That frame must come out in
  // the old size before anything in the new one.
  gst_harness_set_src_caps_str(h, CapsOf(b).c_str());
  PushAll(h, clipB, 0, 3);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
  ASSERT_EQ(gst_harness_buffers_in_queue(h), 6u);
  const GstVideoInfo* infos[2] = {&a, &b};
  const std::vector<GstBuffer*>* clips[2] = {&clipA, &clipB};
  // Each clip is compared with a reference run of its own and with its own frame layout: three
  // 64x48 frames, then three of 48x32.
  for (int k = 0; k < 2; ++k) {
    const auto want = ReferenceDenoise(*infos[k], *clips[k], true, 0);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(PullDiff(h, *infos[k], want[i]), "") << "clip " << k << " frame " << i;
    }
  }
  for (GstBuffer* x : clipA) gst_buffer_unref(x);
  for (GstBuffer* x : clipB) gst_buffer_unref(x);
  gst_harness_teardown(h);
}

TEST(Denoise, PropertyChangesTakeEffectAtTheNextFrame) {
  const GstVideoInfo info = Info("I420", 64, 48);
  std::vector<GstBuffer*> clip = NoisyClip(info, 6);
  GstHarness* h = Harness("zetconvdenoise temporal=true", info, &info);
  PushAll(h, clip, 0, 3);
  Set(h, "complexity", 1);
  PushAll(h, clip, 3, 6);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
  // The reference switches to complexity 1 at frame 3 without a restart (-1), so the change must
  // not break the run. No timestamps are checked here.
  ExpectOutputs(h, info, ReferenceDenoise(info, clip, true, 0, -1, 3, 1), {});

  // Only the harness goes; the clip is used again below.
  gst_harness_teardown(h);

  // Switching the temporal filter off pushes the held frame first: no frame is lost.
  h = Harness("zetconvdenoise temporal=true", info, &info);
  PushAll(h, clip, 0, 2);
  Set(h, "temporal", FALSE);
  PushAll(h, clip, 2, 4);
  // Frame 0 leaves when frame 1 arrives, frame 1 when the filter is found switched off, and frames
  // 2 and 3 straight away. The four are there without an end of stream.
  EXPECT_EQ(gst_harness_buffers_in_queue(h), 4u);
  for (GstBuffer* b : clip) gst_buffer_unref(b);
  gst_harness_teardown(h);
}

// --------------------------------------------------------------------------
// PNG fixtures for the effect and overlay elements

struct TempDir {
  // The files last as long as the object, so it has to outlive the harness that reads them.
  std::string path;
  TempDir() {
    // The X's are replaced to make a new directory, so runs at the same time do not share files.
    gchar* p = g_dir_make_tmp("zcgst-XXXXXX", nullptr);
    path = p;
    g_free(p);
  }
  ~TempDir() {
    // g_rmdir() removes only an empty directory, so the files go first. Subdirectories are not
    // walked; the tests write plain files only.
    GDir* d = g_dir_open(path.c_str(), 0, nullptr);
    if (d) {
      while (const gchar* n = g_dir_read_name(d)) g_remove((path + "/" + n).c_str());
      g_dir_close(d);
    }
    g_rmdir(path.c_str());
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// Random 32-bit blue, green, red, alpha pixels, written as a PNG.
std::vector<uint8_t> WritePng(const std::string& path, int w, int h, uint32_t seed) {
  // The returned bytes can stand for the decoded picture, since PNG is lossless at 8 bits a
  // channel. Alpha is random too, so partly transparent pixels are covered.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  std::mt19937 rng(seed);
  for (uint8_t& b : px) b = static_cast<uint8_t>(rng());
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version set before use. The
  // zero stride passed to the write means tight rows, top row first.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGRA;
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr));
  return px;
}

// Owns the pixels, the records that point to them, and the pointer list passed to the library. A
// copy would still point into the original, so the object should stay in place while its list is
// in use.
struct Bitmaps {
  std::vector<std::vector<uint8_t>> px;
  std::vector<tagBITMAP> rec;
  std::vector<tagBITMAP*> list;
  Bitmaps(const std::vector<std::vector<uint8_t>>& pixels, int w, int h) : px(pixels) {
    // Walks the member, not the parameter, so the records point at pixels that this object owns.
    for (auto& p : px) rec.push_back(tagBITMAP{0, w, h, w * 4, 1, 32, p.data()});
    // A separate loop, because `rec` may move its elements while it grows; their addresses hold
    // only once it is complete.
    for (auto& r : rec) list.push_back(&r);
  }
};

// --------------------------------------------------------------------------
// zetconveffect

TEST(Effect, FramesMatchCDFSFilterAndTypeChangesAtTheNextFrame) {
  TempDir dir;
  const auto m0 = WritePng(dir.File("a.png"), 64, 64, 1);
  const auto m1 = WritePng(dir.File("b.png"), 64, 64, 2);
  const GstVideoInfo info = Info("BGRx", 96, 72);
  const std::string masks = dir.File("a.png") + "," + dir.File("b.png");
  GstHarness* h = Harness(("zetconveffect type=pencil-sketch masks=" + masks).c_str(), info, &info);
  // The pencil sketch takes two masks and type 7 takes one, so a change of type has to bring its
  // own mask list.
  Bitmaps both({m0, m1}, 64, 64), one({m0}, 64, 64);
  CDFSFilter sketch, warm;
  ASSERT_TRUE(sketch.Initial(DFS::Filter6, &both.list, 64, 64));
  ASSERT_TRUE(warm.Initial(DFS::Filter7, &one.list, 64, 64));
  for (uint32_t i = 0; i < 4; ++i) {
    if (i == 2) {
      GstElement* e = Elem(h);
      // Type and masks go in one call; set one after the other, they could meet a frame as a
      // mismatched pair.
      g_object_set(e, "type", 7, "masks", dir.File("a.png").c_str(), nullptr);
      gst_object_unref(e);
    }
    GstBuffer* src = RandomBuffer(info, 10 + i);
    std::vector<uint8_t> want = Bytes(src);
    // The library filters in place, so it works on the copy of the source taken before the push.
    // Frames 0 and 1 use the first filter, 2 and 3 the second.
    ASSERT_TRUE((i < 2 ? sketch : warm).DoFilter(want.data(), 96, 72));
    ASSERT_EQ(gst_harness_push(h, src), GST_FLOW_OK);
    EXPECT_EQ(PullDiff(h, info, want), "") << "frame " << i;
  }
  gst_harness_teardown(h);
}

// One g_object_set() with a new type and its masks reaches the streaming
// thread as one change: no frame runs the new type with the old masks.
TEST(Effect, TypeAndMasksChangeTogetherWhilePlaying) {
  TempDir dir;
  WritePng(dir.File("a.png"), 64, 64, 1);
  WritePng(dir.File("b.png"), 64, 64, 2);
  const std::string one = dir.File("a.png"), two = one + "," + dir.File("b.png");
  const GstVideoInfo info = Info("BGRx", 64, 64);
  GstHarness* h = Harness(("zetconveffect type=pencil-sketch masks=" + two).c_str(), info, &info);
  GstElement* e = Elem(h);
  std::atomic<bool> stop{false};
  std::thread app([&] {
    // Odd rounds set type 6 with two masks, even rounds type 7 with one. A frame that caught one
    // half of a change would have the wrong number of masks and fail its push, which is how the
    // test notices.
    for (int i = 0; !stop; ++i)
      g_object_set(e, "type", i % 2 ? 6 : 7, "masks", (i % 2 ? two : one).c_str(), nullptr);
  });
  for (int i = 0; i < 200; ++i) {
    const GstFlowReturn r = gst_harness_push(h, RandomBuffer(info, i));
    EXPECT_EQ(r, GST_FLOW_OK) << "frame " << i;
    // After a failed push there is no output, and the pull would only wait for its timeout.
    if (r != GST_FLOW_OK) break;
    gst_buffer_unref(gst_harness_pull(h));
  }
  // The thread uses `e`, so it is stopped and joined before the reference is dropped.
  stop = true;
  app.join();
  gst_object_unref(e);
  gst_harness_teardown(h);
}

TEST(Effect, BadMasksAreElementErrors) {
  TempDir dir;
  WritePng(dir.File("a.png"), 64, 64, 1);
  WritePng(dir.File("b.png"), 80, 64, 2);
  WritePng(dir.File("small.png"), 32, 32, 3);
  // Has a .png name but no PNG content, so it gets past opening and fails in decoding.
  FILE* f = std::fopen(dir.File("text.png").c_str(), "w");
  std::fputs("not a picture\n", f);
  std::fclose(f);
  struct Case {
    const char* type;
    std::string masks;
    const char* message;  // part of the error text
  } cases[] = {
      {"pencil-sketch", dir.File("a.png") + "," + dir.File("missing.png"), "missing.png"},
      {"warm-wash", dir.File("text.png"), "not a readable PNG"},
      {"pencil-sketch", dir.File("a.png"), "takes 2 masks, 1 given"},
      {"pencil-sketch", dir.File("a.png") + "," + dir.File("b.png"), "same size"},
      {"warm-wash", dir.File("small.png"), "at least 64x64"},
  };
  const GstVideoInfo info = Info("BGRx", 64, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    GstHarness* h = Harness(("zetconveffect type=" + std::string(c.type) + " masks=" + c.masks).c_str(), info, &info);
    GstBus* bus = gst_bus_new();
    // Attached before the push, because the masks are judged when the first frame arrives and the
    // message would otherwise be missed.
    gst_element_set_bus(h->element, bus);
    EXPECT_EQ(gst_harness_push(h, RandomBuffer(info, 1)), GST_FLOW_ERROR);
    const std::string err = PopError(bus);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The element's hold on the bus is taken away before the test gives up its own.
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
  }
}

// --------------------------------------------------------------------------
// zetconvoverlay

TEST(Overlay, OverlayIndexFollowsTheFrameCount) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> prepared;
  std::string list;
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string name = dir.File("o" + std::to_string(i) + ".png");
    std::vector<uint8_t> px = WritePng(name, 32, 24, 20 + i);
    // the manager takes premultiplied alpha, rows bottom-up
    std::vector<uint8_t> pm(px.size());
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32 * 4; x += 4) {
        const uint8_t* s = &px[y * 128 + x];
        // Row y goes to row 23 - y, which turns the picture upside down; a row is 32 * 4 = 128
        // bytes.
        uint8_t* d = &pm[(23 - y) * 128 + x];
        // Adding 127 before dividing rounds to nearest: colour 200 with alpha 128 gives 25727 /
        // 255 = 100, and alpha 255 leaves 200 unchanged.
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * s[3] + 127) / 255);
        d[3] = s[3];
      }
    prepared.push_back(pm);
    list += (i ? "," : "") + name;
  }
  Bitmaps bm(prepared, 32, 24);
  CVideoBgMgr ref;
  ASSERT_TRUE(ref.Initial(&bm.list, 32, 24));
  const GstVideoInfo info = Info("BGRx", 48, 40);
  GstHarness* h = Harness(("zetconvoverlay overlays=" + list).c_str(), info, &info);
  // Five frames for three overlays, so the count also runs past the end of the list.
  for (int i = 0; i < 5; ++i) {
    GstBuffer* src = RandomBuffer(info, 50 + i);
    std::vector<uint8_t> want = Bytes(src);
    // The frame number is passed in explicitly, while the element has only its own count; they
    // agree as long as it starts at 0 and goes up by one for each frame.
    ASSERT_TRUE(ref.Do(want.data(), i, 48, 40));
    ASSERT_EQ(gst_harness_push(h, src), GST_FLOW_OK);
    EXPECT_EQ(PullDiff(h, info, want), "") << "frame " << i;
  }
  gst_harness_teardown(h);
}

TEST(Overlay, BadOverlaysAreElementErrors) {
  TempDir dir;
  WritePng(dir.File("a.png"), 32, 32, 1);
  WritePng(dir.File("b.png"), 16, 32, 2);
  WritePng(dir.File("tiny.png"), 8, 8, 3);
  // Each list is paired with a piece of the error text it should cause; for the missing file that
  // is its name.
  const std::pair<std::string, const char*> cases[] = {
      {dir.File("nothing.png"), "nothing.png"},
      {dir.File("a.png") + "," + dir.File("b.png"), "same size"},
      {dir.File("tiny.png"), "at least 16x16"},
  };
  const GstVideoInfo info = Info("BGRx", 64, 64);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    GstHarness* h = Harness(("zetconvoverlay overlays=" + c.first).c_str(), info, &info);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    // As with the masks, a bad list does not stop the harness from being built; it fails the first
    // push.
    EXPECT_EQ(gst_harness_push(h, RandomBuffer(info, 1)), GST_FLOW_ERROR);
    const std::string err = PopError(bus);
    EXPECT_NE(err.find(c.second), std::string::npos) << err;
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
  }
}

// --------------------------------------------------------------------------
// n-threads on every element

// The outputs of `launch` with n-threads=1 and =8 for the same frames (the
// last pushed after EOS for the temporal filter's held frame).
std::vector<std::vector<uint8_t>> Outputs(const std::string& launch, int threads, const GstVideoInfo& in,
                                          const GstVideoInfo& out, int frames) {
  // Each call builds a fresh harness, so no filter state passes from one thread count to the
  // other.
  GstHarness* h = Harness((launch + " n-threads=" + std::to_string(threads)).c_str(), in, &out);
  for (int i = 0; i < frames; ++i) EXPECT_EQ(gst_harness_push(h, RandomBuffer(in, 40 + static_cast<uint32_t>(i))), GST_FLOW_OK);
  // Without it the temporal filter would keep its last frame and the caller's count of four would
  // fail.
  gst_harness_push_event(h, gst_event_new_eos());
  std::vector<std::vector<uint8_t>> got;
  while (gst_harness_buffers_in_queue(h) > 0) {
    GstBuffer* b = gst_harness_pull(h);
    got.push_back(Bytes(b));
    gst_buffer_unref(b);
  }
  GstElement* e = Elem(h);
  // Starts at a value that neither run uses, so a property that is not read back cannot pass for a
  // match.
  guint n = 99;
  g_object_get(e, "n-threads", &n, nullptr);
  EXPECT_EQ(n, static_cast<guint>(threads));
  gst_object_unref(e);
  gst_harness_teardown(h);
  return got;
}

TEST(Threads, EveryElementGivesTheSameBytesOnOneAndEightThreads) {
  TempDir dir;
  WritePng(dir.File("a.png"), 64, 64, 1);
  WritePng(dir.File("b.png"), 64, 64, 2);
  const std::string masks = dir.File("a.png") + "," + dir.File("b.png");
  // 362 rows do not divide evenly by eight and the chroma planes have 181, so the bands of work
  // come out unequal.
  const GstVideoInfo i420 = Info("I420", 642, 362), bgrx = Info("BGRx", 642, 362), yuy2 = Info("YUY2", 642, 362);
  const GstVideoInfo small = Info("I420", 320, 180), smallBgrx = Info("BGRx", 320, 180);
  struct Case {
    std::string launch;
    // Point at the infos above, which live until the end of the test.
    const GstVideoInfo *in, *out;
  };
  const Case cases[] = {
      {"zetconvconvert", &bgrx, &i420},
      {"zetconvconvert", &i420, &yuy2},
      {"zetconvscale", &i420, &small},
      {"zetconvscale", &bgrx, &smallBgrx},
      {"zetconvdenoise spatial=true temporal=true", &i420, &i420},
      {"zetconveffect type=pencil-sketch masks=" + masks, &bgrx, &bgrx},
      {"zetconveffect type=7 masks=" + dir.File("a.png"), &bgrx, &bgrx},
      {"zetconvoverlay overlays=" + masks, &bgrx, &bgrx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launch);
    const auto one = Outputs(c.launch, 1, *c.in, *c.out, 4), eight = Outputs(c.launch, 8, *c.in, *c.out, 4);
    // The counts are settled first, since the loop below indexes both lists by the length of one.
    ASSERT_EQ(one.size(), 4u);
    ASSERT_EQ(eight.size(), 4u);
    for (size_t i = 0; i < one.size(); ++i) {
      // Wrapped as buffers again so that FrameDiff() can skip the row padding, which may differ
      // without meaning anything.
      GstBuffer *a = FromBytes(one[i]), *b = FromBytes(eight[i]);
      EXPECT_EQ(FrameDiff(*c.out, a, b), "") << "frame " << i;
      gst_buffer_unref(a);
      gst_buffer_unref(b);
    }
  }
}

}  // namespace
