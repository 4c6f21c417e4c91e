// Buffers that touch an inaccessible page, so that a read or write one byte
// outside them faults at once, and the instruction-set levels this machine
// can run.
#ifndef ZC_TESTS_GUARD_GUARD_PAGE_H
#define ZC_TESTS_GUARD_GUARD_PAGE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/cpu.h"
#include "support/guarded.h"

#include "support/levels.h"

namespace zctest {

// A mapping of `capacity` usable bytes next to one PROT_NONE page.  With
// kAfter the page follows the usable bytes and Place(n) returns the n bytes
// that end exactly at it; with kBefore the page precedes them and Place(n)
// returns the n bytes that start exactly after it.
class GuardPage {
 public:
  enum Side { kAfter, kBefore };

  explicit GuardPage(size_t capacity, Side side = kAfter) : m_side(side), m_capacity(capacity) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_dataBytes = (capacity + page - 1) / page * page;
    if (m_dataBytes == 0) m_dataBytes = page;
    m_mapBytes = m_dataBytes + page;
    void* p = mmap(nullptr, m_mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    m_map = static_cast<uint8_t*>(p);
    uint8_t* guard = side == kAfter ? m_map + m_dataBytes : m_map;
    if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
    m_data = side == kAfter ? m_map : m_map + page;
  }
  ~GuardPage() { munmap(m_map, m_mapBytes); }
  GuardPage(const GuardPage&) = delete;
  GuardPage& operator=(const GuardPage&) = delete;

  Side side() const { return m_side; }
  size_t capacity() const { return m_capacity; }

  // n <= capacity bytes against the protected page (n = 0: the page edge).
  uint8_t* Place(size_t n) {
    if (n > m_dataBytes) std::abort();
    return m_side == kAfter ? m_data + m_dataBytes - n : m_data;
  }
  // The same, filled from the seed.
  uint8_t* PlaceRandom(size_t n, uint32_t seed) {
    uint8_t* p = Place(n);
    FillRandom(p, n, seed);
    return p;
  }

 private:
  Side m_side;
  size_t m_capacity;
  size_t m_dataBytes = 0;
  size_t m_mapBytes = 0;
  uint8_t* m_map = nullptr;
  uint8_t* m_data = nullptr;
};

constexpr GuardPage::Side kBothSides[] = {GuardPage::kAfter, GuardPage::kBefore};

inline const char* SideName(GuardPage::Side s) { return s == GuardPage::kAfter ? "after" : "before"; }

}  // namespace zctest

#endif
