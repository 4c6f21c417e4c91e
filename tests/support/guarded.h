// Test buffers with guard bytes on both sides and a chosen misalignment, and
// seeded random fills (raw mt19937 bits, identical across standard libraries).
#ifndef ZC_TESTS_SUPPORT_GUARDED_H
#define ZC_TESTS_SUPPORT_GUARDED_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zctest {

class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  // size bytes of payload starting `offset` bytes past a 64-byte boundary.
  explicit GuardedBuffer(size_t size, size_t offset = 0, uint8_t fill = 0);

  uint8_t* data() { return m_storage.data() + m_start; }
  const uint8_t* data() const { return m_storage.data() + m_start; }
  size_t size() const { return m_size; }

  // True when no guard byte changed; otherwise *where describes the first hit.
  bool GuardsIntact(std::string* where = nullptr) const;

  void FillRandom(uint32_t seed);
  void Fill(uint8_t value);

 private:
  std::vector<uint8_t> m_storage;
  size_t m_start;
  size_t m_size;
};

void FillRandom(uint8_t* p, size_t n, uint32_t seed);

// Random source bytes that end exactly at the end of their allocation,
// starting `offset` bytes into it: a read past the picture's last byte faults
// under AddressSanitizer.
class TailSource {
 public:
  TailSource(size_t size, size_t offset, uint32_t seed) : m_storage(size + offset), m_offset(offset) {
    FillRandom(data(), size, seed);
  }
  uint8_t* data() { return m_storage.data() + m_offset; }
  size_t size() const { return m_storage.size() - m_offset; }

 private:
  std::vector<uint8_t> m_storage;
  size_t m_offset;
};

// Index of the first differing byte, or -1 when equal.
long FirstDiff(const uint8_t* a, const uint8_t* b, size_t n);

// Copies a picture of `rows` rows of `rowBytes` into a buffer with `stride`,
// filling the padding with a pattern; and the padding check.
bool PaddingIntact(const uint8_t* p, int stride, int rowBytes, int rows, uint8_t pad);

}  // namespace zctest

#endif
