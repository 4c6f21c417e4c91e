// The public interface as a client sees it: the installed header and the
// shared library only.  Signatures are checked exactly, so a change to the
// pinned interface fails to compile here.
#include <gtest/gtest.h>

#include <type_traits>

#include "ZetConv2.h"

namespace {

using ToPlanar = void (*)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
using FromPlanar = void (*)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                            int, int);

// These checks run in the compiler and cost nothing at run time. Taking the address also requires
// a single candidate, so adding an overload of a checked name breaks the build as surely as
// changing a parameter.
static_assert(std::is_same<decltype(&GetCpuFeatures), uint32_t (*)(void)>::value, "");
static_assert(std::is_same<decltype(&ZetConv2ProcByOrdinal), void* (*)(int)>::value, "");
static_assert(std::is_same<decltype(&RGB555ToRGB32), void (*)(const uint16_t*, uint8_t*, int, int)>::value, "");
static_assert(std::is_same<decltype(&RGB565ToRGB32), void (*)(const uint16_t*, uint8_t*, int, int)>::value, "");
static_assert(std::is_same<decltype(&RGB24ToRGB32), void (*)(const uint8_t*, uint8_t*, int, int, int)>::value, "");
// The classes' public members, exactly as clients call them.
static_assert(std::is_same<decltype(&CNewScale::Init), bool (CNewScale::*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>::value, "");
static_assert(std::is_same<decltype(&CNewScale::UnInit), void (CNewScale::*)()>::value, "");
static_assert(std::is_same<decltype(&CNewScale::Scale), bool (CNewScale::*)(const uint8_t*, uint32_t, uint8_t*)>::value, "");
static_assert(std::is_same<decltype(&CNewScale::ScaleIV), bool (CNewScale::*)(uint8_t*)>::value, "");
static_assert(std::is_same<decltype(&CYV12Resampler::Resize), bool (CYV12Resampler::*)(const uint8_t*, int, int, uint8_t*, int, int)>::value, "");
// Constructible yet not convertible means the constructor must stay explicit: a bare number may
// not turn into a resampler in a call.
static_assert(std::is_constructible<CYV12Resampler, uint32_t>::value && !std::is_convertible<uint32_t, CYV12Resampler>::value, "");
static_assert(std::is_same<decltype(&CCovRGBYV12Resize::Init), int (CCovRGBYV12Resize::*)(const _VIFHead*, const _VIFHead*, int)>::value, "");
static_assert(std::is_same<decltype(&CCovRGBYV12Resize::Convert), int (CCovRGBYV12Resize::*)(const uint8_t*, uint8_t*)>::value, "");
static_assert(std::is_same<decltype(&CVideoFilter::DoSpaceFilter), int (CVideoFilter::*)(uint8_t*, int, int)>::value, "");
static_assert(std::is_same<decltype(&CVideoFilter::DoTempalFilter), int (CVideoFilter::*)(uint8_t*, int, int, E_ColorType)>::value, "");
static_assert(std::is_same<decltype(&CVideoFilter::ChangeComplexity), void (CVideoFilter::*)(int)>::value, "");
static_assert(std::is_same<decltype(&CVideoFilter::StopFilter), void (CVideoFilter::*)()>::value, "");
static_assert(std::is_constructible<CVideoFilter, int, int>::value, "");
static_assert(std::is_same<decltype(&CDFSFilter::Initial), bool (CDFSFilter::*)(DFS::FilterType, const std::vector<tagBITMAP*>*, int, int)>::value, "");
static_assert(std::is_same<decltype(&CDFSFilter::DoFilter), bool (CDFSFilter::*)(void*, int, int)>::value, "");
// Both ways of making the object are pinned, with a feature word and without arguments.
static_assert(std::is_constructible<CDFSFilter, uint32_t>::value && std::is_default_constructible<CDFSFilter>::value, "");
static_assert(std::is_same<decltype(&CVideoBgMgr::Initial), bool (CVideoBgMgr::*)(const std::vector<tagBITMAP*>*, int, int)>::value, "");
static_assert(std::is_same<decltype(&CVideoBgMgr::Do), bool (CVideoBgMgr::*)(void*, int, int, int)>::value, "");
// Clients fill this header as plain memory, so the three fields must stay at bytes 0, 4 and 8.
static_assert(offsetof(_VIFHead, nFormat) == 0 && offsetof(_VIFHead, nWidth) == 4 && offsetof(_VIFHead, nHeight) == 8, "");
static_assert(static_cast<int>(E_ColorType_YV12) == 4, "");
// The platform's record: 20 bytes of fields, then the pointer at its alignment.
static_assert(offsetof(tagBITMAP, bmBits) == (sizeof(void*) == 8 ? 24 : 20) &&
                  sizeof(tagBITMAP) == offsetof(tagBITMAP, bmBits) + sizeof(void*),
              "platform bitmap layout");

struct OrdinalCase {
  int ordinal;
  void* fn;
};

// Ordinals 101 to 121 are covered without a gap, and the neighbours on both sides must give null.
TEST(PublicInterface, OrdinalsResolveToTheNamedFunctions) {
  // Table order is ordinal order, so entries must not be rearranged: RGB555ToYV12 at index 5 is
  // expected at 109, and its counterpart YV12ToRGB555 in the other table at 118.
  const ToPlanar toPlanar[] = {MMXUYVYToYV12, MMXYUY2ToYV12, XRGBToYV12,     RGBXToYV12,
                               XBGRToYV12,    RGB555ToYV12,  RGB565ToYV12,   MMXRGB32ToYV12,
                               MMXRGB24ToYV12};
  const FromPlanar fromPlanar[] = {MMXYV12ToUYVY, MMXYV12ToYUY2,  YV12ToXRGB,     YV12ToRGBX,    YV12ToXBGR,
                                   YV12ToRGB555,  YV12ToRGB565,   MMXYV12ToRGB32, MMXYV12ToRGB24};
  // The two runs of nine meet: i = 8 checks 112 in the first and 121 in the second.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(ZetConv2ProcByOrdinal(104 + i), reinterpret_cast<void*>(toPlanar[i])) << 104 + i;
    EXPECT_EQ(ZetConv2ProcByOrdinal(113 + i), reinterpret_cast<void*>(fromPlanar[i])) << 113 + i;
  }
  // These three have signatures of their own and cannot go into the tables.
  EXPECT_EQ(ZetConv2ProcByOrdinal(101), reinterpret_cast<void*>(RGB555ToRGB32));
  EXPECT_EQ(ZetConv2ProcByOrdinal(102), reinterpret_cast<void*>(RGB565ToRGB32));
  EXPECT_EQ(ZetConv2ProcByOrdinal(103), reinterpret_cast<void*>(RGB24ToRGB32));
  EXPECT_EQ(ZetConv2ProcByOrdinal(100), nullptr);
  EXPECT_EQ(ZetConv2ProcByOrdinal(122), nullptr);
}

// Holds on whatever processor runs the test, because it checks only which bits may be set and not
// which ones are.
TEST(PublicInterface, ProcessorWordUsesOnlyTheFourBits) {
  const uint32_t w = GetCpuFeatures();
  // Clears bits 0 to 3; anything left over would be a bit clients do not know.
  EXPECT_EQ(w & ~15u, 0u);
  // Compares bit 1 with bit 2, so a word of 7 or 1 passes and 3 would fail.
  EXPECT_EQ((w >> 1) & 1u, (w >> 2) & 1u);  // 2 and 4 come together
}

TEST(PublicInterface, RoundTripThroughPlanarKeepsGreyLevels) {
  // A flat grey picture survives RGB32 -> planar -> RGB32 within a step or two.
  const int w = 34, h = 18;
  // back starts at zero, so a colour byte the conversion never writes is at least 16 away from the
  // level and fails the check below.
  std::vector<uint8_t> rgb(w * h * 4), back(w * h * 4, 0);
  // Each chroma plane has half the width and half the height, here 17 x 9 samples for 34 x 18
  // pixels. This also makes the chroma stride w / 2 in the calls below.
  std::vector<uint8_t> y(w * h), u((w / 2) * (h / 2)), v((w / 2) * (h / 2));
  for (int level : {16, 128, 235}) {
    for (int i = 0; i < w * h; ++i) {
      // The three colour bytes are equal, so their order within the pixel cannot affect the
      // result.
      rgb[i * 4] = rgb[i * 4 + 1] = rgb[i * 4 + 2] = static_cast<uint8_t>(level);
      rgb[i * 4 + 3] = 255;
    }
    MMXRGB32ToYV12(rgb.data(), w * 4, y.data(), u.data(), v.data(), w, w / 2, w, h, 0);
    MMXYV12ToRGB32(back.data(), w * 4, y.data(), u.data(), v.data(), w, w / 2, w, h, 0);
    for (int i = 0; i < w * h * 4; ++i) {
      // The fourth byte of a pixel is no colour, and the test makes no demand on it.
      if (i % 4 == 3) continue;
      // Both conversions round, hence the tolerance: a level of 16 may come back as 13 to 19.
      // ASSERT stops at the first bad byte instead of reporting thousands.
      ASSERT_NEAR(back[i], level, 3) << "level " << level << " byte " << i;
    }
  }
}

}  // namespace
