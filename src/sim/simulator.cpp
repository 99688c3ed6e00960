// Block simulator: turns the fuse map and the per-output tables into precompiled terms once per
// compile (up to 64 signals: one or two mask words per term; wider designs: literal lists), then
// runs the 400 vectors of a block on packed "not level" and "not zero" facts of the current
// sources. Up to 64 signals the terms are grouped by phase instead of by output: all registered
// terms in one pass, the combinational ones in rounds by how they read one another, four terms
// a step. The row facts of a block are gathered and the output levels written back 64 vectors
// at a time through bit-matrix transposes. Every result equals the fuse-by-fuse evaluation:
// phases in their order, the self-reference rule of the combinational phase, faults, the check
// hook, and the carry phase on vector 399.
#include "sim/simulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__) && !defined(VELNA_SIM_PORTABLE)
#include <emmintrin.h>
#endif

#include "sim/stimulus.h"

namespace velna {

namespace {

inline void put_bit(uint64_t* words, uint32_t s, bool value) {
  const uint64_t m = uint64_t{1} << (s & 63);
  uint64_t& w = words[s >> 6];
  w = (w & ~m) | (-static_cast<uint64_t>(value) & m);
}

// Bits [start, start + count) of a little-endian bit array into words (bit k of the result is
// word k/64, bit k%64). Bits beyond the array read as 0. Positions are 32-bit, as the fuse-bit
// numbers are.
void extract_bits(std::span<const uint8_t> bytes, uint32_t start, uint32_t count, uint64_t* out) {
  const uint32_t words = (count + 63) / 64;
  std::fill(out, out + words, 0);
  if (count == 0) return;
  const uint64_t size_bits = uint64_t{bytes.size()} * 8;
  if (uint64_t{start} + count > (uint64_t{1} << 32)) {
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t p = start + k;  // wraps as a 32-bit bit number does
      if (p < size_bits && ((bytes[p >> 3] >> (p & 7)) & 1)) out[k >> 6] |= uint64_t{1} << (k & 63);
    }
    return;
  }
  for (uint32_t c = 0; c < words; ++c) {
    const uint64_t p = uint64_t{start} + 64ull * c;
    if (p >= size_bits) break;
    const uint64_t byte = p >> 3;
    const unsigned shift = p & 7;
    uint64_t lo = 0;
    const uint64_t avail = std::min<uint64_t>(8, bytes.size() - byte);
    std::memcpy(&lo, bytes.data() + byte, avail);
    uint64_t v = lo >> shift;
    if (shift && byte + 8 < bytes.size()) v |= uint64_t{bytes[byte + 8]} << (64 - shift);
    out[c] = v;
  }
  if (count & 63) out[words - 1] &= (uint64_t{1} << (count & 63)) - 1;
}

// The progress line of the vector in progress, counted up in place.
class ProgressLine {
 public:
  void write(Console& con) const {
    con.gotoxy(45, 30);
    con.write(std::string_view(text_, sizeof text_ - 1));
  }
  void next() {
    for (int k = kLastDigit; k > kLastDigit - 4; --k) {
      if (text_[k] == '9') {
        text_[k] = '0';
        continue;
      }
      text_[k] = text_[k] == ' ' ? '1' : static_cast<char>(text_[k] + 1);
      return;
    }
  }

 private:
  static constexpr int kLastDigit = 14;
  char text_[32] = "simulation    0 stop space key ";
};

// One step of the transpose: swaps the J x J blocks off the diagonal.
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

// a[r] bit s becomes a[s] bit r.
void transpose64(uint64_t* a) {
  transpose_step<32, 0x00000000FFFFFFFFull>(a);
  transpose_step<16, 0x0000FFFF0000FFFFull>(a);
  transpose_step<8, 0x00FF00FF00FF00FFull>(a);
  transpose_step<4, 0x0F0F0F0F0F0F0F0Full>(a);
  transpose_step<2, 0x3333333333333333ull>(a);
  transpose_step<1, 0x5555555555555555ull>(a);
}

constexpr int kLevelBlocks = (kBlockVectors + 63) / 64;

// Tests on the history bytes of a row, eight bytes a step.
enum class ByteTest { kLow, kNonZero, kNotJustLevel };

// Bit v of the result (a word per 64 vectors) says whether byte v of the row passes the test.
template <ByteTest kTest>
void row_bits(const uint8_t* r, uint64_t* out) {
#if defined(__SSE2__) && !defined(VELNA_SIM_PORTABLE)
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

// Per-vector words of a row test: bit s - base of out[v * stride] for the rows s in [lo, hi),
// all within [base, base + 64); the other bits are 0.
template <ByteTest kTest>
void vector_words(const uint8_t* hist, uint32_t base, uint32_t lo, uint32_t hi, uint64_t* out, size_t stride) {
  uint64_t bits[64][kLevelBlocks] = {};
  for (uint32_t s = lo; s < hi; ++s) row_bits<kTest>(hist + size_t{kHistoryRow} * s, bits[s - base]);
  for (int c = 0; c < kLevelBlocks; ++c) {
    uint64_t m[64];
    for (int k = 0; k < 64; ++k) m[k] = bits[k][c];
    transpose64(m);
    for (int r = 0; r < 64 && 64 * c + r < kBlockVectors; ++r) out[(64 * c + r) * stride] = m[r];
  }
}

// The input planes of rows [lo, hi) (within [lo, lo + 64)) at bit s - lo of nl[v * stride] and
// nz[v * stride]; up to 32 rows share one transpose.
void input_words(const uint8_t* hist, uint32_t lo, uint32_t hi, uint64_t* nl, uint64_t* nz, size_t stride) {
  if (hi - lo > 32) {
    vector_words<ByteTest::kLow>(hist, lo, lo, hi, nl, stride);
    vector_words<ByteTest::kNonZero>(hist, lo, lo, hi, nz, stride);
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
}

// Whether any byte of the 400 vectors of rows [lo, hi) has a bit besides the level.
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

void erase_progress(Console& con) {
  con.gotoxy(45, 30);
  con.write("                              ");
}

}  // namespace

struct Simulator::Program {
  bool valid = false;
  uint32_t in = 0, so = 0, uo = 0, L = 0, E = 0, W = 0, words = 0;
  // Wider designs: term t is the literal list lits[term_start[t] .. term_start[t+1]); a literal
  // is the bit that fails it in the source facts [not level words | not zero words].
  std::vector<uint32_t> lits;
  std::vector<uint32_t> term_start;
  std::vector<uint32_t> out_start;   // output o: terms [out_start[o], out_start[o+1])
  std::vector<uint8_t> inverted;     // per output index: polarity from output_kind
  struct WordTerm {
    uint64_t one, zero;
  };
  std::vector<WordTerm> word_terms;  // designs of up to 64 signals: term t as one word

  // Designs of up to 64 signals, evaluated by phase rather than by output. A term's `bit` is its
  // output's signal bit; `below`, for combinational terms, the combinational bits before its
  // output, which it reads at this vector's levels. Up to 32 signals `one` holds both halves
  // (true literals low, complement literals high) and `zero` is unused.
  struct FlatTerm {
    uint64_t one, zero, bit, below;
  };
  // A list of such terms by field, padded with terms of no output to a multiple of four.
  struct TermList {
    std::vector<uint64_t> one, zero, bit;
    void clear() { one.clear(), zero.clear(), bit.clear(); }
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

  // Per-block scratch, kept to avoid re-allocating.
  std::vector<uint64_t> in_nl, in_nz;  // input planes: 400 vectors x input words
  std::vector<uint64_t> input_mask;    // input bits of each word
  std::vector<uint64_t> rfacts, cfacts;  // registered / combinational phase sources: nl words, nz words
  std::vector<uint8_t> reg_value;
  std::vector<std::pair<uint16_t, uint32_t>> faults;  // (vector, registered output), by vector
};

namespace {

// Sorts the one-word terms by phase: all registered terms in one list, and the combinational
// terms in the rounds in which their outputs can be settled.
void compile_by_phase(Simulator::Program& p) {
  using FlatTerm = Simulator::Program::FlatTerm;
  p.half = p.E <= 32;
  p.reg_terms.clear();
  p.comb_free.clear();
  p.rounds.clear();
  p.settles.assign(1, 0);
  p.reg_mask = p.reg_inv = p.comb_mask = p.comb_inv = 0;
  auto flat = [&p](const Simulator::Program::WordTerm& w, uint64_t bit, uint64_t below) {
    return p.half ? FlatTerm{w.one | (w.zero << 32), 0, bit, below} : FlatTerm{w.one, w.zero, bit, below};
  };
  for (uint32_t j = 0; j < p.so; ++j) {
    const uint64_t bit = uint64_t{1} << (p.in + j);
    p.reg_mask |= bit;
    if (p.inverted[j]) p.reg_inv |= bit;
    for (uint32_t t = p.out_start[j]; t < p.out_start[j + 1]; ++t) p.reg_terms.push(flat(p.word_terms[t], bit, 0));
  }
  p.reg_terms.pad();
  std::vector<uint32_t> round(p.uo, 0);
  std::vector<std::vector<FlatTerm>> dep(1);  // by round: the whole terms
  for (uint32_t a = 0; a < p.uo; ++a) {
    const uint32_t o = p.so + a, s = p.L + a;
    const uint64_t bit = uint64_t{1} << s;
    const uint64_t below = (bit - 1) & ~((uint64_t{1} << p.L) - 1);
    p.comb_mask |= bit;
    if (p.inverted[o]) p.comb_inv |= bit;
    uint64_t reads = 0;
    for (uint32_t t = p.out_start[o]; t < p.out_start[o + 1]; ++t) {
      const auto& w = p.word_terms[t];
      reads |= (w.one | w.zero) & below;
    }
    uint32_t r = 0;
    for (uint64_t b = reads; b; b &= b - 1) r = std::max(r, round[std::countr_zero(b) - p.L] + 1);
    round[a] = r;
    if (r >= dep.size()) dep.resize(r + 1), p.settles.resize(r + 1, 0);
    p.settles[r] |= bit;
    for (uint32_t t = p.out_start[o]; t < p.out_start[o + 1]; ++t) {
      const auto& w = p.word_terms[t];
      if ((w.one | w.zero) & below)
        dep[r].push_back({w.one, w.zero, bit, below});
      else
        p.comb_free.push(flat(w, bit, 0));
    }
  }
  p.comb_free.pad();
  for (uint32_t r = 1; r < dep.size(); ++r) {
    Simulator::Program::RoundList l;
    for (const FlatTerm& t : dep[r]) {
      l.rest.push(flat({t.one & ~t.below, t.zero & ~t.below}, t.bit, 0));
      l.now.push_back(t.one & t.below);
      l.care.push_back((t.one | t.zero) & t.below);
    }
    l.count = static_cast<uint32_t>(l.now.size());
    l.rest.pad();
    l.now.resize(l.rest.one.size(), 0);
    l.care.resize(l.rest.one.size(), 0);
    p.rounds.push_back(std::move(l));
  }
  size_t dep_terms = 0;
  for (const auto& l : p.rounds) dep_terms += l.count;
  p.wide_rounds = dep_terms >= 4 * p.rounds.size();
}

}  // namespace

Simulator::Simulator(Core& core, const Design& design, MarkTable& marks)
    : core_(core), design_(design), marks_(marks) {}

Simulator::~Simulator() = default;

void Simulator::recompile() {
  if (!program_) program_ = std::make_unique<Program>();
  Program& p = *program_;
  const Capacities& cap = core_.cap;
  p.in = design_.input_count;
  p.so = design_.sout_count;
  p.uo = design_.uout_count;
  p.L = p.in + p.so;
  p.E = p.L + p.uo;
  p.W = design_.term_width;
  p.words = (p.E + 63) / 64;
  p.lits.clear();
  p.word_terms.clear();
  p.term_start.assign(1, 0);
  p.out_start.assign(1, 0);
  p.inverted.clear();
  // The tables hold these counts only below the capacities; anything else is not simulated.
  p.valid = p.in <= cap.SGIN && p.so <= cap.SGSO && p.uo <= cap.SGUO && p.E <= cap.SGALL &&
            core_.xms.block(core_.handle(kHistory)).size() >= size_t{kHistoryRow} * cap.SGALL;
  if (!p.valid) return;

  std::span<const uint8_t> fuse = core_.xms.block(core_.handle(kFuseMap));
  std::span<const uint8_t> kind = core_.xms.block(core_.handle(kOutputKind));
  std::span<const uint8_t> count = core_.xms.block(core_.handle(kTermCount));
  std::span<const uint8_t> first = core_.xms.block(core_.handle(kFirstFuseBit));
  auto word_at = [](std::span<const uint8_t> t, uint32_t i) -> uint32_t {
    return 2 * i + 1 < t.size() ? t[2 * i] | (t[2 * i + 1] << 8) : 0;
  };
  auto u32_at = [](std::span<const uint8_t> t, uint32_t i) -> uint32_t {
    uint32_t v = 0;
    if (4 * i + 3 < t.size()) std::memcpy(&v, t.data() + 4 * i, 4);
    return v;
  };

  std::vector<uint64_t> one(p.words), zero(p.words);
  const uint32_t outputs = p.so + p.uo;
  for (uint32_t o = 0; o < outputs; ++o) {
    const bool registered = o < p.so;
    const uint32_t k_kind = word_at(kind, o);
    p.inverted.push_back(registered ? k_kind != 1 : k_kind != 0);
    const uint32_t terms = word_at(count, o);
    const uint32_t base = u32_at(first, o);
    const uint32_t self = registered ? UINT32_MAX : p.in + o;  // its own signal number
    for (uint32_t k = 0; k < terms; ++k) {
      const uint32_t t = base + ((k * 2u * p.W) & 0xFFFFu);
      extract_bits(fuse, t, p.E, one.data());
      extract_bits(fuse, t + p.W, p.E, zero.data());
      if (self != UINT32_MAX) {
        // While the output's own OR value is being built it is 0 until a term holds, and the
        // terms after that cannot change it: its true literal never holds, its complement
        // always does.
        const uint64_t m = uint64_t{1} << (self & 63);
        if (one[self >> 6] & m) continue;
        zero[self >> 6] &= ~m;
      }
      bool dead = false;
      for (uint32_t w = 0; w < p.words; ++w) dead |= (one[w] & zero[w]) != 0;
      if (dead) continue;  // both literals of one signal: never true
      if (p.words <= 1) {
        p.word_terms.push_back({p.words ? one[0] : 0, p.words ? zero[0] : 0});
      } else {
        for (uint32_t w = 0; w < p.words; ++w)
          for (uint64_t b = one[w]; b; b &= b - 1) p.lits.push_back(64 * w + std::countr_zero(b));
        for (uint32_t w = 0; w < p.words; ++w)
          for (uint64_t b = zero[w]; b; b &= b - 1) p.lits.push_back(64 * (p.words + w) + std::countr_zero(b));
        // Padded to groups of four with a literal on the always-clear word after the facts, so
        // that the literal loop runs a predictable number of rounds.
        while ((p.lits.size() - p.term_start.back()) % 4) p.lits.push_back(64 * 2 * p.words);
      }
      p.term_start.push_back(static_cast<uint32_t>(p.words <= 1 ? p.word_terms.size() : p.lits.size()));
    }
    p.out_start.push_back(static_cast<uint32_t>(p.term_start.size() - 1));
  }
  if (p.words <= 1) compile_by_phase(p);
}

namespace {

// The OR of an output's terms on the given source facts; each term ORs its literals' fail bits.
inline bool any_term_holds(const uint32_t* lits, const uint32_t* term_start, uint32_t tb, uint32_t te,
                           const uint64_t* facts) {
  for (uint32_t t = tb; t < te; ++t) {
    // Almost every term fails in its first group of four: leave it there.
    const uint32_t *l = lits + term_start[t], *end = lits + term_start[t + 1];
    uint64_t fail = 0;
    for (; l != end && !(fail & 1); l += 4)
      fail = (facts[l[0] >> 6] >> (l[0] & 63)) | (facts[l[1] >> 6] >> (l[1] & 63)) |
             (facts[l[2] >> 6] >> (l[2] & 63)) | (facts[l[3] >> 6] >> (l[3] & 63));
    if (!(fail & 1)) return true;
  }
  return false;
}

// The mark conditions of one block, precompiled from the mark table.
struct MarkPlan {
  struct Row {
    int32_t signal;  // -1: outside the history, reads as level 0 and is never marked
    uint8_t level;
  };
  std::array<std::vector<Row>, kMarkConditions> rows;
  bool any = false;
};

MarkPlan plan_marks(const MarkTable& marks, uint32_t sgall) {
  MarkPlan plan;
  for (int c = 0; c < kMarkConditions; ++c)
    for (int e = 0; e < kMarkNames; ++e) {
      const auto& row = marks.mark_row[e];
      if (!((row[kMarkMask] >> c) & 1)) continue;
      const int32_t s = row[kMarkSignal];
      plan.rows[c].push_back({s >= 0 && static_cast<uint32_t>(s) < sgall ? s : -1,
                              static_cast<uint8_t>((row[kMarkLevel] >> c) & 1)});
      plan.any = true;
    }
  return plan;
}

// The check hook at vector i on the history; on_marked(s) for every signal it marks.
template <typename OnMarked>
void check_vector(const MarkPlan& plan, MarkTable& marks, uint8_t* hist, int i, OnMarked on_marked) {
  for (int c = 0; c < kMarkConditions; ++c) {
    const auto& rows = plan.rows[c];
    if (rows.empty()) continue;
    bool holds = true;
    for (const auto& r : rows) {
      const uint8_t lvl = r.signal < 0 ? 0 : (hist[size_t{kHistoryRow} * static_cast<uint32_t>(r.signal) + i] & 1);
      if (lvl != r.level) {
        holds = false;
        break;
      }
    }
    if (!holds) continue;
    if (marks.hit_count[c] >= marks.pass_count[c]) {
      for (const auto& r : rows) {
        if (r.signal < 0) continue;
        hist[size_t{kHistoryRow} * static_cast<uint32_t>(r.signal) + i] |= kMarkHitBit;
        on_marked(static_cast<uint32_t>(r.signal));
      }
    }
    marks.hit_count[c] = static_cast<int16_t>(marks.hit_count[c] + 1);
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX2__) && !defined(VELNA_SIM_PORTABLE)
#define VELNA_SIM_AVX2 1  // the one-word loop also built for AVX2, chosen at run time
#endif

using FlatTerm = Simulator::Program::FlatTerm;
using TermList = Simulator::Program::TermList;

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
[[gnu::always_inline]] inline uint64_t settle_rounds(const std::vector<Simulator::Program::RoundList>& rounds,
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
[[gnu::always_inline]] inline uint64_t settle_rounds_narrow(const std::vector<Simulator::Program::RoundList>& rounds,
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

// The vector loop of a design of up to 64 signals, with every source set in one word.
struct WordRun {
  Simulator::Program& p;
  Console& con;
  Keyboard* kb;
  MarkTable& marks;
  const MarkPlan& plan;
  uint8_t* hist;
  const std::pair<uint16_t, uint32_t>* fault;
  const std::pair<uint16_t, uint32_t>* fault_end;
  bool check;
  bool deferred;  // output levels kept in `levels` instead of the history
  uint64_t* levels;
  const uint64_t* other;
  ProgressLine& progress;
  // Sources of the two phases (not level, not zero) and the registered values, in and out.
  uint64_t rl = 0, rz = 0, cl = 0, cz = 0, regs = 0;
  int done = 0;

  uint8_t* row(uint32_t s) const { return hist + size_t{kHistoryRow} * s; }

  // The registered terms are independent of one another and go in one pass; so do the
  // combinational terms that read no earlier combinational output. The others are settled round
  // by round, each output reading this vector's levels below it and the previous vector's from
  // itself up.
  template <bool kHalf>
  [[gnu::always_inline]] inline void run() {
    const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L, E = p.E;
    const bool inputs = in > 0;
    const uint64_t imask = inputs ? p.input_mask[0] : 0;
    const uint64_t reg_mask = p.reg_mask, reg_inv = p.reg_inv, comb_mask = p.comb_mask, comb_inv = p.comb_inv;
    const uint64_t* const settles = p.settles.data();
    uint64_t rl = this->rl, rz = this->rz, cl = this->cl, cz = this->cz, regs = this->regs;
    int i = 0;
    for (; i < kBlockVectors; ++i) {
      progress.write(con);
      if (kb && kb->key_waiting() && kb->get_key() == ' ') break;
      const uint64_t pnl = inputs ? p.in_nl[i] : 0, pnz = inputs ? p.in_nz[i] : 0;
      rl = (rl & ~imask) | pnl;
      rz = (rz & ~imask) | pnz;
      cl = (cl & ~imask) | pnl;
      cz = (cz & ~imask) | pnz;
      regs = holding<kHalf>(p.reg_terms, rl, rz) ^ reg_inv;
      cl = (cl & ~reg_mask) | (~regs & reg_mask);
      cz = (cz & ~reg_mask) | regs;
      uint64_t hits = holding<kHalf>(p.comb_free, cl, cz);  // output bits of the terms that hold
      uint64_t lev = (hits ^ comb_inv) & settles[0];                // combinational levels settled so far
      if (p.wide_rounds)
        lev = settle_rounds<kHalf>(p.rounds, settles, comb_inv, cl, cz, hits, lev);
      else if (!p.rounds.empty())
        lev = settle_rounds_narrow<kHalf>(p.rounds, settles, comb_inv, cl, cz, hits, lev);
      cl = (cl & ~comb_mask) | (~lev & comb_mask);
      cz = (cz & ~comb_mask) | lev;
      rl = (rl & ~comb_mask) | (~lev & comb_mask);
      if (deferred) {
        rz = (rz & ~comb_mask) | ((lev | other[i]) & comb_mask);
      } else {
        for (uint32_t a = 0; a < uo; ++a) {
          const uint32_t s = L + a;
          uint8_t& b = row(s)[i];
          b = static_cast<uint8_t>((b & ~1) | ((lev >> s) & 1));
          rz = (rz & ~(uint64_t{1} << s)) | (uint64_t{b != 0} << s);
        }
      }
      for (; fault != fault_end && fault->first == i; ++fault) regs ^= uint64_t{1} << (in + fault->second);
      if (deferred) {
        levels[i] = regs | lev;
      } else {
        for (uint32_t j = 0; j < so; ++j) {
          uint8_t& b = row(in + j)[i];
          b = static_cast<uint8_t>((b & ~1) | ((regs >> (in + j)) & 1));
        }
      }
      if (check)
        check_vector(plan, marks, hist, static_cast<int>(i), [&](uint32_t s) {
          if (s >= L && s < E) rz |= uint64_t{1} << s;  // the next registered phase sees the byte
        });
      const uint64_t latched = regs ^ reg_inv;
      rl = (rl & ~reg_mask) | (~latched & reg_mask);
      rz = (rz & ~reg_mask) | (latched & reg_mask);
      progress.next();
    }
    done = i;
    this->rl = rl, this->rz = rz, this->cl = cl, this->cz = cz, this->regs = regs;
  }
};

#ifdef VELNA_SIM_AVX2
__attribute__((target("avx2"))) void run_words_avx2(WordRun& r) {
  if (r.p.half)
    r.run<true>();
  else
    r.run<false>();
}
#endif

void run_words(WordRun& r) {
#ifdef VELNA_SIM_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return run_words_avx2(r);
#endif
  if (r.p.half)
    r.run<true>();
  else
    r.run<false>();
}

}  // namespace

void Simulator::simulate_block(int mode) {
  Console& con = *core_.console;
  if (static_cast<int16_t>(mode) == 0) {
    read_stimulus_file(core_, design_);
    if (core_.file_sim_failed == 1) {
      erase_progress(con);
      return;
    }
  }
  if (!program_ || program_->in != design_.input_count || program_->so != design_.sout_count ||
      program_->uo != design_.uout_count || program_->W != design_.term_width)
    recompile();
  Program& p = *program_;
  if (!p.valid) {
    erase_progress(con);
    return;
  }

  const Capacities& cap = core_.cap;
  uint8_t* const hist = core_.xms.block(core_.handle(kHistory)).data();
  std::span<uint8_t> latch = core_.xms.block(core_.handle(kLatchState));
  std::span<uint8_t> carry = core_.xms.block(core_.handle(kUoutCarry));
  std::span<uint8_t> work = core_.xms.block(core_.handle(kSimWork));
  const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L, E = p.E, nw = p.words;
  auto row = [hist](uint32_t s) { return hist + size_t{kHistoryRow} * s; };

  // Block start: the registered rows begin with the register contents.
  for (uint32_t j = 0; j < so; ++j) {
    uint8_t& b = row(in + j)[0];
    b = static_cast<uint8_t>(latch[j] | (b & (kFaultBit | kMarkerBit)));
  }

  // Input planes of the 400 vectors, the faults, and the starting sources.
  const uint32_t inw = (in + 63) / 64;
  p.in_nl.assign(size_t{kBlockVectors} * inw, 0);
  p.in_nz.assign(size_t{kBlockVectors} * inw, 0);
  p.input_mask.assign(inw, 0);
  for (uint32_t s = 0; s < in; ++s) p.input_mask[s >> 6] |= uint64_t{1} << (s & 63);
  for (uint32_t w = 0; w < inw; ++w) {
    const uint32_t lo = 64 * w, hi = std::min(in, lo + 64);
    input_words(hist, lo, hi, p.in_nl.data() + w, p.in_nz.data() + w, inw);
  }
  p.faults.clear();
  for (uint32_t j = 0; j < so; ++j) {
    const uint8_t* r = row(in + j);
    for (int v = 0; v < kBlockVectors; v += 8) {
      uint64_t x;
      std::memcpy(&x, r + v, 8);
      if (!(x & (kFaultBit * 0x0101010101010101ull))) continue;  // no fault among the eight
      for (int u = v; u < v + 8; ++u)
        if (r[u] & kFaultBit) p.faults.push_back({static_cast<uint16_t>(u), j});
    }
  }
  std::sort(p.faults.begin(), p.faults.end());

  p.rfacts.assign(2 * size_t{nw} + 1, 0);  // the last word stays 0: the padding literal
  p.cfacts.assign(2 * size_t{nw} + 1, 0);
  uint64_t* const rnl = p.rfacts.data();
  uint64_t* const rnz = rnl + nw;
  uint64_t* const cnl = p.cfacts.data();
  uint64_t* const cnz = cnl + nw;
  for (uint32_t j = 0; j < so; ++j) {
    put_bit(rnl, in + j, !(latch[j] & 1));
    put_bit(rnz, in + j, latch[j] != 0);
  }
  for (uint32_t a = 0; a < uo; ++a) {
    put_bit(rnl, L + a, !(carry[a] & 1));
    put_bit(rnz, L + a, carry[a] != 0);
    const uint8_t w = work[cap.SGSO + a];
    put_bit(cnl, L + a, !(w & 1));
    put_bit(cnz, L + a, w != 0);
  }
  p.reg_value.assign(so, 0);
  for (uint32_t j = 0; j < so; ++j) p.reg_value[j] = work[j];

  MarkPlan plan;
  if (core_.check_on == 1) plan = plan_marks(marks_, cap.SGALL);
  const bool check = plan.any;

  const uint8_t* const inv = p.inverted.data();
  uint8_t* const rv = p.reg_value.data();
  const uint32_t* const os = p.out_start.data();
  const std::pair<uint16_t, uint32_t>* fault = p.faults.data();
  const std::pair<uint16_t, uint32_t>* const fault_end = fault + p.faults.size();
  Keyboard* kb = core_.keyboard;
  ProgressLine progress;
  int done = 0;

  if (nw <= 1) {
    // Without the check hook nothing reads the output rows during the loop: their level bits are
    // kept per vector and written at the end; `other` holds which combinational bytes have bits
    // besides the level (the registered phase tests whole bytes).
    const bool deferred = !check;
    std::array<uint64_t, kLevelBlocks * 64> levels{};
    std::array<uint64_t, kBlockVectors> other{};
    if (deferred && uo && any_beyond_level(hist, L, E))
      vector_words<ByteTest::kNotJustLevel>(hist, 0, L, E, other.data(), 1);
    WordRun run{p, con, kb, marks_, plan, hist, fault, fault_end, check, deferred, levels.data(), other.data(), progress};
    if (nw) run.rl = rnl[0], run.rz = rnz[0], run.cl = cnl[0], run.cz = cnz[0];
    for (uint32_t j = 0; j < so; ++j) run.regs |= uint64_t{rv[j] & 1u} << (in + j);
    run_words(run);
    done = run.done;
    const uint64_t regs = run.regs, cl = run.cl;

    if (done > 0) {
      for (uint32_t j = 0; j < so; ++j) rv[j] = static_cast<uint8_t>((regs >> (in + j)) & 1);
      if (nw) cnl[0] = cl;
    }
    if (deferred) {
      // The output rows, 64 vectors at a time: the level words turned into one word per
      // signal, then eight history bytes per step.
      static const std::array<uint64_t, 256> spread = [] {
        std::array<uint64_t, 256> t{};
        for (unsigned x = 0; x < 256; ++x) {
          uint8_t b[8];
          for (unsigned r = 0; r < 8; ++r) b[r] = static_cast<uint8_t>((x >> r) & 1);
          std::memcpy(&t[x], b, 8);
        }
        return t;
      }();
      for (int v0 = 0; v0 < done; v0 += 64) {
        uint64_t by_signal[64];
        std::copy_n(levels.begin() + v0, 64, by_signal);
        transpose64(by_signal);
        const int vend = std::min(done, v0 + 64);
        for (uint32_t s = in; s < E; ++s) {
          uint8_t* r = row(s);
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
    }
  } else {
    const uint32_t* const lits = p.lits.data();
    const uint32_t* const ts = p.term_start.data();
    const uint64_t* const imask = p.input_mask.data();
    for (int i = 0; i < kBlockVectors; ++i) {
      progress.write(con);
      if (kb && kb->key_waiting() && kb->get_key() == ' ') break;

      // This vector's inputs, in both source sets.
      const uint64_t* pnl = p.in_nl.data() + static_cast<size_t>(i) * inw;
      const uint64_t* pnz = p.in_nz.data() + static_cast<size_t>(i) * inw;
      for (uint32_t w = 0; w < inw; ++w) {
        const uint64_t m = imask[w];
        rnl[w] = (rnl[w] & ~m) | pnl[w];
        rnz[w] = (rnz[w] & ~m) | pnz[w];
        cnl[w] = (cnl[w] & ~m) | pnl[w];
        cnz[w] = (cnz[w] & ~m) | pnz[w];
      }

      // Registered phase: register contents and the previous vector's combinational bytes.
      for (uint32_t j = 0; j < so; ++j)
        rv[j] = static_cast<uint8_t>(any_term_holds(lits, ts, os[j], os[j + 1], rnl) ^ inv[j]);
      for (uint32_t j = 0; j < so; ++j) {
        put_bit(cnl, in + j, !rv[j]);
        put_bit(cnz, in + j, rv[j]);
      }

      // Combinational phase, in signal order: earlier outputs are this vector's, later ones
      // the previous vector's.
      for (uint32_t a = 0; a < uo; ++a) {
        const uint32_t o = so + a, s = L + a;
        const bool level = any_term_holds(lits, ts, os[o], os[o + 1], cnl) ^ inv[o];
        put_bit(cnl, s, !level);
        put_bit(cnz, s, level);
        uint8_t& b = row(s)[i];
        b = static_cast<uint8_t>((b & ~1) | level);
        put_bit(rnl, s, !level);
        put_bit(rnz, s, b != 0);
      }

      // Fault phase, store phase, check hook, latch phase.
      for (; fault != fault_end && fault->first == i; ++fault) rv[fault->second] ^= 1;
      for (uint32_t j = 0; j < so; ++j) {
        uint8_t& b = row(in + j)[i];
        b = static_cast<uint8_t>((b & ~1) | rv[j]);
      }
      if (check)
        check_vector(plan, marks_, hist, i, [&](uint32_t s) {
          if (s >= L && s < E) put_bit(rnz, s, true);
        });
      for (uint32_t j = 0; j < so; ++j) {
        const bool latched = rv[j] ^ inv[j];
        put_bit(rnl, in + j, !latched);
        put_bit(rnz, in + j, latched);
      }
      progress.next();
      done = i + 1;
    }
  }

  if (done > 0) {
    for (uint32_t j = 0; j < so; ++j) work[j] = rv[j];
    for (uint32_t a = 0; a < uo; ++a)
      work[cap.SGSO + a] = static_cast<uint8_t>(!((cnl[(L + a) >> 6] >> ((L + a) & 63)) & 1));
  }
  // Carry phase: always vector 399, even after an early stop.
  for (uint32_t j = 0; j < so; ++j) latch[j] = static_cast<uint8_t>((row(in + j)[399] & 1) ^ inv[j]);
  for (uint32_t a = 0; a < uo; ++a) carry[a] = static_cast<uint8_t>((row(L + a)[399] & 1) ^ inv[so + a]);
  erase_progress(con);
}

}  // namespace velna
