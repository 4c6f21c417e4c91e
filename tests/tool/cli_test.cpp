// The zetconv binary as a person runs it: exit codes, one-line errors, and
// the files it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ZetConv2.h"
#include "demo.h"
#include "formats.h"
#include "io.h"

namespace {

// Each test gets its own fresh directory, and the helpers take bare file names and resolve them
// below it through Path(). Tests write inputs there, run the tool through the shell and read the
// outputs back. Paths go into the command line unquoted, so file names must hold no spaces or
// shell characters.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zccliXXXXXX";
    // A fatal failure here makes gtest skip the test body, so no test runs with an empty m_dir.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  // Also clears the subdirectories and links a test made; rm removes a symbolic link itself, not
  // what it points to.
  void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // The binary under test: the build's, or ZETCONV_UNDER_TEST (e.g. an older
  // build, to see a test fail without its fix).
  static std::string Tool() {
    // A variable that is set but empty counts as unset, so the build's own binary is used then.
    const char* other = std::getenv("ZETCONV_UNDER_TEST");
    return other && *other ? other : ZC_TOOL_BINARY;
  }
  // Runs zetconv with args (after `prefix`, shell words run before it in the
  // same shell); returns the exit status and the text on stderr.
  int Run(const std::string& args, std::string* errText = nullptr, const std::string& prefix = "") {
    // Each run truncates this file, so errText holds the text of the latest run only. The name is
    // taken in every test directory.
    const std::string errFile = Path("stderr.txt");
    // exec replaces the shell with the tool, so the status is the tool's own, and a limit or
    // ignored signal set up by prefix carries over to it. Because args is pasted in as shell text,
    // a case may bring its own redirection, such as "- out.y4m <in.y4m".
    const std::string cmd = prefix + "exec " + Tool() + " " + args + " 2>" + errFile + " >/dev/null";
    const int status = std::system(cmd.c_str());
    if (errText) {
      std::ifstream f(errFile);
      std::stringstream ss;
      ss << f.rdbuf();
      *errText = ss.str();
    }
    // Death by a signal becomes -1, which no exit code (0 to 255) can equal, so a crash never
    // passes for an expected refusal with status 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // An empty file counts as absent, so a command that merely creates its output does not satisfy a
  // positive check.
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 && st.st_size > 0;
  }
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the next Run starts the tool.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
  // on.
  void WritePicture(const std::string& name, int w, int h) {
    std::string err;
    ASSERT_TRUE(zct::WritePng(Path(name), zct::MakeTestPicture(w, h), false, &err)) << err;
  }
  // A missing file reads as an empty string, so a caller comparing two outputs should also check
  // that they hold something.
  std::string ReadFile(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // A clip of the test picture panning, `frames` frames of w x h, with the header tags given.
  void WriteClip(const std::string& name, int w, int h, int frames, const std::string& tags = "F25:1 Ip C420jpeg") {
    // Each frame is a window that starts 4 pixels further right, and the extra 4 * frames columns
    // keep the last one inside. With w = 64 and 3 frames the picture is 76 wide, and frame 2
    // covers pixels 8 to 71.
    const zct::Image wide = zct::MakeTestPicture(w + 4 * frames, h);
    std::string bytes = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " " + tags + "\n";
    for (int f = 0; f < frames; ++f) {
      zct::Image view;
      view.Resize(w, h);
      // The offset is in bytes: 16 bytes are 4 pixels of 4 bytes each.
      for (int y = 0; y < h; ++y) std::memcpy(view.Row(y), wide.Row(y) + f * 16, static_cast<size_t>(w) * 4);
      zct::Yuv420 yuv;
      zct::ImageToYuv(view, &yuv);
      // Y4M has no length field: a frame is its marker line followed by exactly the plane bytes
      // that the header's size and chroma tag imply.
      bytes += "FRAME\n" + std::string(yuv.data.begin(), yuv.data.end());
    }
    WriteFile(name, bytes);
  }
  // Everything after the header line.
  std::string Frames(const std::string& name) const {
    // Leaves the FRAME markers in, so a comparison also covers how many frames there are. A file
    // without a newline, or a missing one, gives an empty string.
    const std::string all = ReadFile(name);
    const size_t nl = all.find('\n');
    return nl == std::string::npos ? std::string() : all.substr(nl + 1);
  }
  // Runs zetconv with args, expecting exit status 1 and one line on stderr
  // that contains needle.
  void ExpectRefused(const std::string& args, const std::string& needle) {
    std::string err;
    // EXPECT and not ASSERT, so one failing row of a table does not hide the rows after it.
    EXPECT_EQ(Run(args, &err), 1) << args;
    EXPECT_NE(err.find(needle), std::string::npos) << args << "\n" << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << args << "\n" << err;
  }
  // With no newline find returns npos, and substr then yields the whole text.
  std::string Header(const std::string& name) const {
    const std::string all = ReadFile(name);
    return all.substr(0, all.find('\n'));
  }
  // Absolute path without a trailing slash, set in SetUp before any helper is used.
  std::string m_dir;
};

// Status 2 is for a command word the tool does not know; the tests of bad options and bad files
// below expect 1.
TEST_F(Cli, HelpAndUnknownCommands) {
  EXPECT_EQ(Run("--help"), 0);
  for (const char* cmd : {"demo", "convert", "scale", "denoise", "effect", "overlay", "pipeline", "play"})
    EXPECT_EQ(Run(std::string(cmd) + " --help"), 0) << cmd;
  std::string err;
  EXPECT_EQ(Run("frobnicate", &err), 2);
  EXPECT_NE(err.find("unknown command"), std::string::npos);
}

TEST_F(Cli, ConvertRoundTripThroughEveryRgbFormat) {
  // Both sides are even but their halves, 33 and 17, are odd, so the chroma planes have odd
  // dimensions.
  WritePicture("in.png", 66, 34);
  for (const char* f : {"rgb32", "rgb24", "xrgb", "rgbx", "xbgr", "rgb555", "rgb565"}) {
    // The files are named after the format, so rgb32.y4m is still there for the 4:2:2 check after
    // the loop.
    const std::string y4m = Path(std::string(f) + ".y4m"), png = Path(std::string(f) + ".png");
    ASSERT_EQ(Run(std::string("convert --format ") + f + " " + Path("in.png") + " " + y4m), 0) << f;
    ASSERT_EQ(Run(std::string("convert --format ") + f + " " + y4m + " " + png), 0) << f;
    zct::Image a, b;
    std::string err;
    ASSERT_TRUE(zct::ReadPng(Path("in.png"), &a, &err));
    ASSERT_TRUE(zct::ReadPng(png, &b, &err)) << err;
    // A PSNR floor instead of equality, because 4:2:0 discards chroma detail and the two 16-bit
    // formats keep only 5 or 6 bits a channel.
    EXPECT_GT(zct::PsnrRgb(a, b, nullptr), 20.0) << f;  // small picture: chroma edges dominate
  }
  // Planar <-> packed 4:2:2 and back keeps the luma exactly.
  ASSERT_EQ(Run("convert " + Path("rgb32.y4m") + " " + Path("c.yuy2")), 0);
  // The raw .yuy2 file has no header, so its size has to be given on the command line.
  ASSERT_EQ(Run("convert --input-size 66x34 " + Path("c.yuy2") + " " + Path("back.y4m")), 0);
  zct::Y4mReader r1, r2;
  std::string err;
  zct::Yuv420 f1, f2;
  ASSERT_TRUE(r1.Open(Path("rgb32.y4m"), &err) && r1.ReadFrame(&f1, &err));
  ASSERT_TRUE(r2.Open(Path("back.y4m"), &err) && r2.ReadFrame(&f2, &err));
  // Only f1's luma size bounds the comparison; f2 has the same size because the second conversion
  // was told 66x34. Chroma is left out, since it is resampled between 4:2:0 and 4:2:2.
  EXPECT_TRUE(std::equal(f1.Y(), f1.Y() + f1.LumaSize(), f2.Y()));
}

TEST_F(Cli, BadInputsGiveOneClearLineAndFailure) {
  WriteFile("fake.png", "GIF89a not a png");
  WriteFile("bad.y4m", "YUV4MPEG2 W64 H64 C444\nFRAME\n");
  // A 4x4 frame in 4:2:0 takes 16 + 4 + 4 = 24 bytes, so the first frame is whole and the second
  // stops after 10.
  WriteFile("trunc.y4m", "YUV4MPEG2 W4 H4 C420\nFRAME\n" + std::string(24, '\x40') + "FRAME\n" + std::string(10, 'x'));
  // A valid header with nothing after it, so the failure must come from the lack of frames and not
  // from parsing.
  WriteFile("empty.y4m", "YUV4MPEG2 W4 H4 C420\n");
  // The two masks differ in width only, which is enough to trip the rule that all masks share one
  // size.
  WritePicture("mask80.png", 80, 80);
  WritePicture("mask96.png", 96, 80);
  WritePicture("pic.png", 96, 96);
  // args owns its text because it is joined at run time from Path() results; needle can stay a
  // pointer to a literal.
  struct Case {
    std::string args;
    const char* needle;
  };
  // Each row should be wrong in one way only, so that its needle proves which check answered. The
  // truncated clip converted to t.y4m is used again after the loop, so that row and its output
  // name must stay.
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
      // The 32-bit and the planar stages on threads of their own.
      {"pipeline --overlay " + Path("mask80.png") + " --spatial --temporal --threads 4 " + Path("trunc.y4m") + " " + Path("r.y4m"),
       "trunc.y4m: truncated"},
      {"demo " + Path("d1") + " " + Path("d2"), "at most one OUTDIR"},
      {"scale " + Path("pic.png") + " " + Path("s.png") + " --size", "option --size needs a value"},
      {"pipeline " + Path("pic.png") + " " + Path("o.y4m") + " --mask", "option --mask needs a value"},
      {"effect --bogus " + Path("pic.png") + " " + Path("o.png"), "unknown option '--bogus'"},
      {"pipeline " + Path("empty.y4m") + " " + Path("o.y4m"), "holds no frames"},
      {"pipeline --mask " + Path("mask80.png") + " " + Path("pic.png") + " " + Path("o.y4m"), "give --effect N"},
      {"play " + Path("empty.y4m") + " " + Path("o.y4m"), "holds no frames"},
  };
  for (const Case& c : cases) ExpectRefused(c.args, c.needle);
  // The frame read before the truncation is kept as a valid clip.
  zct::Y4mReader r;
  std::string err;
  zct::Yuv420 f;
  ASSERT_TRUE(r.Open(Path("t.y4m"), &err)) << err;
  EXPECT_TRUE(r.ReadFrame(&f, &err));
  // ReadFrame returns false both at a clean end and on a damaged frame; only the text in err tells
  // them apart. False with an empty err therefore shows that no part of the second frame was left
  // in the output.
  EXPECT_FALSE(r.ReadFrame(&f, &err));
  EXPECT_TRUE(err.empty()) << err;
}

// A smoke test: it asks for exit status 0 and a non-empty output, not for particular pixels.
TEST_F(Cli, EveryCommandRunsOnSmallInputs) {
  WritePicture("pic.png", 96, 80);
  WritePicture("mask.png", 96, 80);
  zct::Image overlay = zct::MakeTestPicture(96, 80);
  // Index 3 is the first alpha byte, so alpha runs 3, 7, 11 up to 255 and starts over every 64
  // pixels. The blend thus meets many partial values as well as full opacity.
  for (size_t i = 3; i < overlay.bgra.size(); i += 4) overlay.bgra[i] = static_cast<uint8_t>(i % 256);
  std::string err;
  ASSERT_TRUE(zct::WritePng(Path("over.png"), overlay, true, &err)) << err;
  // Most rows below read this clip, so the test stops here if it cannot be made.
  ASSERT_EQ(Run("convert " + Path("pic.png") + " " + Path("clip.y4m")), 0);
  // An output name with %02d is a pattern that play fills with the frame number: frame 0 goes to
  // frame00.png, which is the name checked below.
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
  // Checked apart from the exit status, to catch a command that reports success without writing
  // anything.
  for (const char* f : {"effect.png", "effect.y4m", "overlay.y4m", "small.png", "big.y4m", "denoised.y4m", "frame00.png",
                        "pipe.y4m"})
    EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(Cli, DemoWritesItsResults) {
  // The directory does not exist yet, so the command has to create it and its masks subdirectory.
  ASSERT_EQ(Run("demo " + Path("out")), 0);
  for (const char* f : {"out/convert.png", "out/gallery.png", "out/denoise.png", "out/scale.png", "out/pipeline.y4m",
                        "out/report.txt", "out/masks/glow.png", "out/masks/paper.png", "out/masks/light.png"})
    EXPECT_TRUE(Exists(f)) << f;
  zct::Y4mReader r;
  std::string err;
  ASSERT_TRUE(r.Open(Path("out/pipeline.y4m"), &err)) << err;
  EXPECT_EQ(r.Width(), 480);
  EXPECT_EQ(r.FrameCountHint(), 12);  // the temporal filter's delay is absorbed
  const std::string report = ReadFile("out/report.txt");
  for (const char* needle : {"6 pencil-sketch", "frames/s", "spatial noise filter"})
    EXPECT_NE(report.find(needle), std::string::npos) << needle;
  // The README's example runs on the written masks.
  WritePicture("photo.png", 96, 80);
  EXPECT_EQ(Run("effect --type warm-wash --mask " + Path("out/masks/glow.png") + " " + Path("photo.png") + " " +
                    Path("warm.png"),
                &err),
            0)
      << err;
}

// Every size the tool accepts for an output is one it can write and read
// back; larger ones are one-line errors before anything is allocated.
TEST_F(Cli, OutputSizesBeyondTheReadableAreRefusedAtOnce) {
  WritePicture("pic.png", 64, 48);
  WriteClip("clip.y4m", 64, 48, 2);
  // The sizes also probe the arithmetic of the check. 65536x65536 is 2^32 pixels, which wraps to 0
  // in 32 bits, and 30000x30000 at 4 bytes a pixel is 3.6 billion, past a signed 32-bit int. A
  // check on a 32-bit product could let such sizes through.
  const std::string refused[] = {
      "scale --size 100000x100000 " + Path("pic.png") + " " + Path("o.png"),
      "scale --size 20000x20000 " + Path("pic.png") + " " + Path("o.png"),
      "scale --size 8200x8200 " + Path("clip.y4m") + " " + Path("o.y4m"),
      "convert --input-size 100000x100000 " + Path("clip.y4m") + " " + Path("o.yuv"),
      "play --size 65536x65536 " + Path("clip.y4m") + " " + Path("o.y4m"),
      "pipeline --size 30000x30000 " + Path("clip.y4m") + " " + Path("o.y4m"),
  };
  for (const std::string& c : refused) {
    ExpectRefused(c, "too large");
    // All three names are tested after every row, because the rows write to different ones.
    EXPECT_FALSE(Exists("o.png") || Exists("o.y4m") || Exists("o.yuv")) << c;
  }
  // The widest accepted shape is written and read back.
  std::string err;
  // 16400x4 is only 65,600 pixels, although it is wider than the 8200x8200 refused above.
  ASSERT_EQ(Run("scale --size 16400x4 " + Path("pic.png") + " " + Path("wide.png"), &err), 0) << err;
  zct::Image back;
  ASSERT_TRUE(zct::ReadPng(Path("wide.png"), &back, &err)) << err;
  EXPECT_EQ(back.width, 16400);
}

// An output naming an input, by any path, is refused before anything is
// opened for writing: the input keeps every byte.
TEST_F(Cli, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  WriteClip("same.y4m", 64, 48, 3);
  WritePicture("mask.png", 64, 64);
  // A symbolic link can be resolved to its target path, but a hard link is an equal second name
  // for the same file. Only the file's identity, such as device and inode, shows that hard.y4m and
  // same.y4m are one.
  ASSERT_EQ(symlink(Path("same.y4m").c_str(), Path("link.y4m").c_str()), 0);
  ASSERT_EQ(link(Path("same.y4m").c_str(), Path("hard.y4m").c_str()), 0);
  // The directory must exist for sub/../same.y4m to resolve at all.
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  // Taken before the first run, as the reference for every row.
  const std::string clip = ReadFile("same.y4m"), mask = ReadFile("mask.png");
  // The last row feeds the clip through standard input, where the tool gets no input name to
  // compare, only an open descriptor.
  const std::string cases[] = {
      "denoise " + Path("same.y4m") + " " + Path("same.y4m"),
      "denoise " + Path("same.y4m") + " " + Path("sub/../same.y4m"),
      "denoise " + Path("link.y4m") + " " + Path("same.y4m"),
      "scale --size 32x24 " + Path("same.y4m") + " " + Path("hard.y4m"),
      "convert " + Path("same.y4m") + " " + Path("link.y4m"),
      "effect --type 1 --mask " + Path("mask.png") + " " + Path("same.y4m") + " " + Path("same.y4m"),
      "pipeline --spatial " + Path("same.y4m") + " " + Path("same.y4m"),
      "overlay --overlay " + Path("mask.png") + " " + Path("same.y4m") + " " + Path("same.y4m"),
      "play " + Path("same.y4m") + " " + Path("same.y4m"),
      "effect --type 1 --mask " + Path("mask.png") + " " + Path("mask.png") + " " + Path("mask.png"),
      "denoise - " + Path("same.y4m") + " <" + Path("same.y4m"),
  };
  for (const std::string& c : cases) {
    ExpectRefused(c, "same file");
    // ASSERT here, because once an input is damaged the remaining rows would no longer test
    // anything.
    ASSERT_EQ(ReadFile("same.y4m"), clip) << c;
    ASSERT_EQ(ReadFile("mask.png"), mask) << c;
  }
}

// On a write error (here the file-size limit, as a full disk would) the
// output ends at its last whole frame and the message names it.
TEST_F(Cli, AWriteErrorLeavesTheOutputAtItsLastWholeFrame) {
  WriteClip("in.y4m", 64, 48, 6);
  // 4608 bytes. The limit of 20 * 512 = 10240 bytes holds two such frames (9216) with header and
  // markers, but not a third (13824).
  const size_t frame = 64 * 48 * 3 / 2;
  // 20 blocks of 512 bytes: room for two frames and part of the third.
  const std::string limit = "ulimit -f 20; trap '' XFSZ; ";
  WritePicture("over.png", 64, 48);
  // The output name selects the format and, further down, the way its length is checked.
  const struct {
    std::string cmd;
    const char* out;
  } cases[] = {
      {"denoise --spatial ", "o.y4m"},
      {"convert ", "o.yuv"},
      {"convert ", "o.yuy2"},
      // The failing write comes from the thread of the planar stages.
      {"pipeline --overlay " + Path("over.png") + " --spatial --temporal --threads 4 ", "o.y4m"},
  };
  for (const auto& c : cases) {
    const char* out = c.out;
    std::string err;
    EXPECT_EQ(Run(c.cmd + Path("in.y4m") + " " + Path(out), &err, limit), 1) << c.cmd << out;
    EXPECT_NE(err.find(Path(out) + ": write failed"), std::string::npos) << err;
    EXPECT_NE(err.find("last whole frame"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const size_t size = ReadFile(out).size();
    if (std::string(out) == "o.y4m") {
      zct::Y4mReader r;
      ASSERT_TRUE(r.Open(Path(out), &err)) << err;
      zct::Yuv420 f;
      int n = 0;
      while (r.ReadFrame(&f, &err)) ++n;
      // An empty err means that the reader met a clean end and not a cut frame.
      EXPECT_TRUE(err.empty()) << err;
      EXPECT_EQ(n, 2);
    } else {
      // The raw formats have neither header nor markers, so whole frames show as a size divisible
      // by the frame size: 4608 bytes for .yuv and 6144 for .yuy2, of which only one fits under
      // the limit.
      const size_t unit = std::string(out) == "o.yuv" ? frame : 64 * 48 * 2;
      EXPECT_EQ(size % unit, 0u) << out << " " << size;
      // Zero is divisible by any frame size, so an output cut back to nothing has to be ruled out
      // separately.
      EXPECT_GT(size, 0u);
    }
  }
}

// One PNG from a clip: the frames after the wanted one are not read (here
// they are not even a valid stream).
TEST_F(Cli, OnePictureFromAClipStopsReadingAfterIt) {
  WriteClip("clip.y4m", 64, 48, 3);
  // Reading on to the end would fail at the bad marker after the third frame.
  WriteFile("tail.y4m", ReadFile("clip.y4m") + "NOT A FRAME\n");
  std::string err;
  ASSERT_EQ(Run("convert --frame 1 " + Path("tail.y4m") + " " + Path("one.png"), &err), 0) << err;
  ASSERT_EQ(Run("convert --frame 1 " + Path("clip.y4m") + " " + Path("ref.png"), &err), 0) << err;
  EXPECT_EQ(ReadFile("one.png"), ReadFile("ref.png"));
  // Frames count from 0, so 3 is the first number that a clip of three does not have.
  EXPECT_EQ(Run("convert --frame 3 " + Path("clip.y4m") + " " + Path("none.png"), &err), 1);
  EXPECT_NE(err.find("has no frame 3"), std::string::npos) << err;
  // "1x" would pass as 1 if parsing stopped at the first non-digit. The quotes in the command keep
  // the empty value as an argument of its own; without them the shell would drop it and the clip's
  // path would become the value.
  for (const char* bad : {"abc", "-1", "1x", ""}) {
    EXPECT_EQ(Run(std::string("convert --frame '") + bad + "' " + Path("clip.y4m") + " " + Path("bad.png"), &err), 1)
        << bad;
    EXPECT_NE(err.find("bad --frame"), std::string::npos) << bad << ": " << err;
    EXPECT_FALSE(Exists("bad.png")) << bad;
  }
}

// Without a 32-bit stage the pipeline stays planar: its output equals that of
// denoise / scale on the same clip, odd sizes included (one noise-filter rule).
TEST_F(Cli, APlanarPipelineEqualsTheSingleCommands) {
  WriteClip("even.y4m", 64, 48, 5);
  // 65x49 has chroma planes of 33x25, rounded up, where the library's one-block layout has room
  // for 32x24.
  WriteClip("odd.y4m", 65, 49, 5);
  struct Case {
    std::string pipeline, single;
  };
  // The first two rows also fix that denoise without options means both the spatial and the
  // temporal filter.
  const Case cases[] = {
      {"pipeline --spatial --temporal " + Path("even.y4m"), "denoise " + Path("even.y4m")},
      {"pipeline --spatial --temporal " + Path("odd.y4m"), "denoise " + Path("odd.y4m")},
      {"pipeline --spatial " + Path("odd.y4m"), "denoise --spatial " + Path("odd.y4m")},
      {"pipeline --temporal --complexity 1 " + Path("odd.y4m"), "denoise --temporal --complexity 1 " + Path("odd.y4m")},
      {"pipeline --size 96x72 " + Path("even.y4m"), "scale --size 96x72 " + Path("even.y4m")},
      {"pipeline " + Path("odd.y4m"), "convert " + Path("odd.y4m")},
  };
  for (const Case& c : cases) {
    std::string err;
    ASSERT_EQ(Run(c.pipeline + " " + Path("p.y4m"), &err), 0) << c.pipeline << "\n" << err;
    ASSERT_EQ(Run(c.single + " " + Path("s.y4m"), &err), 0) << c.single << "\n" << err;
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing whole binary clips,
    // which EXPECT_EQ would do.
    EXPECT_TRUE(Frames("p.y4m") == Frames("s.y4m")) << c.pipeline;
    // Two missing outputs would compare equal, so at least one must hold frames.
    EXPECT_FALSE(Frames("p.y4m").empty());
  }
  // And the odd-sized spatial result is the library's on its one-block
  // picture (U at w*h, V at w*h*5/4), the last chroma column and row as they came.
  std::string err;
  ASSERT_EQ(Run("denoise --spatial " + Path("odd.y4m") + " " + Path("s.y4m"), &err), 0) << err;
  zct::Y4mReader in, out;
  ASSERT_TRUE(in.Open(Path("odd.y4m"), &err) && out.Open(Path("s.y4m"), &err)) << err;
  zct::Yuv420 f, g;
  CVideoFilter filter(0, 0);
  const int w = 65, h = 49, cw = 33;
  while (in.ReadFrame(&f, &err)) {
    ASSERT_TRUE(out.ReadFrame(&g, &err)) << err;
    // The divisions round down: 65 * 49 = 3185 luma bytes, V at 3981 and a total of 4777. U's 32 *
    // 24 = 768 bytes end at 3952 and V's at 4748, so the planes neither overlap nor leave the
    // block.
    std::vector<uint8_t> block(w * h * 3 / 2);
    std::memcpy(block.data(), f.Y(), f.LumaSize());
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        // The source rows are 33 bytes apart and the block's rows 32, so each side needs its own
        // stride; column 32 and row 24 are left out.
        block[w * h + y * (w / 2) + x] = f.U()[y * cw + x];
        block[w * h * 5 / 4 + y * (w / 2) + x] = f.V()[y * cw + x];
      }
    filter.DoSpaceFilter(block.data(), w, h);
    ASSERT_TRUE(std::equal(g.Y(), g.Y() + g.LumaSize(), block.data()));
    for (int y = 0; y < (h + 1) / 2; ++y)
      for (int x = 0; x < cw; ++x) {
        // Column 32 and row 24 have no place in the block, so the tool must pass the input's
        // samples through there unchanged.
        const bool edge = x == w / 2 || y == h / 2;
        ASSERT_EQ(g.U()[y * cw + x], edge ? f.U()[y * cw + x] : block[w * h + y * (w / 2) + x]) << x << "," << y;
        ASSERT_EQ(g.V()[y * cw + x], edge ? f.V()[y * cw + x] : block[w * h * 5 / 4 + y * (w / 2) + x]) << x << "," << y;
      }
  }
}

// Y4M headers: aspect and chroma siting leave as they came; interlaced input
// is refused (every filter here is progressive-only).
TEST_F(Cli, Y4mTagsAreKeptAndInterlacedInputRefused) {
  // An odd rate, a non-square aspect and a chroma siting other than the usual one, so a tag
  // replaced by a default would be noticed.
  WriteClip("tags.y4m", 64, 48, 2, "F30000:1001 Ip A10:11 C420mpeg2 XCOLORRANGE=LIMITED");
  WriteClip("noaspect.y4m", 64, 48, 1, "F25:1 C420paldv");
  WritePicture("mask.png", 64, 64);
  const std::string tagged[] = {
      "denoise " + Path("tags.y4m"),
      "scale --size 32x24 " + Path("tags.y4m"),
      "convert " + Path("tags.y4m"),
      "effect --type 1 --mask " + Path("mask.png") + " " + Path("tags.y4m"),
      "pipeline --spatial " + Path("tags.y4m"),
      "play " + Path("tags.y4m"),
  };
  for (const std::string& c : tagged) {
    std::string err;
    ASSERT_EQ(Run(c + " " + Path("o.y4m"), &err), 0) << c << "\n" << err;
    const std::string h = Header("o.y4m");
    // The leading space ties each match to the start of a tag.
    EXPECT_NE(h.find(" F30000:1001"), std::string::npos) << c << ": " << h;
    EXPECT_NE(h.find(" A10:11"), std::string::npos) << c << ": " << h;
    EXPECT_NE(h.find(" C420mpeg2"), std::string::npos) << c << ": " << h;
  }
  std::string err;
  ASSERT_EQ(Run("denoise " + Path("noaspect.y4m") + " " + Path("o.y4m"), &err), 0) << err;
  EXPECT_NE(Header("o.y4m").find(" C420paldv"), std::string::npos) << Header("o.y4m");
  // An input without an aspect tag must not gain one on the way out.
  EXPECT_EQ(Header("o.y4m").find(" A"), std::string::npos) << Header("o.y4m");
  // The Y4M interlacing marks for top field first, bottom field first and mixed; Ip, used above,
  // is progressive.
  for (const char* mode : {"It", "Ib", "Im"}) {
    WriteClip("int.y4m", 64, 48, 1, std::string("F25:1 ") + mode);
    EXPECT_EQ(Run("denoise " + Path("int.y4m") + " " + Path("i.y4m"), &err), 1) << mode;
    EXPECT_NE(err.find("interlaced"), std::string::npos) << err;
    EXPECT_FALSE(Exists("i.y4m"));
  }
}

// Effects by name as well as by number, the names the plugin's element takes.
TEST_F(Cli, EffectsAreNamedAsInThePlugin) {
  WritePicture("pic.png", 96, 80);
  WritePicture("m0.png", 96, 80);
  // A different picture from m0.png, so the two masks are not interchangeable copies.
  zct::Image light = zct::MakeScenePicture(96, 80);
  std::string err;
  ASSERT_TRUE(zct::WritePng(Path("m1.png"), light, false, &err));
  const std::string masks = " --mask " + Path("m0.png") + " --mask " + Path("m1.png") + " ";
  ASSERT_EQ(Run("effect --type pencil-sketch" + masks + Path("pic.png") + " " + Path("byname.png"), &err), 0) << err;
  ASSERT_EQ(Run("effect --type 6" + masks + Path("pic.png") + " " + Path("bynumber.png"), &err), 0) << err;
  EXPECT_EQ(ReadFile("byname.png"), ReadFile("bynumber.png"));
  // A prefix of a name is not accepted, and the error has to list the valid names with their
  // numbers.
  EXPECT_EQ(Run("effect --type pencil" + masks + Path("pic.png") + " " + Path("x.png"), &err), 1);
  EXPECT_NE(err.find("6 pencil-sketch"), std::string::npos) << err;
  ASSERT_EQ(Run("pipeline --effect colour-ramp --mask " + Path("m0.png") + " " + Path("pic.png") + " " + Path("p.y4m"),
                &err),
            0)
      << err;
}

}  // namespace

// Frames spread over threads and the stages overlapped give the bytes of one
// thread, for the outgoing and the incoming road and the noise filter.
TEST_F(Cli, PipelinePlayAndDenoiseGiveTheSameBytesOnOneAndEightThreads) {
  WriteClip("many.y4m", 160, 96, 6);
  WritePicture("mask.png", 160, 96);
  zct::Image overlay = zct::MakeTestPicture(160, 96);
  for (size_t i = 3; i < overlay.bgra.size(); i += 4) overlay.bgra[i] = static_cast<uint8_t>(i % 256);
  std::string err;
  ASSERT_TRUE(zct::WritePng(Path("over.png"), overlay, true, &err)) << err;
  const std::string clip = " " + Path("many.y4m") + " ";
  // Each entry starts with its command word and ends with the clip and a space, because the loop
  // splits it at the first space and appends the output path.
  const std::string roads[] = {
      "pipeline --effect 3 --mask " + Path("mask.png") + " --mask " + Path("mask.png") + " --overlay " +
          Path("over.png") + " --spatial --temporal --size 96x64" + clip,
      "pipeline --spatial --temporal" + clip,
      "play --size 96x64" + clip,
      "denoise" + clip,
  };
  for (const std::string& road : roads) {
    // Puts --threads right after the command: "play --size 96x64 ..." becomes "play --threads 1
    // --size 96x64 ...". rest keeps its leading space as the separator.
    const std::string cmd = road.substr(0, road.find(' ')), rest = road.substr(road.find(' '));
    ASSERT_EQ(Run(cmd + " --threads 1" + rest + Path("t1.y4m"), &err), 0) << err;
    ASSERT_EQ(Run(cmd + " --threads 8" + rest + Path("t8.y4m"), &err), 0) << err;
    const std::string one = ReadFile("t1.y4m");
    // Six 96x64 luma planes, 36864 bytes, are a lower bound for every road, so two empty or
    // cut-off files cannot count as equal.
    EXPECT_GT(one.size(), 6u * 96 * 64) << road;
    EXPECT_TRUE(one == ReadFile("t8.y4m")) << road;
  }
  EXPECT_EQ(Run("pipeline --threads x" + clip + Path("t.y4m"), &err), 1);
  EXPECT_NE(err.find("--threads"), std::string::npos) << err;
}
