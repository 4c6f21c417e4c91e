// Decoding fuzzer bytes into sizes, choices and pixels.
#ifndef ZC_FUZZ_INPUT_H
#define ZC_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zcfuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_p(data), m_n(size) {}

  uint32_t Bits(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = (v << 8) | (m_n ? *m_p : 0);
      if (m_n) ++m_p, --m_n;
    }
    return v;
  }
  // Uniform-ish in lo .. hi.
  int Int(int lo, int hi) { return lo + static_cast<int>(Bits(2) % static_cast<uint32_t>(hi - lo + 1)); }
  bool Bool() { return Bits(1) & 1; }

  // n bytes of pixels: the rest of the input repeated (or a pattern when empty).
  void Fill(uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = m_n ? m_p[i % m_n] : static_cast<uint8_t>(i * 37 + 11);
  }
  size_t Remaining() const { return m_n; }

 private:
  const uint8_t* m_p;
  size_t m_n;
};

// Aborts with a message: libFuzzer records the input as a crash.
[[noreturn]] inline void Mismatch(const char* what) {
  __builtin_printf("mismatch: %s\n", what);
  std::abort();
}

}  // namespace zcfuzz

#endif
