// The variants of types 12 and 13 in 512-bit lanes, 64 pixels per step with
// the channels apart in planes.  Type 12: the base curve and the luma groups
// in 16-bit lanes as in the 256-bit kernel, the screen on the interleaved
// bytes.  Type 13: steps 1 to 3 and the soft light's lift as byte tables (two
// two-register byte permutes and a select each), the soft light and step 5
// in 16-bit lanes.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blocks_avx512.h"
#include "effects/grade_effects_kernels.h"

namespace zc {

namespace {

using avx512::ByteTable;
using avx512::Words;

// Steps 1 to 3 per channel and the lifts SqrtTable[pre] - pre as bytes (each
// lies in 0 .. 64); usable is false if a lift is above 127, which the signed
// high multiply of the soft light (lift << 8) could not take.
struct Type13Bytes {
  uint8_t pre[3][256];
  uint8_t lift[3][256];
  bool usable;
};

const Type13Bytes& GetType13Bytes() {
  static const Type13Bytes kBytes = [] {
    const Type13VariantTables& t = GetType13VariantTables();
    Type13Bytes b{};
    b.usable = true;
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < 256; ++x) {
        b.pre[c][x] = t.pre[c][x];
        b.usable = b.usable && t.sqrtMinus[c][x] >= 0 && t.sqrtMinus[c][x] <= 127;
        b.lift[c][x] = static_cast<uint8_t>(t.sqrtMinus[c][x]);
      }
    return b;
  }();
  return kBytes;
}

// Soft light of 32 lanes: y the graded value, lift8 its lift << 8, m the
// mask byte.  d = ((256 - y) y 2 (m - 128)) >> 16 below 128 and
// (lift 2 (m - 128)) >> 8 from 128 on, one high product of the picked
// factor; then y + ((d 102) >> 8) as another.
inline __m512i SoftLight(__m512i y, __m512i lift8, __m512i m, __m512i w102) {
  const __m512i dm = _mm512_sub_epi16(m, Words(128));
  const __m512i dark = _mm512_mullo_epi16(_mm512_sub_epi16(Words(256), y), y);
  const __m512i d = _mm512_mulhi_epi16(_mm512_mask_blend_epi16(_mm512_movepi16_mask(dm), lift8, dark),
                                       _mm512_add_epi16(dm, dm));
  return _mm512_add_epi16(y, _mm512_mulhi_epi16(d, w102));
}

// Step 5: v = j - (j > 128), v + ((2 (v - 4 L) mul) >> 16) with pivot8 =
// 8 L, clamped by the byte packing that follows.
inline __m512i Groups(__m512i j, __m512i pivot8, __m512i mul) {
  const __m512i v = _mm512_mask_sub_epi16(j, _mm512_cmpgt_epi16_mask(j, Words(128)), j, Words(1));
  return _mm512_add_epi16(v, _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_add_epi16(v, v), pivot8), mul));
}

// 8 ((b + 2 g + r) >> 4).
inline __m512i Pivot8(__m512i b, __m512i g, __m512i r) {
  const __m512i s = _mm512_add_epi16(_mm512_add_epi16(b, r), _mm512_add_epi16(g, g));
  return _mm512_and_si512(_mm512_srli_epi16(s, 1), Words(0xFFF8));
}

// Byte-wise min(255, x + m - ((x m) >> 8)): the high bytes of the products
// of the even and the odd bytes each from one 16-bit product; m - ((x m) >> 8)
// lies in 0 .. m, so the byte subtraction is exact and the saturating
// addition gives the minimum with 255.
inline __m512i ScreenAltBytes(__m512i x, __m512i m) {
  const __m512i lowBytes = Words(0x00FF);
  const __m512i pe = _mm512_mullo_epi16(_mm512_and_si512(x, lowBytes), _mm512_and_si512(m, lowBytes));
  const __m512i po = _mm512_mullo_epi16(_mm512_srli_epi16(x, 8), _mm512_srli_epi16(m, 8));
  const __m512i hi = _mm512_ternarylogic_epi32(lowBytes, po, _mm512_srli_epi16(pe, 8), 0xAC);  // low ? pe : po
  return _mm512_adds_epu8(x, _mm512_sub_epi8(m, hi));
}

}  // namespace

int64_t Effect12Pixels_AVX512(uint8_t* frame, const uint8_t* mask, int64_t n, const Type12Mul& t) {
  // v = min(j + offset, 255) is a saturating byte addition for offsets 0 .. 255.
  if (t.offset < 0 || t.offset > 255 || n < 64) return 0;
  const __m512i z = _mm512_setzero_si512();
  const __m512i offset = avx512::Bytes(t.offset);
  const __m512i baseMul = Words(t.baseMul), groupMul = Words(t.groupMul);
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  // min(v + ((v - 128) baseMul >> 16), 255).
  const auto base = [&](__m512i v) {
    return _mm512_min_epi16(_mm512_add_epi16(v, _mm512_mulhi_epi16(_mm512_sub_epi16(v, Words(128)), baseMul)),
                            Words(255));
  };
  int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t* px = frame + 4 * i;
    __m512i v[4];
    for (int j = 0; j < 4; ++j) v[j] = avx512::LoadU(px + 64 * j);
    avx512::Planes p = avx512::ToPlanes(v, sh);
    __m512i lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      lo[c] = _mm512_unpacklo_epi8(p.c[c], z);
      hi[c] = _mm512_unpackhi_epi8(p.c[c], z);
      p.c[c] = _mm512_adds_epu8(p.c[c], offset);
    }
    // The luma group of the pixel before the table (from j): 4 L.
    const __m512i sl = _mm512_add_epi16(_mm512_add_epi16(lo[0], lo[2]), _mm512_add_epi16(lo[1], lo[1]));
    const __m512i shh = _mm512_add_epi16(_mm512_add_epi16(hi[0], hi[2]), _mm512_add_epi16(hi[1], hi[1]));
    const __m512i pl = _mm512_and_si512(_mm512_srli_epi16(sl, 2), Words(0xFFFC));
    const __m512i ph = _mm512_and_si512(_mm512_srli_epi16(shh, 2), Words(0xFFFC));
    for (int c = 0; c < 3; ++c) {
      const __m512i bl = base(_mm512_unpacklo_epi8(p.c[c], z)), bh = base(_mm512_unpackhi_epi8(p.c[c], z));
      p.c[c] = _mm512_packus_epi16(_mm512_add_epi16(bl, _mm512_mulhi_epi16(_mm512_sub_epi16(bl, pl), groupMul)),
                                   _mm512_add_epi16(bh, _mm512_mulhi_epi16(_mm512_sub_epi16(bh, ph), groupMul)));
    }
    avx512::FromPlanes(p, sh, v);
    for (int j = 0; j < 4; ++j)
      avx512::StoreU(px + 64 * j, ScreenAltBytes(v[j], avx512::LoadU(mask + 4 * i + 64 * j)));
  }
  return i;
}

int64_t Effect13Pixels_AVX512(uint8_t* frame, const uint8_t* mask, int64_t n, const Type13Arith& ta) {
  const Type13Bytes& tb = GetType13Bytes();
  if (!tb.usable || n < 64) return 0;
  ByteTable pre[3], lift[3];
  for (int c = 0; c < 3; ++c) {
    pre[c] = avx512::MakeByteTable(tb.pre[c]);
    lift[c] = avx512::MakeByteTable(tb.lift[c]);
  }
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  const __m512i softMul = Words(ta.softMul), groupMul = Words(ta.groupMul);
  const __m512i z = _mm512_setzero_si512();
  int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t* px = frame + 4 * i;
    const uint8_t* mk = mask + 4 * i;
    __m512i v[4], m[4];
    for (int j = 0; j < 4; ++j) {
      v[j] = avx512::LoadU(px + 64 * j);
      m[j] = avx512::LoadU(mk + 64 * j);
    }
    avx512::Planes fp = avx512::ToPlanes(v, sh);
    const avx512::Planes mp = avx512::ToPlanes(m, sh);
    __m512i lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      const __m512i y = avx512::Lookup(fp.c[c], pre[c]);
      const __m512i l = avx512::Lookup(fp.c[c], lift[c]);
      lo[c] = SoftLight(_mm512_unpacklo_epi8(y, z), _mm512_unpacklo_epi8(z, l), _mm512_unpacklo_epi8(mp.c[c], z),
                        softMul);
      hi[c] = SoftLight(_mm512_unpackhi_epi8(y, z), _mm512_unpackhi_epi8(z, l), _mm512_unpackhi_epi8(mp.c[c], z),
                        softMul);
    }
    const __m512i pl = Pivot8(lo[0], lo[1], lo[2]), ph = Pivot8(hi[0], hi[1], hi[2]);
    for (int c = 0; c < 3; ++c)
      fp.c[c] = _mm512_packus_epi16(Groups(lo[c], pl, groupMul), Groups(hi[c], ph, groupMul));
    // Steps 1 and 2 on the fourth byte with component 0: max(A - 2, 0).
    fp.c[3] = _mm512_subs_epu8(fp.c[3], avx512::Bytes(2));
    avx512::FromPlanes(fp, sh, v);
    for (int j = 0; j < 4; ++j) avx512::StoreU(px + 64 * j, v[j]);
  }
  return i;
}

}  // namespace zc
