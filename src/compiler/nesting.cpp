// Turns the product terms of the combinational outputs into nesting levels: an output that feeds
// an output of level L gets level L+1, pass after pass, until nothing changes. Which outputs feed
// which is read from the fuse map once, word-wide, as one dependency list per output.
#include "compiler/nesting.h"

#include <algorithm>
#include <vector>

#include "compiler/fuse.h"
#include "compiler/fuse_span.h"
#include "platform/encoding.h"

namespace velna {

namespace {

struct CombOutput {
  uint32_t first = 0;       // first_fuse_bit
  uint16_t terms = 0;       // term_count
  bool examined = false;    // a visit reads at least one bit
  bool in_range = false;    // every bit a visit reads lies within BITMAPRANGE
  uint32_t deps_begin = 0;  // its feeders' numbers in `deps`
  uint32_t deps_end = 0;
};

// One visit bit by bit through get_fuse, for an output whose bits run past the map (or when a
// restart is already pending). Returns false when a restart is pending afterwards.
bool visit_faithfully(Core& core, const Design& d, const CombOutput& x, uint16_t level_up,
                      std::vector<uint16_t>& level, bool& changed) {
  const uint32_t W = d.term_width;
  const uint32_t cbase = uint32_t{d.input_count} + d.sout_count;
  for (uint32_t k = 0; k < x.terms; ++k) {
    const uint32_t start = x.first + k * 2 * W;
    for (uint32_t u = 0; u < d.uout_count; ++u) {
      const uint32_t n = start + cbase + u;
      const int t = get_fuse(core, kFuseMap, n);
      const int c = get_fuse(core, kFuseMap, n + W);
      if (t || c) {
        level[u] = level_up;
        write_word(core, kNestLevel, u, level_up);
        changed = true;
      }
      if (core.compile_restart == 1) return false;
    }
  }
  return true;
}

}  // namespace

void compute_nest_levels(Core& core, Design& d) {
  Console& out = core.out();
  out.write("output nesting level.");

  const uint32_t sout = d.sout_count;
  const uint32_t U = d.uout_count;
  const uint64_t W = d.term_width;
  const uint64_t cbase = uint64_t{d.input_count} + sout;
  const uint32_t n_comb = d.output_count > sout ? d.output_count - sout : 0;
  const uint64_t range = core.cap.BITMAPRANGE;

  std::vector<uint16_t> level(std::max(U, n_comb));
  for (uint32_t i = 0; i < level.size(); ++i) level[i] = read_word(core, kNestLevel, i);

  // Dependency lists: u feeds o when a term of o has either bit of u's column set.
  std::vector<CombOutput> outs(n_comb);
  std::vector<uint32_t> deps;
  {
    const FuseBits map = fuse_bits_of(core, kFuseMap);
    const uint32_t words = (U + 63) / 64;
    std::vector<uint64_t> acc(words);
    for (uint32_t i = 0; i < n_comb; ++i) {
      CombOutput& x = outs[i];
      x.first = read_u32(core, kFirstFuseBit, sout + i);
      x.terms = read_word(core, kTermCount, sout + i);
      x.examined = x.terms > 0 && U > 0;
      if (!x.examined) continue;
      const uint64_t last = x.first + (uint64_t{x.terms} - 1) * 2 * W + W + cbase + U - 1;
      x.in_range = last <= range;
      if (!x.in_range) continue;
      std::fill(acc.begin(), acc.end(), 0);
      for (uint64_t k = 0; k < x.terms; ++k) {
        const uint64_t start = x.first + k * 2 * W + cbase;
        for (uint32_t w = 0; w < words; ++w) {
          const unsigned n = std::min<uint32_t>(64, U - 64 * w);
          acc[w] |= map.load(start + 64 * w, n) | map.load(start + W + 64 * w, n);
        }
      }
      x.deps_begin = static_cast<uint32_t>(deps.size());
      for (uint32_t w = 0; w < words; ++w)
        for (uint64_t bits = acc[w]; bits; bits &= bits - 1)
          deps.push_back(64 * w + static_cast<uint32_t>(std::countr_zero(bits)));
      x.deps_end = static_cast<uint32_t>(deps.size());
    }
  }

  int L = 0;
  bool changed;
  do {
    changed = false;
    const uint16_t level_up = static_cast<uint16_t>(L + 1);
    for (uint32_t i = 0; i < n_comb; ++i) {
      if (level[i] != L) continue;
      const CombOutput& x = outs[i];
      if (!x.examined) continue;
      if (!x.in_range || core.compile_restart == 1) {
        if (!visit_faithfully(core, d, x, level_up, level, changed)) return;
        continue;
      }
      for (uint32_t j = x.deps_begin; j < x.deps_end; ++j) level[deps[j]] = level_up;
      if (x.deps_end > x.deps_begin) changed = true;
    }
    if (L > 200) {
      out.write(SJ("\n<error>組み合わせ段数解析不能\n"));
      fatal_stop(core);
    }
    ++L;
  } while (changed);

  for (uint32_t i = 0; i < level.size(); ++i) write_word(core, kNestLevel, i, level[i]);
  for (uint32_t u = 0; u < U; ++u) {
    if (level[u] > d.max_nest_level) d.max_nest_level = level[u];
    out.printf("%d>", level[u]);
  }
  out.printf("\nnest level.%d\n", d.max_nest_level);
}

}  // namespace velna
