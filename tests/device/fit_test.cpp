// The fitter on compiled designs: the pin numbers read from the declarations, the mode a
// GAL16V8 design takes, where signals go without pin numbers, and the architecture fuses that
// give each output its kind and polarity.
#include <gtest/gtest.h>

#include "../compiler/compile_support.h"
#include "device/fit.h"

namespace velna::device {
namespace {

// Compiles the design text and reads it as the fitter does.
FitDesign compiled(const std::string& text) {
  testing::CompileRun r;
  r.file("d.abl", text + "\n");
  EXPECT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  return read_fit_design(r.core, r.design);
}

TEST(DeclaredPins, TheNumberAfterPin) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, int>> want;
  } cases[] = {
      {"a pin 3 ;\nq0 pin 14 istype 'reg' ;\n", {{"a", 3}, {"q0", 14}}},
      {"a pin 3;\nb pin ? ;\nc pin ;\nd pin 0 ;\n", {{"a", 3}, {"b", -1}, {"c", -1}, {"d", 0}}},
      {"a, b pin 3, 4 ;\n", {{"b", 4}}},                      // only the name before pin is declared
      {"a pin 5 \" moved: pin 6\nb pin 7 ;\n", {{"a", 5}, {"b", 7}}},
      {"\" x pin 2\na pin 8 ;\n", {{"a", 8}}},                // a comment declares nothing
      {"a pin 2 ;\ntest_vectors\nb pin 3 ;\n", {{"a", 2}}},  // the pass ends there
      {"a pin 123456 ;\n", {{"a", 123456}}},                  // refused by the fitter, not ignored
  };
  for (const Case& c : cases) {
    testing::CompileRun r;
    r.file("d.abl", c.text);
    r.run({"d.abl"});  // the pin pass comes first: what stops the compile later does not matter
    EXPECT_EQ(declared_pins(r.design), c.want) << c.text;
  }
}

// A compile that starts again (one input is too few) replays the reading passes, the
// declarations included.
TEST(DeclaredPins, KeptWhenTheCompileStartsAgain) {
  testing::CompileRun r;
  r.core.cap.SGIN = 1;
  r.file("d.abl", "a pin 3 ; b pin ? ;\nq pin 14 ; \" q pin 15\ny pin 16 ;\nequations\nq := a & b ;\ny = q ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  ASSERT_EQ(r.compiles, 3);  // SGIN 1, 2, then 4
  EXPECT_EQ(declared_pins(r.design), (std::vector<std::pair<std::string, int>>{{"a", 3}, {"b", -1}, {"q", 14}, {"y", 16}}));
  const FitDesign d = read_fit_design(r.core, r.design);
  ASSERT_EQ(d.signals.size(), 4u);
  for (const DesignSignal& s : d.signals) EXPECT_EQ(s.declared_pin, s.name == "a" ? 3 : s.name == "b" ? -1 : s.name == "q" ? 14 : 16) << s.name;
}

TEST(ReadFitDesign, SignalsKindsTermsAndPins) {
  FitDesign d = compiled(
      "module m1\n a pin 2 ; b pin 3 ; q pin 14 ; y pin 15 ; z pin 16 ; \n equations\n"
      " !q := a & !b # q ;\n y = q & a ;\n !z = y # b ;\n end\n");
  EXPECT_EQ(d.module, "m1");
  ASSERT_EQ(d.signals.size(), 5u);
  const char* names[] = {"a", "b", "q", "y", "z"};  // inputs, registered, combinational in sorted order
  const int pins[] = {2, 3, 14, 15, 16};
  for (size_t s = 0; s < 5; ++s) {
    EXPECT_EQ(d.signals[s].name, names[s]);
    EXPECT_EQ(d.signals[s].declared_pin, pins[s]);
  }
  EXPECT_EQ(d.signals[2].kind, SignalKind::registered);
  EXPECT_TRUE(d.signals[2].inverted);
  EXPECT_FALSE(d.signals[3].inverted);
  EXPECT_TRUE(d.signals[4].inverted);
  ASSERT_EQ(d.signals[2].terms.size(), 2u);
  EXPECT_EQ(d.signals[2].terms[0].size(), 2u);
  EXPECT_EQ(d.signals[2].terms[0][1].signal, 1u);
  EXPECT_TRUE(d.signals[2].terms[0][1].complement);
  EXPECT_EQ(d.signals[4].terms[0][0].signal, 3u);  // z reads y
}

// The first mode (simple, complex, registered) in which the design fits as pinned.
TEST(Fit16v8, ModeFromTheDesign) {
  struct Case {
    const char* what;
    const char* text;
    Mode mode;
  } cases[] = {
      {"gates without feedback", "a pin 1 ; b pin 11 ; y pin 15 ; z pin 19 ; equations y = a & b ; z = !a ; end", Mode::simple},
      {"an input on pin 19", "a pin 19 ; y pin 15 ; equations y = a ; end", Mode::simple},
      {"an output read back", "a pin 2 ; y pin 15 ; z pin 16 ; equations y = a ; z = y ; end", Mode::complex},
      {"a read output on pin 19", "a pin 2 ; y pin 19 ; z pin 16 ; equations y = a ; z = y ; end", Mode::registered},
      {"a register", "a pin 2 ; q pin 12 ; equations q := a ; end", Mode::registered},
  };
  for (const Case& c : cases) {
    Fit fit;
    std::vector<std::string> problems;
    ASSERT_TRUE(fit_design(compiled(c.text), Part::gal16v8, false, fit, problems)) << c.what << ": " << problems[0];
    EXPECT_EQ(fit.mode, c.mode) << c.what;
  }
}

// Architecture fuses: SYN and AC0 for the mode; XOR (1: active high) and AC1 per macrocell;
// S0 (1: active high) and S1 (1: combinational) on a GAL22V10.
TEST(FitFuses, KindAndPolarity) {
  const char* text =
      "a pin 2 ; q pin 19 ; r pin 18 ; y pin 17 ; z pin 16 ; equations\n"
      " q := a ; !r := a ; y = a ; !z = a ; end";
  Fit fit;
  std::vector<std::string> problems;
  ASSERT_TRUE(fit_design(compiled(text), Part::gal16v8, false, fit, problems)) << problems[0];
  const auto& f = fit.map.fuses;
  EXPECT_EQ(f[2192], 0);  // SYN: registered mode
  EXPECT_EQ(f[2193], 1);  // AC0
  const int xor_fuse[4] = {1, 0, 1, 0}, ac1[4] = {0, 0, 1, 1};  // pins 19, 18, 17, 16
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(f[2048 + n], xor_fuse[n]) << "XOR " << n;
    EXPECT_EQ(f[2120 + n], ac1[n]) << "AC1 " << n;
  }
  // Pin 17's first row is its output enable, always true (every fuse open).
  for (int c = 0; c < 32; ++c) EXPECT_EQ(f[32 * 16 + c], 1);

  const char* text22 =
      "a pin 2 ; q pin 23 ; r pin 22 ; y pin 21 ; z pin 14 ; equations\n"
      " q := a ; !r := a ; y = a ; !z = a ; end";
  ASSERT_TRUE(fit_design(compiled(text22), Part::gal22v10, false, fit, problems)) << problems[0];
  const auto& g = fit.map.fuses;
  const int cell[4] = {0, 1, 2, 9}, s0[4] = {1, 0, 1, 0}, s1[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g[5808 + 2 * cell[i]], s0[i]) << "S0 " << i;
    EXPECT_EQ(g[5809 + 2 * cell[i]], s1[i]) << "S1 " << i;
  }
  for (int c = 0; c < 44; ++c) {
    EXPECT_EQ(g[c], 0) << "asynchronous reset never true";
    EXPECT_EQ(g[44 * 131 + c], 0) << "synchronous preset never true";
    EXPECT_EQ(g[44 * 1 + c], 1) << "pin 23's output enable always true";
  }
}

// Without pin numbers the largest outputs take the largest macrocells, the inputs the dedicated
// input pins from the lowest, and pin 1 stays the clock.
TEST(Fit22v10, AutomaticPlacement) {
  std::string text = "rst pin ; a pin ; b pin ; big pin ; mid pin ; small pin ; equations\n";
  auto terms = [](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::string(k ? " # " : "") + "!rst & a & " + (k % 2 ? "b" : "!b");
    return s;
  };
  text += " big := " + terms(16) + " ;\n mid := " + terms(13) + " ;\n small = " + terms(2) + " ;\n end\n";
  const FitDesign d = compiled(text);
  Fit fit;
  std::vector<std::string> problems;
  ASSERT_TRUE(fit_design(d, Part::gal22v10, false, fit, problems)) << problems[0];
  EXPECT_EQ(fit.pin, (std::vector<int>{2, 3, 4, 19, 20, 23}));  // big on 16 terms, mid on 14, small on 8
  EXPECT_TRUE(fit.clocked);
  EXPECT_EQ(fit.terms_available[3], 16);
}

// The design's pin numbers count unless --pins=auto.
TEST(FitPins, AutoIgnoresTheDeclarations) {
  const FitDesign d = compiled("a pin 10 ; y pin 3 ; equations y = a ; end");
  Fit fit;
  std::vector<std::string> problems;
  EXPECT_FALSE(fit_design(d, Part::gal16v8, false, fit, problems));
  ASSERT_TRUE(fit_design(d, Part::gal16v8, true, fit, problems)) << problems[0];
  EXPECT_EQ(fit.mode, Mode::simple);
  EXPECT_EQ(fit.pin, (std::vector<int>{1, 16}));
}

// The compile refuses combinational loops; a design built without it meets the same rule.
TEST(FitRules, ACombinationalLoopIsRefused) {
  FitDesign d;
  d.signals = {{"a", SignalKind::input, false, -1, {}},
               {"y", SignalKind::combinational, false, -1, {{{0, false}}, {{1, true}}}}};  // y = a # !y
  Fit fit;
  std::vector<std::string> problems;
  EXPECT_FALSE(fit_design(d, Part::gal22v10, true, fit, problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "y reads y, a combinational output computed after it: a combinational loop");
}

}  // namespace
}  // namespace velna::device
