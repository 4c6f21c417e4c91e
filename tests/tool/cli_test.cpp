// The zetconv binary as a person runs it: exit codes, one-line errors, and
// the files it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "demo.h"
#include "io.h"

namespace {

// Gives each test its own directory, where inputs, outputs and the captured stderr live together.
// Tests refer to files by bare name and build the command line with Path, so nothing depends on
// the current directory.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zccliXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // Runs zetconv with args; returns the exit status and the text on stderr.
  int Run(const std::string& args, std::string* errText = nullptr) {
    // The redirection truncates this file on every run, so errText holds the messages of one
    // command only.
    const std::string errFile = Path("stderr.txt");
    const std::string cmd = std::string(ZC_TOOL_BINARY) + " " + args + " 2>" + errFile + " >/dev/null";
    const int status = std::system(cmd.c_str());
    if (errText) {
      std::ifstream f(errFile);
      std::stringstream ss;
      ss << f.rdbuf();
      *errText = ss.str();
    }
    // A shell that does not end normally gives -1, which matches no status the tests expect. A
    // tool killed by a signal usually arrives as the shell's own status, 128 plus the signal
    // number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Exists(const std::string& name) const {
    // An empty file counts as absent, so a command that only created its output does not pass.
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 && st.st_size > 0;
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  void WritePicture(const std::string& name, int w, int h) {
    std::string err;
    // A failed ASSERT leaves this helper but not the test that called it; the test carries on and
    // fails again at its next step.
    ASSERT_TRUE(zct::WritePng(Path(name), zct::MakeTestPicture(w, h), false, &err)) << err;
  }
  std::string m_dir;
};

TEST_F(Cli, HelpAndUnknownCommands) {
  EXPECT_EQ(Run("--help"), 0);
  for (const char* cmd : {"demo", "convert", "scale", "denoise", "effect", "overlay", "pipeline", "play"})
    EXPECT_EQ(Run(std::string(cmd) + " --help"), 0) << cmd;
  std::string err;
  // A wrong command name exits with 2, while a known command with bad arguments or files exits
  // with 1, as the bad-input test below expects.
  EXPECT_EQ(Run("frobnicate", &err), 2);
  EXPECT_NE(err.find("unknown command"), std::string::npos);
}

TEST_F(Cli, ConvertRoundTripThroughEveryRgbFormat) {
  // Both sides are even but not multiples of 4 (66 = 64 + 2, 34 = 32 + 2), so the converters also
  // meet widths and heights that leave a remainder.
  WritePicture("in.png", 66, 34);
  for (const char* f : {"rgb32", "rgb24", "xrgb", "rgbx", "xbgr", "rgb555", "rgb565"}) {
    const std::string y4m = Path(std::string(f) + ".y4m"), png = Path(std::string(f) + ".png");
    // The same format is named in both directions, so a swapped channel order in only one of them
    // would lower the PSNR. The rgb32 clip made here is used again after the loop.
    ASSERT_EQ(Run(std::string("convert --format ") + f + " " + Path("in.png") + " " + y4m), 0) << f;
    ASSERT_EQ(Run(std::string("convert --format ") + f + " " + y4m + " " + png), 0) << f;
    zct::Image a, b;
    std::string err;
    ASSERT_TRUE(zct::ReadPng(Path("in.png"), &a, &err));
    ASSERT_TRUE(zct::ReadPng(png, &b, &err)) << err;
    EXPECT_GT(zct::PsnrRgb(a, b, nullptr), 20.0) << f;  // small picture: chroma edges dominate
  }
  // Planar <-> packed 4:2:2 and back keeps the luma exactly.
  ASSERT_EQ(Run("convert " + Path("rgb32.y4m") + " " + Path("c.yuy2")), 0);
  // The size is given on the command line for the .yuy2 input and must be the picture's own 66x34,
  // or the rows would not line up with those of rgb32.y4m.
  ASSERT_EQ(Run("convert --input-size 66x34 " + Path("c.yuy2") + " " + Path("back.y4m")), 0);
  zct::Y4mReader r1, r2;
  std::string err;
  zct::Yuv420 f1, f2;
  ASSERT_TRUE(r1.Open(Path("rgb32.y4m"), &err) && r1.ReadFrame(&f1, &err));
  ASSERT_TRUE(r2.Open(Path("back.y4m"), &err) && r2.ReadFrame(&f2, &err));
  // Chroma is left out of the comparison because its rows are resampled on the way from 4:2:0 to
  // 4:2:2 and back.
  EXPECT_TRUE(std::equal(f1.Y(), f1.Y() + f1.LumaSize(), f2.Y()));
}

TEST_F(Cli, BadInputsGiveOneClearLineAndFailure) {
  WriteFile("fake.png", "GIF89a not a png");
  WriteFile("bad.y4m", "YUV4MPEG2 W64 H64 C444\nFRAME\n");
  // A 4x4 frame in 4:2:0 takes 16 + 4 + 4 = 24 bytes, so the first frame is whole and the second
  // stops after 10 of its 24.
  WriteFile("trunc.y4m", "YUV4MPEG2 W4 H4 C420\nFRAME\n" + std::string(24, '\x40') + "FRAME\n" + std::string(10, 'x'));
  WriteFile("empty.y4m", "YUV4MPEG2 W4 H4 C420\n");
  WritePicture("mask80.png", 80, 80);
  // Differs from mask80.png in width only, which is enough to break the same-size rule for masks.
  WritePicture("mask96.png", 96, 80);
  WritePicture("pic.png", 96, 96);
  struct Case {
    std::string args;
    const char* needle;
  };
  const Case cases[] = {
      {"convert " + Path("fake.png") + " " + Path("o.y4m"), "not a readable PNG"},
      {"convert " + Path("bad.y4m") + " " + Path("o.png"), "not 4:2:0"},
      {"convert " + Path("trunc.y4m") + " " + Path("t.y4m"), "truncated"},
      {"convert " + Path("missing.y4m") + " " + Path("o.png"), "No such file"},
      {"convert " + Path("pic.png") + " " + Path("o.webm"), "unknown file kind"},
      {"pipeline --effect 14 " + Path("trunc.y4m") + " " + Path("o.y4m"), "unknown effect type"},
      {"pipeline --effect 2 --mask " + Path("mask80.png") + " --mask " + Path("mask96.png") + " " + Path("pic.png") +
           " " + Path("o.y4m"),
       "same size"},
      {"pipeline --effect 2 --mask " + Path("mask80.png") + " " + Path("pic.png") + " " + Path("o.y4m"), "needs 3 mask"},
      // A clip that breaks off mid-frame is named in the error, whichever command reads it.
      {"scale --size 8x8 " + Path("trunc.y4m") + " " + Path("s.y4m"), "trunc.y4m: truncated"},
      {"effect --type 0 " + Path("trunc.y4m") + " " + Path("e.y4m"), "trunc.y4m: truncated"},
      {"overlay --overlay " + Path("mask80.png") + " " + Path("trunc.y4m") + " " + Path("v.y4m"), "trunc.y4m: truncated"},
      {"denoise " + Path("trunc.y4m") + " " + Path("d.y4m"), "trunc.y4m: truncated"},
      {"play --size 8x8 " + Path("trunc.y4m") + " " + Path("p.y4m"), "trunc.y4m: truncated"},
      {"pipeline --spatial " + Path("trunc.y4m") + " " + Path("q.y4m"), "trunc.y4m: truncated"},
      {"demo " + Path("d1") + " " + Path("d2"), "at most one OUTDIR"},
      {"scale " + Path("pic.png") + " " + Path("s.png") + " --size", "option --size needs a value"},
      {"pipeline " + Path("pic.png") + " " + Path("o.y4m") + " --mask", "option --mask needs a value"},
      {"effect --bogus " + Path("pic.png") + " " + Path("o.png"), "unknown option '--bogus'"},
      {"pipeline " + Path("empty.y4m") + " " + Path("o.y4m"), "holds no frames"},
      {"pipeline --mask " + Path("mask80.png") + " " + Path("pic.png") + " " + Path("o.y4m"), "give --effect N"},
      {"play " + Path("empty.y4m") + " " + Path("o.y4m"), "holds no frames"},
  };
  // The cases share one directory and run in order. What the third one leaves in t.y4m is read
  // after the loop, so no later case may write to that name.
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Run(c.args, &err), 1) << c.args;
    EXPECT_NE(err.find(c.needle), std::string::npos) << c.args << "\n" << err;
    // Exactly one newline means the message ends its line and nothing follows it, such as a usage
    // text or a second report of the same error.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // The frame read before the truncation is kept as a valid clip.
  zct::Y4mReader r;
  // t.y4m comes from the convert case that exited with 1. Its second read must return false with
  // err still empty, which is how the reader tells a normal end of the clip from a broken frame.
  std::string err;
  zct::Yuv420 f;
  ASSERT_TRUE(r.Open(Path("t.y4m"), &err)) << err;
  EXPECT_TRUE(r.ReadFrame(&f, &err));
  EXPECT_FALSE(r.ReadFrame(&f, &err));
  EXPECT_TRUE(err.empty()) << err;
}

TEST_F(Cli, EveryCommandRunsOnSmallInputs) {
  WritePicture("pic.png", 96, 80);
  WritePicture("mask.png", 96, 80);
  zct::Image overlay = zct::MakeTestPicture(96, 80);
  // Alpha runs 3, 7, 11 up to 255 and then starts again at 3, so the overlay has 64 levels of
  // opacity instead of being opaque throughout.
  for (size_t i = 3; i < overlay.bgra.size(); i += 4) overlay.bgra[i] = static_cast<uint8_t>(i % 256);
  std::string err;
  ASSERT_TRUE(zct::WritePng(Path("over.png"), overlay, true, &err)) << err;
  // The clip has to exist before the loop, since most of the commands below read it.
  ASSERT_EQ(Run("convert " + Path("pic.png") + " " + Path("clip.y4m")), 0);
  const std::string cases[] = {
      "effect --type 7 --mask " + Path("mask.png") + " " + Path("pic.png") + " " + Path("effect.png"),
      "effect --type 1 --cpu 0 --mask " + Path("mask.png") + " " + Path("clip.y4m") + " " + Path("effect.y4m"),
      "overlay --overlay " + Path("over.png") + " " + Path("clip.y4m") + " " + Path("overlay.y4m"),
      "scale --size 48x40 " + Path("pic.png") + " " + Path("small.png"),
      "scale --size 192x160 " + Path("clip.y4m") + " " + Path("big.y4m"),
      "denoise " + Path("clip.y4m") + " " + Path("denoised.y4m"),
      "play --size 48x40 " + Path("clip.y4m") + " " + Path("frame%02d.png"),
      "pipeline --effect 11 --mask " + Path("mask.png") + " --overlay " + Path("over.png") +
          " --spatial --temporal --size 64x48 " + Path("clip.y4m") + " " + Path("pipe.y4m"),
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(Run(c, &err), 0) << c << "\n" << err;
  }
  // frame00.png is the first name made from the play command's frame%02d.png pattern, so numbering
  // starts at 0.
  for (const char* f : {"effect.png", "effect.y4m", "overlay.y4m", "small.png", "big.y4m", "denoised.y4m", "frame00.png",
                        "pipe.y4m"})
    EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(Cli, DemoWritesItsResults) {
  ASSERT_EQ(Run("demo " + Path("out")), 0);
  for (const char* f : {"out/convert.png", "out/gallery.png", "out/denoise.png", "out/scale.png", "out/pipeline.y4m",
                        "out/report.txt"})
    EXPECT_TRUE(Exists(f)) << f;
  // A file of the right name could still be unreadable, so the clip is opened and its header
  // checked as well.
  zct::Y4mReader r;
  std::string err;
  ASSERT_TRUE(r.Open(Path("out/pipeline.y4m"), &err)) << err;
  EXPECT_EQ(r.Width(), 480);
  EXPECT_EQ(r.FrameCountHint(), 12);  // the temporal filter's delay is absorbed
}

}  // namespace
