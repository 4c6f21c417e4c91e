// ZetConv2 on several threads: a frame operation split into row bands.
//
// Opt-in and free of global state.  The caller creates a CThreadTeam, either
// a team of worker threads that it owns or a wrapper around its own executor,
// and hands it the same arguments as the single-threaded call.  Each
// operation gives exactly the bytes of that call, for every band count and
// frame size; only the work is divided.  The objects passed in (scalers,
// filters, overlay managers) are used as their own calls use them: one
// operation at a time per object.  The library starts no thread unless a team
// of more than one thread is created.
#ifndef ZETCONV2_PARALLEL_H
#define ZETCONV2_PARALLEL_H

#include "ZetConv2.h"

extern "C" {
// One unit of work: index runs over 0 .. count - 1 of a Run.
typedef void (*ZC2TaskFunc)(void* taskArg, int index);
// A caller's executor: runs task(taskArg, i) once for every i in 0 .. count - 1,
// in any order and on any of its threads (or all on the calling thread), and
// returns when every call has returned.
typedef void (*ZC2Executor)(void* context, int count, ZC2TaskFunc task, void* taskArg);

// The conversion function families of ZetConv2.h.
typedef void (*ZC2ToYV12Func)(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU,
                              uint8_t* pV, int yStride, int uvStride, int width, int height,
                              int flip);
typedef void (*ZC2FromYV12Func)(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU,
                                const uint8_t* pV, int yStride, int uvStride, int width,
                                int height, int flip);
typedef void (*ZC2Repack16Func)(const uint16_t* src, uint8_t* dst, int width, int height);
}  // extern "C"

// Runs frame operations as row bands.  Not copyable.  One operation at a
// time: calls from several application threads are taken one after another.
class ZC2_API CThreadTeam {
 public:
  // A team of `threads` threads including the caller's: 0 means one per
  // core, and a request beyond the cores this process may run on is cut to
  // them.  Workers spin briefly after each operation, then sleep.  If a
  // worker cannot be started the team works with those that could (Threads()
  // tells); a team of one runs everything on the calling thread.
  explicit CThreadTeam(int threads = 0);
  // Bands run through the caller's executor, expected to run up to
  // `concurrency` tasks at once (values below 1 count as 1).
  CThreadTeam(ZC2Executor executor, void* context, int concurrency);
  ~CThreadTeam();
  CThreadTeam(const CThreadTeam&) = delete;
  CThreadTeam& operator=(const CThreadTeam&) = delete;

  // Threads (or executor tasks) that work at once.
  int Threads() const;
  // Cores this process may run on.
  static int Cores();
  // Bands per operation: 0 (the default) chooses from the frame size and the
  // team, so that small frames stay on few threads; n > 0 forces n bands
  // (capped by the rows there are).  Results do not depend on it.
  void SetBands(int bands);
  int Bands() const;

  // task(taskArg, i) for every i in 0 .. count - 1 on the team; returns when
  // all have returned.
  void Run(int count, ZC2TaskFunc task, void* taskArg);

  // The conversions of ZetConv2.h: pass the function and its arguments.
  // Any function other than the library's own is called once, whole frame.
  void ToYV12(ZC2ToYV12Func fn, const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU,
              uint8_t* pV, int yStride, int uvStride, int width, int height, int flip);
  void FromYV12(ZC2FromYV12Func fn, uint8_t* dst, int dstStride, const uint8_t* pY,
                const uint8_t* pU, const uint8_t* pV, int yStride, int uvStride, int width,
                int height, int flip);
  void Repack16(ZC2Repack16Func fn, const uint16_t* src, uint8_t* dst, int width, int height);
  void RGB24ToRGB32(const uint8_t* src, uint8_t* dst, int width, int height, int flip);

  // The classes' per-frame calls, same arguments and results.
  bool Scale(CNewScale& scaler, const uint8_t* src, uint32_t srcStride, uint8_t* dst);
  bool Resize(CYV12Resampler& resampler, const uint8_t* src, int srcWidth, int srcHeight,
              uint8_t* dst, int dstWidth, int dstHeight);
  int Convert(CCovRGBYV12Resize& resize, const uint8_t* src, uint8_t* dst);
  int DoSpaceFilter(CVideoFilter& filter, uint8_t* frame, int width, int height);
  int DoTempalFilter(CVideoFilter& filter, uint8_t* frame, int width, int height,
                     E_ColorType type);
  bool DoFilter(CDFSFilter& filter, void* frame, int width, int height);
  bool Do(CVideoBgMgr& overlays, void* frame, int index, int width, int height);

  struct Impl;

 private:
  friend class CThreadTeamScratch;  // the team's working memory for one operation
  Impl* m_pImpl;
};

#endif  // ZETCONV2_PARALLEL_H
