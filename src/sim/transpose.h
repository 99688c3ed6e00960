// Row transposes between the vector history (one 410-byte row per signal, a byte per vector)
// and vector-major forms: bit words of row tests for the one-word simulator path, byte rows of
// value codes for the wide path and the result-file writers, and the way back into bit 0 of the
// history bytes; and the batch runs' check of the expected values on such rows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace velna {

// Vectors per transposed step: the bit transposes work on 64 vectors, the byte ones on 16.
inline constexpr int kWordVectors = 64;
inline constexpr int kByteVectors = 16;

// a[r] bit s becomes a[s] bit r (a 64 x 64 bit matrix).
void transpose64(uint64_t* a);

// Tests on a history byte, as the one-word path keeps them per vector.
enum class ByteTest {
  kLow,          // the level bit is 0
  kNonZero,      // the byte is not 0
  kNotJustLevel  // a bit besides the level is set
};

// Bit s - base of out[v * stride] (v < 400) is the test on byte v of history row s, for the rows
// s in [lo, hi), all within [base, base + 64); the other bits are 0.
void vector_words(ByteTest test, const uint8_t* hist, uint32_t base, uint32_t lo, uint32_t hi, uint64_t* out,
                  size_t stride);
// The "level low" and "not zero" words of rows [lo, hi) (within [lo, lo + 64)) at bit s - lo of
// nl[v * stride] and nz[v * stride]; up to 32 rows share one transpose.
void input_words(const uint8_t* hist, uint32_t lo, uint32_t hi, uint64_t* nl, uint64_t* nz, size_t stride);
// Whether any byte of the 400 vectors of rows [lo, hi) has a bit besides the level.
bool any_beyond_level(const uint8_t* hist, uint32_t lo, uint32_t hi);
// Bit 0 of bytes 0..count-1 of rows [lo, hi) becomes bit s of levels[v]; the other bits stay.
void merge_level_words(const uint64_t* levels, int count, uint8_t* hist, uint32_t lo, uint32_t hi);

// out[v * stride + k] = rows[k][v] & masks[k] for k < n and v < count: the history bytes of n
// rows (any order, repeats allowed) turned vector-major. out needs stride >= n rounded up to 16,
// and count rounded up to 16 rows; the padding is written with zeros.
void gather_vectors(const uint8_t* const* rows, const uint8_t* masks, uint32_t n, int count, uint8_t* out,
                    size_t stride);
// The way back: bit 0 of rows[k][v] becomes bit 0 of in[v * stride + k] (0 or 1) for k < n and
// v < count; the other bits of the history bytes stay.
void merge_levels(const uint8_t* in, size_t stride, uint8_t* const* rows, uint32_t n, int count);

// Expected values against the levels of rows: expected[k * stride + v] (0 or 1; -1 is not
// compared) with bit 0 of rows[k][v], for k < n and v < count (at most 400). Returns the values
// that differ and adds the values compared to `compared`.
uint64_t compare_levels(const uint8_t* const* rows, uint32_t n, int count, const int8_t* expected, size_t stride,
                        uint64_t& compared);

}  // namespace velna
