// Multi-byte values stored little-endian in memory, independent of the
// processor's byte order.  The formats are bytes in memory order, so plain
// code that handles a pixel or a 16-bit word as one integer goes through
// these; on little-endian processors they compile to plain loads and stores.
#ifndef ZC_FRAME_BYTE_ORDER_H
#define ZC_FRAME_BYTE_ORDER_H

#include <cstdint>

namespace zc {

inline uint32_t LoadLE16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8;
}

inline uint32_t LoadLE32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

inline void StoreLE32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace zc

#endif
