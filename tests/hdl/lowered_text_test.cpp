// The lowered design as the compiler reads it: every operator a word of its own, every signal a
// pin line, constant outputs written with a literal and its complement, combinational nodes
// folded away, a registered node declared without its node number, polarity as chosen.
#include <gtest/gtest.h>

#include "hdl/hdl.h"

namespace velna {
namespace {

TEST(LoweredText, IsTheSubsetTheCompilerReads) {
  const char* design = R"(module forms
title 'the title is not carried over: the subset reads words in it'
declarations
  clk, a, b pin 1, 2, 3;
  n node;                          // folded into what reads it
  r node 25 istype 'reg';          // registered: kept, without its node number
  zero, one pin 14, 15;
  inv pin 16 istype 'invert';
  q pin 17 istype 'reg';
equations
  n = a & !b;
  r := n;
  zero = a & !a;
  one = 1;
  inv = a # b;
  q.clk = clk;
  q := n # q & b;
end
)";
  hdl::Lowered r = hdl::lower_design("forms.abl", design);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.design,
            "module forms\n"
            "clk pin 1 ;\n"
            "a pin 2 ;\n"
            "b pin 3 ;\n"
            "r pin ;\n"
            "zero pin 14 ;\n"
            "one pin 15 ;\n"
            "inv pin 16 ;\n"
            "q pin 17 ;\n"
            "equations\n"
            "r := a & !b ;\n"
            "q := a & !b\n"
            "    # b & q ;\n"
            "zero = a & !a ;\n"
            "one = a # !a ;\n"
            "!inv = !a & !b ;\n"
            "end\n");
  EXPECT_EQ(r.stimulus, "");
  EXPECT_EQ(r.module, "forms");
}

TEST(LoweredText, TestVectorsBecomeAStimulusWithSetsSpelledOut) {
  const char* design = R"(MODULE tv
clk, a PIN 1, 2;
q1, q0 PIN 14, 15 ISTYPE 'reg';
n NODE;
Q = [q1, q0];
EQUATIONS
n = a;
Q := Q + [0, n];
TEST_VECTORS ([clk, a] -> [Q, n])
[.C., 1] -> [1, .X.];
[.C., .X.] -> [2, 1];
END
)";
  hdl::Lowered r = hdl::lower_design("tv.abl", design);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.stimulus,
            "\" test vectors carried over from the ABEL-HDL design\n"
            "test_vectors\n"
            "([clk,a] -> [q1,q0])\n"
            "[c,1] -> [0,1] ;\n"
            "[c,x] -> [1,0] ;\n");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0],
            "tv.abl:10:1: warning: node n is folded into the equations that read it: its test-vector column is not checked");
}

}  // namespace
}  // namespace velna
