// Prefetch hints for lines that may lie outside the caller's buffers (the
// next row pair after the last one): the address is formed in integer
// arithmetic, so no pointer leaves its object, and a prefetch never faults.
// Internal linkage (static inline): files built for different instruction
// sets include it.
#ifndef ZC_FRAME_PREFETCH_H
#define ZC_FRAME_PREFETCH_H

#include <cstddef>
#include <cstdint>

namespace zc {

static inline void PrefetchRead(const void* p, ptrdiff_t offset) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(offset)));
}

static inline void PrefetchWrite(const void* p, ptrdiff_t offset) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(offset)), 1);
}

}  // namespace zc

#endif
