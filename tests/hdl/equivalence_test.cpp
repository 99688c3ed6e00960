// The lowered design means what the ABEL-HDL design means: the meaning is worked out from the
// module as read, the lowered design is compiled by our compiler and run by our simulator, and
// the two are compared at every vector, on every output the meaning fixes (don't cares left
// out). Up to 16 inputs and registers every pair of register contents and inputs is tried;
// beyond that, 100,000 random vectors from random register contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>

#include "hdl/hdl.h"
#include "hdl/meaning.h"
#include "lowered_run.h"

namespace velna {
namespace {

using testing::LoweredRun;

// What one comparison found. A non-empty error means nothing was run and the counts are still 0.
// Vectors includes repeated pairs, so it can exceed pairs; compared counts every register and
// output value checked, so one vector can add several.
struct Outcome {
  bool exhaustive = false;
  uint64_t pairs = 0;      // exhaustive: (register contents, inputs) pairs tried
  uint64_t space = 0;      // exhaustive: how many pairs there are
  uint64_t vectors = 0;
  uint64_t compared = 0;   // output values compared
  uint64_t mismatches = 0;
  std::string first;       // the first mismatch
  std::string error;       // the design could not be read, lowered or compiled
};

// Holds the two sides of the comparison: meaning_ predicts from the module as read, run_ simulates
// the compiled lowered design. The constructor prepares both or records why it could not; run()
// then drives them through block(), which feeds each value pair to compare(). Counts add up in
// out_, so run() is meant to be called once per object.
class Equivalence {
 public:
  // Each stage needs the result of the one before, so the first failure is stored and ends the
  // construction. The caller learns of it from the Outcome that run() returns.
  Equivalence(const std::string& name, const std::string& text) {
    std::string error;
    if (!meaning_.read(name, text, {}, error)) {
      out_.error = error;
      return;
    }
    lowered_ = hdl::lower_design(name, text);
    if (!lowered_.error.empty()) {
      out_.error = lowered_.error;
      return;
    }
    run_ = std::make_unique<LoweredRun>(lowered_.design);
    if (!run_->ok()) {
      out_.error = "the lowered design does not compile:\n" + run_->console() + "\n" + lowered_.design;
      return;
    }
    // A missing name is still pushed, as -1, to keep the indexes parallel to the name list. The
    // error set beside it makes run() return before any -1 is used as a signal number.
    auto map = [&](const std::vector<std::string>& names, std::vector<int>& to) {
      for (const std::string& n : names) {
        const int s = run_->signal(n);
        if (s < 0) out_.error = n + " is missing from the lowered design";
        to.push_back(s);
      }
    };
    map(meaning_.input_names(), ins_);
    map(meaning_.register_names(), regs_);
    map(meaning_.output_names(), outs_);
  }

  const Outcome& run() {
    if (!out_.error.empty()) return out_;
    const size_t bits = ins_.size() + regs_.size();
    // Sixteen bits mean at most 65,536 pairs, few enough for tables with one entry per pair.
    if (bits <= 16) exhaustive();
    else random_vectors(100000);
    return out_;
  }
  const hdl::Lowered& lowered() const { return lowered_; }

 private:
  using Levels = std::vector<uint8_t>;

  // Bit k goes to element k, lowest bit first: unpack(6, 3) gives 0, 1, 1, and pack turns that
  // back into 6.
  static Levels unpack(uint32_t v, size_t n) {
    Levels l(n);
    for (size_t k = 0; k < n; ++k) l[k] = (v >> k) & 1;
    return l;
  }
  static uint32_t pack(const Levels& l) {
    uint32_t v = 0;
    for (size_t k = 0; k < l.size(); ++k) v |= uint32_t{l[k] & 1u} << k;
    return v;
  }

  // One block from the register contents `start` with the inputs of each vector; returns the
  // register contents before each vector, as the simulator had them.
  std::vector<Levels> block(const Levels& start, const std::vector<Levels>& inputs) {
    // Registers are set once for the block, inputs for each vector. Everything must be in place
    // before the single simulate() call, since levels are read only after it.
    for (size_t k = 0; k < regs_.size(); ++k) run_->set_register(static_cast<uint32_t>(regs_[k]), start[k]);
    for (size_t v = 0; v < inputs.size(); ++v)
      for (size_t k = 0; k < ins_.size(); ++k) run_->set_input(static_cast<uint32_t>(ins_[k]), static_cast<int>(v), inputs[v][k]);
    run_->simulate();
    std::vector<Levels> before;
    Levels regs = start, next(regs_.size()), out(outs_.size());
    for (size_t v = 0; v < inputs.size(); ++v) {
      // Saved before regs is overwritten below: exhaustive() needs the contents each vector really
      // started from.
      before.push_back(regs);
      ++out_.vectors;
      meaning_.next_registers(inputs[v].data(), regs.data(), next.data());
      for (size_t k = 0; k < regs_.size(); ++k) {
        // The simulator's level replaces the old contents, not the predicted one. A don't care
        // thus takes whatever value the compiled design chose, and one wrong register is not
        // counted again as a consequence in later vectors.
        regs[k] = static_cast<uint8_t>(run_->level(static_cast<uint32_t>(regs_[k]), static_cast<int>(v)));
        compare(next[k], regs[k], meaning_.register_names()[k], v, inputs[v], before.back());
      }
      // Uses regs as already updated, so outputs are compared as they stand after this vector's
      // clock.
      meaning_.outputs(inputs[v].data(), regs.data(), out.data());
      for (size_t k = 0; k < outs_.size(); ++k)
        compare(out[k], run_->level(static_cast<uint32_t>(outs_[k]), static_cast<int>(v)), meaning_.output_names()[k], v,
                inputs[v], before.back());
    }
    return before;
  }

  void compare(uint8_t want, int got, const std::string& name, size_t v, const Levels& in, const Levels& regs) {
    // A 2 from the meaning marks a don't care: either level is right, and it is not counted as
    // compared.
    if (want == 2) return;
    ++out_.compared;
    if (want == got) return;
    // Mismatches are all counted, but only the first is described, which keeps a badly wrong
    // design from flooding the log.
    if (out_.mismatches++ == 0) {
      std::ostringstream s;
      s << name << " is " << got << ", means " << int{want} << " at vector " << v << " with inputs";
      for (size_t k = 0; k < in.size(); ++k) s << " " << meaning_.input_names()[k] << "=" << int{in[k]};
      s << " and registers before";
      for (size_t k = 0; k < regs.size(); ++k) s << " " << meaning_.register_names()[k] << "=" << int{regs[k]};
      out_.first = s.str();
    }
  }

  // Every (register contents, inputs) pair, 400 to a block: each block starts at a pair not yet
  // tried; each next vector takes inputs not yet tried with the contents the meaning predicts
  // there, or else inputs that lead to contents with pairs left.
  void exhaustive() {
    out_.exhaustive = true;
    const size_t ni = ins_.size(), nr = regs_.size();
    // A pair is numbered with the register contents above the inputs. With two inputs and one
    // register, pair 6 (binary 110) is contents 1 with inputs 2. The same layout indexes leads,
    // covered and planned.
    const uint32_t xs = 1u << ni, states = 1u << nr, all = 1u << (ni + nr);
    out_.space = all;
    // Where the meaning takes each pair (an open bit guessed 0).
    std::vector<uint32_t> leads(all);
    Levels next(nr);
    for (uint32_t p = 0; p < all; ++p) {
      meaning_.next_registers(unpack(p & (xs - 1), ni).data(), unpack(p >> ni, nr).data(), next.data());
      // The guess serves only to plan a block. If the compiled design sets the bit to 1, the plan
      // goes astray but the accounting does not, as it uses the real contents.
      for (uint8_t& b : next) b = b == 2 ? 0 : b;
      leads[p] = pack(next);
    }
    std::vector<bool> covered(all, false), planned(all, false);
    std::vector<uint32_t> left(states, xs), cursor(states, 0);  // per state: pairs neither tried nor planned
    uint32_t remaining = all, scan = 0;
    // Each round is sure to cover something: the block starts in the contents of an untried pair,
    // set directly, and its first vector takes an untried input there. So remaining falls every
    // time and the loop ends even if every later prediction is wrong.
    while (remaining > 0) {
      while (covered[scan]) ++scan;
      uint32_t state = scan >> ni;
      const Levels start = unpack(state, nr);
      std::vector<Levels> inputs;
      std::vector<uint32_t> plan, route;
      for (int v = 0; v < kBlockVectors; ++v) {
        uint32_t x = 0;
        if (left[state] > 0) {
          // left[state] above 0 guarantees a free pair at or after the cursor, so the search stays
          // within this state's inputs.
          uint32_t& c = cursor[state];
          while (covered[(state << ni) | c] || planned[(state << ni) | c]) ++c;
          x = c;
          planned[(state << ni) | x] = true;
          --left[state];
          plan.push_back((state << ni) | x);
        } else {
          // The route is worked out once and followed one input per vector. When no contents with
          // pairs left can be reached, x stays 0 and the rest of the block is filled with vectors
          // that are still compared.
          if (route.empty()) route = route_to_pairs_left(state, leads, left, ni);
          if (!route.empty()) x = route.front(), route.erase(route.begin());
        }
        inputs.push_back(unpack(x, ni));
        state = leads[(state << ni) | x];
      }
      // The whole plan is withdrawn before the run, so left again counts just the untried pairs.
      // Pairs are then credited from what the simulator did, not from what was intended.
      for (uint32_t p : plan) planned[p] = false, ++left[p >> ni];
      std::vector<Levels> before = block(start, inputs);
      for (size_t v = 0; v < before.size(); ++v) {
        const uint32_t pair = (pack(before[v]) << ni) | pack(inputs[v]);
        // A pair may come up several times, within a block or across blocks, and must be taken off
        // the counts only once.
        if (!covered[pair]) covered[pair] = true, --remaining, --left[pair >> ni], ++out_.pairs;
      }
      // Pairs that were planned but not reached lie behind the cursors, so the next block has to
      // search from 0 again.
      for (uint32_t s = 0; s < states; ++s) cursor[s] = 0;
    }
  }

  // The inputs that lead from `from` to the nearest contents with pairs left (none: empty).
  static std::vector<uint32_t> route_to_pairs_left(uint32_t from, const std::vector<uint32_t>& leads,
                                                   const std::vector<uint32_t>& left, size_t ni) {
    const uint32_t xs = 1u << ni;
    // -1 marks contents not yet visited. The start is entered as its own predecessor so that the
    // search does not come back to it.
    std::vector<int64_t> came(left.size(), -1);  // (previous state << 32) | inputs
    std::vector<uint32_t> queue{from};
    came[from] = int64_t{from} << 32;
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t s = queue[head];
      for (uint32_t x = 0; x < xs; ++x) {
        const uint32_t t = leads[(s << ni) | x];
        if (came[t] >= 0) continue;
        came[t] = (int64_t{s} << 32) | x;
        // Tested on discovery in a breadth-first search, so the first hit has the shortest route.
        // The start itself is not tested, as the caller comes here only when it has no pairs left.
        // The walk back yields the inputs last to first, hence the reversal.
        if (left[t] > 0) {
          std::vector<uint32_t> path;
          for (uint32_t at = t; at != from; at = static_cast<uint32_t>(came[at] >> 32)) path.push_back(static_cast<uint32_t>(came[at] & 0xFFFFFFFF));
          return {path.rbegin(), path.rend()};
        }
        queue.push_back(t);
      }
    }
    return {};
  }

  void random_vectors(uint64_t count) {
    // A fixed seed, so a failure repeats with the same vectors.
    std::mt19937_64 rng(11);
    Levels start(regs_.size(), 0);
    // Works in whole blocks, rounding the count up if needed; 100,000 at 400 a block is 250
    // blocks. The first block starts with all registers at 0.
    for (uint64_t done = 0; done < count; done += kBlockVectors) {
      std::vector<Levels> inputs(kBlockVectors, Levels(ins_.size()));
      for (Levels& l : inputs)
        for (uint8_t& b : l) b = rng() & 1;
      block(start, inputs);
      for (uint8_t& b : start) b = rng() & 1;  // the next block from random contents
    }
  }

  hdl::Meaning meaning_;
  hdl::Lowered lowered_;
  // A pointer because it can be built only once the lowered text exists; it stays null when
  // reading or lowering fails.
  std::unique_ptr<LoweredRun> run_;
  // Signal numbers in the compiled design, in the order of the meaning's name lists: element k
  // here and name k there are the same signal.
  std::vector<int> ins_, regs_, outs_;
  Outcome out_;
};

// A file that cannot be opened gives an empty string, not an error of its own.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the bundled examples --------------------------------------------------------------------

class BundledHdl : public ::testing::TestWithParam<const char*> {};

// The bundled examples must stay within 16 inputs and registers together, since a random run does
// not satisfy this test. The check on compared guards against passing with nothing but don't
// cares.
TEST_P(BundledHdl, LoweredDesignEqualsTheOriginalOnEveryInputAndRegisterCombination) {
  const std::filesystem::path file = std::filesystem::path(VELNA_SOURCE_DIR) / "examples" / "hdl" / (std::string(GetParam()) + ".abl");
  Equivalence eq(file.filename().string(), read_text(file));
  const Outcome& o = eq.run();
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.exhaustive);
  EXPECT_EQ(o.pairs, o.space);
  EXPECT_EQ(o.mismatches, 0u) << o.first << "\n" << eq.lowered().design;
  EXPECT_GT(o.compared, 0u);
}

// Each value is both a file name without its extension and the test's name, so it is limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, BundledHdl, ::testing::Values("count4", "traffic", "bcd7"),
                         [](const auto& info) { return std::string(info.param); });

// ---- one design per construct ------------------------------------------------------------------

struct Construct {
  const char* name;
  const char* text;
};

// Small designs, so nearly all are tried completely; wide_functions, with 12 inputs and 6
// registers, is past the limit of 16 and takes the random path. In state_diagram_dcset the codes
// 2, 5 and 7 belong to no state.
const Construct kConstructs[] = {
    {"operators", R"(MODULE ops
a, b, c, d PIN 2, 3, 4, 5;
y0..y7 PIN 12..19;
EQUATIONS
y0 = a & b # c $ d;          " $ binds loosest: (a & b # c) $ d
y1 = a !$ b & c;
y2 = !(a # b) & c # !d;
y3 = [a, b] < [c, d];
y4 = [a, b, c] - 1 == [b, c, d];
y5 = [a, b] + [c, d] >= 2;
y6 = -[a, b] != [c, 1];
y7 = [a, b] & 2 == [c, d] # 1;
END
)"},
    {"counter_with_load", R"(MODULE load
clk, load, dn PIN 1, 2, 3;
d2..d0 PIN 4..6;
q2..q0 PIN 14..16 ISTYPE 'REG';
zero PIN 17;
Q = [q2..q0];
D = [d2..d0];
EQUATIONS
Q.CLK = clk;
WHEN load THEN Q := D;
ELSE WHEN dn THEN Q := Q - 1;
ELSE Q := Q + 1;
zero = Q == 0;
END
)"},
    {"registers_read_outputs", R"(MODULE fold
a, b, c PIN 2, 3, 4;
y, z PIN 12, 13;
q0, q1 PIN 14, 15 ISTYPE 'REG';
n NODE;
EQUATIONS
n = a $ q1;
y = n & b # q0;            " a pin the registers read: its logic goes into them
z = y & !c;
q0 := y # c & q0;
q1 := z $ n;
END
)"},
    {"truth_table_registered", R"(MODULE tt
a, b PIN 2, 3;
q1, q0 PIN 14, 15 ISTYPE 'REG';
y PIN 16;
TRUTH_TABLE ([a, b, q1, q0] :> [q1, q0] -> y)
  [0, .X., 0, 0] :> [0, 1] -> 1;
  [1, .X., 0, 0] :> [1, 0] -> 0;
  [.X., 1, 0, 1] :> [1, 1] -> .X.;
  [.X., 0, 0, 1] :> [0, 0] -> 1;
  [.X., .X., 1, .X.] :> 0 -> 0;
END
)"},
    {"state_diagram_dcset", R"(MODULE sd
@DCSET
go, stop PIN 2, 3;
s2..s0 PIN 14..16 ISTYPE 'REG';
busy, last PIN 17, 18;
sreg = [s2..s0];
A = 0; B = 1; C = 3; D = 6; E = 4;
STATE_DIAGRAM sreg
STATE A: busy = 0;
  IF go THEN B;                 " no ELSE: where go is low the next state is free
STATE B: busy = 1;
  IF stop THEN A ELSE IF go THEN C ELSE B;
STATE C: busy = 1; last = 0;
  CASE go & !stop : D; stop : A; ENDCASE;
STATE D: busy = 1; last = 1;
  GOTO E;
STATE E: busy = 0; last = 1;
  IF go THEN { IF stop THEN A ELSE B; } ELSE A;
END
)"},
    {"forms_and_attributes", R"(module forms
declarations
  a, b, c pin 2, 3, 4;
  x, y pin 12, 13 istype 'com, invert';
  w pin 14 istype 'buffer';
  q pin 15 istype 'reg, invert';
  r pin 16 istype 'reg_d';
  set = [x, y];
equations
  !x = a & b;
  when c then set = [a, b]; else when a then set = 3;
  w = a # b # c;
  w = !a & !b & !c;             " two assignments: ORed
  w.oe = 1;
  q.ar = 0;
  q.sp = 0;
  q := !q.fb & a # q.fb & !b;
  r.d = q.q $ c;
end
)"},
    {"wide_functions", R"(MODULE wide
a0..a11 PIN;
q0..q5 PIN ISTYPE 'REG';
y0, y1, y2 PIN;
A = [a11..a0];
Q = [q5..q0];
EQUATIONS
y0 = a0 & a1 & a2 & a3 & a4 & a5 # a6 & a7 & a8 & a9 & a10 & a11 & q0 & q1 & q2 & q3 & q4 & q5;
y1 = [a5..a0] == Q # [a11..a6] == [q0..q5];
y2 = a0 $ a1 $ a2 # q0 & q1;
Q := Q + [a5..a0];
END
)"},
};

class ConstructHdl : public ::testing::TestWithParam<Construct> {};

TEST_P(ConstructHdl, LoweredDesignEqualsTheOriginal) {
  Equivalence eq(std::string(GetParam().name) + ".abl", GetParam().text);
  const Outcome& o = eq.run();
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.mismatches, 0u) << o.first << "\n" << eq.lowered().design;
  // Pair coverage is demanded only where it was attempted; pairs and space both stay 0 after a
  // random run.
  if (o.exhaustive) {
    EXPECT_EQ(o.pairs, o.space);
  }
  EXPECT_GT(o.compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Constructs, ConstructHdl, ::testing::ValuesIn(kConstructs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- random designs -------------------------------------------------------------------------

// A random module: inputs, registers, pins and a node, equations of random operators over them
// (sets, relations, sums, WHEN), outputs reading earlier outputs, registers reading outputs.
std::string random_design(uint32_t seed) {
  std::mt19937 rng(seed);
  // A plain remainder rather than a standard distribution, whose results may differ between
  // libraries.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // At most 5 inputs and 3 registers, 256 pairs, so every random design falls under the exhaustive
  // limit.
  const int ni = 2 + pick(4), nr = 1 + pick(3), nc = 1 + pick(3);
  std::ostringstream t;
  t << "MODULE r" << seed << "\n";
  for (int k = 0; k < ni; ++k) t << "a" << k << " PIN;\n";
  for (int k = 0; k < nr; ++k) t << "q" << k << " PIN ISTYPE 'REG';\n";
  for (int k = 0; k < nc; ++k) t << "y" << k << " PIN;\n";
  t << "n NODE;\n";
  const int wa = std::min(ni, 3), wq = std::min(nr, 3);
  t << "A = [a" << wa - 1 << "..a0];\nQ = [q" << wq - 1 << "..q0];\nEQUATIONS\n";
  // A std::function because the expression calls itself. Beyond depth 2 the draw is limited to
  // names and constants, which ends the recursion.
  std::function<std::string(int, int)> e = [&](int depth, int readable) -> std::string {
    // readable: outputs y0 .. y(readable-1) and n may be read; -1: none
    const int r = pick(depth > 2 ? 4 : 11);
    if (r < 3) {
      // Two kinds are open to everyone, n needs readable of at least 0, and a y needs more than 0.
      // The last case therefore never calls pick(0).
      const int kinds = 2 + (readable >= 0 ? 1 : 0) + (readable > 0 ? 1 : 0);
      switch (pick(kinds)) {
        case 0: return "a" + std::to_string(pick(ni));
        case 1: return "q" + std::to_string(pick(nr));
        case 2: return "n";
        default: return "y" + std::to_string(pick(readable));
      }
    }
    if (r == 3) return pick(2) ? "1" : "0";
    if (r == 4) return "!" + e(depth + 1, readable);
    if (r == 5) return "(A == " + std::to_string(pick(1 << wa)) + ")";
    // Sets are compared with each other only at equal width, as a mismatch would be refused;
    // otherwise a constant that fits the set is used.
    if (r == 6) return wa == wq ? "(A < Q)" : "(Q != " + std::to_string(pick(1 << wq)) + ")";
    if (r == 7) return std::string(wa == wq ? "((A + Q) > " : "((A + 1) > ") + std::to_string(pick(1 << wa)) + ")";
    static const char* ops[] = {" & ", " # ", " $ ", " !$ "};
    return "(" + e(depth + 1, readable) + ops[pick(4)] + e(depth + 1, readable) + ")";
  };
  t << "n = " << e(0, -1) << ";\n";
  // Output k reads only n and the outputs before it, and n reads no output, so no combinational
  // loop can arise.
  for (int k = 0; k < nc; ++k) t << "y" << k << " = " << e(0, k) << ";\n";
  if (pick(2)) t << "y0 = " << e(1, 0) << ";\n";  // a second assignment, ORed
  for (int k = 0; k < nr; ++k) {
    // Skipping is allowed for a bit of Q, because the assignments to Q below still give it an
    // equation.
    if (k < wq && pick(3) == 0) continue;
    t << "WHEN " << e(1, nc) << " THEN q" << k << " := " << e(0, nc) << "; ELSE q" << k << " := " << e(1, nc) << ";\n";
  }
  t << "WHEN " << e(1, nc) << " THEN Q := Q + 1; ELSE WHEN " << e(2, nc) << " THEN Q := Q - "
    << (wa == wq ? std::string("A") : std::to_string(pick(1 << wq))) << ";\n";
  t << "END\n";
  return t.str();
}

TEST(RandomHdl, LoweredDesignsEqualTheOriginals) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string text = random_design(seed);
    Equivalence eq("random.abl", text);
    const Outcome& o = eq.run();
    // An unreadable design ends the test at that seed, while a mismatch is reported and the
    // remaining seeds still run.
    ASSERT_EQ(o.error, "") << text;
    ASSERT_TRUE(o.exhaustive);
    EXPECT_EQ(o.pairs, o.space);
    EXPECT_EQ(o.mismatches, 0u) << o.first << "\n" << text << "\n" << eq.lowered().design;
  }
}

}  // namespace
}  // namespace velna
