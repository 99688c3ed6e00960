// Word-wide access to the bits of a fuse-map table (store table 2, 3 or 4) held in a store
// block: the same bits get_fuse and set_fuse reach, read and written up to 64 at a time. Used by
// the compiler's back half, which checks beforehand that every bit it touches lies within
// BITMAPRANGE (so the capacity rule cannot fire) and otherwise takes the bit-by-bit path.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "store/store.h"

namespace velna {

static_assert(std::endian::native == std::endian::little, "fuse-map words assume little endian");

struct FuseBits {
  uint8_t* p = nullptr;
  size_t size = 0;  // bytes

  // Bits [pos, pos+n) as the low n bits of the result (1 <= n <= 64); bits outside the block
  // read as 0.
  uint64_t load(uint64_t pos, unsigned n) const {
    const uint64_t byte = pos >> 3;
    const unsigned sh = static_cast<unsigned>(pos & 7);
    uint64_t w = 0;
    if (byte + 9 <= size) {
      std::memcpy(&w, p + byte, 8);
      w >>= sh;
      if (sh) w |= static_cast<uint64_t>(p[byte + 8]) << (64 - sh);
    } else {
      for (unsigned i = 0; i < n; ++i)
        if (get(pos + i)) w |= uint64_t{1} << i;
    }
    return n >= 64 ? w : w & ((uint64_t{1} << n) - 1);
  }
  // Writes the low n bits of v to bits [pos, pos+n) (1 <= n <= 64); bits outside the block are
  // not written.
  void store(uint64_t pos, unsigned n, uint64_t v) {
    const uint64_t byte = pos >> 3;
    const unsigned sh = static_cast<unsigned>(pos & 7);
    const uint64_t mask = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    v &= mask;
    if (byte + 9 <= size) {
      uint64_t w;
      std::memcpy(&w, p + byte, 8);
      w = (w & ~(mask << sh)) | (v << sh);
      std::memcpy(p + byte, &w, 8);
      if (sh && n + sh > 64) {
        const uint8_t hm = static_cast<uint8_t>(mask >> (64 - sh));
        p[byte + 8] = static_cast<uint8_t>((p[byte + 8] & ~hm) | (v >> (64 - sh)));
      }
    } else {
      for (unsigned i = 0; i < n; ++i) put(pos + i, static_cast<int>((v >> i) & 1));
    }
  }
  // Word w of the block (bits [64w, 64w+64)); bytes beyond the block read as 0.
  uint64_t word(uint64_t w) const {
    uint64_t v = 0;
    const uint64_t byte = w * 8;
    if (byte + 8 <= size)
      std::memcpy(&v, p + byte, 8);
    else if (byte < size)
      std::memcpy(&v, p + byte, size - byte);
    return v;
  }
  int get(uint64_t pos) const {
    const uint64_t byte = pos >> 3;
    return byte < size ? (p[byte] >> (pos & 7)) & 1 : 0;
  }
  void put(uint64_t pos, int value) {
    const uint64_t byte = pos >> 3;
    if (byte >= size) return;
    const uint8_t m = static_cast<uint8_t>(1u << (pos & 7));
    p[byte] = value ? static_cast<uint8_t>(p[byte] | m) : static_cast<uint8_t>(p[byte] & ~m);
  }
};

// The bits of a table as they stand now (a re-allocation invalidates the view).
inline FuseBits fuse_bits_of(Core& core, int table) {
  std::span<uint8_t> s = core.xms.block(core.handle(table));
  return FuseBits{s.data(), s.size()};
}

// Calls f(k) for every set bit k of bits [from, from + n) of the map, k counted from `from`, in
// rising order. The words are taken 64 at a time: a first pass notes which of them hold a set
// bit, with no branch per word, and the second visits only those, so that a sparse map costs
// about one plain read of its words rather than a mispredicted branch per word.
template <typename F>
void for_set_bits(const FuseBits& map, uint64_t from, uint64_t n, F f) {
  if (n == 0) return;
  const uint64_t end = from + n, last = (end - 1) / 64;
  for (uint64_t g = from / 64; g <= last; g += 64) {
    const unsigned count = static_cast<unsigned>(std::min<uint64_t>(64, last + 1 - g));
    uint64_t nonzero = 0;
    if ((g + count) * 8 <= map.size) {
      for (unsigned i = 0; i < count; ++i) {
        uint64_t v;
        std::memcpy(&v, map.p + (g + i) * 8, 8);
        nonzero |= uint64_t{v != 0} << i;
      }
    } else {
      for (unsigned i = 0; i < count; ++i) nonzero |= uint64_t{map.word(g + i) != 0} << i;
    }
    for (; nonzero; nonzero &= nonzero - 1) {
      const uint64_t w = g + static_cast<uint64_t>(std::countr_zero(nonzero));
      uint64_t bits = map.word(w);
      if (w * 64 < from) bits &= ~uint64_t{0} << (from - w * 64);
      if (end < w * 64 + 64) bits &= (uint64_t{1} << (end - w * 64)) - 1;
      for (; bits; bits &= bits - 1) f(w * 64 + static_cast<uint64_t>(std::countr_zero(bits)) - from);
    }
  }
}

// Copies nbits bits from src at src_pos to dst at dst_pos (different tables).
inline void copy_fuse_bits(FuseBits& dst, uint64_t dst_pos, const FuseBits& src, uint64_t src_pos,
                           uint64_t nbits) {
  while (nbits >= 64) {
    dst.store(dst_pos, 64, src.load(src_pos, 64));
    dst_pos += 64;
    src_pos += 64;
    nbits -= 64;
  }
  if (nbits) dst.store(dst_pos, static_cast<unsigned>(nbits), src.load(src_pos, static_cast<unsigned>(nbits)));
}

}  // namespace velna
