#include "effects/grade_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/blocks.h"
#include "effects/grade_effects_kernels.h"

namespace zc {

namespace {

constexpr int kLightenColor13[3] = {86, 46, 85};
constexpr int kExclusionColor13[3] = {104, 48, 85};

// Angle 45 + 44 p / 240 degrees (integer division); the set-up constant is
// 3.14159, so p = 0 gives a slope slightly below 1.
float GradeSlope(int p) {
  const int angle = 45 + (44 * p) / 240;
  const float theta = static_cast<float>(angle * 3.14159 / 180.0);
  return static_cast<float>(std::tan(static_cast<double>(theta)));
}

int TruncClamp(double v) {
  const int t = static_cast<int>(v);  // toward zero
  return ClampByte(t);
}

struct GradeTableStorage {
  uint8_t t[kGradeTableSize];
  GradeTableStorage(int brightness, int contrast, int lumaContrast) {
    std::memset(t, 0, sizeof t);
    BuildGradeTable(t, brightness, contrast, lumaContrast);
  }
};

struct SqrtTableStorage {
  uint8_t t[256];
  SqrtTableStorage() {
    for (int i = 0; i < 255; ++i) {
      const float q = static_cast<float>(i / 255.0);
      const float s = std::sqrt(q);
      t[i] = static_cast<uint8_t>(static_cast<int>(s * 256.0f));
    }
    t[255] = 255;
  }
};

}  // namespace

void BuildGradeTable(uint8_t* table, int brightness, int contrast, int lumaContrast) {
  const int offset = (brightness * 255) / 100;
  const float k = GradeSlope(contrast);
  uint8_t base[256];
  for (int j = 0; j < 256; ++j) {
    const int v = ClampByte(j + offset);
    base[j] = static_cast<uint8_t>(TruncClamp((v - 128) * static_cast<double>(k) + 128));
  }
  for (int c = 0; c < 3; ++c) std::memcpy(table + 256 * c, base, 256);
  if (lumaContrast == 0) return;
  const double k2 = GradeSlope(lumaContrast);
  for (int L = 0; L < 64; ++L) {
    uint8_t* group = table + kGradeBaseSize + kGradeBaseSize * L;
    for (int c = 0; c < 3; ++c) {
      const uint8_t* bc = table + 256 * c;
      for (int j = 0; j < 256; ++j)
        group[256 * c + j] = static_cast<uint8_t>(TruncClamp((bc[j] - 4 * L) * k2 + 4 * L));
    }
  }
}

void ApplyGradeTable(uint8_t* frame, int width, int height, const uint8_t* table, int useLuma) {
  if (width <= 0 || height <= 0) return;
  const int64_t n = static_cast<int64_t>(width) * height;
  if (useLuma == 0) {
    for (int64_t i = 0; i < n; ++i) {
      uint8_t* p = frame + 4 * i;
      p[0] = table[p[0]];
      p[1] = table[256 + p[1]];
      p[2] = table[512 + p[2]];
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i) {
    uint8_t* p = frame + 4 * i;
    const int L = (p[0] + 2 * p[1] + p[2]) >> 4;
    const uint8_t* g = table + kGradeBaseSize + kGradeBaseSize * L;
    p[0] = g[p[0]];
    p[1] = g[256 + p[1]];
    p[2] = g[512 + p[2]];
  }
}

const uint8_t* Type12GradeTable() {
  static const GradeTableStorage s(10, 10, 10);
  return s.t;
}

const uint8_t* Type13GradeTableA() {
  static const GradeTableStorage s(5, 20, 0);
  return s.t;
}

const uint8_t* Type13GradeTableB() {
  static const GradeTableStorage s(0, 0, 99);
  return s.t;
}

const uint8_t* SqrtTable() {
  static const SqrtTableStorage s;
  return s.t;
}

int LightenMix(int x, int c, double alpha) {
  const int hi = x > c ? x : c;
  return static_cast<int>((1.0 - alpha) * x + alpha * hi);
}

int ExclusionMix(int x, int c, double alpha) {
  const float xf = static_cast<float>(x / 255.0);
  const float cf = static_cast<float>(c / 255.0);
  float e = static_cast<float>(static_cast<double>(xf) + cf - 2.0 * xf * cf);
  if (e > 1.0f) e = 1.0f;
  const int E = static_cast<int>(e * 255.0);
  return static_cast<int>(x * (1.0 - alpha) + E * alpha);
}

int SoftLight(int x, int m, int w) {
  int d;
  if (m < 128)
    d = ((256 - x) * (m - 128) * x * 2) >> 16;
  else
    d = ((SqrtTable()[x] - x) * (m - 128) * 2) >> 8;
  return x + ((d * w) >> 8);
}

void Effect12_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  if (width <= 0 || height <= 0) return;
  const int64_t n = static_cast<int64_t>(width) * height;
  const uint8_t* mask = planes->planes[0];
  ApplyGradeTable(frame, width, height, Type12GradeTable(), 10);
  for (int64_t i = 0; i < n; ++i) {
    uint8_t* p = frame + 4 * i;
    const uint8_t* m = mask + 4 * i;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Screen(p[c], m[c]));
  }
}

void Effect13_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  if (width <= 0 || height <= 0) return;
  const int64_t n = static_cast<int64_t>(width) * height;
  const uint8_t* mask = planes->planes[0];
  const uint8_t* base = Type13GradeTableA();
  // Steps 1 to 4 act on each pixel alone, so they run pixel by pixel.
  for (int64_t i = 0; i < n; ++i) {
    uint8_t* p = frame + 4 * i;
    const uint8_t* m = mask + 4 * i;
    for (int c = 0; c < 3; ++c) {
      int x = LightenMix(p[c], kLightenColor13[c], 0.4);
      x = ExclusionMix(x, kExclusionColor13[c], 0.2);
      x = base[256 * c + x];
      p[c] = static_cast<uint8_t>(SoftLight(x, m[c], 102));
    }
  }
  ApplyGradeTable(frame, width, height, Type13GradeTableB(), 99);
}

// The variants' per-channel chain of steps 1 to 3 (steps 1 and 2 only for
// the fourth byte, whose colour component is 0) as four byte tables.
const Type13VariantTables& GetType13VariantTables() {
  struct Storage {
    Type13VariantTables t;
    Storage() {
      const uint8_t* base = Type13GradeTableA();
      const uint8_t* sq = SqrtTable();
      for (int x = 0; x < 256; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int y = ExclusionMixInt(LightenMixInt(x, kLightenColor13[c]), kExclusionColor13[c]);
          const int g = base[256 * c + y];
          t.pre[c][x] = static_cast<uint8_t>(g);
          t.sqrtMinus[c][x] = static_cast<int16_t>(sq[g] - g);
        }
        t.alpha[x] = static_cast<uint8_t>(ExclusionMixInt(LightenMixInt(x, 0), 0));
      }
    }
  };
  static const Storage s;
  return s.t;
}

int32_t GradeSlopeFraction(int p) {
  const double k = GradeSlope(p);
  return static_cast<int32_t>((k - 1.0) * 8388608.0);
}

namespace {

// A 16-bit factor standing for a slope fraction in one high product: the
// nearest value need not give every table entry, so the middle of the run of
// exact factors around it is taken (0 when there is none).
template <class Matches>
int16_t MiddleExactFactor(int nominal, Matches matches) {
  int first = 0, count = 0;
  for (int mul = nominal - 64; mul <= nominal + 64 && mul < 32768; ++mul) {
    if (!matches(mul)) {
      if (count > 0) break;
      continue;
    }
    if (count == 0) first = mul;
    ++count;
  }
  return static_cast<int16_t>(count > 0 ? first + count / 2 : 0);
}

}  // namespace

const Type12Mul& GetType12Mul() {
  static const Type12Mul m = [] {
    const uint8_t* t = Type12GradeTable();
    constexpr int offset = (10 * 255) / 100;
    const int32_t f = GradeSlopeFraction(10);
    const auto baseOf = [](int j, int mul) {
      const int v = std::min(j + offset, 255);
      return std::min(v + (((v - 128) * mul) >> 16), 255);
    };
    const auto baseMatches = [&](int mul) {
      for (int j = 0; j < 256; ++j)
        if (baseOf(j, mul) != t[j]) return false;
      return true;
    };
    const auto groupMatches = [&](int mul) {
      for (int L = 0; L < 64; ++L)
        for (int c = 0; c < 3; ++c)
          for (int j = 0; j < 256; ++j) {
            const int b = t[256 * c + j];
            if (ClampByte(b + (((b - 4 * L) * mul) >> 16)) != t[kGradeBaseSize + kGradeBaseSize * L + 256 * c + j])
              return false;
          }
      return true;
    };
    Type12Mul r{static_cast<int16_t>(offset), MiddleExactFactor(f >> 7, baseMatches),
                MiddleExactFactor(f >> 7, groupMatches), false};
    r.exact = r.baseMul != 0 && r.groupMul != 0 && baseMatches(r.baseMul) && groupMatches(r.groupMul);
    return r;
  }();
  return m;
}

namespace {

// Whether v + ((2 (v - 4 L) mul) >> 16), v = j - (j > 128), clamped, gives
// every luma-group entry of type 13's second table.
bool GroupMulMatches(int mul, const uint8_t* table) {
  for (int L = 0; L < 64; ++L)
    for (int j = 0; j < 256; ++j) {
      const int v = j - (j > 128 ? 1 : 0);
      const int out = ClampByte(v + ((2 * (v - 4 * L) * mul) >> 16));
      for (int c = 0; c < 3; ++c)
        if (out != table[kGradeBaseSize + kGradeBaseSize * L + 256 * c + j]) return false;
    }
  return true;
}

}  // namespace

int Type13PreArith(const Type13Arith& a, int c, int x) {
  const int d = a.lighten[c] > x ? a.lighten[c] - x : 0;
  const int s1 = x + ((a.w1 * d - x) >> 8);
  const int q = (s1 * a.exclusionShifted[c]) >> 16;
  const int v = s1 + ((a.exclusionK[c] - s1 - a.w2 * q) >> 8);
  return std::min(v + (((v - 128) * a.baseMul) >> 16), 255);
}

int Type13LiftArith(const Type13Arith& a, int y) {
  const int u = (y + a.liftOffset) & 255;
  const int h = u >> 4, l = u & 15;
  return (2 * a.liftSlope[h] * l + a.liftScale[h] * a.liftBase[h]) >> 8;
}

namespace {

// Rows of the lift's piecewise-linear form for one offset: every value y
// that steps 1 to 3 produce must lie on floor((2 A l + C D) / 256) of its
// row (A and D signed bytes, C an unsigned one: one multiply-add of byte
// pairs).  Row 16 (y + offset from 256) shares entry 0, so no produced value
// may fall in row 0 then.
bool FitLiftRows(Type13Arith* t, int offset, const bool (&produced)[256]) {
  const uint8_t* sq = SqrtTable();
  bool inRow[17] = {};
  for (int y = 0; y < 256; ++y)
    if (produced[y]) inRow[(y + offset) >> 4] = true;
  if (inRow[0] && inRow[16]) return false;
  std::memset(t->liftSlope, 0, sizeof t->liftSlope);
  std::memset(t->liftScale, 0, sizeof t->liftScale);
  std::memset(t->liftBase, 0, sizeof t->liftBase);
  t->liftOffset = static_cast<uint8_t>(offset);
  for (int h = 0; h < 17; ++h) {
    if (!inRow[h]) continue;
    bool found = false;
    for (int A = -128; A < 128 && !found; ++A) {
      int lo = -(1 << 20), hi = 1 << 20;
      for (int y = 0; y < 256; ++y) {
        if (!produced[y] || (y + offset) >> 4 != h) continue;
        const int l = (y + offset) & 15, v = sq[y] - y;
        lo = std::max(lo, v * 256 - 2 * A * l);
        hi = std::min(hi, v * 256 + 255 - 2 * A * l);
      }
      for (int P = lo; P <= hi && !found; ++P)
        for (int C = 255; C >= 1 && !found; --C) {
          if (P % C != 0 || P / C < -128 || P / C > 127) continue;
          t->liftSlope[h & 15] = static_cast<int8_t>(A);
          t->liftScale[h & 15] = static_cast<uint8_t>(C);
          t->liftBase[h & 15] = static_cast<int8_t>(P / C);
          found = true;
        }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

const Type13Arith& GetType13Arith() {
  struct Storage {
    Type13Arith t{};
    Storage() {
      const Type13VariantTables& v = GetType13VariantTables();
      const uint8_t* base = Type13GradeTableA();
      for (int c = 0; c < 3; ++c) {
        t.lighten[c] = static_cast<int16_t>(kLightenColor13[c]);
        t.exclusionShifted[c] = static_cast<uint16_t>(kExclusionColor13[c] << 9);
        t.exclusionK[c] = static_cast<int16_t>(51 * kExclusionColor13[c] + 12 * 256);
      }
      t.w1 = 102;
      t.w2 = 51;
      const auto baseMatches = [base](int mul) {
        for (int j = 0; j < 256; ++j) {
          const int u = j - 116;
          if (ClampByte(u + 128 + ((u * mul) >> 16)) != base[j]) return false;
        }
        return true;
      };
      // The base curve's clamp at 0 is left out of the vector form: steps 1
      // and 2 never give the values that need it (checked below).  The
      // curve is 255 from 231 on, so its v = min(j + 12, 255) needs no clamp
      // either: the final one covers it.
      t.baseMul = MiddleExactFactor(GradeSlopeFraction(20) >> 7, baseMatches);
      bool exact = t.baseMul != 0;
      bool produced[256] = {};
      for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 256; ++x) {
          exact = exact && Type13PreArith(t, c, x) == v.pre[c][x];
          produced[v.pre[c][x]] = true;
        }
      bool fitted = false;
      for (int offset = 0; offset < 16 && !fitted; ++offset) fitted = FitLiftRows(&t, offset, produced);
      exact = exact && fitted;
      for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 256; ++x) exact = exact && Type13LiftArith(t, v.pre[c][x]) == v.sqrtMinus[c][x];
      t.softMul = 102 << 8;
      // The slope fraction over 2^23 as a factor over 2^15; the nearest value
      // need not be exact, so the middle of the exact ones nearby is taken.
      const uint8_t* b = Type13GradeTableB();
      t.groupMul = MiddleExactFactor(GradeSlopeFraction(99) >> 8, [b](int mul) { return GroupMulMatches(mul, b); });
      t.exact = exact && t.groupMul != 0 && GroupMulMatches(t.groupMul, b);
    }
  };
  static const Storage s;
  return s.t;
}

}  // namespace zc
