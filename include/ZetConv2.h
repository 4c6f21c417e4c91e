// ZetConv2: frame conversion, scaling, noise reduction, effects and overlays
// for live video.  One shared library, libZetConv2.so.
//
// Pixel formats are named by their bytes in memory order: RGB32 is blue,
// green, red, fourth byte.  Planar 4:2:0 ("YV12" in names) is three planes
// given as separate pointers Y, U (Cb), V (Cr).
#ifndef ZETCONV2_H
#define ZETCONV2_H

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(ZC2_BUILDING)
#define ZC2_API __attribute__((visibility("default")))
#else
#define ZC2_API
#endif

// Carrier of masks and overlays: a stand-in for the platform bitmap record.
// Of it, bmWidth, bmHeight, bmBitsPixel and bmBits are read.
struct tagBITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};
typedef tagBITMAP BITMAP;

// ---------------------------------------------------------------------------
// Library frame and the conversion functions
// ---------------------------------------------------------------------------
extern "C" {

// Processor-feature word: 1 = MMX, 2 and 4 = SSE, 8 = SSE2.
ZC2_API uint32_t GetCpuFeatures(void);

// The conversion function of ordinal 101 .. 121, nullptr for any other value.
ZC2_API void* ZetConv2ProcByOrdinal(int ordinal);

// Packed -> planar 4:2:0.  flip != 0: the packed picture is stored bottom-up.
// Sizes <= 0 touch nothing; odd sizes give ceil(w/2) x ceil(h/2) chroma.
ZC2_API void XRGBToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                        int yStride, int uvStride, int width, int height, int flip);
ZC2_API void RGBXToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                        int yStride, int uvStride, int width, int height, int flip);
ZC2_API void XBGRToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                        int yStride, int uvStride, int width, int height, int flip);
ZC2_API void RGB555ToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                          int yStride, int uvStride, int width, int height, int flip);
ZC2_API void RGB565ToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                          int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXRGB32ToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                            int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXRGB24ToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                            int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXUYVYToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                           int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXYUY2ToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU, uint8_t* pV,
                           int yStride, int uvStride, int width, int height, int flip);

// Planar 4:2:0 -> packed.
ZC2_API void MMXYV12ToUYVY(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                           const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXYV12ToYUY2(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                           const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void YV12ToXRGB(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                        const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void YV12ToRGBX(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                        const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void YV12ToXBGR(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                        const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void YV12ToRGB555(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                          const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void YV12ToRGB565(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                          const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXYV12ToRGB32(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                            const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
ZC2_API void MMXYV12ToRGB24(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                            const uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);

// Repacking to RGB32.
ZC2_API void RGB555ToRGB32(const uint16_t* src, uint8_t* dst, int width, int height);
ZC2_API void RGB565ToRGB32(const uint16_t* src, uint8_t* dst, int width, int height);
ZC2_API void RGB24ToRGB32(const uint8_t* src, uint8_t* dst, int width, int height, int flip);

}  // extern "C"

// ---------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------
// @@SCALE_NEWSCALE@@ (CNewScale)

// @@SCALE_RESIZE@@ (_VIFHead, CYV12Resampler, CCovRGBYV12Resize)

// ---------------------------------------------------------------------------
// Noise reduction
// ---------------------------------------------------------------------------
// @@DENOISE@@ (E_ColorType, S_MV, PictureInfo, CVideoFilter)

// ---------------------------------------------------------------------------
// Effects
// ---------------------------------------------------------------------------
namespace DFS {
enum FilterType {
  FilterNone = 0,
  Filter1 = 1, Filter2, Filter3, Filter4, Filter5, Filter6, Filter7,
  Filter8, Filter9, Filter10, Filter11, Filter12, Filter13
};
// The four planes handed to a per-frame function: masks first, then scratch.
struct MaskPlanes {
  uint8_t* planes[4];
};
typedef void (*FrameFunc)(uint8_t* frame, int width, int height, MaskPlanes* planes);
typedef void (*InitFunc)(int width, int height, MaskPlanes* planes);
}  // namespace DFS

// @@EFFECTS@@ (CDFSFilter)

// ---------------------------------------------------------------------------
// Overlays
// ---------------------------------------------------------------------------
// @@OVERLAY@@ (CVideoBgMgr)

#endif  // ZETCONV2_H
