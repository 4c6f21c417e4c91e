/*
 * Sets a payload inside a larger vector filled with one known byte, so a stray write on either
 * side is found by scanning the vector afterwards. The free functions work on raw memory and
 * report a position or a yes or no, leaving the verdict to the test.
 */
#include "support/guarded.h"

#include <cstdio>
#include <cstring>

namespace zctest {

GuardedBuffer::GuardedBuffer(size_t size, size_t offset, uint8_t fill)
    : m_storage(size + 2 * kGuard + 64 + offset, kGuardByte), m_size(size) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(m_storage.data()) + kGuard;
  // Rounding up moves the start by at most 63 bytes, so the 64 spare bytes in the allocation still
  // leave at least 65 guard bytes behind the payload.
  const uintptr_t aligned = (base + 63) & ~uintptr_t(63);
  m_start = aligned - reinterpret_cast<uintptr_t>(m_storage.data()) + offset;
  std::memset(data(), fill, size);
}

bool GuardedBuffer::GuardsIntact(std::string* where) const {
  for (size_t i = 0; i < m_storage.size(); ++i) {
    if (i >= m_start && i < m_start + m_size) continue;
    if (m_storage[i] != kGuardByte) {
      if (where) {
        char msg[96];
        long rel = static_cast<long>(i) - static_cast<long>(m_start);
        std::snprintf(msg, sizeof msg, "guard byte changed at %ld (payload %zu bytes)", rel, m_size);
        *where = msg;
      }
      return false;
    }
  }
  return true;
}

void GuardedBuffer::FillRandom(uint32_t seed) { zctest::FillRandom(data(), m_size, seed); }
void GuardedBuffer::Fill(uint8_t value) { std::memset(data(), value, m_size); }

void FillRandom(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t v = rng();
    std::memcpy(p + i, &v, 4);
  }
  // With n = 10, two draws fill 8 bytes and part of a third fills the last 2.
  if (i < n) {
    uint32_t v = rng();
    std::memcpy(p + i, &v, n - i);
  }
}

long FirstDiff(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

bool PaddingIntact(const uint8_t* p, int stride, int rowBytes, int rows, uint8_t pad) {
  for (int r = 0; r < rows; ++r)
    for (int c = rowBytes; c < stride; ++c)
      if (p[static_cast<size_t>(r) * stride + c] != pad) return false;
  return true;
}

}  // namespace zctest
