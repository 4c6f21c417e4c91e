// Effect type 10: every pixel keeps its largest channel as its value but
// takes hue and saturation from mask 0; mask 1 is overlaid and mask 2
// screened on.  Hue, saturation and value are 12-bit fixed point: H 0..4095
// is one turn (0 red, 4096/6 yellow, ...), S 0..4096, V = 16 x byte value.
//
// Init10 turns plane 0 into a hue-saturation map (H in bits 0..15, S in bits
// 16..31 of each pixel); it runs once after every build or rescale of the
// planes, never on a plane it has already converted.
//
// Effect10_C leaves the fourth byte alone; Effect10_MMX / Effect10_SSE2 run
// the same colour pass, then the two blends in vector lanes, and set the
// fourth byte to 255.  Any pixel count, any alignment.
#ifndef ZC_EFFECTS_HUE_EFFECT_H
#define ZC_EFFECTS_HUE_EFFECT_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "effects/blend_effects.h"

namespace zc {

// pixel: blue in bits 0..7, green 8..15, red 16..23 (bits 24..31 ignored).
// Result: H + 65536 S.
uint32_t RgbToHsv(uint32_t pixel);

// hs as RgbToHsv returns it (H < 4096, S <= 4096), v on the 12-bit scale
// (at most 4095).  Result: blue in bits 0..7, green 8..15, red 16..23.
uint32_t HsvToRgb(uint32_t hs, uint16_t v);

void Init10(int width, int height, DFS::MaskPlanes* planes);

void Effect10_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect10_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 10, frame, width, height, planes, 3);
}
template <SimdLevel L>
void Effect10_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 10, frame, width, height, planes, 3);
}

namespace hue {
// The colour pass of count pixels: src frame pixels and their hue-saturation
// map entries in, HsvToRgb(hs, 16 max(B, G, R)) out with the fourth byte kept.
void ColourPass(uint8_t* dst, const uint8_t* src, const uint8_t* hsMap, int count);
}  // namespace hue

}  // namespace zc

#endif
