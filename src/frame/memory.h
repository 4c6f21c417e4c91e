// Aligned allocation and overflow-checked size arithmetic.
#ifndef ZC_FRAME_MEMORY_H
#define ZC_FRAME_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace zc {

// nullptr on failure or when size is 0.  Release with AlignedFree.
void* AlignedAlloc(size_t size, size_t alignment);
// Same, zero-filled.
void* AlignedCalloc(size_t size, size_t alignment);
void AlignedFree(void* p);

// a * b in 64 bits into *r; false when a factor is negative or it overflows.
inline bool CheckedMul64(int64_t a, int64_t b, uint64_t* r) {
  if (a < 0 || b < 0) return false;
  return !__builtin_mul_overflow(static_cast<uint64_t>(a), static_cast<uint64_t>(b), r);
}

// a * b (* c) into *out; false when it overflows a size_t (32 bits on 32-bit
// targets) or any factor is negative.
inline bool CheckedMul(int64_t a, int64_t b, size_t* out) {
  uint64_t r;
  if (!CheckedMul64(a, b, &r) || r > static_cast<uint64_t>(SIZE_MAX)) return false;
  *out = static_cast<size_t>(r);
  return true;
}
inline bool CheckedMul(int64_t a, int64_t b, int64_t c, size_t* out) {
  // a * b must itself be a size and a valid factor.
  uint64_t ab;
  if (!CheckedMul64(a, b, &ab) || ab > static_cast<uint64_t>(SIZE_MAX) ||
      ab > static_cast<uint64_t>(INT64_MAX))
    return false;
  return CheckedMul(static_cast<int64_t>(ab), c, out);
}

}  // namespace zc

#endif
