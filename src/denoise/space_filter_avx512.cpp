// The spatial smoother's wavefront over 32 rows at once (AVX-512): lane k of
// a 512-bit vector of 16-bit lanes holds row y0 + k at column t - 3k, as in
// the 16-row AVX2 wave, with twice the rows per instruction.  The lane
// shifts that bring the row above down and the row below up are one
// two-source word permute each, and the 8 x 32 byte transposes in and out
// are two rounds of two-source byte permutes.  Leftover rows go to the
// 16-row wave and the SSE2 path.
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "denoise/denoise_kernels.h"
#include "denoise/space_wave.h"
#include "frame/prefetch.h"

namespace zc {
namespace {

constexpr int kRows = 32;
// How far ahead (in columns) a band fetches the lines it will rewrite, and
// the rows above and below it.  On a thread team those lines were last
// written by other cores, and fetched on demand they stalled each 32-row
// band by about a quarter (3840x2160 on 8 threads: 0.76 ms a frame without,
// 0.57 with the band's own rows fetched, 0.53 with the rows around it too
// and the team's longer lag; 64, 96, 160, 192, 512 and 1024 columns were no
// better than 128).  Its own rows are fetched for writing.  The team's lag
// keeps the band above further ahead than this (space_filter.cpp), so the
// lines fetched there are final and no longer read by it.
constexpr int kAhead = 128;

// Permute indices, constant tables built by the compiler.
struct alignas(64) IndexTables {
  uint16_t up[8][32];    // lane k <- lane k - 1, lane 0 <- word j of the second source
  uint16_t down[8][32];  // lane k <- lane k + 1, lane 31 <- word j of the second source
  // The same for two bands of 16 rows (lanes 0..15 and 16..31): lane 16
  // takes word 8 + j and lane 15 word j, lane 31 word 8 + j.
  uint16_t upPair[8][32];
  uint16_t downPair[8][32];
  uint8_t stage1[2][64];
  uint8_t gather[4][64];
  uint8_t pack[64];
  uint8_t spread[2][64];
  uint8_t rows[2][64];
};

constexpr IndexTables MakeIndexTables() {
  IndexTables ix{};
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 32; ++k) {
      ix.up[j][k] = static_cast<uint16_t>(k == 0 ? 32 + j : k - 1);
      ix.down[j][k] = static_cast<uint16_t>(k == 31 ? 32 + j : k + 1);
      ix.upPair[j][k] = static_cast<uint16_t>(k == 0 ? 32 + j : k == 16 ? 40 + j : k - 1);
      ix.downPair[j][k] = static_cast<uint16_t>(k == 15 ? 32 + j : k == 31 ? 40 + j : k + 1);
    }
  }
  // The load transpose, round one: R0 (rows 0..7) and R1 (rows 8..15), byte
  // 8i + c = row i, column c, give columns 0..3 (half 0) or 4..7 (half 1)
  // of the 16 rows, byte 16c' + r.
  for (int half = 0; half < 2; ++half) {
    for (int m = 0; m < 64; ++m) {
      const int c = half * 4 + m / 16, r = m % 16;
      ix.stage1[half][m] = static_cast<uint8_t>(r < 8 ? 8 * r + c : 64 + 8 * (r - 8) + c);
    }
  }
  // Round two: from rows 0..15 and rows 16..31 of four columns, column c
  // as 32 words (the odd bytes are zeroed by a mask).
  for (int c = 0; c < 4; ++c) {
    for (int m = 0; m < 64; ++m) {
      const int r = m / 2;
      ix.gather[c][m] = static_cast<uint8_t>(r < 16 ? 16 * c + r : 64 + 16 * c + (r - 16));
    }
  }
  // The store transpose: the low bytes of two word vectors (columns c and
  // c + 1 of the 32 rows, byte 32 (c % 2) + r).
  for (int m = 0; m < 64; ++m) ix.pack[m] = static_cast<uint8_t>(m < 32 ? 2 * m : 64 + 2 * (m - 32));
  // Round one: from columns 0, 1 and 2, 3 so packed, the four columns of
  // rows 0..15 (s = 0) or 16..31 (s = 1), byte 16c + r.
  for (int s = 0; s < 2; ++s) {
    for (int m = 0; m < 64; ++m) {
      const int c = m / 16, r = m % 16 + 16 * s;
      ix.spread[s][m] = static_cast<uint8_t>(64 * (c / 2) + 32 * (c % 2) + r);
    }
  }
  // Round two: from columns 0..3 and 4..7 of 16 rows (byte 16c + r), rows
  // 8h .. 8h + 7 as byte 8i + c.
  for (int h = 0; h < 2; ++h) {
    for (int m = 0; m < 64; ++m) {
      const int i = m / 8, c = m % 8, r = 8 * h + i;
      ix.rows[h][m] = static_cast<uint8_t>(c < 4 ? 16 * c + r : 64 + 16 * (c - 4) + r);
    }
  }
  return ix;
}

constexpr IndexTables kIx = MakeIndexTables();

inline __m512i Ix(const void* p) { return _mm512_load_si512(p); }


// kPair: lanes 0..15 and 16..31 are bands of 16 rows of two planes of the
// same size (the two chroma planes), each with the skew of a 16-row wave.
// kFull: every row of the band (or of both) is live.
template <bool kFull, bool kPair = false>
class WaveBand32 {
  static constexpr int kBandRows = kPair ? 16 : 32;
  static constexpr int kLag = 3 * (kBandRows - 1);  // columns between a band's first and last row

 public:
  // live: the rows filtered, y0 .. y0 + live - 1 (fewer than 32 only for
  // the last band of a plane: then row y0 + live is read as the row below
  // and the lanes past it are idle).
  // With kPair, plane2 is the second plane (its rows from y0 too) and live
  // counts the rows of each.
  WaveBand32(uint8_t* plane, int w, int y0, int live = kBandRows, uint8_t* plane2 = nullptr)
      : m_w(w), m_live(kFull ? kBandRows : live), m_read(kFull ? kBandRows - 1 : live),
        m_liveMask(LiveMask(kFull ? kBandRows : live)), m_rows(plane + static_cast<intptr_t>(y0) * w),
        m_rows2(kPair ? plane2 + static_cast<intptr_t>(y0) * w : nullptr), m_top(m_rows - w),
        m_top2(kPair ? m_rows2 - w : nullptr), m_bot(kFull ? m_rows + kBandRows * static_cast<intptr_t>(w) : nullptr),
        m_bot2(kFull && kPair ? m_rows2 + kBandRows * static_cast<intptr_t>(w) : nullptr) {}

  // With sync: before step T the band above (also of 32 rows) must have
  // finished step T + 96.  Its last row is then final through column T + 10,
  // the last of the row above this step reads, and it has read this band's
  // first row (its row below, 96 columns behind its step, loaded 16 steps
  // ahead) past column T + 7, the last this step writes.
  void Run(const WaveSync* sync = nullptr) {
    const int tEnd = m_w - 2 + 3 * (m_live - 1);  // last step with an active lane
    if (sync) sync->Wait(1 + kLag + 3);
    // Steps before every lane's first pixel: OUT = IN.
    const Batch pre = LoadBatch(-7);
    const __m512i top0 = Tops(-7 + 3);
    __m512i up4 = Up(Col(pre, 4), top0, 4), up3 = Up(Col(pre, 5), top0, 5), up2 = Up(Col(pre, 6), top0, 6);
    __m512i left = Col(pre, 7), up1 = Up(left, top0, 7);
    // The columns of steps T .. T + 7 (cur) and the next eight (next) as
    // transposed bytes; in[j] and dn[j] (the column of step T + j and its
    // row below) are made four steps before the step that needs them last.
    Batch cur = LoadBatch(1), next = LoadBatch(9);
    __m512i in[13], dn[13];
    for (int j = 0; j < 4; ++j) in[j] = Col(cur, j);
    dn[2] = Down(in[2], cur.bot, 2);
    dn[3] = Down(in[3], cur.bot, 3);
    const __m512i six = _mm512_set1_epi16(6), limit = _mm512_set1_epi16(80);
    const __m512i recip = _mm512_set1_epi16(5462);
    for (int T = 1;; T += 8) {
      if (sync) sync->Wait(T + kLag + 3);
      const bool allActive = kFull && T - kLag >= 1 && T + 7 <= m_w - 2;
      __m512i out[8];
      const __m512i top = Tops(T + 3);
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) {
        const int a = j + 4;
        in[a] = a < 8 ? Col(cur, a) : Col(next, a - 8);
        dn[a] = Down(in[a], a < 8 ? cur.bot : next.bot, a & 7);
        const __m512i v = in[j];
        // The neighbour from the previous step (left) is added last: it sits
        // on the step-to-step dependency chain.
        const __m512i n[7] = {up4, up3, up2, in[j + 1], dn[j + 2], dn[j + 3], dn[j + 4]};
        __m512i sum = _mm512_add_epi16(_mm512_slli_epi16(v, 2), six);
        __m512i act = _mm512_setzero_si512();
        for (int k = 0; k < 7; ++k) {
          sum = _mm512_add_epi16(sum, n[k]);
          act = _mm512_add_epi16(act, _mm512_abs_epi16(_mm512_sub_epi16(v, n[k])));
        }
        sum = _mm512_add_epi16(sum, left);
        act = _mm512_add_epi16(act, _mm512_abs_epi16(_mm512_sub_epi16(v, left)));
        __mmask32 smooth = _mm512_cmplt_epu16_mask(act, limit);
        if (!allActive) smooth &= LaneMask(T + j);
        // sum / 12 = (sum * 5462) >> 16 for sum < 8192.
        const __m512i o = _mm512_mask_blend_epi16(smooth, v, _mm512_mulhi_epu16(sum, recip));
        out[j] = o;
        left = o;
        up4 = up3;
        up3 = up2;
        up2 = up1;
        up1 = Up(o, top, j);
      }
      Store(T, out);
      if (T + 8 > tEnd) break;
      for (int j = 0; j < 4; ++j) in[j] = in[j + 8];
      dn[2] = dn[10];
      dn[3] = dn[11];
      cur = next;
      next = LoadBatch(T + 16);
      Prefetch(T);
      if (sync && ((T - 1) & 31) == 24) sync->Publish(T);  // every fourth step
    }
  }

 private:
  // row[c0 .. c0 + 7] as eight 16-bit lanes, 0 outside the row.
  __m128i Words8(const uint8_t* row, int c0) const {
    if (c0 >= 0 && c0 + 7 < m_w) return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c0)));
    alignas(16) int16_t v[8];
    for (int j = 0; j < 8; ++j) v[j] = static_cast<int16_t>(c0 + j >= 0 && c0 + j < m_w ? row[c0 + j] : 0);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
  }
  __m512i Words(const uint8_t* row, int c0) const { return _mm512_castsi128_si512(Words8(row, c0)); }
  // Words of two rows, the first in lanes 0..7 and the second in 8..15.
  __m512i Words2(const uint8_t* a, const uint8_t* b, int c0) const {
    return _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(Words8(a, c0)), Words8(b, c0), 1));
  }
  // After step T: one line of four of the rows (every row once in eight
  // steps, which cover a line), and at the first of those eight steps the
  // rows above and below the band.  The address is formed in integers
  // (frame/prefetch.h): past a row's end it may leave the plane.
  __attribute__((always_inline)) void Prefetch(int T) const {
    const int q = ((T - 1) >> 3) & 7;
    for (int i = 0; i < 4; ++i) {
      const int k = 4 * q + i, c = T - 3 * RowOf(k) + kAhead;
      if ((kFull || RowOf(k) < m_live) && c < m_w) PrefetchWrite(Row(k), c);
    }
    if (kFull && !kPair && q == 0) {
      if (T + kAhead < m_w) PrefetchRead(m_top, T + kAhead);
      if (T - kLag + kAhead < m_w) PrefetchRead(m_bot, T - kLag + kAhead);
    }
  }
  // Every row read (stored) at step T has its eight columns in the row.
  bool Inside(int T) const { return T - 3 * m_read >= 0 && T + 7 <= m_w - 1; }
  bool InsideStore(int T) const { return T - 3 * (m_live - 1) >= 0 && T + 7 <= m_w - 1; }
  // Lane k's row within its band.
  static int RowOf(int k) { return kPair ? k & 15 : k; }
  uint8_t* Row(int k) const {
    return (kPair && k >= 16 ? m_rows2 : m_rows) + static_cast<intptr_t>(RowOf(k)) * m_w;
  }
  static uint32_t LiveMask(int live) {
    const uint32_t band = live >= 32 ? 0xFFFFFFFFu : (1u << live) - 1u;
    return kPair ? band | band << 16 : band;
  }
  // The row above each band three columns past the step (words 0..7, and
  // 8..15 for the second band).
  __m512i Tops(int c0) const {
    return kPair ? Words2(m_top, m_top2, c0) : Words(m_top, c0);
  }
  __m512i Bots(int c0) const {
    if (!kFull) return _mm512_setzero_si512();
    return kPair ? Words2(m_bot, m_bot2, c0) : Words(m_bot, c0);
  }

  // One lane down (lane k takes lane k - 1), lane 0 from the row above: word
  // j of top (the row above three columns past the step).
  __m512i Up(__m512i out, __m512i top, int j) const {
    return _mm512_permutex2var_epi16(out, Ix(kPair ? kIx.upPair[j] : kIx.up[j]), top);
  }
  // One lane up (lane k takes lane k + 1), lane 31 from the row below: word
  // j of bot (the row below 3 + 93 columns before the step).
  __m512i Down(__m512i in, __m512i bot, int j) const {
    return _mm512_permutex2var_epi16(in, Ix(kPair ? kIx.downPair[j] : kIx.down[j]), bot);
  }

  // Lanes whose column t - 3i (i the lane's row in its band) is an
  // interior one (1 .. w - 2): i from ceil((t - w + 2) / 3) to
  // floor((t - 1) / 3), within the band.
  __mmask32 LaneMask(int t) const {
    if (t < 1) return 0;
    int hi = (t - 1) / 3;
    if (hi > kBandRows - 1) hi = kBandRows - 1;
    const int d = t - m_w + 2;
    const int lo = d <= 0 ? 0 : (d + 2) / 3;
    if (lo > hi) return 0;
    const uint32_t upTo = hi == 31 ? 0xFFFFFFFFu : (1u << (hi + 1)) - 1u;
    const uint32_t band = upTo & ~((1u << lo) - 1u);
    return static_cast<__mmask32>((kPair ? band | band << 16 : band) & m_liveMask);
  }

  // Eight skewed columns of the 32 rows starting at step T as four vectors
  // of eight rows each (byte 8i + c: row 8q + i, column T + c - 3k).  In the
  // first and last steps (not inside) the rows whose run leaves the picture
  // are read byte by byte, 0 outside.
  template <bool kInside>
  void LoadRows(int T, __m512i* r) const {
    for (int q = 0; q < 4; ++q) {
      __m512i v = _mm512_setzero_si512();
      for (int i = 0; i < 8; ++i) {
        const int k = 8 * q + i, c0 = T - 3 * RowOf(k);
        if (!kFull && RowOf(k) > m_read) continue;  // idle lanes stay 0
        const uint8_t* row = Row(k);
        __m128i b;
        if (kInside || (c0 >= 0 && c0 + 8 <= m_w)) {
          b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c0));
        } else if (c0 + 8 <= 0 || c0 >= m_w) {
          b = _mm_setzero_si128();
        } else {
          alignas(8) uint8_t t[8] = {};
          for (int x = 0; x < 8; ++x)
            if (c0 + x >= 0 && c0 + x < m_w) t[x] = row[c0 + x];
          b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t));
        }
        v = _mm512_mask_broadcastq_epi64(v, static_cast<__mmask8>(1u << i), b);
      }
      r[q] = v;
    }
  }

  // Eight columns as transposed bytes: columns 0..3 (x0, y0) and 4..7 (x1,
  // y1) of rows 0..15 (x) and 16..31 (y), byte 16c + r; and the row below
  // the band where its last row reads it.
  struct Batch {
    __m512i x0, x1, y0, y1, bot;
  };
  __attribute__((always_inline)) Batch LoadBatch(int T) const {
    __m512i r[4];
    if (Inside(T)) LoadRows<true>(T, r);
    else LoadRows<false>(T, r);
    Batch b;
    b.x0 = _mm512_permutex2var_epi8(r[0], Ix(kIx.stage1[0]), r[1]);
    b.x1 = _mm512_permutex2var_epi8(r[0], Ix(kIx.stage1[1]), r[1]);
    b.y0 = _mm512_permutex2var_epi8(r[2], Ix(kIx.stage1[0]), r[3]);
    b.y1 = _mm512_permutex2var_epi8(r[2], Ix(kIx.stage1[1]), r[3]);
    b.bot = Bots(T - 3 - kLag);
    return b;
  }
  // Column c of a batch as 32 words.
  static __m512i Col(const Batch& b, int c) {
    constexpr __mmask64 kEven = 0x5555555555555555ull;
    return c < 4 ? _mm512_maskz_permutex2var_epi8(kEven, b.x0, Ix(kIx.gather[c]), b.y0)
                 : _mm512_maskz_permutex2var_epi8(kEven, b.x1, Ix(kIx.gather[c - 4]), b.y1);
  }

  // Rows k and k + 1 of the step's eight columns, from the low and high
  // halves of b.
  void StorePair(int T, int k, __m128i b) const {
    const int i = RowOf(k);  // k even: rows k and k + 1 are in one band
    if (!kFull && i >= m_live) return;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Row(k) + T - 3 * i), b);
    if (kFull || i + 1 < m_live) _mm_storeh_pi(reinterpret_cast<__m64*>(Row(k + 1) + T - 3 * (i + 1)), _mm_castsi128_ps(b));
  }

  __attribute__((always_inline)) void Store(int T, const __m512i* out) const {
    // Columns 2p, 2p + 1 as bytes: byte 32 (c % 2) + r.
    __m512i p[4];
    for (int i = 0; i < 4; ++i) p[i] = _mm512_permutex2var_epi8(out[2 * i], Ix(kIx.pack), out[2 * i + 1]);
    // Columns 0..3 (e) and 4..7 (f) of rows 0..15 and 16..31, byte 16c + r.
    const __m512i e0 = _mm512_permutex2var_epi8(p[0], Ix(kIx.spread[0]), p[1]);
    const __m512i e1 = _mm512_permutex2var_epi8(p[0], Ix(kIx.spread[1]), p[1]);
    const __m512i f0 = _mm512_permutex2var_epi8(p[2], Ix(kIx.spread[0]), p[3]);
    const __m512i f1 = _mm512_permutex2var_epi8(p[2], Ix(kIx.spread[1]), p[3]);
    // Rows 8q .. 8q + 7, byte 8i + c.
    __m512i r[4];
    r[0] = _mm512_permutex2var_epi8(e0, Ix(kIx.rows[0]), f0);
    r[1] = _mm512_permutex2var_epi8(e0, Ix(kIx.rows[1]), f0);
    r[2] = _mm512_permutex2var_epi8(e1, Ix(kIx.rows[0]), f1);
    r[3] = _mm512_permutex2var_epi8(e1, Ix(kIx.rows[1]), f1);
    if (InsideStore(T)) {
      for (int q = 0; q < 4; ++q) {
        // The lane numbers must be constants in every build.
        StorePair(T, 8 * q, _mm512_castsi512_si128(r[q]));
        StorePair(T, 8 * q + 2, _mm512_extracti32x4_epi32(r[q], 1));
        StorePair(T, 8 * q + 4, _mm512_extracti32x4_epi32(r[q], 2));
        StorePair(T, 8 * q + 6, _mm512_extracti32x4_epi32(r[q], 3));
      }
      return;
    }
    // Only the interior columns (1 .. w - 2) of runs that leave the row.
    alignas(64) uint8_t t[4][64];
    for (int q = 0; q < 4; ++q) _mm512_store_si512(t[q], r[q]);
    for (int k = 0; k < kRows; ++k) {
      if (RowOf(k) >= m_live) continue;
      uint8_t* row = Row(k);
      const int c0 = T - 3 * RowOf(k);
      const uint8_t* b = &t[k / 8][8 * (k % 8)];
      if (c0 + 7 < 1 || c0 > m_w - 2) continue;
      // A run inside the row writes its end columns back unchanged.
      if (c0 >= 0 && c0 + 8 <= m_w) {
        std::memcpy(row + c0, b, 8);
        continue;
      }
      for (int x = 0; x < 8; ++x)
        if (c0 + x >= 1 && c0 + x <= m_w - 2) row[c0 + x] = b[x];
    }
  }

  const int m_w;
  const int m_live, m_read;
  const uint32_t m_liveMask;
  uint8_t* const m_rows;
  uint8_t* const m_rows2;
  const uint8_t* const m_top;
  const uint8_t* const m_top2;
  const uint8_t* const m_bot;
  const uint8_t* const m_bot2;
};

}  // namespace

void SpaceWave32_AVX512(uint8_t* plane, int w, int y0, const WaveSync& sync) { WaveBand32<true>(plane, w, y0).Run(&sync); }

void SpaceRestWave_AVX512(uint8_t* plane, int w, int h, int y0, const WaveSync& sync) {
  WaveBand32<false>(plane, w, y0, h - 1 - y0).Run(&sync);
}

// Rows y .. h - 2 (y >= 1, fewer than 32) once the rows above are final.
// Measured at widths 320 and 640: a 32-row wave costs about one and a half
// of the 16-row wave, the 8-row wave or the row chains of up to seven rows,
// each of which costs about the same; so exactly 16 rows and up to 8 rows go
// the 256-bit way (the 16-row wave over the plane that starts at the row
// above y), and the other counts as one 32-row wave with idle lanes.
void SpaceRest_AVX512(uint8_t* plane, int w, int h, int y) {
  const int rows = h - 1 - y;
  if (rows <= 0) return;
  if (rows <= 8 || rows == 16) {
    SpacePlane_AVX2(plane + static_cast<intptr_t>(y - 1) * w, w, h - (y - 1));
    return;
  }
  WaveBand32<false>(plane, w, y, rows).Run();
}

// Both chroma planes (w x h each) at once: lanes 0..15 rows of u, 16..31
// the same rows of v, so a wave has the lag of a 16-row one.  Up to 8 rows
// left at the bottom go the 128-bit way, plane by plane.
void SpaceChroma_AVX512(uint8_t* u, uint8_t* v, int w, int h) {
  if (w < 3 || h < 3) return;
  int y = 1;
  for (; y + 16 <= h - 1; y += 16) WaveBand32<true, true>(u, w, y, 16, v).Run();
  const int rows = h - 1 - y;
  if (rows > 8) {
    WaveBand32<false, true>(u, w, y, rows, v).Run();
  } else if (rows > 0) {
    SpaceRows_SSE2(u, w, h, y);
    SpaceRows_SSE2(v, w, h, y);
  }
}

void SpacePlane_AVX512(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  int y = 1;
  for (; y + kRows <= h - 1; y += kRows) WaveBand32<true>(plane, w, y).Run();
  SpaceRest_AVX512(plane, w, h, y);
}

}  // namespace zc
