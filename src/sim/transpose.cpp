// Row transposes. The history keeps a row per signal; the simulator and the writers want a row
// per vector. Two kinds of turn do it:
// - bit words for the one-word path: with SSE2, 16 rows x 16 vectors are turned as bytes (see
//   below) and each vector's sixteen bytes tested into sixteen bits by a byte mask; the output
//   levels go back as sixteen bits spread into sixteen bytes by a table and turned the same
//   way. Without SSE2, eight history bytes are tested at a step into a word of 64 vectors per
//   row, and 64 such words are turned as a 64 x 64 bit matrix by six rounds of masked swaps;
// - byte transposes for the wide path and the writers: 16 rows x 16 vectors are loaded as
//   sixteen 16-byte words and turned by four rounds of unpacks (bytes, pairs, quads, halves),
//   sixteen vectors a step, padding rows and vectors filled with zeros.
// The expected-value check compares the checked rows' levels with the expected values, a row of
// them per column, 16 vectors a step.
#include "sim/transpose.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "store/store.h"

#if defined(__SSE2__) && !defined(VELNA_SIM_PORTABLE)
#include <emmintrin.h>
#define VELNA_TRANSPOSE_SSE2 1
#endif

namespace velna {

namespace {

// One step of the bit transpose: swaps the J x J blocks off the diagonal.
template <unsigned J, uint64_t M>
inline void transpose_step(uint64_t* a) {
  if constexpr (J >= 4) {
    typedef uint64_t u64x4 __attribute__((vector_size(32)));
    const u64x4 m = {M, M, M, M};
    for (unsigned base = 0; base < 64; base += 2 * J)
      for (unsigned k = base; k < base + J; k += 4) {
        u64x4 x, y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, a + k + J, sizeof y);
        const u64x4 t = ((x >> J) ^ y) & m;
        x ^= t << J;
        y ^= t;
        std::memcpy(a + k, &x, sizeof x);
        std::memcpy(a + k + J, &y, sizeof y);
      }
  } else {
    for (unsigned base = 0; base < 64; base += 2 * J)
      for (unsigned k = base; k < base + J; ++k) {
        const uint64_t t = ((a[k] >> J) ^ a[k + J]) & M;
        a[k] ^= t << J;
        a[k + J] ^= t;
      }
  }
}

constexpr int kLevelBlocks = (kBlockVectors + kWordVectors - 1) / kWordVectors;

// Bit v of the result (a word per 64 vectors) says whether byte v of the row passes the test.
template <ByteTest kTest>
void row_bits(const uint8_t* r, uint64_t* out) {
#ifdef VELNA_TRANSPOSE_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (int c = 0; c < kLevelBlocks; ++c) {
    uint64_t word = 0;
    for (int v = 64 * c; v < std::min(64 * c + 64, kBlockVectors); v += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + v));
      unsigned failing;  // bit k: byte v + k fails the test
      if constexpr (kTest == ByteTest::kLow)
        failing = _mm_movemask_epi8(_mm_slli_epi16(x, 7));  // the level bits
      else if constexpr (kTest == ByteTest::kNonZero)
        failing = _mm_movemask_epi8(_mm_cmpeq_epi8(x, zero));
      else
        failing = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xFE))), zero));
      word |= uint64_t{~failing & 0xFFFFu} << (v & 63);
    }
    out[c] = word;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
    for (int c = 0; c < kLevelBlocks; ++c) {
      uint64_t word = 0;
      for (int v = 64 * c; v < std::min(64 * c + 64, kBlockVectors); v += 8) {
        uint64_t x;
        std::memcpy(&x, r + v, 8);
        uint64_t y;  // bit 0 of each byte: the test
        if constexpr (kTest == ByteTest::kLow) {
          y = ~x & kOnes;
        } else {
          if constexpr (kTest == ByteTest::kNotJustLevel) x &= ~kOnes;
          y = ((((x & kLow7) + kLow7) | x) >> 7) & kOnes;
        }
        // Bit 8k goes to bit 56 + k; the partial products never meet.
        word |= ((y * 0x0102040810204080ull) >> 56) << (v & 63);
      }
      out[c] = word;
    }
  } else {
    std::fill(out, out + kLevelBlocks, 0);
    for (int v = 0; v < kBlockVectors; ++v) {
      const bool pass = kTest == ByteTest::kLow ? !(r[v] & 1) : kTest == ByteTest::kNonZero ? r[v] != 0 : (r[v] & 0xFE) != 0;
      out[v >> 6] |= uint64_t{pass} << (v & 63);
    }
  }
#endif
}

template <ByteTest kTest>
void vector_words_of(const uint8_t* hist, uint32_t base, uint32_t lo, uint32_t hi, uint64_t* out, size_t stride) {
  uint64_t bits[64][kLevelBlocks] = {};
  for (uint32_t s = lo; s < hi; ++s) row_bits<kTest>(hist + size_t{kHistoryRow} * s, bits[s - base]);
  for (int c = 0; c < kLevelBlocks; ++c) {
    uint64_t m[64];
    for (int k = 0; k < 64; ++k) m[k] = bits[k][c];
    transpose64(m);
    for (int r = 0; r < 64 && 64 * c + r < kBlockVectors; ++r) out[(64 * c + r) * stride] = m[r];
  }
}

#ifdef VELNA_TRANSPOSE_SSE2
// x[k] (row k, 16 vectors) becomes x[v] (vector v, 16 rows). Inlined: x stays in registers.
__attribute__((always_inline)) inline void transpose16(__m128i* x) {
  __m128i t[16];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {  // rows 2j, 2j+1: vectors 0..7, then 8..15
    t[j] = _mm_unpacklo_epi8(x[2 * j], x[2 * j + 1]);
    t[j + 8] = _mm_unpackhi_epi8(x[2 * j], x[2 * j + 1]);
  }
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h)  // x[4q + j]: vectors 4q..4q+3, rows 4j..4j+3
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      x[8 * h + j] = _mm_unpacklo_epi16(t[8 * h + 2 * j], t[8 * h + 2 * j + 1]);
      x[8 * h + 4 + j] = _mm_unpackhi_epi16(t[8 * h + 2 * j], t[8 * h + 2 * j + 1]);
    }
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q)  // t[4q + 2p + j]: vectors 4q+2p, 4q+2p+1, rows 8j..8j+7
#pragma GCC unroll 2
    for (int j = 0; j < 2; ++j) {
      t[4 * q + j] = _mm_unpacklo_epi32(x[4 * q + 2 * j], x[4 * q + 2 * j + 1]);
      t[4 * q + 2 + j] = _mm_unpackhi_epi32(x[4 * q + 2 * j], x[4 * q + 2 * j + 1]);
    }
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q)
#pragma GCC unroll 2
    for (int p = 0; p < 2; ++p) {
      x[4 * q + 2 * p] = _mm_unpacklo_epi64(t[4 * q + 2 * p], t[4 * q + 2 * p + 1]);
      x[4 * q + 2 * p + 1] = _mm_unpackhi_epi64(t[4 * q + 2 * p], t[4 * q + 2 * p + 1]);
    }
}
#endif

}  // namespace

void transpose64(uint64_t* a) {
  transpose_step<32, 0x00000000FFFFFFFFull>(a);
  transpose_step<16, 0x0000FFFF0000FFFFull>(a);
  transpose_step<8, 0x00FF00FF00FF00FFull>(a);
  transpose_step<4, 0x0F0F0F0F0F0F0F0Full>(a);
  transpose_step<2, 0x3333333333333333ull>(a);
  transpose_step<1, 0x5555555555555555ull>(a);
}

void vector_words(ByteTest test, const uint8_t* hist, uint32_t base, uint32_t lo, uint32_t hi, uint64_t* out,
                  size_t stride) {
  switch (test) {
    case ByteTest::kLow: return vector_words_of<ByteTest::kLow>(hist, base, lo, hi, out, stride);
    case ByteTest::kNonZero: return vector_words_of<ByteTest::kNonZero>(hist, base, lo, hi, out, stride);
    case ByteTest::kNotJustLevel: return vector_words_of<ByteTest::kNotJustLevel>(hist, base, lo, hi, out, stride);
  }
}

void input_words(const uint8_t* hist, uint32_t lo, uint32_t hi, uint64_t* nl, uint64_t* nz, size_t stride) {
#ifdef VELNA_TRANSPOSE_SSE2
  // Sixteen rows at a step: 16 rows x 16 vectors in one byte transpose, then each vector's
  // sixteen bytes tested into sixteen bits by byte masks. Rows past hi read a row of zeros.
  static const uint8_t none[kHistoryRow] = {};
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t g = lo; g < hi || g == lo; g += 16) {  // one pass at least: no rows gives zero words
    const uint32_t n = std::min<uint32_t>(16, hi - std::min(hi, g));
    const unsigned valid = (1u << n) - 1;
    const unsigned shift = g - lo;
    const uint8_t* rows[16];
    for (uint32_t k = 0; k < 16; ++k) rows[k] = k < n ? hist + size_t{kHistoryRow} * (g + k) : none;
    for (int v0 = 0; v0 < kBlockVectors; v0 += kByteVectors) {
      __m128i x[16];
#pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + v0));
      transpose16(x);
#pragma GCC unroll 16
      for (int v = 0; v < 16; ++v) {
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(x[v], 7)));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x[v], zero)));
        uint64_t& l = nl[(v0 + v) * stride];
        uint64_t& z = nz[(v0 + v) * stride];
        const uint64_t bl = uint64_t{~high & valid} << shift, bz = uint64_t{~zeros & valid} << shift;
        if (g == lo)
          l = bl, z = bz;
        else
          l |= bl, z |= bz;
      }
    }
  }
#else
  if (hi - lo > 32) {
    vector_words_of<ByteTest::kLow>(hist, lo, lo, hi, nl, stride);
    vector_words_of<ByteTest::kNonZero>(hist, lo, lo, hi, nz, stride);
    return;
  }
  uint64_t bits[64][kLevelBlocks] = {};
  for (uint32_t s = lo; s < hi; ++s) {
    row_bits<ByteTest::kLow>(hist + size_t{kHistoryRow} * s, bits[s - lo]);
    row_bits<ByteTest::kNonZero>(hist + size_t{kHistoryRow} * s, bits[32 + s - lo]);
  }
  for (int c = 0; c < kLevelBlocks; ++c) {
    uint64_t m[64];
    for (int k = 0; k < 64; ++k) m[k] = bits[k][c];
    transpose64(m);
    for (int r = 0; r < 64 && 64 * c + r < kBlockVectors; ++r) {
      nl[(64 * c + r) * stride] = m[r] & 0xFFFFFFFFu;
      nz[(64 * c + r) * stride] = m[r] >> 32;
    }
  }
#endif
}

bool any_beyond_level(const uint8_t* hist, uint32_t lo, uint32_t hi) {
  uint64_t any = 0;
  for (uint32_t s = lo; s < hi; ++s)
    for (int v = 0; v < kBlockVectors; v += 8) {
      uint64_t x;
      std::memcpy(&x, hist + size_t{kHistoryRow} * s + v, 8);
      any |= x;
    }
  return (any & ~0x0101010101010101ull) != 0;
}

void merge_level_words(const uint64_t* levels, int count, uint8_t* hist, uint32_t lo, uint32_t hi) {
  static const std::array<uint64_t, 256> spread = [] {
    std::array<uint64_t, 256> t{};
    for (unsigned x = 0; x < 256; ++x) {
      uint8_t b[8];
      for (unsigned r = 0; r < 8; ++r) b[r] = static_cast<uint8_t>((x >> r) & 1);
      std::memcpy(&t[x], b, 8);
    }
    return t;
  }();
#ifdef VELNA_TRANSPOSE_SSE2
  // Sixteen rows at a step: each vector's sixteen bits spread into sixteen bytes by the table,
  // 16 vectors x 16 rows turned in one byte transpose and put into bit 0 of the rows.
  const int whole = count & ~(kByteVectors - 1);
  const __m128i keep = _mm_set1_epi8(static_cast<char>(0xFE));
  for (uint32_t g = lo; g < hi; g += 16) {
    const uint32_t n = std::min<uint32_t>(16, hi - g);
    for (int v0 = 0; v0 < whole; v0 += kByteVectors) {
      __m128i x[16];
#pragma GCC unroll 16
      for (int v = 0; v < 16; ++v) {
        const uint64_t bits = levels[v0 + v] >> g;
        x[v] = _mm_set_epi64x(static_cast<long long>(spread[(bits >> 8) & 0xFF]), static_cast<long long>(spread[bits & 0xFF]));
      }
      transpose16(x);
      for (uint32_t k = 0; k < n; ++k) {
        __m128i* r = reinterpret_cast<__m128i*>(hist + size_t{kHistoryRow} * (g + k) + v0);
        _mm_storeu_si128(r, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(r), keep), x[k]));
      }
    }
    for (uint32_t s = g; s < g + n; ++s) {
      uint8_t* r = hist + size_t{kHistoryRow} * s;
      for (int v = whole; v < count; ++v) r[v] = static_cast<uint8_t>((r[v] & ~1u) | ((levels[v] >> s) & 1));
    }
  }
#else
  for (int v0 = 0; v0 < count; v0 += 64) {
    uint64_t by_signal[64] = {};
    std::copy_n(levels + v0, std::min(64, count - v0), by_signal);
    transpose64(by_signal);
    const int vend = std::min(count, v0 + 64);
    for (uint32_t s = lo; s < hi; ++s) {
      uint8_t* r = hist + size_t{kHistoryRow} * s;
      const uint64_t w = by_signal[s];
      int v = v0;
      for (; v + 8 <= vend; v += 8) {
        uint64_t x;
        std::memcpy(&x, r + v, 8);
        x = (x & ~0x0101010101010101ull) | spread[(w >> (v - v0)) & 0xFF];
        std::memcpy(r + v, &x, 8);
      }
      for (; v < vend; ++v) r[v] = static_cast<uint8_t>((r[v] & ~1u) | ((w >> (v - v0)) & 1));
    }
  }
#endif
}

void gather_vectors(const uint8_t* const* rows, const uint8_t* masks, uint32_t n, int count, uint8_t* out,
                    size_t stride) {
  const uint32_t width = (n + 15) & ~15u;
  const int whole = count & ~15;
#ifdef VELNA_TRANSPOSE_SSE2
  for (uint32_t k0 = 0; k0 < width; k0 += 16) {
    const uint32_t kn = std::min<uint32_t>(16, n - std::min(n, k0));
    __m128i mask[16];
    for (uint32_t k = 0; k < 16; ++k) mask[k] = _mm_set1_epi8(k < kn ? static_cast<char>(masks[k0 + k]) : 0);
    for (int v0 = 0; v0 < whole; v0 += 16) {
      __m128i x[16];
#pragma GCC unroll 16
      for (uint32_t k = 0; k < 16; ++k)
        x[k] = k < kn ? _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k0 + k] + v0)), mask[k])
                      : _mm_setzero_si128();
      transpose16(x);
#pragma GCC unroll 16
      for (int v = 0; v < 16; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (v0 + v) * stride + k0), x[v]);
    }
  }
#else
  for (int v = 0; v < whole; ++v) {
    uint8_t* o = out + v * stride;
    for (uint32_t k = 0; k < n; ++k) o[k] = rows[k][v] & masks[k];
    std::fill(o + n, o + width, 0);
  }
#endif
  // The last vectors one by one: a row ends at byte 410, which a 16-byte load could pass.
  const int rounded = (count + 15) & ~15;
  for (int v = whole; v < rounded; ++v) {
    uint8_t* o = out + v * stride;
    for (uint32_t k = 0; k < n; ++k) o[k] = v < count ? rows[k][v] & masks[k] : 0;
    std::fill(o + n, o + width, 0);
  }
}

void merge_levels(const uint8_t* in, size_t stride, uint8_t* const* rows, uint32_t n, int count) {
  const int whole = count & ~15;
  uint32_t k0 = 0;
#ifdef VELNA_TRANSPOSE_SSE2
  const __m128i keep = _mm_set1_epi8(static_cast<char>(0xFE)), level = _mm_set1_epi8(1);
  for (; k0 + 16 <= n; k0 += 16)
    for (int v0 = 0; v0 < whole; v0 += 16) {
      __m128i x[16];
      for (int v = 0; v < 16; ++v) x[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (v0 + v) * stride + k0));
      transpose16(x);
      for (uint32_t k = 0; k < 16; ++k) {
        __m128i* r = reinterpret_cast<__m128i*>(rows[k0 + k] + v0);
        _mm_storeu_si128(r, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(r), keep), _mm_and_si128(x[k], level)));
      }
    }
#endif
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* r = rows[k];
    for (int v = k < k0 ? whole : 0; v < count; ++v)
      r[v] = static_cast<uint8_t>((r[v] & ~1u) | (in[v * stride + k] & 1));
  }
}

uint64_t compare_levels(const uint8_t* const* rows, uint32_t n, int count, const int8_t* expected, size_t stride,
                        uint64_t& compared) {
  uint64_t differ = 0, known = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* r = rows[k];
    const int8_t* e = expected + size_t(k) * stride;
    int v = 0;
#ifdef VELNA_TRANSPOSE_SSE2
    // 16 vectors a step (a history row has 410 bytes, the steps end by byte 400).
    const __m128i level = _mm_set1_epi8(1), none = _mm_set1_epi8(-1);
    for (; v + 16 <= count; v += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + v));
      const __m128i y = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + v)), level);
      const uint32_t cmp = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, none)));
      const uint32_t ne = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
      known += static_cast<uint64_t>(std::popcount(cmp));
      differ += static_cast<uint64_t>(std::popcount(cmp & ne));
    }
#endif
    for (; v < count; ++v) {
      if (e[v] < 0) continue;
      ++known;
      differ += e[v] != (r[v] & 1);
    }
  }
  compared += known;
  return differ;
}

}  // namespace velna
