// Malformed and unsupported ABEL-HDL: each design gives one line "file:line:column: message"
// naming what was expected or what is not read, and nothing is lowered.
#include <gtest/gtest.h>

#include "hdl/hdl.h"

namespace velna {
namespace {

// One row of the table below. The name becomes part of a gtest test name, so it must be unique and
// hold just letters, digits and underscores. The error is matched whole, not as a fragment, so a
// change to a message's wording or to a token's position has to be made here too.
struct Bad {
  const char* name;
  const char* text;
  const char* error;  // after "bad.abl:"
};

// Each text is one small module; the line and column are those of the offending token.
const Bad kBad[] = {
    {"unknown_keyword", "MODULE m\na, y PIN;\nEQUATION\ny = a;\nEND\n", "3:1: unknown keyword 'EQUATION'"},
    {"unknown_keyword_after_name", "MODULE m\na PINS 2;\nEND\n", "2:3: unknown keyword 'PINS'"},
    {"unbalanced_parenthesis", "MODULE m\na, b, y PIN;\nEQUATIONS\ny = (a & b;\nEND\n",
     "4:11: expected ')' to close the '(' of line 4 column 5, not ';'"},
    {"unbalanced_set", "MODULE m\na, b, y PIN;\nEQUATIONS\ny = [a, b & a;\nEND\n",
     "4:14: expected ']' to close the '[' of line 4 column 5, not ';'"},
    {"set_width_mismatch", "MODULE m\na, b, c, y1, y0 PIN;\nEQUATIONS\n[y1, y0] = [a, b, c];\nEND\n",
     "4:10: set width mismatch: 2 signals on the left, 3 on the right"},
    {"operand_width_mismatch", "MODULE m\na, b, c, y PIN;\nEQUATIONS\ny = [a, b] == [a, b, c];\nEND\n",
     "4:12: set width mismatch: 2 and 3 signals"},
    {"undeclared_signal", "MODULE m\na, y PIN;\nEQUATIONS\ny = a & zz;\nEND\n", "4:9: zz is not declared"},
    {"state_without_transition",
     "MODULE m\ngo PIN;\nq PIN ISTYPE 'reg';\nS0 = 0; S1 = 1;\nSTATE_DIAGRAM q\nSTATE S0: IF go THEN S1 ELSE S0;\nSTATE S1:\nEND\n",
     "7:1: state S1 has no transition (GOTO, IF or CASE)"},
    {"truth_table_row_width", "MODULE m\na, b, y PIN;\nTRUTH_TABLE ([a, b] -> y)\n[0, 1] -> 1;\n[1, 0, 1] -> 0;\nEND\n",
     "5:1: a truth-table row of 3 values for 2 columns"},
    {"truth_table_value_too_wide", "MODULE m\na, b, y PIN;\nTRUTH_TABLE ([a, b] -> y)\n5 -> 1;\nEND\n",
     "4:1: the value 5 does not fit 2 columns"},
    {"refused_by_name", "MODULE m\nsreg STATE_REGISTER;\nEND\n", "2:6: STATE_REGISTER is not read yet"},
    {"refused_directive", "MODULE m\n@ALTERNATE\nEND\n", "2:1: @ALTERNATE is not read yet"},
    {"refused_operator", "MODULE m\na, y PIN;\nEQUATIONS\ny = a * 2;\nEND\n", "4:7: the operator * is not read yet"},
    {"refused_attribute", "MODULE m\ny PIN ISTYPE 'xor';\nEND\n", "2:14: ISTYPE 'XOR' is not read yet"},
    {"attribute_across_lines", "MODULE m\ny PIN ISTYPE 'reg\nx';\nEND\n", "2:14: ISTYPE 'REG?X' is not read yet"},
    {"refused_reset",
     "MODULE m\nrst, d PIN;\nq PIN ISTYPE 'reg';\nEQUATIONS\nq := d;\nq.AR = rst;\nEND\n",
     "6:3: q.AR (asynchronous reset) is not read yet: write it into the equation (q := !rst & ...) or leave it never on "
     "(q.AR = 0)"},
    {"refused_enable", "MODULE m\na, e, y PIN;\nEQUATIONS\ny = a;\ny.OE = e;\nEND\n",
     "5:3: y.OE with an enable is not read yet: outputs are always enabled (y.OE = 1)"},
    {"two_kinds", "MODULE m\na, q PIN;\nEQUATIONS\nq := a;\nq = !a;\nEND\n", "5:1: q is assigned with both := and ="},
    {"combinational_loop", "MODULE m\na, y, z PIN;\nEQUATIONS\ny = a & z;\nz = y # a;\nEND\n",
     "4:1: combinational loop: y depends on itself (y -> z -> y)"},
    {"clock_in_logic",
     "MODULE m\nclk, a PIN 1, 2;\nq PIN 14 ISTYPE 'reg';\nEQUATIONS\nq.CLK = clk;\nq := a & clk;\nEND\n",
     "6:10: clk is the clock: it cannot be read in an equation (every vector is one clock)"},
    {"vector_without_clock",
     "MODULE m\nclk, a PIN 1, 2;\nq PIN 14 ISTYPE 'reg';\nEQUATIONS\nq := a;\nTEST_VECTORS ([clk, a] -> q)\n[.C., 1] -> 1;\n[0, "
     "0] -> 1;\nEND\n",
     "8:1: every vector of a registered design is one clock: write .C. for clk here"},
    {"missing_end", "MODULE m\na, y PIN;\nEQUATIONS\ny = a;\n", "5:1: the file ends before END"},
    {"missing_semicolon", "MODULE m\na, y PIN;\nEQUATIONS\ny = a\nEND\n", "5:1: expected ';' at the end of the equation, not END"},
    {"number_too_wide", "MODULE m\na, y1, y0 PIN;\nEQUATIONS\n[y1, y0] = 4;\nEND\n",
     "4:12: the number 4 does not fit the 2 signals on the left"},
    {"unterminated_string", "MODULE m\nTITLE 'no end\n", "2:7: a string has no closing '"},
    {"bad_digit", "MODULE m\nX = ^b102;\nEND\n", "2:9: '2' is not a digit of a base 2 number"},
    {"no_module", "a, y PIN;\n", "1:1: expected MODULE at the beginning, not 'a'"},
    {"stray_byte", "MODULE m\na\x01 PIN;\nEND\n", "2:2: unexpected byte 0x01 outside a comment"},
};

// Carries no state of its own: it ties one row of kBad to one test, so a failing row is reported
// under its own name and does not stop the others.
class BadHdl : public ::testing::TestWithParam<Bad> {};

TEST_P(BadHdl, GivesOneLineWithItsPlace) {
  hdl::Lowered r = hdl::lower_design("bad.abl", GetParam().text);
  EXPECT_EQ(r.error, std::string("bad.abl:") + GetParam().error);
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
  EXPECT_EQ(r.design, "");
}

// The generator uses the row's name in place of gtest's running index, so inserting a row does not
// rename the tests after it.
INSTANTIATE_TEST_SUITE_P(Malformed, BadHdl, ::testing::ValuesIn(kBad), [](const auto& info) { return std::string(info.param.name); });

TEST(HdlClockPin, WhereADeviceIsGivenTheClockMustBeOnItsClockPin) {
  const char* text = "MODULE m\nclk, a PIN 3, 2;\nq PIN 14 ISTYPE 'reg';\nEQUATIONS\nq.CLK = clk;\nq := a;\nEND\n";
  EXPECT_EQ(hdl::lower_design("c.abl", text).error, "");
  hdl::Options device;
  device.clock_pin = 1;
  EXPECT_EQ(hdl::lower_design("c.abl", text, device).error, "c.abl:5:9: clk is the clock and must be on pin 1 of the device, not on pin 3");
}

// Three equations that grow too large in different ways. The first two would expand to a huge
// number of products, so the refusal has to come without building them all, or the test would run
// out of time or memory.
TEST(HdlBounds, ABlowUpIsRefusedWithAMessage) {
  // Twenty-input parity has 2^19 products; a 24-bit equality 2^24.
  std::string parity = "MODULE p\na0..a19 PIN;\ny PIN;\nEQUATIONS\ny = a0";
  // Starts at 1 because a0 already stands in the text, giving a0 $ a1 and so on up to a19.
  for (int k = 1; k < 20; ++k) parity += " $ a" + std::to_string(k);
  parity += ";\nEND\n";
  hdl::Lowered r = hdl::lower_design("p.abl", parity);
  // rfind with position 0 tests for a prefix. Only the place and the start of the sentence are
  // fixed; the reason after "it " is left open.
  EXPECT_EQ(r.error.rfind("p.abl:5:1: the equation of y cannot be lowered: it ", 0), 0u) << r.error;
  const char* equal = "MODULE e\na0..a23, b0..b23 PIN;\ny PIN;\nEQUATIONS\ny = [a23..a0] == [b23..b0];\nEND\n";
  r = hdl::lower_design("e.abl", equal);
  EXPECT_EQ(r.error.rfind("e.abl:5:1: the equation of y cannot be lowered: it ", 0), 0u) << r.error;
  // 334 products over 131 signals: beyond what the compiler steps through for one output.
  std::string many = "MODULE big\na0..a9 PIN;\nb0..b119 PIN;\ny PIN;\nEQUATIONS\ny = ([a9..a0] == 0)";
  // k takes 3, 6, up to 999, which is 333 values, and the comparison with 0 makes 334. All fit the
  // ten address bits. Two multiples of 3 never differ by a power of two, so no two of these
  // products differ in just one bit and none can merge: the count stays at 334.
  for (int k = 3; k < 1000; k += 3) many += " # ([a9..a0] == " + std::to_string(k) + ")";
  many += ";\nEND\n";
  // Here the whole message is compared. The 131 signals are 10 a, 120 b and y; the b pins appear
  // in no equation and serve only to raise that number, on which the limit of 250 quoted here
  // depends.
  EXPECT_EQ(hdl::lower_design("b.abl", many).error,
            "b.abl:6:1: the equation of y cannot be lowered: it needs 334 product terms, and with 131 signals the "
            "compiler takes at most 250 for one output");
}

}  // namespace
}  // namespace velna
