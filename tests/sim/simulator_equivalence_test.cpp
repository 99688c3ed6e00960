// The fast simulator against the fuse-by-fuse reference on generated designs and stimuli: every
// history byte, the carried state, the work bytes, the hit counters and the console text. Each
// case runs twice: on the design's machine code (where this build generates it) and on the
// interpreters.
#include <gtest/gtest.h>

#include <random>

#include "reference_sim.h"
#include "sim/simulator.h"
#include "sim_fixture.h"

namespace velna::testing {
namespace {

struct CaseShape {
  uint16_t in, so, uo, extra_width;
  int stop_at;      // key_waiting call at which a key arrives (0: never)
  int stop_key;
  bool check;
  int blocks;
  bool chain = false;  // every combinational term also reads an earlier combinational output
};

// Builds the same design, stimulus and state into f from the seed.
void build_case(SimFixture& f, uint32_t seed, const CaseShape& shape) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  f.design.term_width = static_cast<uint16_t>(f.design.term_width + shape.extra_width);
  const uint32_t E = f.design.signal_count();
  const uint32_t outputs = uint32_t{shape.so} + shape.uo;
  for (uint32_t o = 0; o < outputs; ++o) {
    const bool registered = o < shape.so;
    const int kind = registered ? (pick(2) ? 1 : 2) : (pick(2) ? 0 : 3);
    std::vector<Term> terms(pick(5));  // zero-term outputs included
    for (Term& t : terms) {
      const uint32_t literals = pick(10) == 0 ? 0 : 1 + pick(4);  // empty terms included
      for (uint32_t k = 0; k < literals && E > 0; ++k) {
        const int s = static_cast<int>(pick(E)) + 1;
        t.push_back(pick(2) ? s : -s);  // may repeat a signal, either way: contradictory terms
      }
      const uint32_t a = o - shape.so;  // position among the combinational outputs
      if (shape.chain && !registered && a > 0) {
        const int s = static_cast<int>(shape.in + shape.so + pick(a)) + 1;
        t.push_back(pick(2) ? s : -s);
      }
    }
    f.define_output(o, kind, terms);
  }
  if (shape.extra_width) {
    // Columns beyond the signals are never read: fill them with noise.
    auto fuse = f.core.xms.block(f.core.handle(kFuseMap));
    const uint32_t W = f.design.term_width;
    for (uint32_t b = 0; b + 2 * W <= f.next_bit; b += 2 * W)
      for (uint32_t c = E; c < W; ++c)
        for (uint32_t half : {0u, W})
          if (pick(2)) fuse[(b + half + c) / 8] |= static_cast<uint8_t>(1u << ((b + half + c) % 8));
  }
  // History: input codes with stray bits, faults and markers everywhere, leftovers on outputs.
  // One draw per byte: the value code, then a fault in 8, a marker in 8, a stray bit in 16.
  uint8_t* const hist = &f.h(0, 0);
  for (uint32_t k = 0; k < kHistoryRow * f.core.cap.SGALL; ++k) {
    const uint32_t r = static_cast<uint32_t>(rng());
    uint8_t b = static_cast<uint8_t>(r & 3);
    if (((r >> 2) & 7) == 0) b |= kFaultBit;
    if (((r >> 5) & 7) == 0) b |= kMarkerBit;
    if (((r >> 8) & 15) == 0) b |= static_cast<uint8_t>(1u << (2 + (r >> 12) % 6));
    hist[k] = b;
  }
  // Carried state and work bytes as any earlier run or the compiler's scratch may leave them.
  for (uint32_t j = 0; j < f.core.cap.SGSO; ++j) f.table(kLatchState, j) = pick(3) ? static_cast<uint8_t>(pick(2)) : static_cast<uint8_t>(pick(256));
  for (uint32_t a = 0; a < f.core.cap.SGUO; ++a) f.table(kUoutCarry, a) = static_cast<uint8_t>(pick(3) ? pick(2) : pick(256));
  for (uint32_t k = 0; k < 43u * f.core.cap.SGALL; ++k) f.table(kSimWork, k) = static_cast<uint8_t>(pick(3) ? pick(2) : pick(256));
  // Mark conditions over any signal slot, a few participants each.
  f.core.check_on = shape.check ? 1 : 0;
  f.marks.clear();
  for (int e = 0; e < 12; ++e) {
    const int row = static_cast<int>(pick(kMarkRows));
    f.marks.mark_row[row][kMarkSignal] = static_cast<int16_t>(pick(f.core.cap.SGALL));
    f.marks.mark_row[row][kMarkMask] = static_cast<int16_t>(pick(256) & pick(256));
    f.marks.mark_row[row][kMarkLevel] = static_cast<int16_t>(pick(256));
  }
  for (int c = 0; c < kMarkConditions; ++c) f.marks.pass_count[c] = static_cast<int16_t>(pick(5)) - 1;
}

void expect_same(SimFixture& a, SimFixture& b, uint32_t seed, int block, bool texts = true) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " block " + std::to_string(block));
  for (int t : {kHistory, kLatchState, kUoutCarry, kSimWork}) {
    auto x = a.core.xms.block(a.core.handle(t));
    auto y = b.core.xms.block(b.core.handle(t));
    ASSERT_EQ(x.size(), y.size());
    size_t n = t == kSimWork ? a.core.cap.SGSO + a.design.uout_count : x.size();
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(x[k], y[k]) << "table " << t << " byte " << k;
  }
  EXPECT_EQ(a.marks.hit_count, b.marks.hit_count);
  if (texts) {
    EXPECT_EQ(a.out.text, b.out.text);
  }
}

struct Capacity {
  uint16_t in, so, uo, bitmap_kb;
};

void run_case(uint32_t seed, const CaseShape& shape, const Capacity& cap, bool generated) {
  SCOPED_TRACE(generated ? "generated code" : "interpreter");
  SimFixture fast(shape.in, shape.so, shape.uo, cap.in, cap.so, cap.uo, cap.bitmap_kb);
  SimFixture slow(shape.in, shape.so, shape.uo, cap.in, cap.so, cap.uo, cap.bitmap_kb);
  build_case(fast, seed, shape);
  build_case(slow, seed, shape);
  CountdownKeyboard kf(shape.stop_at, shape.stop_key), ks(shape.stop_at, shape.stop_key);
  fast.core.keyboard = &kf;
  slow.core.keyboard = &ks;
  // Half the runs that no key stops go as a batch run has them: no console text, no keys.
  NullConsole silent;
  NoKeyboard no_keys;
  const bool quiet = shape.stop_at == 0 && seed % 2 == 0;
  if (quiet) fast.core.console = &silent, fast.core.keyboard = &no_keys;
  Simulator sim(fast.core, fast.design, fast.marks);
  sim.set_generated_code(generated ? Simulator::Code::always : Simulator::Code::never);
  sim.recompile();
  ASSERT_EQ(sim.runs_generated_code(), generated && Simulator::generates_code());
  for (int block = 0; block < shape.blocks; ++block) {
    sim.simulate_block(1);
    reference::simulate_block(slow.core, slow.design, slow.marks, 1);
    expect_same(fast, slow, seed, block, !quiet);
    if (::testing::Test::HasFatalFailure()) return;
    // The next block: new inputs on both sides.
    std::mt19937 next(seed * 7 + block);
    for (uint32_t s = 0; s < shape.in; ++s)
      for (uint32_t v = 0; v < 400; ++v) fast.h(s, v) = slow.h(s, v) = static_cast<uint8_t>(next() % 4);
  }
}

void run_cases(uint32_t first_seed, uint32_t cases, const Capacity& cap, uint32_t max_in, uint32_t max_so,
               uint32_t max_uo, bool chains = false) {
  std::mt19937 shapes(20261220 + first_seed);
  for (uint32_t seed = first_seed; seed < first_seed + cases; ++seed) {
    CaseShape shape{static_cast<uint16_t>(shapes() % (max_in + 1)), static_cast<uint16_t>(shapes() % (max_so + 1)),
                    static_cast<uint16_t>(shapes() % (max_uo + 1)), static_cast<uint16_t>(shapes() % 4 == 0 ? 3 : 0),
                    shapes() % 5 == 0 ? static_cast<int>(1 + shapes() % 420) : 0,
                    shapes() % 2 ? ' ' : 'z', shapes() % 2 == 0, 1 + static_cast<int>(shapes() % 2)};
    if (chains) shape.chain = shapes() % 2 == 0;
    for (bool generated : {true, false}) {
      run_case(seed, shape, cap, generated);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Up to 15 signals: the one-word path.
TEST(SimulatorEquivalence, GeneratedDesignsMatchTheFuseByFuseReference) { run_cases(1, 240, {8, 5, 6, 2}, 6, 4, 5); }

// Device-sized designs, up to 64 signals (one word per source set, on both sides of 32), half of
// them with chains of combinational outputs reading one another within the vector.
TEST(SimulatorEquivalence, DeviceSizedDesignsAndCombinationalChainsMatchTheFuseByFuseReference) {
  run_cases(2001, 120, {40, 12, 12, 4}, 40, 12, 12, true);
}

// 40 to 100 signals: several words per source set.
TEST(SimulatorEquivalence, WideDesignsMatchTheFuseByFuseReference) {
  run_cases(1001, 24, {80, 12, 12, 8}, 79, 11, 11);
}

// Up to some 230 signals, with chains of combinational outputs: outputs in several 16-byte runs
// of the per-vector facts, terms of every length the literal groups take.
TEST(SimulatorEquivalence, WiderDesignsWithCombinationalChainsMatchTheFuseByFuseReference) {
  run_cases(3001, 6, {150, 40, 40, 16}, 149, 39, 39, true);
}

// More signals than 16-bit literal indices reach; the blank key after 8 vectors keeps the
// fuse-by-fuse side short.
TEST(SimulatorEquivalence, DesignsBeyondSixteenBitFactIndicesMatchTheFuseByFuseReference) {
  for (bool generated : {true, false}) run_case(4001, {32770, 3, 3, 0, 9, ' ', false, 1, true}, {32776, 3, 3, 256}, generated);
}

}  // namespace
}  // namespace velna::testing
