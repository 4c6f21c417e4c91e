// Internal declarations of the effect filter: the per-frame function and
// initialisation hook that do nothing.
#ifndef ZC_EFFECTS_CDFS_FILTER_H
#define ZC_EFFECTS_CDFS_FILTER_H

#include <cstdint>

#include "ZetConv2.h"

namespace zc {

void EffectNone(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
void InitNone(int width, int height, DFS::MaskPlanes* planes);

}  // namespace zc

#endif
