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

// Processor-feature word: 1 = MMX, 2 and 4 = SSE, 8 = SSE2.  On arm64 it is
// 15, as on an x86 with SSE2 (the vector kernels run on Advanced SIMD there);
// on processors without vector kernels it is 0.
ZC2_API uint32_t GetCpuFeatures(void);

// Forcing the instruction level of one object.  The classes take a feature
// word (CNewScale, CYV12Resampler, CCovRGBYV12Resize, CDFSFilter,
// CVideoBgMgr) or an accel value (CVideoFilter).  Its bits 1, 4 and 8 keep
// choosing the variant, that is the behaviour; bits 16 .. 19 choose the
// instructions that compute it.  OR one value below into the word, e.g.
// CDFSFilter(GetCpuFeatures() | E_CpuLevel_128).  A level above what the
// processor runs is lowered to the best it runs.  E_CpuLevel_Plain runs the
// plain functions in every stage, as a word of 0 does; the 128-, 256- and
// 512-bit levels give the same bytes as the best level for every variant.
enum E_CpuLevel : uint32_t {
  E_CpuLevel_Best = 0x00000,   // the best level this processor runs (default)
  E_CpuLevel_Plain = 0x10000,  // no vector instructions
  E_CpuLevel_128 = 0x20000,    // vectors of at most 128 bits (SSE2, SSSE3)
  E_CpuLevel_256 = 0x30000,    // vectors of at most 256 bits (AVX2)
  E_CpuLevel_512 = 0x40000,    // vectors of at most 512 bits (AVX-512)
  E_CpuLevel_Mask = 0xF0000,
};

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

// The thread team of ZetConv2Parallel.h: runs the classes' per-frame calls
// as row bands.
class CThreadTeam;

// ---------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------
// Packed-picture scaler for 1, 3 or 4 bytes per pixel: a separable two-tap
// filter in 6-bit fixed point.  Works on sizes rounded down to multiples of 4:
// after Init(sw, sh, dw, dh, n) each Scale reads (sh & ~3) rows of (sw & ~3)
// pixels and writes (dh & ~3) rows of (dw & ~3) pixels, rows n * (dw & ~3)
// bytes apart.  Exception: n = 1 with 80 x 60 -> 40 x 28..31 and a stride of
// at most 80 takes a 2 x 2 box path that writes min(30, dh) rows of 40 bytes.
// Both weights of a tap pair are truncated, so at a ratio that is not a whole
// number they may sum to 63 of 64: that is the defined result, a flat picture
// comes out 1-3 % darker in a fine grid (flat 128 -> 124 / 126 / 128, white
// -> 247 / 251 / 255).  Whole-number ratios copy pixels exactly.  For pictures
// people look at, the 4-tap CYV12Resampler keeps flat areas flat.
// Objects own their buffer: copying is refused, moving transfers it.
// Vector passes need the feature word's SSE2 bit (8); the default word is
// GetCpuFeatures().  E_CpuLevel_* bits force a level.
class ZC2_API CNewScale {
 public:
  CNewScale();
  explicit CNewScale(uint32_t cpuFeatures);
  ~CNewScale();
  CNewScale(const CNewScale&) = delete;
  CNewScale& operator=(const CNewScale&) = delete;
  CNewScale(CNewScale&& other) noexcept;
  CNewScale& operator=(CNewScale&& other) noexcept;

  // False (object Empty) for bytes per pixel other than 1, 3, 4 (low three
  // bits), for sizes whose buffer would overflow, or when allocation fails.
  bool Init(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
            uint32_t bytesPerPixel);
  void UnInit();
  // False, writing nothing, for null pointers or an Empty object.
  bool Scale(const uint8_t* src, uint32_t srcStride, uint8_t* dst);
  // The passes on the picture of the last Scale (zeros before the first),
  // for n = 1, 3 and 4; false on an Empty object or one set up for another n.
  bool ScaleI(uint8_t* dst);
  bool ScaleIII(uint8_t* dst);
  bool ScaleIV(uint8_t* dst);

 private:
  typedef void (*PassFunc)(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                           const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                           size_t outStride);
  typedef void (*PointFunc)(const uint8_t* row, uint32_t width, const uint32_t* pos, uint32_t count,
                            uint8_t* out, uint8_t* keep);

  friend class CThreadTeam;
  int16_t Sinxx(float x);
  bool _Resample(uint8_t* dst, const uint8_t* src, size_t srcStride);
  void _PointRows(const uint8_t* src, size_t srcStride, uint8_t* dst, uint8_t* keep);
  // Row ranges for bands: point-sampled output rows [i0, i1); source rows
  // [r0, r1) into the padded lines (with the padding lines next to them);
  // the strips of output rows [o0, o1) through the intermediate `mid`.
  void _PointRowRange(const uint8_t* src, size_t srcStride, uint8_t* dst, uint8_t* keep, uint32_t i0,
                      uint32_t i1);
  void _CopySourceRows(const uint8_t* src, size_t srcStride, uint32_t r0, uint32_t r1);
  void _StripRows(uint8_t* dst, uint32_t o0, uint32_t o1, uint8_t* mid);
  size_t _MidBytes() const;
  uint32_t _StripHeight() const;
  void _Reset();

  uint8_t* m_pBuffer;        // working buffer, owned
  uint8_t* m_pMid;           // intermediate of a strip of rows, transposed
  uint16_t* m_pRowWeight;    // two per destination row
  uint32_t* m_pRowPos;
  uint16_t* m_pColWeight;    // two per destination column
  uint32_t* m_pColPos;
  uint32_t m_nSrcWidth;      // rounded down to a multiple of 4
  uint32_t m_nSrcHeight;
  uint32_t m_nDstWidth;
  uint32_t m_nDstHeight;
  uint32_t m_nBpp;
  float m_fVRatio;
  float m_fHRatio;
  uint32_t m_nDstHeightGiven;  // unrounded, bounds the box path
  PassFunc m_pfnPass;
  // Set when every weight in use is (64, 0): each output pixel is a source
  // pixel, gathered straight from the caller's rows, and the working buffer
  // keeps the last result instead of a copy of the source.
  PointFunc m_pfnPoint;
  uint32_t m_nPointStep;     // column step of the positions (1, 2) or 0
  uint8_t* m_pResult;
  uint32_t m_nCpuFeatures;  // the constructor's word: chooses the kernels' level
  uint8_t* m_pRowPlan;       // n = 1 row form of the passes (AVX2), or null
};

class CNewScale;

// Video format record of CCovRGBYV12Resize.  Format codes: 0 packed 24-bit
// (rows 3 x width rounded up to a multiple of 4 apart), 1 packed 32-bit,
// 9 planar 4:2:0 in one block (Y, then two quarter planes, rows one plane
// width apart).
struct _VIFHead {
  int32_t nFormat;
  int32_t nWidth;
  int32_t nHeight;
};

// Resizes a planar 4:2:0 frame in one block (Y w x h, then two (w/2) x (h/2)
// planes) with a separable 4-tap cubic filter (2-tap linear at the edges).
// Sizes must be positive and even; the destination at most 2000 x 1500.
class ZC2_API CYV12Resampler {
 public:
  // One plane: rows exactly one plane width apart; scratch holds sh x dw bytes.
  typedef bool (*PlaneFunc)(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst,
                            int dstWidth, int dstHeight, uint8_t* scratch);

  CYV12Resampler();                               // variant from the processor
  // 8 -> SSE2, else 1 -> MMX (at most 128-bit), else plain; E_CpuLevel_* bits
  // force a level.
  explicit CYV12Resampler(uint32_t cpuFeatures);
  ~CYV12Resampler();
  CYV12Resampler(const CYV12Resampler&) = delete;
  CYV12Resampler& operator=(const CYV12Resampler&) = delete;
  CYV12Resampler(CYV12Resampler&& other) noexcept;
  CYV12Resampler& operator=(CYV12Resampler&& other) noexcept;

  bool Resize(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth,
              int dstHeight);

 private:
  friend class CThreadTeam;
  uint8_t* m_pScratch;
  int32_t m_nScratchSize;
  PlaneFunc m_pfnResamplePlane;
};

// Resizes frames of one format (code 0, 1 or 9 of _VIFHead) from the source
// record's size to the destination record's; the format is kept.  Packed
// destinations have rows of (width rounded down to a multiple of 4) pixels.
// The feature word (default GetCpuFeatures()) goes to the scaler and the
// resampler it holds.
class ZC2_API CCovRGBYV12Resize {
 public:
  CCovRGBYV12Resize();
  explicit CCovRGBYV12Resize(uint32_t cpuFeatures);
  ~CCovRGBYV12Resize();
  CCovRGBYV12Resize(const CCovRGBYV12Resize&) = delete;
  CCovRGBYV12Resize& operator=(const CCovRGBYV12Resize&) = delete;
  CCovRGBYV12Resize(CCovRGBYV12Resize&& other) noexcept;
  CCovRGBYV12Resize& operator=(CCovRGBYV12Resize&& other) noexcept;

  // 1 when the source format code is accepted, else 0.
  int Init(const _VIFHead* srcHead, const _VIFHead* dstHead, int unused);
  // 1 when dst was written, else 0.
  int Convert(const uint8_t* src, uint8_t* dst);

 private:
  friend class CThreadTeam;
  int32_t m_nBytesPerPixel;
  int32_t m_nSrcWidth;
  int32_t m_nSrcHeight;
  int32_t m_nDstWidth;
  int32_t m_nDstHeight;
  CNewScale* m_pScale;
  int32_t m_nLastFormat;
  int32_t m_nLastSrcWidth;
  int32_t m_nLastSrcHeight;
  int32_t m_nLastDstWidth;
  int32_t m_nLastDstHeight;
  CYV12Resampler m_Resampler;
  uint32_t m_nCpuFeatures;  // for the scaler
};

// ---------------------------------------------------------------------------
// Noise reduction
// ---------------------------------------------------------------------------
// Colour layout of the temporal filter's frames.  Only planar 4:2:0 (4) is
// accepted: luma w x h, then two (w/2) x (h/2) chroma planes at bytes w*h and
// (w*h*5)/4, rows exactly their width apart.
enum E_ColorType { E_ColorType_YV12 = 4 };

// Block motion vector in luma pixels: the block at (bx, by) matches the
// reference block at (bx + x, by + y).
struct S_MV {
  int16_t x;
  int16_t y;
};

// The planes of one stored picture (pV at byte w*h, pU at byte (w*h*5)/4).
struct PictureInfo {
  uint8_t* pY;
  uint8_t* pU;
  uint8_t* pV;
};

// Spatial (3 x 3 conditional smoother) and motion-compensated temporal noise
// filter for planar 4:2:0 frames in one contiguous block.  The temporal output
// is one frame late.  accel != 0 selects the accelerated kernel set (same
// results as the plain set), accel = 0 the plain set in every stage; the
// E_CpuLevel_* bits of a non-zero accel force the level of the accelerated
// set.  Not copyable: the object owns its buffers.
class ZC2_API CVideoFilter {
 public:
  CVideoFilter(int accel, int complexity);
  ~CVideoFilter();
  CVideoFilter(const CVideoFilter&) = delete;
  CVideoFilter& operator=(const CVideoFilter&) = delete;

  void ChangeComplexity(int complexity);
  void StopFilter();
  // In place; 0 for a null frame, otherwise 1.
  int DoSpaceFilter(uint8_t* frame, int width, int height);
  // 1 when frame now holds the previous frame, filtered; 0 when untouched.
  int DoTempalFilter(uint8_t* frame, int width, int height, E_ColorType type);

 protected:
  typedef int (*PfnCalcSad)(uint8_t*, uint8_t*, int, int);
  typedef int (*PfnTFOneBlock2)(uint8_t*, uint8_t*, int, int);
  typedef int (*PfnTFOneChrBlock2)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, int, int);
  typedef int (*PfnTFOneBlock3)(uint8_t*, uint8_t*, uint8_t*, int, int);
  typedef int (*PfnTFOneChrBlock3)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, int,
                                   int);

  int InitFilter(int width, int height, E_ColorType type);
  PictureInfo* InitPicInfo(uint8_t* buffer);
  // One run of `count` (at most six) interior pixels of a row, left to right.
  void SpaceFilter(uint8_t* p, int stride, int count = 6);

  static int CalcBlockSad(uint8_t* a, uint8_t* b, int strideA, int strideB);
  static int MMXCalcBlockSad8x8(uint8_t* a, uint8_t* b, int strideA, int strideB);
  int BlockMotionEst(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef, S_MV* mv, int atLeft,
                     int atTop, int atRight, int atBottom);
  void FrameMotionEst(PictureInfo* cur, PictureInfo* ref, S_MV* field);
  void FrameMotionEst2(PictureInfo* cur, PictureInfo* ref, S_MV* field, S_MV* guide);

  void TempalFilter(PictureInfo* prev, PictureInfo* cur, PictureInfo* next);
  static int TFOneBlock2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef);
  static int TFOneChrBlock2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                            int strideCur, int strideRef);
  static int TFOneBlock3(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur, int strideRef);
  static int TFOneChrBlock3(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                            uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef);
  static int MMXTFOneBlock2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef);
  static int MMXTFOneChrBlock2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                               int strideCur, int strideRef);
  static int MMXTFOneBlock3(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur,
                            int strideRef);
  static int MMXTFOneChrBlock3(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                               uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef);

  PfnCalcSad m_pfnCalcSad;
  PfnTFOneBlock2 m_pfnTFOneBlock2;
  PfnTFOneChrBlock2 m_pfnTFOneChrBlock2;
  PfnTFOneBlock3 m_pfnTFOneBlock3;
  PfnTFOneChrBlock3 m_pfnTFOneChrBlock3;
  S_MV* m_pMvBack;
  S_MV* m_pMvFwd;
  uint8_t* m_pBuf0;
  uint8_t* m_pBuf1;
  uint8_t* m_pBuf2;
  PictureInfo* m_pPicPrev;
  PictureInfo* m_pPicCur;
  PictureInfo* m_pPicNext;
  E_ColorType m_eColorType;
  int32_t m_nFrameCount;
  int32_t m_nWidth;
  int32_t m_nHeight;
  int32_t m_nFrameSize;
  int32_t m_bInited;
  int32_t m_bAccel;
  int32_t m_nComplexity;

 private:
  friend class CThreadTeam;
  void _ReleaseBuffers();
  // TempalFilter over block rows [rowBegin, rowEnd): each block row is
  // searched and filtered on its own (see video_filter.cpp).
  void _TempalRows(PictureInfo* prev, PictureInfo* cur, PictureInfo* next, int rowBegin, int rowEnd);
  // DoTempalFilter, its copies and block rows spread over `team` when given.
  int _DoTempal(uint8_t* frame, int width, int height, E_ColorType type, CThreadTeam* team);
  // FrameMotionEst2 over block rows [rowBegin, rowEnd); a null guide searches every block.
  void _MotionEstRows(PictureInfo* cur, PictureInfo* ref, S_MV* field, S_MV* guide, int rowBegin,
                      int rowEnd);
};

// ---------------------------------------------------------------------------
// Effects
// ---------------------------------------------------------------------------
namespace DFS {
enum FilterType : int {  // fixed type: any int value (e.g. -1) may be passed and refused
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

// Applies one of thirteen mask-driven effects (DFS::FilterType 1..13; 0 is
// none) to a 32-bit frame in place.  Initial() copies the masks (32-bit
// pictures of width x height) and picks the per-frame function from the
// processor-feature word; DoFilter() rescales the masks from those copies
// whenever the frame size changes.  Frames are width x height pixels, rows
// contiguous, in the masks' row order.  Not copyable: the object owns its
// blocks and its scaler.
//
// Each type has a plain function and named variants (MMX = 1, SSE = 4,
// SSE2 = 8; the last one the word allows wins, so x86-64 runs SSE2 where a
// type has it).  For types 1, 12 and 13 the named variants are defined to
// give other colour bytes than the plain form: type 1's MMX and SSE2 variants
// apply the curves only and never read the mask; type 12's screen rounds
// differently (at most 1 apart); type 13's first two steps use integer
// weights (the plain result or one less).  Every other type's variants give
// the plain colour bytes; the fourth byte has rules of its own per type.  Each
// named variant's vector implementations give exactly that variant's bytes.
class ZC2_API CDFSFilter {
 public:
  CDFSFilter();                               // probes the processor
  // Uses this feature word instead; its E_CpuLevel_* bits force a level.
  explicit CDFSFilter(uint32_t cpuFeatures);
  ~CDFSFilter();
  CDFSFilter(const CDFSFilter&) = delete;
  CDFSFilter& operator=(const CDFSFilter&) = delete;

  // True at once when type is already selected.  False for sizes below 64 or
  // too large, a null list, a type outside 0..13 or not available, a mask
  // count other than the type's (type 0: at most 4), a null or oversized mask,
  // or an allocation failure; failures after the list check leave no masks.
  bool Initial(DFS::FilterType type, const std::vector<tagBITMAP*>* masks, int width, int height);
  // False, frame untouched, for a null frame, sizes <= 0 or too large, or a
  // failed rescale.  Type 0 leaves the frame untouched and returns true.
  bool DoFilter(void* frame, int width, int height);

 private:
  friend class CThreadTeam;
  // DoFilter, the effect spread over `team` when given.
  bool _DoFilter(void* frame, int width, int height, CThreadTeam* team);
  bool _CreateNewCurMaskBuffer(int width, int height);
  void _ReleaseCurMaskBitmap();
  void _ReleaseSrcMaskBitmap();
  void _DropMasks();

  DFS::FrameFunc m_pfnFilter;
  DFS::InitFunc m_pfnInit;
  uint32_t m_nCpuFlags;
  int32_t m_nMaskCount;
  uint8_t** m_ppSrcMask;       // m_nMaskCount pointers into one 4096-aligned block
  DFS::MaskPlanes* m_pCurMask; // four planes of one 4096-aligned block
  DFS::FilterType m_eType;
  int32_t m_nSrcWidth;
  int32_t m_nSrcHeight;
  int32_t m_nCurWidth;
  int32_t m_nCurHeight;
  CNewScale* m_pScale;
};

// ---------------------------------------------------------------------------
// Overlays
// ---------------------------------------------------------------------------
// Blends one of a list of premultiplied 32-bit overlays (blue, green, red,
// alpha) onto a 32-bit frame in place; the overlay is read bottom-up.  The
// overlays are copied by Initial() and rescaled from those copies whenever the
// frame size changes.  Not copyable: the object owns its blocks and scaler.
// The feature word (default GetCpuFeatures()) chooses the blend's and the
// scaler's level as for CNewScale.
class ZC2_API CVideoBgMgr {
 public:
  CVideoBgMgr();
  explicit CVideoBgMgr(uint32_t cpuFeatures);
  ~CVideoBgMgr();
  CVideoBgMgr(const CVideoBgMgr&) = delete;
  CVideoBgMgr& operator=(const CVideoBgMgr&) = delete;

  // False (overlays kept) for sizes below 16 or too large.  A null list
  // empties the object and returns true.  False, object empty, for a null or
  // oversized bitmap or an allocation failure.
  bool Initial(const std::vector<tagBITMAP*>* list, int width, int height);
  // Blends overlay index % count.  False, frame untouched, for a null frame,
  // index < 0, sizes <= 0 or too large, or a failed rescale; true and
  // untouched when no overlays are held.
  bool Do(void* frame, int index, int width, int height);

 private:
  friend class CThreadTeam;
  // Do, the blend spread over `team` when given.
  bool _DoOn(void* frame, int index, int width, int height, CThreadTeam* team);
  void _Do(void* frame, int width, int height, uint8_t* overlay);
  bool _CreateNewCurMaskBuffer(int width, int height);
  void _ReleaseCurMaskBitmap();
  void _ReleaseSrcMaskBitmap();

  int32_t m_nCount;
  uint8_t** m_ppSrc;
  uint8_t** m_ppCur;  // held with rows reversed, in the order the blend reads them
  int32_t m_nSrcWidth;
  int32_t m_nSrcHeight;
  int32_t m_nCurWidth;
  int32_t m_nCurHeight;
  CNewScale* m_pScale;
  uint32_t m_nCpuFeatures;
};

#endif  // ZETCONV2_H
