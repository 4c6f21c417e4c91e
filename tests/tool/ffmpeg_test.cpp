// A real clip from ffmpeg through `zetconv pipeline`, checked with ffprobe and
// against the same chain of library calls made here frame by frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "bitmaps.h"
#include "demo.h"
#include "io.h"

namespace {

// command -v is the shell's own lookup, so the program is found on the PATH but not started.
bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command wrote to standard output. The exit status is dropped, so a failed
// command shows only as text that does not match.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Runs the binary on a generated clip, then repeats its stages with library calls and compares
// every output frame byte for byte. The order of stages and their settings here must mirror the
// command line.
TEST(FfmpegClip, PipelineMatchesTheLibraryCalledDirectly) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  char tmpl[] = "/tmp/zcffXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const int w = 320, h = 240, ow = 480, oh = 360, frames = 10;

  std::vector<zct::DemoMask> masks = zct::MakeDemoMasks(w, h);  // [2]: the glow, screened by effect 7
  std::vector<zct::Image> overlays = zct::MakeDemoOverlays(w, h, 2);
  std::string err;
  ASSERT_TRUE(zct::WritePng(dir + "/mask.png", masks[2].image, true, &err)) << err;
  ASSERT_TRUE(zct::WritePng(dir + "/o0.png", overlays[0], true, &err)) << err;
  ASSERT_TRUE(zct::WritePng(dir + "/o1.png", overlays[1], true, &err)) << err;

  const std::string clip = dir + "/in.y4m", out = dir + "/out.y4m";
  // tee saves the very bytes that are piped into the tool, so the library chain below starts from
  // the same frames. The shell reports the status of the last command in a pipe, which is the
  // tool.
  const std::string make = "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 10 "
                           "-pix_fmt yuv420p -f yuv4mpegpipe - 2>/dev/null | tee " + clip + " | " +
                           ZC_TOOL_BINARY + " pipeline --quiet --effect 7 --mask " + dir + "/mask.png --overlay " +
                           dir + "/o0.png --overlay " + dir + "/o1.png --spatial --temporal --size 480x360 - " + out;
  ASSERT_EQ(std::system(make.c_str()), 0) << make;

  const std::string probe = Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=width,height,pix_fmt,nb_read_frames -of csv=p=0 " + out);
  EXPECT_EQ(probe, "480,360,yuv420p,10\n");

  // The same chain, call by call.
  CDFSFilter effect(GetCpuFeatures());
  // The record points at the pixels inside masks, so that vector must stay alive and unchanged.
  tagBITMAP maskBitmap = zct::BitmapOf(masks[2].image);
  std::vector<tagBITMAP*> maskList = {&maskBitmap};
  ASSERT_TRUE(effect.Initial(static_cast<DFS::FilterType>(7), &maskList, w, h));
  std::vector<tagBITMAP> overlayBitmaps;
  for (zct::Image& o : overlays) {
    for (size_t i = 0; i < o.bgra.size(); i += 4)
      for (int k = 0; k < 3; ++k) o.bgra[i + k] = static_cast<uint8_t>((o.bgra[i + k] * o.bgra[i + 3] + 127) / 255);
    zct::Image flipped = o;
    // The library gets its overlays bottom row first, so row 0 takes the last row.
    for (int y = 0; y < h; ++y) std::copy(o.Row(h - 1 - y), o.Row(h - 1 - y) + w * 4, flipped.Row(y));
    o = flipped;
  }
  // A loop of its own, after the flip: BitmapOf stores a pixel address, and the assignment above
  // may replace the buffer.
  for (zct::Image& o : overlays) overlayBitmaps.push_back(zct::BitmapOf(o));
  std::vector<tagBITMAP*> overlayList = {&overlayBitmaps[0], &overlayBitmaps[1]};
  CVideoBgMgr bg;
  ASSERT_TRUE(bg.Initial(&overlayList, w, h));
  CVideoFilter denoise(1, 0);
  CCovRGBYV12Resize resize;
  const _VIFHead src = {9, w, h}, dst = {9, ow, oh};
  ASSERT_EQ(resize.Init(&src, &dst, 0), 1);

  zct::Y4mReader in, result;
  ASSERT_TRUE(in.Open(clip, &err)) << err;
  ASSERT_TRUE(result.Open(out, &err)) << err;
  std::vector<uint8_t> rgb(w * h * 4), planar(w * h * 3 / 2), held, resized(ow * oh * 3 / 2);
  zct::Yuv420 frame, expected;
  int delivered = 0;
  // An ASSERT in here leaves only the lambda, so later frames are still checked.
  auto check = [&](const std::vector<uint8_t>& pic) {
    ASSERT_EQ(resize.Convert(pic.data(), resized.data()), 1);
    ASSERT_TRUE(result.ReadFrame(&expected, &err)) << err;
    EXPECT_EQ(std::vector<uint8_t>(expected.data.begin(), expected.data.end()), resized) << "frame " << delivered;
    ++delivered;
  };
  for (int n = 0; n < frames; ++n) {
    ASSERT_TRUE(in.ReadFrame(&frame, &err)) << err;
    MMXYV12ToRGB32(rgb.data(), w * 4, frame.Y(), frame.U(), frame.V(), w, w / 2, w, h, 0);
    ASSERT_TRUE(effect.DoFilter(rgb.data(), w, h));
    ASSERT_TRUE(bg.Do(rgb.data(), n, w, h));
    uint8_t* y = planar.data();
    MMXRGB32ToYV12(rgb.data(), w * 4, y, y + w * h, y + w * h * 5 / 4, w, w / 2, w, h, 0);
    denoise.DoSpaceFilter(planar.data(), w, h);
    // Copied before the temporal filter, which delivers one picture fewer than it is given. After
    // the loop this copy stands in for the last frame, with the spatial filter applied but not the
    // temporal one.
    held = planar;
    if (denoise.DoTempalFilter(planar.data(), w, h, static_cast<E_ColorType>(4))) check(planar);
  }
  check(held);  // the last frame, flushed as it came in
  // Nine pictures from the loop and the flushed one.
  EXPECT_EQ(delivered, frames);
  // The tool must not write an eleventh frame.
  EXPECT_FALSE(result.ReadFrame(&expected, &err));
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
