// Renumbers the combinational outputs in the fuse map and the per-output tables. The first sort
// packs the outputs' product terms from `base` in the new order (copied from working copy A);
// the second moves every combinational column of every term (from working copy B into A), then A
// becomes the fuse map. Whole steps run word-wide on the store blocks when every bit they touch
// lies within the map; a step that would run past it goes bit by bit through get_fuse/set_fuse,
// so the capacity rule fires at the same bit with the same messages.
#include "compiler/sorting.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compiler/fuse.h"
#include "compiler/fuse_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELNA_HAVE_PEXT 1
#endif

namespace velna {

namespace {

// Byte offsets of the scratch areas in table 21.
struct Scratch {
  uint32_t counts, kinds, offsets;
  explicit Scratch(uint32_t SGUO)
      : counts(SGUO * 35), kinds(SGUO * 35 + SGUO * 2), offsets(SGUO * 35 + SGUO * 4) {}
};

void put16(Core& core, int table, uint32_t offset, uint16_t v) {
  core.xms.xfer_buffer[0] = static_cast<uint8_t>(v);
  core.xms.xfer_buffer[1] = static_cast<uint8_t>(v >> 8);
  core.xms.store_write(core.handle(table), 2, offset);
}
uint16_t get16(Core& core, int table, uint32_t offset) {
  core.xms.store_read(core.handle(table), 2, offset);
  return static_cast<uint16_t>(core.xms.xfer_buffer[0] | (core.xms.xfer_buffer[1] << 8));
}
void put32(Core& core, int table, uint32_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) core.xms.xfer_buffer[i] = static_cast<uint8_t>(v >> (8 * i));
  core.xms.store_write(core.handle(table), 4, offset);
}
uint32_t get32(Core& core, int table, uint32_t offset) {
  core.xms.store_read(core.handle(table), 4, offset);
  const auto& b = core.xms.xfer_buffer;
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// The whole-table copy: bytes 0 .. bitmap_bytes-1 (the spare KB is not copied).
void copy_table(Core& core, int from, int to) {
  std::span<uint8_t> src = core.xms.block(core.handle(from));
  std::span<uint8_t> dst = core.xms.block(core.handle(to));
  const size_t n = std::min<size_t>({core.cap.bitmap_bytes, src.size(), dst.size()});
  if (n) std::memcpy(dst.data(), src.data(), n);
  if (n >= 128) std::memcpy(core.xms.xfer_buffer.data(), src.data() + ((n - 1) / 128) * 128, 128);
}

// First sort, one output: T terms from src (table 3) to dst (table 2), bit by bit. Returns false
// when a restart is pending after a column.
bool move_terms_faithfully(Core& core, uint32_t dst, uint32_t src, uint32_t T, uint32_t W) {
  for (uint32_t k = 0; k < T; ++k) {
    for (uint32_t c = 0; c < W; ++c) {
      const uint32_t d = dst + k * 2 * W + c;
      const uint32_t s = src + k * 2 * W + c;
      set_fuse(core, kFuseMap, d, 0);
      set_fuse(core, kFuseMap, d + W, 0);
      if (get_fuse(core, kFuseCopyA, s)) set_fuse(core, kFuseMap, d, 1);
      if (get_fuse(core, kFuseCopyA, s + W)) set_fuse(core, kFuseMap, d + W, 1);
      if (core.compile_restart == 1) return false;
    }
  }
  return true;
}

// Second sort, one column move over every term: from column cu of table 4 to column cm of
// table 3. `direct` reads and writes the blocks (only when every bit lies within the map).
void move_column(Core& core, uint32_t total_terms, uint32_t W, uint32_t cu, uint32_t cm, bool direct) {
  if (direct) {
    const FuseBits from = fuse_bits_of(core, kFuseCopyB);
    FuseBits to = fuse_bits_of(core, kFuseCopyA);
    for (uint64_t t = 0; t < total_terms; ++t) {
      const uint64_t start = t * 2 * W;
      to.put(start + cm, from.get(start + cu));
      to.put(start + W + cm, from.get(start + W + cu));
    }
    return;
  }
  for (uint32_t t = 0; t < total_terms; ++t) {
    const uint32_t start = t * 2 * W;
    set_fuse(core, kFuseCopyA, start + cm, get_fuse(core, kFuseCopyB, start + cu));
    set_fuse(core, kFuseCopyA, start + W + cm, get_fuse(core, kFuseCopyB, start + W + cu));
  }
}

uint64_t pext_plain(uint64_t v, uint64_t m) {
  uint64_t r = 0;
  for (unsigned k = 0; m; m &= m - 1, ++k)
    if (v & m & (~m + 1)) r |= uint64_t{1} << k;
  return r;
}
#ifdef VELNA_HAVE_PEXT
__attribute__((target("bmi2"))) uint64_t pext_bmi2(uint64_t v, uint64_t m) { return _pext_u64(v, m); }
#endif

// A run of moves whose source columns lie in one 64-column word in increasing order: gathering
// the masked bits of that word gives them in destination order, from destination column dst.
struct Segment {
  uint32_t word;
  uint64_t mask;
  uint32_t dst;
};

// The whole second sort at once: in both halves of every term, combinational column m of
// table 3 receives column moves[m] of table 4. Needs the combinational columns inside each half.
template <uint64_t (*Pext)(uint64_t, uint64_t)>
void permute_columns(Core& core, uint32_t total_terms, uint64_t W, uint64_t cbase, uint32_t U,
                     const std::vector<uint32_t>& moves) {
  const FuseBits from = fuse_bits_of(core, kFuseCopyB);
  FuseBits to = fuse_bits_of(core, kFuseCopyA);
  std::vector<Segment> segs;
  for (uint32_t m = 0; m < moves.size(); ++m) {
    const uint32_t u = moves[m];
    if (segs.empty() || segs.back().word != u / 64 || moves[m - 1] >= u)
      segs.push_back(Segment{u / 64, 0, m});
    segs.back().mask |= uint64_t{1} << (u % 64);
  }
  const uint32_t words = (U + 63) / 64;
  const uint32_t M = static_cast<uint32_t>(moves.size());
  std::vector<uint64_t> src(words), dst(words + 1), keep(words);
  for (uint32_t w = 0; w < words; ++w) {
    // columns at or beyond M are not written: they keep their table-3 value
    const uint32_t lo = 64 * w;
    uint64_t k = 0;
    for (uint32_t b = 0; b < 64 && lo + b < U; ++b)
      if (lo + b >= M) k |= uint64_t{1} << b;
    keep[w] = k;
  }
  const bool full = M == U;
  for (uint64_t t = 0; t < total_terms; ++t) {
    for (uint64_t h = 0; h < 2; ++h) {
      const uint64_t s0 = t * 2 * W + h * W + cbase;
      for (uint32_t w = 0; w < words; ++w) {
        const unsigned n = std::min<uint32_t>(64, U - 64 * w);
        src[w] = from.load(s0 + 64 * w, n);
        dst[w] = full ? 0 : to.load(s0 + 64 * w, n) & keep[w];
      }
      dst[words] = 0;
      for (const Segment& s : segs) {
        const uint64_t v = Pext(src[s.word], s.mask);
        const unsigned sh = s.dst % 64;
        dst[s.dst / 64] |= v << sh;
        if (sh) dst[s.dst / 64 + 1] |= v >> (64 - sh);
      }
      for (uint32_t w = 0; w < words; ++w) to.store(s0 + 64 * w, std::min<uint32_t>(64, U - 64 * w), dst[w]);
    }
  }
}

}  // namespace

void sort_outputs(Core& core, Design& d) {
  Console& out = core.out();
  out.write("\n");
  if (d.max_nest_level == 0) return;

  const Scratch scratch(core.cap.SGUO);
  const uint32_t sout = d.sout_count;
  const uint32_t U = d.uout_count;
  const uint32_t W = d.term_width;
  const uint32_t cbase = uint32_t{d.input_count} + sout;
  const int max_level = d.max_nest_level;

  put32(core, kSimWork, scratch.offsets, 0);
  copy_table(core, kFuseMap, kFuseCopyA);
  const uint32_t base = read_u32(core, kFirstFuseBit, sout);

  // First sort: the product terms.
  out.write("output sorting no.1 - level.");
  uint32_t offset = 0;
  uint32_t m = 0;
  for (int L = max_level; L >= 0; --L) {
    out.printf(" %d", L);
    for (uint32_t u = 0; u < U; ++u) {
      if (read_word(core, kNestLevel, u) != L) continue;
      const uint32_t o = sout + u;
      const uint16_t T = read_word(core, kTermCount, o);
      put16(core, kSimWork, scratch.counts + 2 * m, T);
      put16(core, kSimWork, scratch.kinds + 2 * m, read_word(core, kOutputKind, o));
      core.xms.store_read(core.handle(kUoutNames), kNameMax, kNameRecord * u);
      core.xms.store_write(core.handle(kSimWork), kNameMax, kNameRecord * m);

      const uint32_t dst = base + offset;
      const uint32_t src = read_u32(core, kFirstFuseBit, o);
      const uint64_t span = uint64_t{T} * 2 * W;
      if (span > 0) {
        const uint64_t last = std::max<uint64_t>(dst, src) + span - 1;
        if (core.compile_restart == 1 || last > core.cap.BITMAPRANGE) {
          if (!move_terms_faithfully(core, dst, src, T, W)) return;
        } else {
          FuseBits to = fuse_bits_of(core, kFuseMap);
          copy_fuse_bits(to, dst, fuse_bits_of(core, kFuseCopyA), src, span);
        }
      }
      offset += static_cast<uint32_t>(span);
      put32(core, kSimWork, scratch.offsets + 4 * (m + 1), offset);
      ++m;
    }
  }
  out.write("\n");
  copy_table(core, kFuseMap, kFuseCopyB);
  copy_table(core, kFuseMap, kFuseCopyA);

  // Second sort: the columns of every term.
  out.write("output sorting no.2 - level.");
  const uint32_t total_terms = d.total_terms;
  std::vector<uint32_t> moves;
  for (int L = max_level; L >= 0; --L)
    for (uint32_t u = 0; u < U; ++u)
      if (read_word(core, kNestLevel, u) == L) moves.push_back(u);
  // The whole step reads and writes the full combinational block of both halves of every term.
  const uint64_t last = total_terms > 0 && U > 0 ? (uint64_t{total_terms} - 1) * 2 * W + W + cbase + U - 1 : 0;
  const bool whole_step = core.compile_restart == 0 && last <= core.cap.BITMAPRANGE &&
                          uint64_t{cbase} + U <= W && moves.size() <= U;
  if (whole_step) {
    for (int L = max_level; L >= 0; --L) out.printf(" %d", L);
    if (total_terms > 0 && !moves.empty()) {
#ifdef VELNA_HAVE_PEXT
      // VELNA_NO_BMI2 selects the portable gather (so that it can be checked on any machine).
      if (__builtin_cpu_supports("bmi2") && !std::getenv("VELNA_NO_BMI2"))
        permute_columns<pext_bmi2>(core, total_terms, W, cbase, U, moves);
      else
#endif
        permute_columns<pext_plain>(core, total_terms, W, cbase, U, moves);
    }
  } else {
    m = 0;
    for (int L = max_level; L >= 0; --L) {
      out.printf(" %d", L);
      for (uint32_t u = 0; u < U; ++u) {
        if (read_word(core, kNestLevel, u) != L) continue;
        const uint32_t cu = cbase + u, cm = cbase + m;
        const uint64_t top = total_terms ? (uint64_t{total_terms} - 1) * 2 * W + W + std::max(cu, cm) : 0;
        move_column(core, total_terms, W, cu, cm, top <= core.cap.BITMAPRANGE);
        ++m;
      }
    }
  }
  out.write("\n");
  copy_table(core, kFuseCopyA, kFuseMap);

  // The per-output tables and names in the new order.
  for (uint32_t k = 0; k < U; ++k) {
    write_word(core, kTermCount, sout + k, get16(core, kSimWork, scratch.counts + 2 * k));
    write_word(core, kOutputKind, sout + k, get16(core, kSimWork, scratch.kinds + 2 * k));
    write_u32(core, kFirstFuseBit, sout + k, get32(core, kSimWork, scratch.offsets + 4 * k) + base);
    std::array<uint8_t, kNameMax> name;
    core.xms.store_read(core.handle(kSimWork), kNameMax, kNameRecord * k);
    std::memcpy(name.data(), core.xms.xfer_buffer.data(), kNameMax);
    std::memset(core.xms.xfer_buffer.data(), 0, kNameRecord);
    core.xms.store_write(core.handle(kUoutNames), kNameRecord, kNameRecord * k);
    std::memcpy(core.xms.xfer_buffer.data(), name.data(), kNameMax);
    core.xms.store_write(core.handle(kUoutNames), kNameMax, kNameRecord * k);
  }
}

}  // namespace velna
