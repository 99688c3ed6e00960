// Block simulator: turns the fuse map and the per-output tables into the literal sets of every
// live term once per compile, hands them to one of the evaluation paths (the design as machine
// code, code_path.cpp, where that can be built; else the interpreters, up to 64 signals a word
// per source set, word_path.cpp, wider designs a byte per source fact, wide_path.cpp), and
// drives a block around the path: the stimulus file in FILE SIM, the register contents at vector
// 0, the faults by vector, the mark plan, the work bytes after the last vector and the carry
// phase on vector 399. Every path gives the fuse-by-fuse results: phases in their order, the
// self-reference rule of the combinational phase, faults, the check hook.
#include "sim/simulator.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <span>

#include "sim/sim_paths.h"
#include "sim/stimulus.h"
#include "sim/vector_code.h"

namespace velna {

namespace {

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

void erase_progress(Console& con) {
  con.gotoxy(45, 30);
  con.write("                              ");
}

}  // namespace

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

Simulator::Program::Program() = default;
Simulator::Program::~Program() = default;

Simulator::Simulator(Core& core, const Design& design, MarkTable& marks)
    : core_(core), design_(design), marks_(marks) {}

Simulator::~Simulator() = default;

bool Simulator::runs_generated_code() const { return program_ && program_->code; }
bool Simulator::generates_code() { return VectorCode::available(); }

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
  p.words = std::max<uint32_t>(1, (p.E + 63) / 64);
  p.one.clear();
  p.zero.clear();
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

  const uint32_t nw = p.words;
  std::vector<uint64_t> one(nw), zero(nw);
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
      for (uint32_t w = 0; w < nw; ++w) dead |= (one[w] & zero[w]) != 0;
      if (dead) continue;  // both literals of one signal: never true
      p.one.insert(p.one.end(), one.begin(), one.end());
      p.zero.insert(p.zero.end(), zero.begin(), zero.end());
    }
    p.out_start.push_back(static_cast<uint32_t>(p.one.size() / nw));
  }
  p.code.reset();
  p.word.reset();
  p.wide.reset();
  if (code_use_ != Code::never && compile_code_path(p)) {
    if (p.E > 64 || code_use_ == Code::always) return;
    compile_word_path(p);
    if (faster_by_trial(p))
      p.word.reset();
    else
      p.code.reset();
    return;
  }
  if (p.E <= 64)
    compile_word_path(p);
  else
    compile_wide_path(p);
}

// Whether the machine code runs a block faster than the one-word interpreter: each runs a block
// without console, keys or check on copies of the design's history rows, from cleared register
// contents, in turns, once to warm up and then six times; the fastest of each counts (a block
// of a small design takes some microseconds, which any interruption spoils).
bool Simulator::faster_by_trial(Program& p) {
  std::vector<uint8_t> hist(size_t{kHistoryRow} * p.E), latch(p.so + 1), carry(p.uo + 1), work(core_.cap.SGSO + p.uo + 1);
  const std::span<const uint8_t> from = core_.xms.block(core_.handle(kHistory));
  std::copy_n(from.begin(), std::min(hist.size(), from.size()), hist.begin());
  NullConsole quiet;
  MarkTable marks;
  const MarkPlan plan;
  double best[2] = {1e30, 1e30};
  for (int round = 0; round < 7; ++round)
    for (int code = 0; code < 2; ++code) {
      BlockRun run{.con = quiet,
                   .kb = nullptr,
                   .marks = marks,
                   .plan = plan,
                   .check = false,
                   .hist = hist.data(),
                   .latch = latch.data(),
                   .carry = carry.data(),
                   .work = work.data(),
                   .SGSO = core_.cap.SGSO,
                   .fault = nullptr,
                   .fault_end = nullptr,
                   .done = 0,
                   .reg_value = {},
                   .comb_level = {}};
      const auto t0 = std::chrono::steady_clock::now();
      if (code)
        run_code_path(p, run);
      else
        run_word_path(p, run);
      if (round > 0)
        best[code] = std::min(best[code], std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
  return best[1] < best[0];
}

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
  const uint32_t in = p.in, so = p.so, uo = p.uo, L = p.L;
  auto row = [hist](uint32_t s) { return hist + size_t{kHistoryRow} * s; };

  // Block start: the registered rows begin with the register contents.
  for (uint32_t j = 0; j < so; ++j) {
    uint8_t& b = row(in + j)[0];
    b = static_cast<uint8_t>(latch[j] | (b & (kFaultBit | kMarkerBit)));
  }

  // The faults of the block, by vector.
  std::vector<Fault> faults;
  for (uint32_t j = 0; j < so; ++j) {
    const uint8_t* r = row(in + j);
    for (int v = 0; v < kBlockVectors; v += 8) {
      uint64_t x;
      std::memcpy(&x, r + v, 8);
      if (!(x & (kFaultBit * 0x0101010101010101ull))) continue;  // no fault among the eight
      for (int u = v; u < v + 8; ++u)
        if (r[u] & kFaultBit) faults.push_back({static_cast<uint16_t>(u), j});
    }
  }
  std::sort(faults.begin(), faults.end());

  MarkPlan plan;
  if (core_.check_on == 1) plan = plan_marks(marks_, cap.SGALL);
  BlockRun run{.con = con,
               .kb = core_.keyboard,
               .marks = marks_,
               .plan = plan,
               .check = plan.any,
               .hist = hist,
               .latch = latch.data(),
               .carry = carry.data(),
               .work = work.data(),
               .SGSO = cap.SGSO,
               .fault = faults.data(),
               .fault_end = faults.data() + faults.size(),
               .done = 0,
               .reg_value = {},
               .comb_level = {}};
  if (p.code)
    run_code_path(p, run);
  else if (p.word)
    run_word_path(p, run);
  else
    run_wide_path(p, run);

  if (run.done > 0) {
    for (uint32_t j = 0; j < so; ++j) work[j] = run.reg_value[j];
    for (uint32_t a = 0; a < uo; ++a) work[cap.SGSO + a] = run.comb_level[a];
  }
  // Carry phase: always vector 399, even after an early stop.
  const uint8_t* const inv = p.inverted.data();
  for (uint32_t j = 0; j < so; ++j) latch[j] = static_cast<uint8_t>((row(in + j)[399] & 1) ^ inv[j]);
  for (uint32_t a = 0; a < uo; ++a) carry[a] = static_cast<uint8_t>((row(L + a)[399] & 1) ^ inv[so + a]);
  erase_progress(con);
}

}  // namespace velna
