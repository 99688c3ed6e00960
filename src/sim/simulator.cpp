// Block simulator: turns the fuse map and the per-output tables into precompiled terms once per
// compile (up to 64 signals: one or two mask words per term; wider designs: literal lists), then
// runs the 400 vectors of a block on packed "not level" and "not zero" facts of the current
// sources. Every result equals the fuse-by-fuse evaluation: phases in their order, the
// self-reference rule of the combinational phase, faults, the check hook, and the carry phase
// on vector 399.
#include "sim/simulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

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

// One input row into the "not level" and "not zero" planes of the 400 vectors, at bit `bit` of
// the word `stride` words apart per vector.
void add_input_plane(const uint8_t* __restrict r, unsigned bit, uint64_t* __restrict nl, uint64_t* __restrict nz,
                     size_t stride) {
  if (stride == 1) {
    for (int v = 0; v < kBlockVectors; ++v) {
      nl[v] |= uint64_t{(~r[v] & 1u)} << bit;
      nz[v] |= uint64_t{r[v] != 0} << bit;
    }
    return;
  }
  for (int v = 0; v < kBlockVectors; ++v) {
    nl[v * stride] |= uint64_t{(~r[v] & 1u)} << bit;
    nz[v * stride] |= uint64_t{r[v] != 0} << bit;
  }
}

void write_progress(Console& con, int i) {
  char text[] = "simulation    0 stop space key ";
  for (int k = 14, n = i; k >= 11 && (n > 0 || k == 14); --k, n /= 10) text[k] = static_cast<char>('0' + n % 10);
  con.gotoxy(45, 30);
  con.write(std::string_view(text, sizeof text - 1));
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
  std::vector<uint64_t> half_terms;  // up to 32 signals: `one` in the low half, `zero` in the high

  // Per-block scratch, kept to avoid re-allocating.
  std::vector<uint64_t> in_nl, in_nz;  // input planes: 400 vectors x input words
  std::vector<uint64_t> input_mask;    // input bits of each word
  std::vector<uint64_t> rfacts, cfacts;  // registered / combinational phase sources: nl words, nz words
  std::vector<uint8_t> reg_value;
  std::vector<std::pair<uint16_t, uint32_t>> faults;  // (vector, registered output), by vector
};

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
  p.half_terms.clear();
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
  if (p.E <= 32)
    for (const auto& wt : p.word_terms) p.half_terms.push_back(wt.one | (wt.zero << 32));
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
  for (uint32_t s = 0; s < in; ++s) {
    const uint8_t* r = row(s);
    const uint32_t w = s >> 6;
    p.input_mask[w] |= uint64_t{1} << (s & 63);
    add_input_plane(r, s & 63, p.in_nl.data() + w, p.in_nz.data() + w, inw);
  }
  p.faults.clear();
  for (uint32_t j = 0; j < so; ++j) {
    const uint8_t* r = row(in + j);
    for (int v = 0; v < kBlockVectors; ++v)
      if (r[v] & kFaultBit) p.faults.push_back({static_cast<uint16_t>(v), j});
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
  int done = 0;

  if (nw <= 1) {
    // Up to 64 signals: every source set is one word, kept in registers.
    const Program::WordTerm* const wt = p.word_terms.data();
    const uint64_t imask = inw ? p.input_mask[0] : 0;
    uint64_t rl = nw ? rnl[0] : 0, rz = nw ? rnz[0] : 0, cl = nw ? cnl[0] : 0, cz = nw ? cnz[0] : 0;
    uint64_t reg_mask = 0, reg_inv = 0;
    for (uint32_t j = 0; j < so; ++j) {
      reg_mask |= uint64_t{1} << (in + j);
      reg_inv |= uint64_t{inv[j]} << (in + j);
    }
    // Without the check hook nothing reads the output rows during the loop: their level bits are
    // kept per vector and written at the end; `other` holds which combinational bytes have bits
    // besides the level (the registered phase tests whole bytes).
    const bool deferred = !check;
    uint64_t comb_mask = 0;
    for (uint32_t a = 0; a < uo; ++a) comb_mask |= uint64_t{1} << (L + a);
    std::array<uint64_t, kBlockVectors> levels{}, other{};
    if (deferred)
      for (uint32_t a = 0; a < uo; ++a) {
        const uint8_t* r = row(L + a);
        for (int v = 0; v < kBlockVectors; ++v) other[v] |= uint64_t{(r[v] & 0xFEu) != 0} << (L + a);
      }
    uint64_t regs = 0;  // registered values of this vector, at their signal bits
    for (uint32_t j = 0; j < so; ++j) regs |= uint64_t{rv[j] & 1u} << (in + j);
    const uint64_t* const ht = p.half_terms.empty() ? nullptr : p.half_terms.data();
    auto holds = [wt, ht](uint32_t tb, uint32_t te, uint64_t nl, uint64_t nz) {
      uint64_t any = 0;
      if (ht) {
        // Up to 32 signals: both facts of every signal in one word, one test per term.
        const uint64_t st = nl | (nz << 32);
        for (uint32_t t = tb; t < te; ++t) any |= (ht[t] & st) == 0;
      } else {
        for (uint32_t t = tb; t < te; ++t) any |= ((wt[t].one & nl) | (wt[t].zero & nz)) == 0;
      }
      return any != 0;
    };
    for (int i = 0; i < kBlockVectors; ++i) {
      write_progress(con, i);
      if (kb && kb->key_waiting() && kb->get_key() == ' ') break;
      const uint64_t pnl = inw ? p.in_nl[i] : 0, pnz = inw ? p.in_nz[i] : 0;
      rl = (rl & ~imask) | pnl;
      rz = (rz & ~imask) | pnz;
      cl = (cl & ~imask) | pnl;
      cz = (cz & ~imask) | pnz;
      regs = 0;
      for (uint32_t j = 0; j < so; ++j)
        regs |= static_cast<uint64_t>(holds(os[j], os[j + 1], rl, rz) ^ inv[j]) << (in + j);
      cl = (cl & ~reg_mask) | (~regs & reg_mask);
      cz = (cz & ~reg_mask) | regs;
      for (uint32_t a = 0; a < uo; ++a) {
        const uint32_t o = so + a, s = L + a;
        const uint64_t m = uint64_t{1} << s;
        const uint64_t level = holds(os[o], os[o + 1], cl, cz) ^ inv[o];
        const uint64_t lm = -level & m;
        cl = (cl & ~m) | (~lm & m);
        cz = (cz & ~m) | lm;
        rl = (rl & ~m) | (~lm & m);
        if (deferred) {
          rz = (rz & ~m) | ((lm | other[i]) & m);
        } else {
          uint8_t& b = row(s)[i];
          b = static_cast<uint8_t>((b & ~1) | level);
          rz = (rz & ~m) | (b ? m : 0);
        }
      }
      for (; fault != fault_end && fault->first == i; ++fault) regs ^= uint64_t{1} << (in + fault->second);
      if (deferred) {
        levels[i] = regs | (~cl & comb_mask);
      } else {
        for (uint32_t j = 0; j < so; ++j) {
          uint8_t& b = row(in + j)[i];
          b = static_cast<uint8_t>((b & ~1) | ((regs >> (in + j)) & 1));
        }
      }
      if (check)
        check_vector(plan, marks_, hist, i, [&](uint32_t s) {
          if (s >= L && s < E) rz |= uint64_t{1} << s;  // the next registered phase sees the byte
        });
      const uint64_t latched = regs ^ reg_inv;
      rl = (rl & ~reg_mask) | (~latched & reg_mask);
      rz = (rz & ~reg_mask) | (latched & reg_mask);
      done = i + 1;
    }
    if (done > 0) {
      for (uint32_t j = 0; j < so; ++j) rv[j] = static_cast<uint8_t>((regs >> (in + j)) & 1);
      if (nw) cnl[0] = cl;
    }
    if (deferred) {
      // The output rows in one pass each: the level bits of the vectors computed.
      for (uint32_t s = in; s < E; ++s) {
        uint8_t* r = row(s);
        for (int v = 0; v < done; ++v) r[v] = static_cast<uint8_t>((r[v] & ~1u) | ((levels[v] >> s) & 1));
      }
    }
  } else {
    const uint32_t* const lits = p.lits.data();
    const uint32_t* const ts = p.term_start.data();
    const uint64_t* const imask = p.input_mask.data();
    for (int i = 0; i < kBlockVectors; ++i) {
      write_progress(con, i);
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
