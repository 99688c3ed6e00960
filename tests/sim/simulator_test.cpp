// The block simulator's rules on small hand-built designs: literals on clock and x bytes,
// zero-term and empty-term outputs, polarity and feedback, faults, the blank-key stop and the
// carry, repeated runs, combinational order and the mark bit in the next registered phase.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/simulator.h"
#include "sim_fixture.h"

namespace velna::testing {
namespace {

// Signals: inputs a (0), b (1); registered q (2); combinational y (3).
struct Small : SimFixture {
  Small() : SimFixture(2, 1, 1) {}
  void run(int mode = 1) {
    Simulator sim(core, design, marks);
    sim.simulate_block(mode);
  }
  void clear_outputs() {
    for (uint32_t s = 2; s < core.cap.SGALL; ++s)
      for (uint32_t v = 0; v < kHistoryRow; ++v) h(s, v) &= 0x60;
  }
};

struct LiteralCase {
  uint8_t input_byte;
  int literal;  // +1 true a, -1 complemented a
  int expected;
};

TEST(Simulator, LiteralsTestTheLevelBitOrTheWholeByte) {
  const LiteralCase cases[] = {
      {0x00, +1, 0}, {0x01, +1, 1}, {0x00, -1, 1}, {0x01, -1, 0},
      {0x02, +1, 0}, {0x02, -1, 0},  // clock: neither literal
      {0x03, +1, 1}, {0x03, -1, 0},  // x acts as high
      {0x04, -1, 0}, {0x40, -1, 0}, {0x20, -1, 0}, {0x80, -1, 0},  // stray bits with level 0
      {0x41, +1, 1},
  };
  for (const auto& c : cases) {
    Small f;
    f.define_output(0, 1, {});
    f.define_output(1, 0, {{c.literal}});
    for (int v = 0; v < 400; ++v) f.h(0, v) = c.input_byte;
    f.run();
    EXPECT_EQ(f.level(3, 7), c.expected) << "byte " << int(c.input_byte) << " literal " << c.literal;
  }
}

TEST(Simulator, ZeroTermAndEmptyTermOutputs) {
  struct {
    int kind;
    std::vector<Term> terms;
    int expected;
  } cases[] = {{0, {}, 0}, {3, {}, 1}, {0, {{}}, 1}, {3, {{}}, 0}, {0, {{1, -1}, {}}, 1}, {0, {{1, -1}}, 0}};
  for (const auto& c : cases) {
    Small f;
    for (int v = 0; v < 400; ++v) f.h(0, v) = 1;
    f.define_output(0, c.kind == 0 ? 1 : 2, c.terms);
    f.define_output(1, c.kind, c.terms);
    f.run();
    for (int v : {0, 1, 399}) {
      EXPECT_EQ(f.level(2, v), c.expected) << "registered kind " << c.kind << " vector " << v;
      EXPECT_EQ(f.level(3, v), c.expected) << "combinational kind " << c.kind << " vector " << v;
    }
  }
}

TEST(Simulator, InvertedRegisterFeedsBackItsContentNotItsDisplay) {
  for (int kind : {1, 2}) {
    Small f;
    f.define_output(0, kind, {{-3}});  // q := !q, on the register content
    f.define_output(1, 0, {{3}});      // y = q, on the displayed level
    f.run();
    // The register toggles 1, 0, 1, ... from content 0; kind 2 shows the inverse.
    for (int v = 0; v < 6; ++v) {
      const int content = (v % 2 == 0) ? 1 : 0;
      EXPECT_EQ(f.level(2, v), kind == 1 ? content : !content) << "kind " << kind << " v " << v;
      EXPECT_EQ(f.level(3, v), f.level(2, v));
    }
    EXPECT_EQ(f.table(kLatchState, 0), 0);  // vector 399 stored the content 0 (1 shown for kind 2)
  }
}

TEST(Simulator, FaultInvertsTheStoredValueAfterTheCombinationalPhase) {
  Small f;
  f.define_output(0, 1, {{-3}});  // q := !q
  f.define_output(1, 0, {{3}});   // y = q
  f.h(2, 5) |= kFaultBit;
  f.run();
  // Without the fault q would be 1,0,1,0,1,0,1 at vectors 0..6.
  EXPECT_EQ(f.level(2, 4), 1);
  EXPECT_EQ(f.level(2, 5), 1);  // computed 0, inverted
  EXPECT_EQ(f.level(3, 5), 0);  // y saw the value before the inversion
  EXPECT_EQ(f.level(2, 6), 0);  // the latch carried the faulty 1
  EXPECT_EQ(f.level(2, 7), 1);
  EXPECT_EQ(f.h(2, 5) & kFaultBit, kFaultBit);
}

TEST(Simulator, BlankKeyAtVector100StopsAndTheCarryReadsVector399) {
  for (int key : {' ', 'z'}) {
    for (int kind : {1, 2}) {
      Small f;
      f.define_output(0, kind, {{}});     // register content 1 at every vector
      f.define_output(1, kind == 1 ? 0 : 3, {{}});
      f.clear_outputs();
      CountdownKeyboard kb(101, key);      // the 101st poll is vector 100
      f.core.keyboard = &kb;
      f.run();
      const bool stopped = key == ' ';
      const int shown = kind == 1 ? 1 : 0;
      EXPECT_EQ(f.level(2, 99), shown);
      EXPECT_EQ(f.level(2, 100), stopped ? 0 : shown) << "key " << key << " kind " << kind;
      EXPECT_EQ(f.level(3, 399), stopped ? 0 : shown);
      // Carry from the zeros left at 399: content 0 for kind 1, 1 for kind 2.
      EXPECT_EQ(f.table(kLatchState, 0), stopped ? (kind == 1 ? 0 : 1) : 1);
      EXPECT_EQ(f.table(kUoutCarry, 0), stopped ? (kind == 1 ? 0 : 1) : 1);
      EXPECT_EQ(f.out.text.find("simulation  101 stop space key ") == std::string::npos, stopped);
      EXPECT_NE(f.out.text.find("simulation  100 stop space key "), std::string::npos);
      EXPECT_EQ(f.out.text.substr(f.out.text.size() - 30), std::string(30, ' '));
    }
  }
}

TEST(Simulator, RepeatedRunContinuesFromTheCarriedRegisters) {
  SimFixture f(1, 2, 0);
  f.define_output(0, 1, {{}});   // q0 := 1
  f.define_output(1, 1, {{2}});  // q1 := q0 (register content of the previous vector)
  Simulator sim(f.core, f.design, f.marks);
  sim.simulate_block(1);
  EXPECT_EQ(f.level(2, 0), 0);
  EXPECT_EQ(f.level(2, 1), 1);
  sim.simulate_block(1);
  EXPECT_EQ(f.level(2, 0), 1);
}

TEST(Simulator, CombinationalOutputsReadEarlierOnesNowAndLaterOnesFromThePreviousVector) {
  SimFixture f(1, 0, 3);
  f.define_output(0, 0, {{3}});  // y0 = y1: y1 comes later, so its previous vector
  f.define_output(1, 0, {{1}});  // y1 = a
  f.define_output(2, 0, {{3}});  // y2 = y1: this vector
  for (int v = 0; v < 400; ++v) f.h(0, v) = v % 3 == 0;
  f.table(kSimWork, f.core.cap.SGSO + 1) = 1;  // y1's level left by an earlier run
  Simulator sim(f.core, f.design, f.marks);
  sim.simulate_block(1);
  EXPECT_EQ(f.level(1, 0), 1);  // from the work byte, not from the carry
  for (int v = 1; v < 10; ++v) {
    EXPECT_EQ(f.level(1, v), (v - 1) % 3 == 0) << v;
    EXPECT_EQ(f.level(3, v), v % 3 == 0) << v;
  }
}

TEST(Simulator, MarkBitOnACombinationalOutputBlocksItsComplementNextVector) {
  for (int check : {0, 1}) {
    Small f;
    f.define_output(0, 1, {{-4}});  // q := !y, reading y's history byte of the previous vector
    f.define_output(1, 0, {{1}});   // y = a
    f.core.check_on = check;
    f.marks.mark_row[0][kMarkSignal] = 3;  // condition 1: y low
    f.marks.mark_row[0][kMarkMask] = 1;
    f.marks.mark_row[0][kMarkLevel] = 0;
    f.run();
    EXPECT_EQ(f.h(3, 4) & kMarkHitBit, check ? kMarkHitBit : 0);
    EXPECT_EQ(f.level(2, 5), check ? 0 : 1);
    EXPECT_EQ(f.marks.hit_count[0], check ? 400 : 0);
  }
}

TEST(Simulator, FileSimWithAMissingFileChangesNothing) {
  Small f;
  f.define_output(0, 1, {{}});
  f.define_output(1, 0, {{}});
  f.core.stimulus_file_name = "/nonexistent/none.abl";
  f.run(0);
  EXPECT_EQ(f.core.file_sim_failed, 1);
  EXPECT_EQ(f.level(2, 0), 0);
  EXPECT_EQ(f.level(3, 0), 0);
  EXPECT_NE(f.out.text.find("read open err !!"), std::string::npos);
}

TEST(Simulator, FileSimReadsTheInputsThenSimulates) {
  Small f;
  f.set_name(0, "a");
  f.set_name(1, "b");
  f.define_output(0, 1, {{1, 2}});  // q := a & b
  f.define_output(1, 0, {{-1}});    // y = !a
  const std::string path = std::string(VELNA_BINARY_DIR) + "/file_sim_test.abl";
  std::ofstream(path, std::ios::binary) << "test_vectors\n([a,b] -> [q,y])\n[1,1] -> [.X.,.X.];\n[0,1] -> [.X.,.X.];\n";
  f.core.stimulus_file_name = path;
  f.run(0);
  EXPECT_EQ(f.core.file_sim_failed, 0);
  EXPECT_EQ(f.level(2, 0), 1);
  EXPECT_EQ(f.level(3, 0), 0);
  EXPECT_EQ(f.level(2, 1), 0);
  EXPECT_EQ(f.level(3, 1), 1);
  std::remove(path.c_str());
}

TEST(Simulator, CountsBeyondTheCapacitiesAreNotSimulated) {
  Small f;
  f.design.uout_count = 200;  // more than the tables hold
  f.h(3, 0) = 0x41;
  f.run();
  EXPECT_EQ(f.h(3, 0), 0x41);
}

}  // namespace
}  // namespace velna::testing
