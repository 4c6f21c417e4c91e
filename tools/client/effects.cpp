/*
 * Keeps one constant table of effect types and answers lookups on it by type number, by name or as
 * a printable list. The table is indexed directly by type, so an entry's position must equal its
 * type field. Results point into the table, which lasts as long as the program, so callers never
 * free them.
 */
#include "effects.h"

#include <cstdlib>

namespace zct {

namespace {

// `variants` names the differences of the MMX- and SSE2-named variants from
// the plain form where they change the colour bytes (types 1, 12, 13).
const EffectInfo kEffects[kEffectTypes] = {
    {0, "none", 0, "None: frames pass unchanged (up to 4 masks accepted)", nullptr},
    {1, "contrast", 1, "Contrast curves, darkened by the mask",
     "the MMX and SSE2 variants apply the curves only and do not read the mask"},
    {2, "s-curves", 3, "S-curves with two masks overlaid (the third is unused)", nullptr},
    {3, "colour-sketch", 2, "Colour pencil sketch, multiplied by mask 0, mask 1 painted over it", nullptr},
    {4, "warm-tint", 2, "Warm tint with two masks screened on", nullptr},
    {5, "desaturate", 3, "Partial desaturation: one mask multiplied, two screened", nullptr},
    {6, "pencil-sketch", 2, "Grey pencil sketch, multiplied by mask 0 and screened with mask 1", nullptr},
    {7, "warm-wash", 1, "Mask screened on, warm washed-out curves", nullptr},
    {8, "blue-shadows", 2, "Blue shadows, mask 0 multiplied, mask 1 caps every channel", nullptr},
    {9, "luma-tint", 2, "Burnt luma tinted by mask 1", nullptr},
    {10, "colourise", 3, "Hue and saturation from mask 0, mask 1 overlaid, mask 2 screened", nullptr},
    {11, "colour-ramp", 1, "Colour ramp from the masked red and blue", nullptr},
    {12, "vivid", 1, "Brighter and more vivid, mask screened on",
     "the MMX and SSE2 variants screen with another rounding (at most 1 apart)"},
    {13, "faded-purple", 1, "Faded purple soft light with the mask",
     "the MMX and SSE2 variants use integer weights (the same or slightly darker)"},
};

}  // namespace

// A type outside the table gives entry 0, so the reference is valid for any int; a caller that
// must detect a bad type uses EffectMaskCount.
const EffectInfo& Effect(int type) { return kEffects[type >= 0 && type < kEffectTypes ? type : 0]; }

const EffectInfo* FindEffect(const std::string& s) {
  // Two digits at most keep atoi within 0..99: "07" finds type 7, "14" gives nullptr, and "007" is
  // compared with the names instead.
  if (!s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos) {
    const int t = std::atoi(s.c_str());
    return t < kEffectTypes ? &kEffects[t] : nullptr;
  }
  // Names must match exactly, including case.
  for (const EffectInfo& e : kEffects)
    if (s == e.name) return &e;
  return nullptr;
}

// -1 keeps an unknown type apart from type 0, which needs 0 masks.
int EffectMaskCount(int type) { return type >= 0 && type < kEffectTypes ? kEffects[type].masks : -1; }

std::string EffectNameList() {
  std::string s;
  for (const EffectInfo& e : kEffects) {
    if (!s.empty()) s += ", ";
    s += std::to_string(e.type) + " " + e.name;
  }
  return s;
}

}  // namespace zct
