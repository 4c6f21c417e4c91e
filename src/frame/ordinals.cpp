// The conversion functions by ordinal, as the client's loader finds them.
#include "ZetConv2.h"

// Maps an ordinal from 101 to 121 to the address of a conversion function and returns nullptr for
// other values. The table is indexed by ordinal minus 101, so the order of its entries is the
// contract: inserting or removing one renumbers those after it. Callers must cast the pointer back
// to the function's own type before calling it.
extern "C" ZC2_API void* ZetConv2ProcByOrdinal(int ordinal) {
  static void* const kTable[] = {
      reinterpret_cast<void*>(&RGB555ToRGB32),   // 101
      reinterpret_cast<void*>(&RGB565ToRGB32),   // 102
      reinterpret_cast<void*>(&RGB24ToRGB32),    // 103
      reinterpret_cast<void*>(&MMXUYVYToYV12),   // 104
      reinterpret_cast<void*>(&MMXYUY2ToYV12),   // 105
      reinterpret_cast<void*>(&XRGBToYV12),      // 106
      reinterpret_cast<void*>(&RGBXToYV12),      // 107
      reinterpret_cast<void*>(&XBGRToYV12),      // 108
      reinterpret_cast<void*>(&RGB555ToYV12),    // 109
      reinterpret_cast<void*>(&RGB565ToYV12),    // 110
      reinterpret_cast<void*>(&MMXRGB32ToYV12),  // 111
      reinterpret_cast<void*>(&MMXRGB24ToYV12),  // 112
      reinterpret_cast<void*>(&MMXYV12ToUYVY),   // 113
      reinterpret_cast<void*>(&MMXYV12ToYUY2),   // 114
      reinterpret_cast<void*>(&YV12ToXRGB),      // 115
      reinterpret_cast<void*>(&YV12ToRGBX),      // 116
      reinterpret_cast<void*>(&YV12ToXBGR),      // 117
      reinterpret_cast<void*>(&YV12ToRGB555),    // 118
      reinterpret_cast<void*>(&YV12ToRGB565),    // 119
      reinterpret_cast<void*>(&MMXYV12ToRGB32),  // 120
      reinterpret_cast<void*>(&MMXYV12ToRGB24),  // 121
  };
  if (ordinal < 101 || ordinal > 121) return nullptr;
  // Ordinal 104 reads index 3, MMXUYVYToYV12.
  return kTable[ordinal - 101];
}
