// Per-channel operations shared by the effects, in their exact integer form.
// Channel values are bytes; intermediates are 32-bit signed and every shift
// acts on a non-negative value.
//
// Everything here has internal linkage (static / inline variables of literal
// type only), so a file compiled with wider instruction sets never supplies
// the copy another file links against.
#ifndef ZC_EFFECTS_BLOCKS_H
#define ZC_EFFECTS_BLOCKS_H

#include <cstdint>

namespace zc {

// A 256-entry byte table indexed by a channel value.
struct CurveTable {
  uint8_t v[256];
  constexpr uint8_t operator[](int i) const { return v[i]; }
  constexpr const uint8_t* data() const { return v; }
};

// A 256-entry table of 16-bit values.
struct Recip16Table {
  uint16_t v[256];
  constexpr uint16_t operator[](int i) const { return v[i]; }
  constexpr const uint16_t* data() const { return v; }
};

static constexpr int ClampByte(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

static constexpr int Luma(int b, int g, int r) { return ClampByte((29 * b + 150 * g + 76 * r) >> 8); }

// Divides by 256, so Multiply(a, 255) = a - 1 for a >= 1.
static constexpr int Multiply(int a, int b) { return (a * b) >> 8; }

// Divides by 256, so Screen(a, 0) = a + 1 (at most 255).
static constexpr int Screen(int a, int b) { return 255 - (((255 - a) * (255 - b)) >> 8); }

// Decides on the frame's value; 128 itself multiplies. Both branches divide by 128.
static constexpr int Overlay(int a, int b) {
  return a <= 128 ? (a * b) >> 7 : 255 - (((255 - a) * (255 - b)) >> 7);
}

// Opacity blend in 128 steps: wx + wy = 128.
static constexpr int Mix(int x, int wx, int y, int wy) { return (x * wx + y * wy) >> 7; }

static constexpr int Lighten(int a, int b) { return a > b ? a : b; }
static constexpr int Darken(int a, int b) { return a < b ? a : b; }

static constexpr Recip16Table MakeRecipTable() {
  Recip16Table t{};
  t.v[0] = 0;
  for (int i = 1; i < 256; ++i) t.v[i] = static_cast<uint16_t>(65535 / i);
  return t;
}

// Entry 0 = 0, entry i = floor(65535 / i).
inline constexpr Recip16Table RecipTable = MakeRecipTable();

// ((255 - a) * floor(65535 / m)) >> 8, close to (255 - a) * 256 / m.
static constexpr int ColorBurn(int a, int m) {
  if (m == 0) return 0;
  const int q = ((255 - a) * RecipTable[m]) >> 8;
  return 255 - (q < 255 ? q : 255);
}

static constexpr int ColorDodge(int a, int d) {
  if (d == 255) return 255;
  const int q = (a * RecipTable[255 - d]) >> 8;
  return q < 255 ? q : 255;
}

static constexpr int ToneCurve(const CurveTable& t, int a) { return t[a]; }

// A curve from 16 knots at inputs 0, 16, ..., 240: linear in between with a
// floor, flat over the last sixteen entries.  Knots must not decrease.
static constexpr CurveTable MakeKnotCurve(const uint8_t (&k)[16]) {
  CurveTable t{};
  for (int x = 0; x < 240; ++x) {
    const int i = x >> 4;
    const int f = x & 15;
    t.v[x] = static_cast<uint8_t>(k[i] + (((k[i + 1] - k[i]) * f) >> 4));
  }
  for (int x = 240; x < 256; ++x) t.v[x] = k[15];
  return t;
}

}  // namespace zc

#endif
