// Planar cubic resampler: kernel tables, positions, the plain plane function
// (the definition of the results), the driver of the vector variants and the
// CYV12Resampler object.

#include <climits>
#include <cstring>
#include <new>

#include "ZetConv2.h"
#include "frame/byte_order.h"
#include "frame/cpu.h"
#include "frame/memory.h"
#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace {

struct CubicTable {
  int32_t v[kCubicTableSize];
};

// k(x) of the cubic convolution with parameter a, evaluated exactly as
// written for each table (one rounding per double operation).
CubicTable BuildReduction() {
  CubicTable t;
  for (int i = 0; i < kCubicTableSize; ++i) {
    const double x = i / 1024.0;
    const double k = x < 1.0 ? ((1.15 * x - 2.15) * x) * x + 1.0
                             : ((-0.85 * x + 4.25) * x - 6.8) * x + 3.4;
    t.v[i] = static_cast<int32_t>(k * 16384.0);
  }
  return t;
}

CubicTable BuildEnlargement() {
  CubicTable t;
  for (int i = 0; i < kCubicTableSize; ++i) {
    const double x = i / 1024.0;
    const double k = x < 1.0 ? ((1.35 * x - 2.35) * x) * x + 1.0
                             : ((-0.65 * x + 3.25) * x - 5.2) * x + 2.6;
    t.v[i] = static_cast<int32_t>(k * 16384.0);
  }
  return t;
}

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

bool PlaneArgsValid(const uint8_t* src, int sw, int sh, const uint8_t* dst, int dw, int dh,
                    const uint8_t* scratch) {
  return src && dst && scratch && sw > 0 && sh > 0 && dw > 0 && dh > 0 &&
         dw <= kResampleMaxWidth && dh <= kResampleMaxHeight;
}

// One destination sample of either filter along a line of n samples.  Taps
// outside the line read the nearest edge sample.
inline uint8_t LinearTap(const uint8_t* line, size_t step, int n, int p, int f) {
  const int a = line[static_cast<size_t>(p) * step];
  const int b = line[static_cast<size_t>(ClampIndex(p + 1, n)) * step];
  return Clamp255(((1024 - f) * a + f * b) >> 10);
}

inline uint8_t CubicTap(const uint8_t* line, size_t step, int n, int p, int f, const int32_t* k) {
  const int a = line[static_cast<size_t>(ClampIndex(p - 1, n)) * step];
  const int b = line[static_cast<size_t>(p) * step];
  const int c = line[static_cast<size_t>(ClampIndex(p + 1, n)) * step];
  const int d = line[static_cast<size_t>(ClampIndex(p + 2, n)) * step];
  return Clamp255((a * k[f + 1023] + b * k[f] + c * k[1023 - f] + d * k[2047 - f]) >> 14);
}

inline bool IsEdge(int i, const ResampleAxis& axis) {
  return i < axis.edge || i >= axis.dstSize - axis.edge;
}

}  // namespace

const int32_t* CubicReductionTable() {
  static const CubicTable table = BuildReduction();
  return table.v;
}

const int32_t* CubicEnlargementTable() {
  static const CubicTable table = BuildEnlargement();
  return table.v;
}

void BuildResampleAxis(int srcSize, int dstSize, ResampleAxis* axis) {
  const float ratio = static_cast<float>(static_cast<double>(dstSize) / srcSize);
  axis->dstSize = dstSize;
  axis->edge = static_cast<int32_t>(ratio + 0.9999);
  axis->kernel = ratio > 1.0f ? CubicEnlargementTable() : CubicReductionTable();
  // s = float(double(i + 0.5) / ratio - 0.5 + 0.0001), p = trunc(s),
  // f = trunc((s - p) * 1024).  The vector form does the same IEEE
  // operations four at a time.
  int i = 0;
#ifdef ZC_HAVE_SIMD
  if (BestSimdLevel() != SimdLevel::kPlain) i = BuildResampleAxis_SSE2(ratio, dstSize, axis);
#endif
  for (; i < dstSize; ++i) {
    const float t = static_cast<float>(i + 0.5);
    const float s = static_cast<float>(static_cast<double>(t) / ratio - 0.5 + 0.0001);
    const int32_t p = static_cast<int32_t>(s);
    axis->pos[i] = p;
    axis->frac[i] = static_cast<int32_t>((s - static_cast<float>(p)) * 1024.0f);
  }
}

bool ResamplePlane(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh,
                   uint8_t* scratch) {
  if (!PlaneArgsValid(src, sw, sh, dst, dw, dh, scratch)) return false;
  ResampleAxis ax, ay;
  BuildResampleAxis(sw, dw, &ax);
  BuildResampleAxis(sh, dh, &ay);

  for (int r = 0; r < sh; ++r) {
    const uint8_t* line = src + static_cast<size_t>(r) * sw;
    uint8_t* mid = scratch + static_cast<size_t>(r) * dw;
    for (int x = 0; x < dw; ++x) {
      mid[x] = IsEdge(x, ax) ? LinearTap(line, 1, sw, ax.pos[x], ax.frac[x])
                             : CubicTap(line, 1, sw, ax.pos[x], ax.frac[x], ax.kernel);
    }
  }
  for (int y = 0; y < dh; ++y) {
    uint8_t* out = dst + static_cast<size_t>(y) * dw;
    const bool edge = IsEdge(y, ay);
    for (int x = 0; x < dw; ++x) {
      const uint8_t* column = scratch + x;
      out[x] = edge ? LinearTap(column, dw, sh, ay.pos[y], ay.frac[y])
                    : CubicTap(column, dw, sh, ay.pos[y], ay.frac[y], ay.kernel);
    }
  }
  return true;
}

namespace {
inline int PlanWeight(const ResampleHPlan* plan, int i, int tap) {
  const int h = (i >> 2) & 1, j = i & 3;
  return plan->weights[i >> 3][(tap >> 1) * 16 + h * 8 + 2 * j + (tap & 1)];
}

inline void SetColumn(ResampleHPlan* plan, int i, int32_t offset, const int16_t* w) {
  plan->offset[i] = offset;
  int16_t* pair = &plan->weights[i >> 3][((i >> 2) & 1) * 8 + 2 * (i & 3)];
  pair[0] = w[0];
  pair[1] = w[1];
  pair[16] = w[2];
  pair[17] = w[3];
}
inline uint32_t PackPair(int lo, int hi) {
  return static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
         (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

// Weights as the word pairs of the plan: taps 0,1 and taps 2,3.
inline void SetColumnPairs(ResampleHPlan* plan, int i, int32_t offset, uint32_t w01,
                           uint32_t w23) {
  plan->offset[i] = offset;
  int16_t* pair = &plan->weights[i >> 3][((i >> 2) & 1) * 8 + 2 * (i & 3)];
  pair[0] = static_cast<int16_t>(w01 & 0xFFFF);
  pair[1] = static_cast<int16_t>(w01 >> 16);
  pair[16] = static_cast<int16_t>(w23 & 0xFFFF);
  pair[17] = static_cast<int16_t>(w23 >> 16);
}

// The four-tap weights of every fraction 0 .. 1023 as word pairs.
struct PairedCubic {
  uint32_t w01[1024];
  uint32_t w23[1024];
};

PairedCubic BuildPaired(const int32_t* k) {
  PairedCubic t;
  for (int f = 0; f < 1024; ++f) {
    t.w01[f] = PackPair(k[f + 1023], k[f]);
    t.w23[f] = PackPair(k[1023 - f], k[2047 - f]);
  }
  return t;
}

const PairedCubic& PairedFor(const int32_t* kernel) {
  static const PairedCubic reduction = BuildPaired(CubicReductionTable());
  static const PairedCubic enlargement = BuildPaired(CubicEnlargementTable());
  return kernel == CubicEnlargementTable() ? enlargement : reduction;
}

// Four-tap column i at offset for fraction f (0 .. 1023 everywhere but in
// edge columns; the direct lookups cover any other).
inline void SetCubicColumn(ResampleHPlan* plan, const PairedCubic& paired, const int32_t* k,
                           int i, int32_t offset, int f) {
  if (f >= 0 && f < 1024) {
    SetColumnPairs(plan, i, offset, paired.w01[f], paired.w23[f]);
  } else {
    SetColumnPairs(plan, i, offset, PackPair(k[f + 1023], k[f]),
                   PackPair(k[1023 - f], k[2047 - f]));
  }
}
}  // namespace

void SetResampleColumn(ResampleHPlan* plan, int i, int32_t offset, const int16_t* w) {
  SetColumn(plan, i, offset, w);
}

namespace {
// Whether columns first .. first + count - 1 have all their taps inside the
// 16 bytes from o, and those bytes inside the row.
bool InWindow(const ResampleHPlan* plan, int first, int count, int o, int rowLength) {
  if (o < 0 || o + 16 > rowLength) return false;
  for (int c = first; c < first + count; ++c) {
    if (plan->offset[c] < o || plan->offset[c] + 3 - o > 15) return false;
  }
  return true;
}
}  // namespace

void FinishResampleHPlan(ResampleHPlan* plan, int n, int rowLength) {
  plan->n = n;
  plan->windowBlocks = 0;
  plan->sharedBlocks = 0;
  plan->uniformFrom = 0;
  plan->uniformEnd = 0;
  plan->uniformStep = 0;
  if (n <= 0) return;
  const int padded = (n + 31) & ~31;
  const int16_t zero[4] = {0, 0, 0, 0};
  for (int i = n; i < padded; ++i) SetColumn(plan, i, plan->offset[n - 1], zero);
  bool allWindowed = true, allShared = true;
  for (int b = 0; b < padded / 8; ++b) {
    const int oa = plan->offset[8 * b];
    int ob = plan->offset[8 * b + 4];
    // One window for all 8 columns where it reaches, else one per group.
    const bool shared = InWindow(plan, 8 * b, 8, oa, rowLength);
    if (shared) ob = oa;
    const bool fits = shared || (InWindow(plan, 8 * b, 4, oa, rowLength) &&
                                 InWindow(plan, 8 * b + 4, 4, ob, rowLength));
    allShared = allShared && shared;
    allWindowed = allWindowed && fits;
    if (allShared) plan->sharedBlocks = b + 1;
    if (allWindowed) plan->windowBlocks = b + 1;
    plan->window[2 * b] = fits ? oa : -1;
    plan->window[2 * b + 1] = ob;
    if (!fits) continue;
    // Per column and tap pair the bytes d, 0x80, d + 1, 0x80 (0x80 zeroes
    // the high byte of each word), d the pair's first tap in the window.
    for (int h = 0; h < 2; ++h) {
      const int o = h ? ob : oa;
      for (int j = 0; j < 4; ++j) {
        const uint32_t d = static_cast<uint32_t>(plan->offset[8 * b + 4 * h + j] - o);
        const uint32_t sel01 = d | ((d + 1) << 16) | 0x80008000u;
        const uint32_t sel23 = sel01 + 0x00020002u;
        StoreLE32(&plan->shuffle[b][16 * h + 4 * j], sel01);
        StoreLE32(&plan->shuffle[b][32 + 16 * h + 4 * j], sel23);
      }
    }
  }
  int runFrom = 0, runStep = 0;
  auto closeRun = [&](int end) {
    if (end - runFrom > plan->uniformEnd - plan->uniformFrom) {
      plan->uniformFrom = runFrom;
      plan->uniformEnd = end;
      plan->uniformStep = end - runFrom > 1 ? runStep : 0;
    }
  };
  for (int b = 1; b <= plan->windowBlocks; ++b) {
    const bool same = b < plan->windowBlocks &&
                      std::memcmp(plan->shuffle[b - 1], plan->shuffle[b], 64) == 0 &&
                      std::memcmp(plan->weights[b - 1], plan->weights[b], 64) == 0;
    if (!same) {
      closeRun(b);
      runFrom = b;
      continue;
    }
    const int stepA = plan->window[2 * b] - plan->window[2 * b - 2];
    const int stepB = plan->window[2 * b + 1] - plan->window[2 * b - 1];
    if (b == runFrom + 1) runStep = stepA;
    if (stepA == runStep && stepB == runStep) continue;
    // Equal blocks at another step: a new run may begin with block b - 1.
    closeRun(b);
    runFrom = stepA == stepB ? b - 1 : b;
    runStep = stepA;
  }
}

void ResampleRowH_C(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out) {
  for (int i = 0; i < plan->n; ++i) {
    const uint8_t* s = row + plan->offset[i];
    const int sum = s[0] * PlanWeight(plan, i, 0) + s[1] * PlanWeight(plan, i, 1) +
                    s[2] * PlanWeight(plan, i, 2) + s[3] * PlanWeight(plan, i, 3);
    out[i] = Clamp255(sum >> 14);
  }
}

void ResampleRowV_C(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                    const int16_t* w, int shift, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) {
    out[i] = Clamp255((r0[i] * w[0] + r1[i] * w[1] + r2[i] * w[2] + r3[i] * w[3]) >> shift);
  }
}

namespace {

// The driver of the vector plane functions over one plane.
//
// Rows up to kPaddedRow samples are copied with their edge samples repeated
// (one before, three after), so every column, edge columns included, is one
// four-tap column of the row kernel: the linear filter takes weights 0,
// 16 (1024 - f), 16 f, 0, and (16 S) >> 14 == S >> 10.  Wider rows run only
// their inner four-tap columns [x0, x1) through the kernel.
//
// Intermediate rows are made just before the first destination row that
// reads them, into a ring of 8 rows of the scratch that stays in cache; a
// destination row reads at most 4 consecutive ones, so making a row ahead
// is harmless.
class PlaneDriver {
 public:
  PlaneDriver(const ResampleRowKernels& kernels, const uint8_t* src, int sw, int sh, uint8_t* dst, int dw,
              int dh, uint8_t* scratch)
      : k_(kernels), src_(src), sw_(sw), sh_(sh), dst_(dst), dw_(dw), scratch_(scratch),
        padded_(sw <= kPaddedRow), ringMask_(sh < 8 ? INT_MAX : 7) {
    BuildResampleAxis(sw, dw, &ax_);
    BuildResampleAxis(sh, dh, &ay_);
    BuildPlan();
  }

  // Another plane of the same geometry through the same axes and plan.
  void Retarget(const uint8_t* src, uint8_t* dst) {
    src_ = src;
    dst_ = dst;
  }

  // Destination rows [y0, y1).  A band starting below row 0 makes the
  // intermediate rows from the lowest one it reads.
  void Run(int y0, int y1) {
    made_ = y0 == 0 ? 0 : sh_;
    for (int y = y0; y < y1 && made_ > 0; ++y) {
      const int p = ay_.pos[y];
      const int low = IsEdge(y, ay_) ? ClampIndex(p, sh_) : ClampIndex(p - 1, sh_);
      if (low < made_) made_ = low;
    }
    for (int y = y0; y < y1; ++y) {
      // Destination row y reads rows p - 1 .. p + 2 (four taps) or p, p + 1
      // (linear, run as four taps 0, 1024 - f, f, 0 with shift 10), clamped
      // into the plane.
      const int p = ay_.pos[y];
      const bool edge = IsEdge(y, ay_);
      const uint8_t* rows[4];
      int last;
      if (edge) {
        last = ClampIndex(p + 1, sh_);
        rows[0] = rows[2] = rows[3] = Mid(p);
        rows[1] = Mid(last);
      } else {
        last = ClampIndex(p + 2, sh_);
        for (int i = 0; i < 4; ++i) rows[i] = Mid(ClampIndex(p - 1 + i, sh_));
      }
      const int shift = edge ? 10 : 14;
      MakeRowsThrough(last);
      alignas(16) int16_t w[4], w2[4];
      VerticalWeights(y, edge, w);
      uint8_t* out = dst_ + static_cast<size_t>(y) * dw_;
      // Enlarging, neighbouring rows often read the same rows: one pass then
      // serves both.
      if (k_.rowV2 && y + 1 < y1 && ay_.pos[y + 1] == p && IsEdge(y + 1, ay_) == edge) {
        VerticalWeights(y + 1, edge, w2);
        k_.rowV2(rows[0], rows[1], rows[2], rows[3], w, w2, shift, dw_, out, out + dw_);
        ++y;
      } else {
        k_.rowV(rows[0], rows[1], rows[2], rows[3], w, shift, dw_, out);
      }
    }
  }

 private:
  static constexpr int kPaddedRow = 4096;

  void BuildPlan() {
    const int32_t* kx = ax_.kernel;
    const PairedCubic& paired = PairedFor(kx);
    if (padded_) {
      // Edge columns [0, e0) and [e1, dw); the ranges may meet or overlap.
      const int e0 = ax_.edge < dw_ ? ax_.edge : dw_;
      const int e1 = dw_ - ax_.edge > e0 ? dw_ - ax_.edge : e0;
      auto edgeColumn = [&](int x) {
        const int f = ax_.frac[x];
        SetColumnPairs(&plan_, x, ax_.pos[x], PackPair(0, 16 * (1024 - f)), PackPair(16 * f, 0));
      };
      for (int x = 0; x < e0; ++x) edgeColumn(x);
      for (int x = e0; x < e1; ++x) SetCubicColumn(&plan_, paired, kx, x, ax_.pos[x], ax_.frac[x]);
      for (int x = e1; x < dw_; ++x) edgeColumn(x);
      x0_ = 0;
      x1_ = dw_;
      FinishResampleHPlan(&plan_, dw_, sw_ + 4);
      return;
    }
    // Four-tap columns whose taps all lie inside the row form one run
    // [x0, x1) (positions never decrease).
    x0_ = ax_.edge;
    const int cubicEnd = dw_ - ax_.edge;
    while (x0_ < cubicEnd && ax_.pos[x0_] < 1) ++x0_;
    x1_ = x0_;
    while (x1_ < cubicEnd && ax_.pos[x1_] + 2 <= sw_ - 1) ++x1_;
    for (int x = x0_; x < x1_; ++x) SetCubicColumn(&plan_, paired, kx, x - x0_, ax_.pos[x] - 1, ax_.frac[x]);
    FinishResampleHPlan(&plan_, x1_ - x0_, sw_);
  }

  uint8_t* Mid(int r) const { return scratch_ + static_cast<size_t>(r & ringMask_) * dw_; }
  const uint8_t* Line(int r) const { return src_ + static_cast<size_t>(r) * sw_; }

  void Pad(const uint8_t* line, uint8_t* out) const {
    out[0] = line[0];
    std::memcpy(out + 1, line, static_cast<size_t>(sw_));
    out[sw_ + 1] = out[sw_ + 2] = out[sw_ + 3] = line[sw_ - 1];
  }

  // The plain taps of the columns outside [x0, x1) of a wide row.
  void PlainColumns(const uint8_t* line, uint8_t* mid, int from, int to) const {
    for (int x = from; x < to; ++x) {
      mid[x] = IsEdge(x, ax_) ? LinearTap(line, 1, sw_, ax_.pos[x], ax_.frac[x])
                              : CubicTap(line, 1, sw_, ax_.pos[x], ax_.frac[x], ax_.kernel);
    }
  }

  void Horizontal(int r) {
    uint8_t* mid = Mid(r);
    if (padded_) {
      Pad(Line(r), row0_);
      k_.rowH(row0_, &plan_, mid);
      return;
    }
    PlainColumns(Line(r), mid, 0, x0_);
    if (plan_.n > 0) k_.rowH(Line(r), &plan_, mid + x0_);
    PlainColumns(Line(r), mid, x1_, dw_);
  }

  // Rows r and r + 1 in one pass of the plan (padded rows only): one load of
  // selections and weights serves both rows.
  void Horizontal2(int r) {
    Pad(Line(r), row0_);
    Pad(Line(r + 1), row1_);
    k_.rowH2(row0_, row1_, &plan_, Mid(r), Mid(r + 1));
  }

  void MakeRowsThrough(int last) {
    const bool pairRows = padded_ && k_.rowH2;
    while (made_ <= last) {
      if (pairRows && made_ + 1 < sh_) {
        Horizontal2(made_);
        made_ += 2;
      } else {
        Horizontal(made_);
        made_ += 1;
      }
    }
  }

  void VerticalWeights(int y, bool edge, int16_t* w) const {
    const int f = ay_.frac[y];
    const int32_t* ky = ay_.kernel;
    if (edge) {
      w[0] = static_cast<int16_t>(1024 - f);
      w[1] = static_cast<int16_t>(f);
      w[2] = w[3] = 0;
    } else {
      w[0] = static_cast<int16_t>(ky[f + 1023]);
      w[1] = static_cast<int16_t>(ky[f]);
      w[2] = static_cast<int16_t>(ky[1023 - f]);
      w[3] = static_cast<int16_t>(ky[2047 - f]);
    }
  }

  const ResampleRowKernels& k_;
  const uint8_t* src_;
  const int sw_, sh_;
  uint8_t* dst_;
  const int dw_;
  uint8_t* scratch_;
  const bool padded_;
  const int ringMask_;
  int x0_ = 0, x1_ = 0;
  int made_ = 0;  // the next intermediate row to make
  ResampleAxis ax_, ay_;
  ResampleHPlan plan_;
  alignas(32) uint8_t row0_[kPaddedRow + 4 + 32];
  alignas(32) uint8_t row1_[kPaddedRow + 4 + 32];
};

}  // namespace

bool ResamplePlaneWith(const ResampleRowKernels& kernels, const uint8_t* src, int sw, int sh,
                       uint8_t* dst, int dw, int dh, uint8_t* scratch) {
  return ResamplePlaneBand(kernels, src, sw, sh, dst, dw, dh, scratch, 0, dh);
}

bool ResamplePlaneBand(const ResampleRowKernels& kernels, const uint8_t* src, int sw, int sh,
                       uint8_t* dst, int dw, int dh, uint8_t* scratch, int y0, int y1) {
  if (!PlaneArgsValid(src, sw, sh, dst, dw, dh, scratch)) return false;
  if (y0 < 0) y0 = 0;
  if (y1 > dh) y1 = dh;
  PlaneDriver(kernels, src, sw, sh, dst, dw, dh, scratch).Run(y0, y1);
  return true;
}

namespace {
struct BandDriver {
  BandDriver(const ResampleRowKernels& kernels, int sw, int sh, int dw, int dh)
      : driver(kernels, nullptr, sw, sh, nullptr, dw, dh, ring), dh(dh) {}
  PlaneDriver driver;
  const int dh;
  alignas(64) uint8_t ring[8 * kResampleMaxWidth];
};
}  // namespace

size_t ResampleBandDriverSize() { return (sizeof(BandDriver) + 63) & ~size_t{63}; }

void* MakeResampleBandDriver(void* memory, const ResampleRowKernels& kernels, int sw, int sh, int dw, int dh) {
  return new (memory) BandDriver(kernels, sw, sh, dw, dh);
}

void RunResampleBandDriver(void* driver, const uint8_t* src, uint8_t* dst, int y0, int y1) {
  BandDriver* d = static_cast<BandDriver*>(driver);
  if (y0 < 0) y0 = 0;
  if (y1 > d->dh) y1 = d->dh;
  d->driver.Retarget(src, dst);
  d->driver.Run(y0, y1);
}

bool ResamplePlanePair(const ResampleRowKernels& kernels, const uint8_t* srcA, const uint8_t* srcB,
                       int sw, int sh, uint8_t* dstA, uint8_t* dstB, int dw, int dh,
                       uint8_t* scratch) {
  if (!PlaneArgsValid(srcA, sw, sh, dstA, dw, dh, scratch) ||
      !PlaneArgsValid(srcB, sw, sh, dstB, dw, dh, scratch))
    return false;
  PlaneDriver driver(kernels, srcA, sw, sh, dstA, dw, dh, scratch);
  driver.Run(0, dh);
  driver.Retarget(srcB, dstB);
  driver.Run(0, dh);
  return true;
}

namespace {
// A vector level's plane function: the driver on that level's row kernels.
template <SimdLevel L>
bool ResamplePlaneAt(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh,
                     uint8_t* scratch) {
  return ResamplePlaneWith(ResampleKernelsFor(L).rows, src, sw, sh, dst, dw, dh, scratch);
}
}  // namespace

const ResampleKernels kResamplePlain = {SimdLevel::kPlain, ResamplePlane, {}};
#ifdef ZC_HAVE_SIMD
const ResampleKernels kResampleSse2 = {
    SimdLevel::kSse2,
    ResamplePlaneAt<SimdLevel::kSse2>,
    {ResampleRowH_SSE2, ResampleRowV_SSE2, ResampleRowV2_SSE2, nullptr}};
const ResampleKernels kResampleSsse3 = {
    SimdLevel::kSsse3,
    ResamplePlaneAt<SimdLevel::kSsse3>,
    {ResampleRowH_SSSE3, ResampleRowV_SSE2, ResampleRowV2_SSE2, nullptr}};
const ResampleKernels kResampleAvx2 = {
    SimdLevel::kAvx2,
    ResamplePlaneAt<SimdLevel::kAvx2>,
    {ResampleRowH_AVX2, ResampleRowV_AVX2, ResampleRowV2_AVX2, ResampleRowH2_AVX2}};
#endif
#ifdef ZC_HAVE_AVX512
const ResampleKernels kResampleAvx512 = {
    SimdLevel::kAvx512,
    ResamplePlaneAt<SimdLevel::kAvx512>,
    {ResampleRowH_AVX512, ResampleRowV_AVX512, ResampleRowV2_AVX512, ResampleRowH2_AVX512}};
#endif

const ResampleKernels& ResampleKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, 512 bits.
  static const ResampleKernels* const kByLevel[kSimdLevelCount] = {
      &kResamplePlain, ZC_VECTOR_KERNEL(&kResampleSse2), ZC_VECTOR_KERNEL(&kResampleSsse3),
      ZC_VECTOR_KERNEL(&kResampleAvx2), ZC_AVX512_KERNEL(&kResampleAvx512)};
  return LevelTable(kByLevel, level);
}

SimdLevel ResampleLevelFor(uint32_t cpuFeatures) {
  const SimdLevel level = SimdLevelFor(cpuFeatures);
  if (cpuFeatures & kCpuSSE2) return level;
  if (cpuFeatures & kCpuMMX) return MinLevel(level, LevelForWidth(128));
  return SimdLevel::kPlain;
}

const ResampleRowKernels* ResampleKernelsOf(ResamplePlaneFn fn) {
  // The plain function's bytes are the driver's on the plain row kernels.
  static const ResampleRowKernels kPlainRows{ResampleRowH_C, ResampleRowV_C, nullptr, nullptr};
  if (fn == kResamplePlain.plane) return &kPlainRows;
#ifdef ZC_HAVE_SIMD
  if (fn == kResampleSse2.plane) return &kResampleSse2.rows;
  if (fn == kResampleSsse3.plane) return &kResampleSsse3.rows;
  if (fn == kResampleAvx2.plane) return &kResampleAvx2.rows;
#endif
#ifdef ZC_HAVE_AVX512
  if (fn == kResampleAvx512.plane) return &kResampleAvx512.rows;
#endif
  return nullptr;
}

}  // namespace zc

CYV12Resampler::CYV12Resampler() : CYV12Resampler(GetCpuFeatures()) {}

CYV12Resampler::CYV12Resampler(uint32_t cpuFeatures)
    : m_pScratch(nullptr),
      m_nScratchSize(0),
      m_pfnResamplePlane(zc::ResampleKernelsFor(zc::ResampleLevelFor(cpuFeatures)).plane) {}

CYV12Resampler::~CYV12Resampler() { zc::AlignedFree(m_pScratch); }

CYV12Resampler::CYV12Resampler(CYV12Resampler&& other) noexcept
    : m_pScratch(other.m_pScratch),
      m_nScratchSize(other.m_nScratchSize),
      m_pfnResamplePlane(other.m_pfnResamplePlane) {
  other.m_pScratch = nullptr;
  other.m_nScratchSize = 0;
}

CYV12Resampler& CYV12Resampler::operator=(CYV12Resampler&& other) noexcept {
  if (this != &other) {
    zc::AlignedFree(m_pScratch);
    m_pScratch = other.m_pScratch;
    m_nScratchSize = other.m_nScratchSize;
    m_pfnResamplePlane = other.m_pfnResamplePlane;
    other.m_pScratch = nullptr;
    other.m_nScratchSize = 0;
  }
  return *this;
}

bool CYV12Resampler::Resize(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh) {
  if (!src || !dst) return false;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  if ((sw | sh | dw | dh) & 1) return false;
  if (dw > zc::kResampleMaxWidth || dh > zc::kResampleMaxHeight) return false;

  // sh x dw x 3 / 2 in 32-bit signed arithmetic, and the plane offsets.
  size_t needed3, srcLuma, srcFifth;
  if (!zc::CheckedMul(sh, dw, 3, &needed3) || needed3 > static_cast<size_t>(INT32_MAX)) return false;
  if (!zc::CheckedMul(sw, sh, &srcLuma) || !zc::CheckedMul(5, sw, sh, &srcFifth)) return false;
  const int32_t needed = static_cast<int32_t>(needed3 / 2);
  const size_t dstLuma = static_cast<size_t>(dw) * dh;

  if (!m_pScratch || m_nScratchSize < needed) {
    zc::AlignedFree(m_pScratch);
    m_nScratchSize = 0;
    // Every byte the planes read is written first, so the scratch needs no
    // clearing; zeroing it once keeps it deterministic all the same.
    m_pScratch = static_cast<uint8_t*>(zc::AlignedCalloc(static_cast<size_t>(needed), 64));
    if (!m_pScratch) return false;
    m_nScratchSize = needed;
  }

  const int cw = sw / 2, ch = sh / 2, cdw = dw / 2, cdh = dh / 2;
  bool ok = m_pfnResamplePlane(src, sw, sh, dst, dw, dh, m_pScratch);
  // The vector levels set up the two chroma planes' axes and plan once.
  const zc::ResampleRowKernels* rows = zc::ResampleKernelsOf(m_pfnResamplePlane);
  if (rows && m_pfnResamplePlane != zc::kResamplePlain.plane) {
    return zc::ResamplePlanePair(*rows, src + srcLuma, src + srcFifth / 4, cw, ch, dst + dstLuma,
                                 dst + dstLuma * 5 / 4, cdw, cdh, m_pScratch) && ok;
  }
  ok = m_pfnResamplePlane(src + srcLuma, cw, ch, dst + dstLuma, cdw, cdh, m_pScratch) && ok;
  ok = m_pfnResamplePlane(src + srcFifth / 4, cw, ch, dst + dstLuma * 5 / 4, cdw, cdh,
                          m_pScratch) && ok;
  return ok;
}
