// The one-word evaluation path, for designs of up to 64 signals. Every source set fits one
// word: bit s of "not level" says signal s reads low, bit s of "not zero" that its source byte
// is not 0, so a term holds when (true literals & not level) | (complemented literals & not
// zero) is 0, and up to 32 signals both tests share one word (not level | not zero << 32). The
// terms are grouped by phase instead of by output: every registered term in one list, four
// terms a step (they read only the register contents and the last vector); the combinational
// terms that read no earlier combinational output in a second such list; the others in rounds,
// each round's outputs settled before the next reads them, their literals on this vector's
// levels kept apart from those on the previous vector's. A hit sets its output's bit; a phase
// ends with the output levels as one word. The input planes of a block come from the history
// by row transposes; without the check hook the output levels are kept as a word per vector
// and written back the same way at the end. A batch run (no progress text, no keys, no check)
// takes a loop without those tests.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "sim/sim_paths.h"
#include "sim/transpose.h"

namespace velna {

namespace {

inline void put_bit(uint64_t* words, uint32_t s, bool value) {
  const uint64_t m = uint64_t{1} << (s & 63);
  uint64_t& w = words[s >> 6];
  w = (w & ~m) | (-static_cast<uint64_t>(value) & m);
}

}  // namespace

struct WordProgram {
  // A term's `bit` is its output's signal bit; `below`, for combinational terms, the
  // combinational bits before its output, which it reads at this vector's levels. Up to 32
  // signals `one` holds both halves (true literals low, complement literals high) and `zero` is
  // unused.
  struct FlatTerm {
    uint64_t one, zero, bit, below;
  };
  // A list of such terms by field, padded with terms of no output to a multiple of four.
  struct TermList {
    std::vector<uint64_t> one, zero, bit;
    void push(const FlatTerm& t) { one.push_back(t.one), zero.push_back(t.zero), bit.push_back(t.bit); }
    void pad() {
      while (one.size() % 4) push({0, 0, 0, 0});
    }
  };
  bool half = false;
  TermList reg_terms;  // every registered term: independent of one another
  // The combinational terms in rounds: round 0 holds the terms that read no earlier
  // combinational output; a later round those of the outputs that read earlier outputs only
  // from earlier rounds. settles[r]: the outputs whose last terms are in round r. The terms of
  // rounds 1 and later keep apart their literals on this vector's levels: `now` has the true
  // ones, `care` all of them.
  TermList comb_free;
  struct RoundList {
    TermList rest;
    std::vector<uint64_t> now, care;
    uint32_t count = 0;  // before the padding
  };
  std::vector<RoundList> rounds;  // rounds 1 and later
  bool wide_rounds = false;       // two terms a step pay in these rounds
  std::vector<uint64_t> settles;
  uint64_t reg_mask = 0, reg_inv = 0, comb_mask = 0, comb_inv = 0;

  std::vector<uint64_t> in_nl, in_nz;  // input planes of the block: a word per vector
};

void PathDeleter::operator()(WordProgram* p) const { delete p; }

// Sorts the one-word terms by phase: all registered terms in one list, and the combinational
// terms in the rounds in which their outputs can be settled.
void compile_word_path(Simulator::Program& p) {
  using FlatTerm = WordProgram::FlatTerm;
  p.word.reset(new WordProgram);
  WordProgram& w = *p.word;
  w.half = p.E <= 32;
  w.settles.assign(1, 0);
  auto flat = [&w](uint64_t one, uint64_t zero, uint64_t bit) {
    return w.half ? FlatTerm{one | (zero << 32), 0, bit, 0} : FlatTerm{one, zero, bit, 0};
  };
  for (uint32_t j = 0; j < p.so; ++j) {
    const uint64_t bit = uint64_t{1} << (p.in + j);
    w.reg_mask |= bit;
    if (p.inverted[j]) w.reg_inv |= bit;
    for (uint32_t t = p.out_start[j]; t < p.out_start[j + 1]; ++t) w.reg_terms.push(flat(p.one[t], p.zero[t], bit));
  }
  w.reg_terms.pad();
  std::vector<uint32_t> round(p.uo, 0);
  std::vector<std::vector<FlatTerm>> dep(1);  // by round: the whole terms
  for (uint32_t a = 0; a < p.uo; ++a) {
    const uint32_t o = p.so + a, s = p.L + a;
    const uint64_t bit = uint64_t{1} << s;
    const uint64_t below = (bit - 1) & ~((uint64_t{1} << p.L) - 1);
    w.comb_mask |= bit;
    if (p.inverted[o]) w.comb_inv |= bit;
    uint64_t reads = 0;
    for (uint32_t t = p.out_start[o]; t < p.out_start[o + 1]; ++t) reads |= (p.one[t] | p.zero[t]) & below;
    uint32_t r = 0;
    for (uint64_t b = reads; b; b &= b - 1) r = std::max(r, round[std::countr_zero(b) - p.L] + 1);
    round[a] = r;
    if (r >= dep.size()) dep.resize(r + 1), w.settles.resize(r + 1, 0);
    w.settles[r] |= bit;
    for (uint32_t t = p.out_start[o]; t < p.out_start[o + 1]; ++t) {
      if ((p.one[t] | p.zero[t]) & below)
        dep[r].push_back({p.one[t], p.zero[t], bit, below});
      else
        w.comb_free.push(flat(p.one[t], p.zero[t], bit));
    }
  }
  w.comb_free.pad();
  for (uint32_t r = 1; r < dep.size(); ++r) {
    WordProgram::RoundList l;
    for (const FlatTerm& t : dep[r]) {
      l.rest.push(flat(t.one & ~t.below, t.zero & ~t.below, t.bit));
      l.now.push_back(t.one & t.below);
      l.care.push_back((t.one | t.zero) & t.below);
    }
    l.count = static_cast<uint32_t>(l.now.size());
    l.rest.pad();
    l.now.resize(l.rest.one.size(), 0);
    l.care.resize(l.rest.one.size(), 0);
    w.rounds.push_back(std::move(l));
  }
  size_t dep_terms = 0;
  for (const auto& l : w.rounds) dep_terms += l.count;
  w.wide_rounds = dep_terms >= 4 * w.rounds.size();
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX2__) && !defined(VELNA_SIM_PORTABLE)
#define VELNA_SIM_AVX2 1  // the one-word loop also built for AVX2, chosen at run time
#endif

using TermList = WordProgram::TermList;

// The output bits of the terms in the list that hold on the sources (nl, nz), four terms a step.
// A half term tests both facts at once, on nl | nz << 32.
template <bool kHalf>
[[gnu::always_inline]] inline uint64_t holding(const TermList& l, uint64_t nl, uint64_t nz) {
  typedef uint64_t u64x4 __attribute__((vector_size(32)));
  const uint64_t st = kHalf ? nl | (nz << 32) : 0;
  const u64x4 vl = {nl, nl, nl, nl}, vz = {nz, nz, nz, nz}, vs = {st, st, st, st};
  u64x4 acc = {0, 0, 0, 0};
  const uint64_t *one = l.one.data(), *zero = l.zero.data(), *bit = l.bit.data();
  for (size_t k = 0, n = l.one.size(); k < n; k += 4) {
    u64x4 o, b, fail;
    std::memcpy(&o, one + k, sizeof o);
    std::memcpy(&b, bit + k, sizeof b);
    if constexpr (kHalf) {
      fail = o & vs;
    } else {
      u64x4 z;
      std::memcpy(&z, zero + k, sizeof z);
      fail = (o & vl) | (z & vz);
    }
    acc |= b & reinterpret_cast<u64x4>(fail == 0);
  }
  return acc[0] | acc[1] | acc[2] | acc[3];
}

// The combinational rounds after the first: each round's terms two at a step, the levels of
// this vector kept in both lanes between the rounds. Returns the levels with every round's
// outputs settled. The rounds depend on one another, so the step is as narrow as keeps the
// OR of the lanes a single in-lane shuffle: a lane-crossing one costs more than the wider step
// saves.
template <bool kHalf>
[[gnu::always_inline]] inline uint64_t settle_rounds(const std::vector<WordProgram::RoundList>& rounds,
                                                     const uint64_t* settles, uint64_t comb_inv, uint64_t nl,
                                                     uint64_t nz, uint64_t hits, uint64_t lev) {
  typedef uint64_t u64x2 __attribute__((vector_size(16)));
  const uint64_t st = kHalf ? nl | (nz << 32) : 0;
  const u64x2 vl = {nl, nl}, vz = {nz, nz}, vs = {st, st};
  const u64x2 inv = {comb_inv, comb_inv};
  u64x2 vh = {hits, hits}, vlev = {lev, lev};
  for (size_t r = 0; r < rounds.size(); ++r) {
    const auto& l = rounds[r];
    const uint64_t *one = l.rest.one.data(), *zero = l.rest.zero.data(), *bit = l.rest.bit.data();
    const uint64_t *now = l.now.data(), *care = l.care.data();
    u64x2 acc = {0, 0};
    // An odd count takes in one padding term, which has no output bit.
    for (size_t k = 0, n = l.count; k < n; k += 2) {
      u64x2 o, b, w, c, fail;
      std::memcpy(&o, one + k, sizeof o);
      std::memcpy(&b, bit + k, sizeof b);
      std::memcpy(&w, now + k, sizeof w);
      std::memcpy(&c, care + k, sizeof c);
      if constexpr (kHalf) {
        fail = o & vs;
      } else {
        u64x2 z;
        std::memcpy(&z, zero + k, sizeof z);
        fail = (o & vl) | (z & vz);
      }
      fail |= (vlev ^ w) & c;  // a true literal on a low level, a complemented one on a high
      acc |= b & reinterpret_cast<u64x2>(fail == 0);
    }
    // The OR of the two lanes in both lanes.
#if defined(__clang__)
    acc |= __builtin_shufflevector(acc, acc, 1, 0);
#else
    acc |= __builtin_shuffle(acc, u64x2{1, 0});
#endif
    vh |= acc;
    const uint64_t m = settles[r + 1];
    vlev |= (vh ^ inv) & u64x2{m, m};
  }
  return vlev[0];
}

// The same a term at a time, for rounds of a few terms.
template <bool kHalf>
[[gnu::always_inline]] inline uint64_t settle_rounds_narrow(const std::vector<WordProgram::RoundList>& rounds,
                                                            const uint64_t* settles, uint64_t comb_inv, uint64_t nl,
                                                            uint64_t nz, uint64_t hits, uint64_t lev) {
  const uint64_t st = kHalf ? nl | (nz << 32) : 0;
  for (size_t r = 0; r < rounds.size(); ++r) {
    const auto& l = rounds[r];
    uint64_t h = 0;
    for (uint32_t t = 0; t < l.count; ++t) {
      uint64_t fail = kHalf ? l.rest.one[t] & st : (l.rest.one[t] & nl) | (l.rest.zero[t] & nz);
      fail |= (lev ^ l.now[t]) & l.care[t];
      h |= l.rest.bit[t] & (uint64_t{0} - (fail == 0));
    }
    hits |= h;
    lev |= (hits ^ comb_inv) & settles[r + 1];
  }
  return lev;
}

// The vector loop, with every source set in one word.
struct WordRun {
  const Simulator::Program& p;
  const WordProgram& w;
  BlockRun& b;
  bool deferred;  // output levels kept in `levels` instead of the history
  bool quiet;     // deferred, and neither a progress text nor a key can matter
  uint64_t* levels;
  const uint64_t* other;
  // Sources of the two phases (not level, not zero) and the registered values, in and out.
  uint64_t rl = 0, rz = 0, cl = 0, cz = 0, regs = 0;
  int done = 0;

  uint8_t* row(uint32_t s) const { return b.hist + size_t{kHistoryRow} * s; }

  // The registered terms are independent of one another and go in one pass; so do the
  // combinational terms that read no earlier combinational output. The others are settled round
  // by round, each output reading this vector's levels below it and the previous vector's from
  // itself up. kQuiet: no progress text, no key test and no check hook (the output levels
  // deferred), as a batch run has it; kRounds: 0 no rounds, 1 a term at a step, 2 two.
  template <bool kHalf, bool kQuiet, int kRounds>
  [[gnu::always_inline]] inline void run() {
    const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L, E = p.E;
    const bool inputs = in > 0;
    const uint64_t imask = inputs ? (in == 64 ? ~uint64_t{0} : (uint64_t{1} << in) - 1) : 0;
    const uint64_t reg_mask = w.reg_mask, reg_inv = w.reg_inv, comb_mask = w.comb_mask, comb_inv = w.comb_inv;
    const uint64_t* const settles = w.settles.data();
    const uint64_t* const in_nl = w.in_nl.data();
    const uint64_t* const in_nz = w.in_nz.data();
    const bool deferred = kQuiet || this->deferred;
    uint64_t rl = this->rl, rz = this->rz, cl = this->cl, cz = this->cz, regs = this->regs;
    ProgressLine progress;
    const Fault* fault = b.fault;
    const Fault* const fault_end = b.fault_end;
    int i = 0;
    for (; i < kBlockVectors; ++i) {
      if constexpr (!kQuiet) {
        progress.write(b.con);
        if (b.kb && b.kb->key_waiting() && b.kb->get_key() == ' ') break;
      }
      const uint64_t pnl = inputs ? in_nl[i] : 0, pnz = inputs ? in_nz[i] : 0;
      rl = (rl & ~imask) | pnl;
      rz = (rz & ~imask) | pnz;
      cl = (cl & ~imask) | pnl;
      cz = (cz & ~imask) | pnz;
      regs = holding<kHalf>(w.reg_terms, rl, rz) ^ reg_inv;
      cl = (cl & ~reg_mask) | (~regs & reg_mask);
      cz = (cz & ~reg_mask) | regs;
      uint64_t hits = holding<kHalf>(w.comb_free, cl, cz);  // output bits of the terms that hold
      uint64_t lev = (hits ^ comb_inv) & settles[0];        // combinational levels settled so far
      if constexpr (kRounds == 2)
        lev = settle_rounds<kHalf>(w.rounds, settles, comb_inv, cl, cz, hits, lev);
      else if constexpr (kRounds == 1)
        lev = settle_rounds_narrow<kHalf>(w.rounds, settles, comb_inv, cl, cz, hits, lev);
      cl = (cl & ~comb_mask) | (~lev & comb_mask);
      cz = (cz & ~comb_mask) | lev;
      rl = (rl & ~comb_mask) | (~lev & comb_mask);
      if (deferred) {
        rz = (rz & ~comb_mask) | ((lev | other[i]) & comb_mask);
      } else {
        for (uint32_t a = 0; a < uo; ++a) {
          const uint32_t s = L + a;
          uint8_t& h = row(s)[i];
          h = static_cast<uint8_t>((h & ~1) | ((lev >> s) & 1));
          rz = (rz & ~(uint64_t{1} << s)) | (uint64_t{h != 0} << s);
        }
      }
      for (; fault != fault_end && fault->first == i; ++fault) regs ^= uint64_t{1} << (in + fault->second);
      if (deferred) {
        levels[i] = regs | lev;
      } else {
        for (uint32_t j = 0; j < so; ++j) {
          uint8_t& h = row(in + j)[i];
          h = static_cast<uint8_t>((h & ~1) | ((regs >> (in + j)) & 1));
        }
      }
      if constexpr (!kQuiet) {
        if (b.check)
          check_vector(b.plan, b.marks, b.hist, static_cast<int>(i), [&](uint32_t s) {
            if (s >= L && s < E) rz |= uint64_t{1} << s;  // the next registered phase sees the byte
          });
      }
      const uint64_t latched = regs ^ reg_inv;
      rl = (rl & ~reg_mask) | (~latched & reg_mask);
      rz = (rz & ~reg_mask) | (latched & reg_mask);
      if constexpr (!kQuiet) progress.next();
    }
    done = i;
    this->rl = rl, this->rz = rz, this->cl = cl, this->cz = cz, this->regs = regs;
  }

  // The loop for this design and this block.
  template <bool kHalf>
  [[gnu::always_inline]] inline void choose() {
    const int rounds = w.rounds.empty() ? 0 : w.wide_rounds ? 2 : 1;
    if (quiet) {
      if (rounds == 0) return run<kHalf, true, 0>();
      if (rounds == 1) return run<kHalf, true, 1>();
      return run<kHalf, true, 2>();
    }
    if (rounds == 0) return run<kHalf, false, 0>();
    if (rounds == 1) return run<kHalf, false, 1>();
    return run<kHalf, false, 2>();
  }
};

#ifdef VELNA_SIM_AVX2
__attribute__((target("avx2"))) void run_words_avx2(WordRun& r) {
  if (r.w.half)
    r.choose<true>();
  else
    r.choose<false>();
}
#endif

void run_words(WordRun& r) {
#ifdef VELNA_SIM_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return run_words_avx2(r);
#endif
  if (r.w.half)
    r.choose<true>();
  else
    r.choose<false>();
}

}  // namespace

void run_word_path(Simulator::Program& p, BlockRun& b) {
  WordProgram& w = *p.word;
  const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L, E = p.E;
  w.in_nl.assign(kBlockVectors, 0);
  w.in_nz.assign(kBlockVectors, 0);
  if (in) input_words(b.hist, 0, in, w.in_nl.data(), w.in_nz.data(), 1);

  // Without the check hook nothing reads the output rows during the loop: their level bits are
  // kept per vector and written at the end; `other` holds which combinational bytes have bits
  // besides the level (the registered phase tests whole bytes).
  const bool deferred = !b.check;
  std::array<uint64_t, kBlockVectors> levels{};
  std::array<uint64_t, kBlockVectors> other{};
  if (deferred && uo && any_beyond_level(b.hist, L, E)) vector_words(ByteTest::kNotJustLevel, b.hist, 0, L, E, other.data(), 1);
  const bool quiet = deferred && b.con.discards() && !(b.kb && b.kb->keys_can_come());
  WordRun run{p, w, b, deferred, quiet, levels.data(), other.data()};
  uint64_t rnl = 0, rnz = 0, cnl = 0, cnz = 0;
  for (uint32_t j = 0; j < so; ++j) {
    put_bit(&rnl, in + j, !(b.latch[j] & 1));
    put_bit(&rnz, in + j, b.latch[j] != 0);
    run.regs |= uint64_t{b.work[j] & 1u} << (in + j);
  }
  for (uint32_t a = 0; a < uo; ++a) {
    put_bit(&rnl, L + a, !(b.carry[a] & 1));
    put_bit(&rnz, L + a, b.carry[a] != 0);
    const uint8_t v = b.work[b.SGSO + a];
    put_bit(&cnl, L + a, !(v & 1));
    put_bit(&cnz, L + a, v != 0);
  }
  run.rl = rnl, run.rz = rnz, run.cl = cnl, run.cz = cnz;
  run_words(run);
  b.done = run.done;
  if (b.done > 0) {
    b.reg_value.resize(so);
    b.comb_level.resize(uo);
    for (uint32_t j = 0; j < so; ++j) b.reg_value[j] = static_cast<uint8_t>((run.regs >> (in + j)) & 1);
    for (uint32_t a = 0; a < uo; ++a) b.comb_level[a] = static_cast<uint8_t>(!((run.cl >> (L + a)) & 1));
  }
  if (deferred) merge_level_words(levels.data(), b.done, b.hist, in, E);
}

}  // namespace velna
