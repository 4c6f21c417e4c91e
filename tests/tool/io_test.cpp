/*
 * Writes small files into a temporary directory and reads them back through the Y4M and PNG code,
 * then checks the size parser by itself. One fixture serves both formats under two alias names, so
 * the tests are listed as separate suites. Hand-written byte strings cover headers and frames that
 * the project's own writer would not produce.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "io.h"

namespace {

// Creates a new directory for each test and removes it with its contents afterwards, so file names
// can repeat between tests.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zctoolXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string m_dir;
};

using Y4m = TempDir;

TEST_F(Y4m, WriterAndReaderRoundTripOddSizes) {
  zct::Yuv420 f;
  f.Resize(5, 3);  // chroma 3 x 2
  ASSERT_EQ(f.FrameSize(), 15u + 2 * 6u);
  // The 27 bytes run from 0 to 182 without repeating, so a swapped plane or a shifted byte cannot
  // go unnoticed.
  for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(i * 7);
  std::string err;
  {
    // The writer is closed and destroyed before the reader opens the file, so no data is still
    // waiting in a buffer.
    zct::Y4mWriter w;
    ASSERT_TRUE(w.Open(Path("a.y4m"), 5, 3, 30000, 1001, &err)) << err;
    ASSERT_TRUE(w.WriteFrame(f, &err));
    ASSERT_TRUE(w.WriteFrame(f, &err));
    ASSERT_TRUE(w.Close(&err));
  }
  zct::Y4mReader r;
  ASSERT_TRUE(r.Open(Path("a.y4m"), &err)) << err;
  EXPECT_EQ(r.Width(), 5);
  EXPECT_EQ(r.Height(), 3);
  EXPECT_EQ(r.FpsNum(), 30000);
  EXPECT_EQ(r.FpsDen(), 1001);
  EXPECT_EQ(r.FrameCountHint(), 2);
  zct::Yuv420 g;
  ASSERT_TRUE(r.ReadFrame(&g, &err));
  EXPECT_EQ(g.data, f.data);
  ASSERT_TRUE(r.ReadFrame(&g, &err));
  // At the end of the stream ReadFrame returns false and leaves err empty; a damaged frame returns
  // false with a message.
  EXPECT_FALSE(r.ReadFrame(&g, &err));
  EXPECT_TRUE(err.empty()) << err;
}

TEST_F(Y4m, BadStreamsAreOneLineErrors) {
  // The marker line takes 6 bytes and the picture 16 + 4 + 4 = 24. The truncated case keeps 20
  // bytes in all, which leaves 14 of the 24.
  const std::string frame8x2 = "FRAME\n" + std::string(8 * 2 + 2 * 4 * 1, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    // Separates faults that Open must catch in the header from those that appear only when a frame
    // is read.
    bool opens;
    const char* needle;
  };
  const Case cases[] = {
      {"nohdr", "P6\n8 2\n", false, "not a Y4M"},
      {"nosize", "YUV4MPEG2 W8 F25:1\n", false, "size"},
      {"zero", "YUV4MPEG2 W0 H2\n", false, "width"},
      {"c444", "YUV4MPEG2 W8 H2 C444\n", false, "not 4:2:0"},
      {"c42010", "YUV4MPEG2 W8 H2 C420p10\n", false, "not 4:2:0"},
      {"huge", "YUV4MPEG2 W999999999 H999999999\n", false, "large"},
      {"trunc", "YUV4MPEG2 W8 H2 C420mpeg2\n" + frame8x2.substr(0, 20), true, "truncated"},
      {"marker", "YUV4MPEG2 W8 H2\nFRAMX\n" + std::string(24, 'x'), true, "marker"},
  };
  for (const Case& c : cases) {
    WriteFile(c.name, c.bytes);
    zct::Y4mReader r;
    std::string err;
    const bool opened = r.Open(Path(c.name), &err);
    ASSERT_EQ(opened, c.opens) << c.name << ": " << err;
    if (opened) {
      zct::Yuv420 f;
      EXPECT_FALSE(r.ReadFrame(&f, &err)) << c.name;
    }
    EXPECT_NE(err.find(c.needle), std::string::npos) << c.name << ": " << err;
    // The message carries no line end of its own, so a caller can print it as a single line.
    EXPECT_EQ(err.find('\n'), std::string::npos) << c.name;
  }
}

TEST_F(Y4m, FrameParametersAndCommentsAreAccepted) {
  WriteFile("p.y4m", "YUV4MPEG2 W2 H2 F25:1 Ip A0:0 C420paldv XYSCSS=420PALDV\nFRAME Ixyz\n" +
                         std::string(6, '\x10'));
  zct::Y4mReader r;
  std::string err;
  ASSERT_TRUE(r.Open(Path("p.y4m"), &err)) << err;
  zct::Yuv420 f;
  ASSERT_TRUE(r.ReadFrame(&f, &err)) << err;
  // Byte 5 is the last of the 4 + 1 + 1 in a 2x2 frame, so it is right only if the parameters
  // after FRAME were skipped up to the newline.
  EXPECT_EQ(f.data[5], 0x10);
}

using Png = TempDir;

TEST_F(Png, RoundTripAndRefusal) {
  zct::Image img;
  img.Resize(3, 2);
  // The largest value is 23 * 11 = 253, so none wraps, and the first alpha is 33, which cannot be
  // mistaken for the opaque 255 checked below.
  for (size_t i = 0; i < img.bgra.size(); ++i) img.bgra[i] = static_cast<uint8_t>(i * 11);
  std::string err;
  ASSERT_TRUE(zct::WritePng(Path("a.png"), img, true, &err)) << err;
  zct::Image back;
  ASSERT_TRUE(zct::ReadPng(Path("a.png"), &back, &err)) << err;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.bgra, img.bgra);

  ASSERT_TRUE(zct::WritePng(Path("b.png"), img, false, &err)) << err;
  ASSERT_TRUE(zct::ReadPng(Path("b.png"), &back, &err)) << err;
  EXPECT_EQ(back.bgra[3], 255);  // no alpha stored: opaque
  EXPECT_EQ(back.bgra[4], img.bgra[4]);

  WriteFile("fake.png", "this is not a picture");
  EXPECT_FALSE(zct::ReadPng(Path("fake.png"), &back, &err));
  EXPECT_NE(err.find("not a readable PNG"), std::string::npos) << err;
  EXPECT_FALSE(zct::ReadPng(Path("missing.png"), &back, &err));
}

TEST(ParseSize, AcceptsOnlyPositivePairs) {
  int w = 0, h = 0;
  EXPECT_TRUE(zct::ParseSize("640x480", &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(zct::ParseSize("3X5", &w, &h));
  // "0x10" is refused as a width of zero, and the last entry has a width too large for a 32-bit
  // int.
  for (const char* bad : {"", "640", "x480", "640x", "0x10", "-4x4", "10x10x", "axb", "99999999999x2"})
    EXPECT_FALSE(zct::ParseSize(bad, &w, &h)) << bad;
}

}  // namespace
