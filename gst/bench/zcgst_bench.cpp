// Per-frame cost of one zetconv element (or a stock element) inside a
// pipeline, next to the library call it makes, on the same raw frames.
//
//   zcgst_bench OP WIDTH HEIGHT FRAMES.raw FORMAT "ELEMENTS" [MASK.png ...]
//
// The pipeline is  filesrc ! FORMAT caps ! ELEMENTS ! fakesink sync=false;
// pad probes on the first element's sink pad and the last element's source
// pad time each frame from its arrival to its push (element and base-class
// work: buffer allocation, mapping, negotiation).  OP names the library call
// to time alone: convert-to-i420 (BGRx in), convert-from-i420, scale-i420 and
// scale-bgrx (to half size), denoise (spatial + temporal), effect (pencil
// sketch, two masks), overlay (the masks as overlays), or none.  Library
// passes and pipeline runs alternate; each figure is the best of three.
// Prints "ELEMENT_MS LIBRARY_MS" per frame.
#include <gst/gst.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"

namespace {

typedef std::chrono::steady_clock Clock;

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

bool ReadPng(const char* path, std::vector<uint8_t>* px, int* w, int* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_BGRA;
  px->resize(PNG_IMAGE_SIZE(image));
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, px->data(), 0, nullptr) != 0;
}


struct Timing {
  GstClockTime start = GST_CLOCK_TIME_NONE;
  double totalMs = 0;
  int frames = 0;
};

GstPadProbeReturn OnArrive(GstPad*, GstPadProbeInfo*, gpointer data) {
  static_cast<Timing*>(data)->start = gst_util_get_timestamp();
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnPush(GstPad*, GstPadProbeInfo*, gpointer data) {
  Timing* t = static_cast<Timing*>(data);
  // Pushes outside a frame's processing (the held frame at EOS) are not timed.
  if (GST_CLOCK_TIME_IS_VALID(t->start)) {
    t->totalMs += (gst_util_get_timestamp() - t->start) / 1e6;
    ++t->frames;
    t->start = GST_CLOCK_TIME_NONE;
  }
  return GST_PAD_PROBE_OK;
}

// ms per frame of the elements, or a negative value on failure.
double PipelineMs(const std::string& raw, const std::string& format, int W, int H, size_t frameBytes,
                  const std::string& elements) {
  const std::string desc = "filesrc location=\"" + raw + "\" blocksize=" + std::to_string(frameBytes) +
                           " ! video/x-raw,format=" + format + ",width=" + std::to_string(W) +
                           ",height=" + std::to_string(H) + ",framerate=30/1 ! identity name=zc_in ! " +
                           elements + " ! identity name=zc_out ! fakesink sync=false enable-last-sample=false";
  GError* err = nullptr;
  GstElement* pipe = gst_parse_launch(desc.c_str(), &err);
  if (!pipe || err) {
    std::fprintf(stderr, "%s: %s\n", desc.c_str(), err ? err->message : "cannot build");
    return -1;
  }
  Timing t;
  GstElement* in = gst_bin_get_by_name(GST_BIN(pipe), "zc_in");
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipe), "zc_out");
  GstPad* a = gst_element_get_static_pad(in, "src");
  GstPad* b = gst_element_get_static_pad(out, "sink");
  gst_pad_add_probe(a, GST_PAD_PROBE_TYPE_BUFFER, OnArrive, &t, nullptr);
  gst_pad_add_probe(b, GST_PAD_PROBE_TYPE_BUFFER, OnPush, &t, nullptr);
  gst_element_set_state(pipe, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipe);
  GstMessage* m = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                             static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
  if (!ok) std::fprintf(stderr, "%s: pipeline failed\n", desc.c_str());
  if (m) gst_message_unref(m);
  gst_element_set_state(pipe, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(a);
  gst_object_unref(b);
  gst_object_unref(in);
  gst_object_unref(out);
  gst_object_unref(pipe);
  return ok && t.frames > 0 ? t.totalMs / t.frames : -1;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc < 7) {
    std::fprintf(stderr, "usage: zcgst_bench OP WIDTH HEIGHT FRAMES.raw FORMAT ELEMENTS [MASK.png ...]\n");
    return 2;
  }
  const std::string op = argv[1];
  const int W = std::atoi(argv[2]), H = std::atoi(argv[3]);
  const std::string format = argv[5], elements = argv[6];
  const size_t frameBytes = format == "I420" ? static_cast<size_t>(W) * H * 3 / 2 : static_cast<size_t>(W) * H * 4;
  std::vector<uint8_t> raw;
  if (!ReadFile(argv[4], &raw) || raw.size() < frameBytes) {
    std::fprintf(stderr, "cannot read frames from %s\n", argv[4]);
    return 1;
  }
  const int frames = static_cast<int>(raw.size() / frameBytes);
  std::vector<std::vector<uint8_t>> masks;
  std::vector<tagBITMAP> records;
  int mw = 0, mh = 0;
  for (int i = 7; i < argc; ++i) {
    masks.emplace_back();
    if (!ReadPng(argv[i], &masks.back(), &mw, &mh)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  for (auto& m : masks) records.push_back(tagBITMAP{0, mw, mh, mw * 4, 1, 32, m.data()});
  std::vector<tagBITMAP*> list;
  for (auto& r : records) list.push_back(&r);

  const int dw = W / 2, dh = H / 2;
  std::vector<uint8_t> out(static_cast<size_t>(W) * H * 4), work(frameBytes);
  CYV12Resampler resampler;
  CNewScale scaler;
  scaler.Init(W, H, dw, dh, 4);
  CVideoFilter denoiser((GetCpuFeatures() & 8) ? 1 : 0, 0);
  CDFSFilter effect;
  CVideoBgMgr overlay;
  if (op == "effect" && !effect.Initial(DFS::Filter6, &list, mw, mh)) return 1;
  if (op == "overlay" && !overlay.Initial(&list, mw, mh)) return 1;

  double best = 1e30, bestPipe = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    const double pipeMs = PipelineMs(argv[4], format, W, H, frameBytes, elements);
    if (pipeMs < 0) return 1;
    if (pipeMs < bestPipe) bestPipe = pipeMs;
    if (op == "none") continue;
    double total = 0;
    for (int i = 0; i < frames; ++i) {
      // The frame arrives (in cache, as in a pipeline); not timed.
      std::memcpy(work.data(), raw.data() + i * frameBytes, frameBytes);
      uint8_t* in = work.data();
      const Clock::time_point t0 = Clock::now();
      if (op == "convert-to-i420") {
        MMXRGB32ToYV12(in, W * 4, out.data(), out.data() + W * H, out.data() + W * H * 5 / 4, W, W / 2, W, H, 0);
      } else if (op == "convert-from-i420") {
        MMXYV12ToRGB32(out.data(), W * 4, in, in + W * H, in + W * H * 5 / 4, W, W / 2, W, H, 0);
      } else if (op == "scale-i420") {
        resampler.Resize(in, W, H, out.data(), dw, dh);
      } else if (op == "scale-bgrx") {
        scaler.Scale(in, W * 4, out.data());
      } else if (op == "denoise") {
        denoiser.DoSpaceFilter(in, W, H);
        denoiser.DoTempalFilter(in, W, H, E_ColorType_YV12);
      } else if (op == "effect") {
        effect.DoFilter(in, W, H);
      } else if (op == "overlay") {
        overlay.Do(in, i, W, H);
      } else {
        std::fprintf(stderr, "unknown OP %s\n", op.c_str());
        return 2;
      }
      total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    if (op == "denoise") denoiser.StopFilter();
    if (total / frames < best) best = total / frames;
  }
  std::printf("%.3f %.3f\n", bestPipe, op == "none" ? 0.0 : best);
  return 0;
}
