// The wide evaluation path, for designs of more than 64 signals. Each phase keeps its sources
// as facts, two bytes per signal: byte 2s is 1 when signal s reads low (it fails a true
// literal), byte 2s + 1 is 1 when its source byte is not 0 (it fails a complemented literal);
// two more bytes read 0 (padding) and 1 (never true). A literal is the index of the fact that
// fails it, so a term holds when the OR of its literals' bytes is 0: no bit extraction, no
// branch. The terms are laid out in groups of S literal indices (S from 2 to 8, chosen per
// phase for the fewest steps and padding slots), every output's terms together and the
// outputs in signal order, one sweep per phase: a group ORs its bytes as a tree and then into
// the term's running value (so that one step waits on the last only through two operations); a
// term's last group turns that into a hit of its output; and every group writes its output's
// running level into the facts of the phase that reads it, both bytes in one store, so that an
// output's facts are final once its last group has passed. The combinational sweep reads and
// writes the same facts: an earlier output is this vector's, a later one still the last
// vector's, as the fuse-by-fuse order has it. Nothing depends on which term holds first, so
// there is no early exit to mispredict; the loop's work is the literals of the design. The
// input bytes of a block are turned vector-major once; without the check hook the output
// levels are kept a row per vector and turned back into the history at the end.
#include <algorithm>
#include <bit>
#include <cstring>

#include "sim/sim_paths.h"
#include "sim/transpose.h"
#include "store/bytes16.h"

#if defined(__SSE2__) && !defined(VELNA_SIM_PORTABLE)
#include <emmintrin.h>
#endif

namespace velna {

struct WideProgram {
  // One phase's sweep: S literal indices per group (16 bits when the facts allow, else 32);
  // meta bit 0 ends a term, bit 1 an output, bit 2 says the output is inverted.
  struct Sweep {
    int S = 4;
    bool single = false;  // every term in one group
    std::vector<uint16_t> lit16;
    std::vector<uint32_t> lit32;
    std::vector<uint8_t> meta;
  };
  Sweep reg, comb;
  bool narrow = true;        // 16-bit literal indices
  uint32_t pad = 0, never = 0;  // the fact bytes that read 0 and 1
  size_t facts = 0;             // bytes per fact set

  // Per-block scratch, kept to avoid re-allocating.
  std::vector<uint8_t> rf, cf;       // registered / combinational phase facts
  std::vector<uint8_t> inputs;       // 400 rows of the input bytes
  std::vector<uint8_t> levels;       // 400 rows of the output levels (registered, combinational)
  std::vector<uint8_t> other;        // 400 rows: combinational bytes with bits besides the level
  std::vector<uint8_t*> rows;        // history rows in signal order
  std::vector<uint8_t> masks;
  std::vector<uint8_t> latch_inv;    // registered output j inverted
  size_t in_stride = 0, out_stride = 0, uo_stride = 0;
};

namespace {

size_t round16(size_t n) { return (n + 15) & ~size_t{15}; }

// The literal indices of every live term of outputs [first, end) and the groups they take with
// S slots each.
struct TermLits {
  std::vector<std::vector<uint32_t>> lits;  // per term
  std::vector<uint32_t> out_end;            // per output: one past its last term
};

TermLits term_lits(const Simulator::Program& p, uint32_t first, uint32_t end) {
  TermLits t;
  const uint32_t nw = p.words;
  for (uint32_t o = first; o < end; ++o) {
    for (uint32_t k = p.out_start[o]; k < p.out_start[o + 1]; ++k) {
      std::vector<uint32_t> l;
      for (uint32_t w = 0; w < nw; ++w)
        for (uint64_t b = p.one[size_t{k} * nw + w]; b; b &= b - 1) l.push_back(2 * (64 * w + std::countr_zero(b)));
      for (uint32_t w = 0; w < nw; ++w)
        for (uint64_t b = p.zero[size_t{k} * nw + w]; b; b &= b - 1)
          l.push_back(2 * (64 * w + std::countr_zero(b)) + 1);
      t.lits.push_back(std::move(l));
    }
    t.out_end.push_back(static_cast<uint32_t>(t.lits.size()));
  }
  return t;
}

void compile_sweep(const Simulator::Program& p, WideProgram& w, WideProgram::Sweep& sw, uint32_t first, uint32_t end) {
  const TermLits t = term_lits(p, first, end);
  // A group step costs about as much as eight literal slots: take the size with the least work.
  uint64_t best = UINT64_MAX;
  for (int S = 2; S <= 8; ++S) {
    uint64_t groups = end - first;  // an output without live terms takes one group
    for (const auto& l : t.lits) groups += std::max<size_t>(1, (l.size() + S - 1) / S);
    const uint64_t cost = groups * (8 + S);
    if (cost < best) best = cost, sw.S = S;
  }
  const size_t S = static_cast<size_t>(sw.S);
  std::vector<uint32_t> lit;
  uint32_t term = 0;
  for (uint32_t o = first; o < end; ++o) {
    const uint8_t inverted = p.inverted[o] ? 4 : 0;
    const uint32_t term_end = t.out_end[o - first];
    if (term == term_end) {  // no live term: the OR value stays 0
      lit.push_back(w.never);
      lit.resize(lit.size() + S - 1, w.pad);
      sw.meta.push_back(3 | inverted);
      continue;
    }
    for (; term < term_end; ++term) {
      const auto& l = t.lits[term];
      const size_t groups = std::max<size_t>(1, (l.size() + S - 1) / S);
      lit.insert(lit.end(), l.begin(), l.end());
      lit.resize(lit.size() + groups * S - l.size(), w.pad);
      for (size_t g = 0; g + 1 < groups; ++g) sw.meta.push_back(inverted);
      sw.meta.push_back(static_cast<uint8_t>((term + 1 == term_end ? 3 : 1) | inverted));
    }
  }
  sw.single = std::all_of(sw.meta.begin(), sw.meta.end(), [](uint8_t m) { return m & 1; });
  if (w.narrow)
    sw.lit16.assign(lit.begin(), lit.end());
  else
    sw.lit32 = std::move(lit);
}

// One phase: the terms of the sweep on the facts src; every output's level into the fact pairs
// of dst from `out` on.
// kSingle: every group is a whole term (no term runs over several groups), so there is no
// running term value to carry.
template <int S, bool kSingle, class Index>
[[gnu::always_inline]] inline void sweep_groups(const Index* lit, const uint8_t* meta, size_t groups,
                                                const uint8_t* src, uint8_t* out) {
  unsigned acc = 0, hold = 0;
  for (size_t g = 0; g < groups; ++g, lit += S) {
    unsigned f;
    if constexpr (S == 2) f = src[lit[0]] | src[lit[1]];
    if constexpr (S == 3) f = (src[lit[0]] | src[lit[1]]) | src[lit[2]];
    if constexpr (S == 4) f = (src[lit[0]] | src[lit[1]]) | (src[lit[2]] | src[lit[3]]);
    if constexpr (S == 5) f = ((src[lit[0]] | src[lit[1]]) | (src[lit[2]] | src[lit[3]])) | src[lit[4]];
    if constexpr (S == 6)
      f = ((src[lit[0]] | src[lit[1]]) | (src[lit[2]] | src[lit[3]])) | (src[lit[4]] | src[lit[5]]);
    if constexpr (S == 7)
      f = ((src[lit[0]] | src[lit[1]]) | (src[lit[2]] | src[lit[3]])) | ((src[lit[4]] | src[lit[5]]) | src[lit[6]]);
    if constexpr (S == 8)
      f = ((src[lit[0]] | src[lit[1]]) | (src[lit[2]] | src[lit[3]])) |
          ((src[lit[4]] | src[lit[5]]) | (src[lit[6]] | src[lit[7]]));
    const unsigned m = meta[g], output_end = (m >> 1) & 1;
    if constexpr (kSingle) {
      hold |= f ^ 1;  // the bytes are 0 or 1, so is f
    } else {
      f |= acc;
      const unsigned term_end = m & 1;
      hold |= ~f & term_end;
      acc = f & ~term_end;
    }
    const unsigned level = (hold ^ (m >> 2)) & 1;
    const uint16_t pair = static_cast<uint16_t>(1u << (8 * level));  // low byte: reads low
    std::memcpy(out, &pair, 2);
    hold &= ~output_end;
    out += 2 * output_end;
  }
}

template <class Index>
[[gnu::always_inline]] inline void sweep_of(const WideProgram::Sweep& sw, const Index* lit, const uint8_t* src,
                                            uint8_t* out) {
  const uint8_t* meta = sw.meta.data();
  const size_t n = sw.meta.size();
  if (sw.single) {
    switch (sw.S) {
      case 2: return sweep_groups<2, true>(lit, meta, n, src, out);
      case 3: return sweep_groups<3, true>(lit, meta, n, src, out);
      case 4: return sweep_groups<4, true>(lit, meta, n, src, out);
      case 5: return sweep_groups<5, true>(lit, meta, n, src, out);
      case 6: return sweep_groups<6, true>(lit, meta, n, src, out);
      case 7: return sweep_groups<7, true>(lit, meta, n, src, out);
      default: return sweep_groups<8, true>(lit, meta, n, src, out);
    }
  }
  switch (sw.S) {
    case 2: return sweep_groups<2, false>(lit, meta, n, src, out);
    case 3: return sweep_groups<3, false>(lit, meta, n, src, out);
    case 4: return sweep_groups<4, false>(lit, meta, n, src, out);
    case 5: return sweep_groups<5, false>(lit, meta, n, src, out);
    case 6: return sweep_groups<6, false>(lit, meta, n, src, out);
    case 7: return sweep_groups<7, false>(lit, meta, n, src, out);
    default: return sweep_groups<8, false>(lit, meta, n, src, out);
  }
}

void sweep_plain(const WideProgram& w, const WideProgram::Sweep& sw, const uint8_t* src, uint8_t* out) {
  if (w.narrow)
    sweep_of(sw, sw.lit16.data(), src, out);
  else
    sweep_of(sw, sw.lit32.data(), src, out);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__BMI2__) && !defined(VELNA_SIM_PORTABLE)
// The same built with the bit-manipulation instructions (and-not, shifts by a register without
// flags), chosen at run time: the step's operations are most of its cost.
__attribute__((target("bmi,bmi2"))) void sweep_bmi(const WideProgram& w, const WideProgram::Sweep& sw,
                                                   const uint8_t* src, uint8_t* out) {
  if (w.narrow)
    sweep_of(sw, sw.lit16.data(), src, out);
  else
    sweep_of(sw, sw.lit32.data(), src, out);
}

void sweep(const WideProgram& w, const WideProgram::Sweep& sw, const uint8_t* src, uint8_t* out) {
  static const bool bmi = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  if (bmi) return sweep_bmi(w, sw, src, out);
  sweep_plain(w, sw, src, out);
}
#else
void sweep(const WideProgram& w, const WideProgram::Sweep& sw, const uint8_t* src, uint8_t* out) {
  sweep_plain(w, sw, src, out);
}
#endif

using namespace bytes16;
inline u8x16 ones() { return splat(1); }

// Fact pairs of n signals from their "low" and "not zero" bytes: pair k at out[2k], out[2k + 1].
// f(k) gives the two 16-byte runs from element k on.
template <class F>
inline void put_pairs(uint8_t* out, size_t n, F f) {
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const auto [low, nonzero] = f(k);
    store16(out + 2 * k, interleave_low(low, nonzero));
    store16(out + 2 * k + 16, interleave_high(low, nonzero));
  }
  if (k < n) {
    const auto [low, nonzero] = f(k);
    for (size_t j = 0; k + j < n; ++j) {
      out[2 * (k + j)] = low[j];
      out[2 * (k + j) + 1] = nonzero[j];
    }
  }
}

// The levels of n outputs from their fact pairs (the "not zero" byte of each pair).
inline void take_levels(const uint8_t* pairs, size_t n, uint8_t* levels) {
  size_t k = 0;
#if defined(__SSE2__) && !defined(VELNA_SIM_PORTABLE)
  for (; k + 16 <= n; k += 16) {
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * k)), 8);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * k + 16)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + k), _mm_packus_epi16(a, b));
  }
#endif
  for (; k < n; ++k) levels[k] = pairs[2 * k + 1];
}

}  // namespace

void PathDeleter::operator()(WideProgram* p) const { delete p; }

void compile_wide_path(Simulator::Program& p) {
  p.wide.reset(new WideProgram);
  WideProgram& w = *p.wide;
  w.pad = 2 * p.E;
  w.never = w.pad + 1;
  w.narrow = w.never <= UINT16_MAX;
  w.facts = w.pad + 16;
  compile_sweep(p, w, w.reg, 0, p.so);
  compile_sweep(p, w, w.comb, p.so, p.so + p.uo);
  w.latch_inv.assign(round16(p.so), 0);
  for (uint32_t j = 0; j < p.so; ++j) w.latch_inv[j] = p.inverted[j];
}

void run_wide_path(Simulator::Program& p, BlockRun& b) {
  WideProgram& w = *p.wide;
  const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L, E = p.E;
  const uint32_t outs = so + uo;
  auto row = [&b](uint32_t s) { return b.hist + size_t{kHistoryRow} * s; };

  // The sources at the block start: register contents and the last block's combinational
  // levels for the registered phase, the work bytes for the combinational phase.
  w.rf.assign(w.facts, 0);
  w.cf.assign(w.facts, 0);
  uint8_t* const rf = w.rf.data();
  uint8_t* const cf = w.cf.data();
  rf[w.never] = cf[w.never] = 1;
  for (uint32_t j = 0; j < so; ++j) {
    rf[2 * (in + j)] = !(b.latch[j] & 1);
    rf[2 * (in + j) + 1] = b.latch[j] != 0;
  }
  for (uint32_t a = 0; a < uo; ++a) {
    rf[2 * (L + a)] = !(b.carry[a] & 1);
    rf[2 * (L + a) + 1] = b.carry[a] != 0;
    const uint8_t v = b.work[b.SGSO + a];
    cf[2 * (L + a)] = !(v & 1);
    cf[2 * (L + a) + 1] = v != 0;
  }

  // The input bytes and, without the check hook, the other bits of the combinational bytes,
  // vector-major.
  w.rows.resize(E);
  for (uint32_t s = 0; s < E; ++s) w.rows[s] = row(s);
  w.in_stride = round16(in) + 16;
  w.out_stride = round16(outs) + 16;
  w.uo_stride = round16(uo) + 16;
  w.inputs.resize(w.in_stride * round16(kBlockVectors));
  w.masks.assign(std::max(in, uo), 0xFF);
  gather_vectors(w.rows.data(), w.masks.data(), in, kBlockVectors, w.inputs.data(), w.in_stride);
  const bool deferred = !b.check;
  const bool other = deferred && uo && any_beyond_level(b.hist, L, E);
  if (other) {
    w.other.resize(w.uo_stride * round16(kBlockVectors));
    std::fill_n(w.masks.begin(), uo, uint8_t{0xFE});
    gather_vectors(w.rows.data() + L, w.masks.data(), uo, kBlockVectors, w.other.data(), w.uo_stride);
  }
  w.levels.resize(w.out_stride * (deferred ? kBlockVectors : 1));

  const Fault* fault = b.fault;
  ProgressLine progress;
  int i = 0;
  for (; i < kBlockVectors; ++i) {
    progress.write(b.con);
    if (b.kb && b.kb->key_waiting() && b.kb->get_key() == ' ') break;
    // This vector's inputs, in both fact sets.
    const uint8_t* ib = w.inputs.data() + i * w.in_stride;
    put_pairs(rf, in, [ib](size_t k) {
      const u8x16 x = load16(ib + k);
      return std::pair{(x & ones()) ^ ones(), reinterpret_cast<u8x16>(x != 0) & ones()};
    });
    std::memcpy(cf, rf, 2 * size_t{in});
    // Registered phase into the combinational facts; combinational phase in place.
    sweep(w, w.reg, rf, cf + 2 * in);
    sweep(w, w.comb, cf, cf + 2 * L);
    // The levels (registered ones first), then the fault phase on them.
    uint8_t* lv = w.levels.data() + (deferred ? i * w.out_stride : 0);
    take_levels(cf + 2 * in, outs, lv);
    for (; fault != b.fault_end && fault->first == i; ++fault) lv[fault->second] ^= 1;
    // The next registered phase reads this vector's combinational bytes whole.
    if (deferred) {
      const uint8_t* ob = other ? w.other.data() + i * w.uo_stride : nullptr;
      put_pairs(rf + 2 * L, uo, [lv, so, ob](size_t k) {
        const u8x16 x = load16(lv + so + k);
        const u8x16 nonzero = ob ? x | (reinterpret_cast<u8x16>(load16(ob + k) != 0) & ones()) : x;
        return std::pair{x ^ ones(), nonzero};
      });
    } else {
      // Store phase and the check hook on the history itself.
      for (uint32_t k = 0; k < outs; ++k) {
        uint8_t& h = row(in + k)[i];
        h = static_cast<uint8_t>((h & ~1) | lv[k]);
      }
      for (uint32_t a = 0; a < uo; ++a) {
        rf[2 * (L + a)] = lv[so + a] ^ 1;
        rf[2 * (L + a) + 1] = row(L + a)[i] != 0;
      }
      check_vector(b.plan, b.marks, b.hist, i, [&](uint32_t s) {
        if (s >= L && s < E) rf[2 * s + 1] = 1;  // the next registered phase sees the byte
      });
    }
    // Latch phase: the register holds the OR value, faults included.
    const uint8_t* li = w.latch_inv.data();
    put_pairs(rf + 2 * in, so, [lv, li](size_t k) {
      const u8x16 latched = load16(lv + k) ^ load16(li + k);
      return std::pair{latched ^ ones(), latched};
    });
    progress.next();
  }
  b.done = i;
  if (i > 0) {
    const uint8_t* lv = w.levels.data() + (deferred ? (i - 1) * w.out_stride : 0);
    b.reg_value.assign(lv, lv + so);
    b.comb_level.assign(lv + so, lv + outs);
  }
  if (deferred) merge_levels(w.levels.data(), w.out_stride, w.rows.data() + in, outs, i);
}

}  // namespace velna
