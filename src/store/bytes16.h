// Sixteen bytes at a time with the compiler's vector extension (SSE2 on x86-64, plain code
// elsewhere): loads and stores at any address, a byte repeated, the byte mask as bits, and the
// interleave that puts two runs side by side (a0 b0 a1 b1 ...).
#pragma once
#include <cstdint>
#include <cstring>

namespace velna::bytes16 {

typedef uint8_t u8x16 __attribute__((vector_size(16)));

inline u8x16 load16(const void* p) {
  u8x16 x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store16(void* p, u8x16 x) { std::memcpy(p, &x, sizeof x); }
inline u8x16 splat(uint8_t b) { return u8x16{b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b}; }

// Bit k: byte k of the mask is set.
inline unsigned bits_of(u8x16 m) {
#if defined(__SSE2__)
  typedef char c8x16 __attribute__((vector_size(16)));
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<c8x16>(m)));
#else
  unsigned r = 0;
  for (int k = 0; k < 16; ++k) r |= (m[k] ? 1u : 0u) << k;
  return r;
#endif
}

// a0 b0 a1 b1 ... a7 b7 and a8 b8 ... a15 b15.
inline u8x16 interleave_low(u8x16 a, u8x16 b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
#else
  return __builtin_shuffle(a, b, u8x16{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23});
#endif
}
inline u8x16 interleave_high(u8x16 a, u8x16 b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
#else
  return __builtin_shuffle(a, b, u8x16{8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31});
#endif
}

}  // namespace velna::bytes16
