/*
 * Wraps posix_memalign and free; zero-sized requests yield nullptr without allocating.
 */
#include "frame/memory.h"

#include <cstdlib>
#include <cstring>

namespace zc {

void* AlignedAlloc(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  void* p = nullptr;
  // posix_memalign rejects alignments below a pointer's size; larger ones must be powers of two.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if (posix_memalign(&p, alignment, size) != 0) return nullptr;
  return p;
}

void* AlignedCalloc(size_t size, size_t alignment) {
  void* p = AlignedAlloc(size, alignment);
  if (p) std::memset(p, 0, size);
  return p;
}

void AlignedFree(void* p) { std::free(p); }

}  // namespace zc
