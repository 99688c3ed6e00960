// The term recorder and the direct-equation passes: fuse-map layout, per-output tables, the
// documentation records, comments in the equations section and the rejected forms.
#include <gtest/gtest.h>

#include "compile_support.h"

namespace velna::testing {
namespace {

std::vector<uint32_t> set_bits(Core& core, uint32_t from, uint32_t to) {
  std::vector<uint32_t> v;
  for (uint32_t n = from; n < to; ++n)
    if (fuse_bit(core, n)) v.push_back(n);
  return v;
}

TEST(Equations, RegisteredSumOfProducts) {
  CompileRun r;
  r.file("d.abl", "a pin\nb pin\nc pin\nq pin\nequations\nq := a & b # !c ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(read_word(r.core, kOutputKind, 0), 1);
  EXPECT_EQ(read_word(r.core, kTermCount, 0), 2);
  EXPECT_EQ(read_u32(r.core, kFirstFuseBit, 0), 0u);
  EXPECT_EQ(set_bits(r.core, 0, 64), (std::vector<uint32_t>{0, 1, 14}));
  const std::string want = crlf("\n@q\n    0   0  0 a&b\n    8   1  1 #!c ;\n");
  EXPECT_EQ(r.written("d.txt").substr(0, want.size()), want);
  EXPECT_EQ(r.design.total_terms, 2u);
  EXPECT_EQ(r.design.output_count, 1u);
}

TEST(Equations, InvertedCombinationalAfterRegistered) {
  // The combinational output begins after the registered one's two terms; feedback of q uses
  // its column (signal number 2), and "! b" with a blank loses its inversion.
  CompileRun r;
  r.file("d.abl", "a pin\nb pin\nq pin\ny pin\nw pin\nequations\n!y = a & q ;\n"
                  "q := a # b ;\nw = ! b ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.term_width, 5);
  EXPECT_EQ(read_word(r.core, kOutputKind, 1), 3);
  EXPECT_EQ(read_u32(r.core, kFirstFuseBit, 1), 20u);
  EXPECT_EQ(set_bits(r.core, 20, 30), (std::vector<uint32_t>{20, 22}));
  EXPECT_EQ(read_word(r.core, kOutputKind, 2), 0);
  EXPECT_EQ(set_bits(r.core, 30, 40), (std::vector<uint32_t>{31}));
}

TEST(Equations, CommentsInsideTheEquationsSection) {
  // Every equation after a comment line is still recorded, by every pass.
  CompileRun r;
  r.file("std.lib", kTestLibrary);
  r.file("d.abl",
         "a pin\nb pin \" first input\nq pin\ny pin\nz pin\nequations\n"
         "\" the register\nq := a \" literal a\n  & b ; \" closes q\n"
         "\" a macro call\nand2(a, q, z) ; \" z is a & q\n"
         "y = !a ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.sout_count, 1);
  EXPECT_EQ(r.design.uout_count, 2);
  EXPECT_EQ(r.design.output_count, 3u);
  EXPECT_EQ(read_word(r.core, kTermCount, 0), 1);
  EXPECT_NE(r.written("d.txt").find(crlf("\n@q\n    0   0  0 a&b ;\n")), std::string::npos);
}

TEST(Equations, RejectedForms) {
  struct Case {
    std::string design;
    std::string message;
  } cases[] = {
      {"a pin\nq pin\nequations\nq := a & zz ;\nend\n", "\n\n<error> zz はピン定義がありません\n\n"},
      {"a pin\nq pin\nr pin\nequations\nq := a;\nr := a ;\nend\n",
       "\n<error> q の論理式が ; で終わっていません\n"},
      {"a pin\nq pin\nequations\nq := a & a;end\n", "\n<error> q の論理式が ; で終わっていません\n"},
      // The output pass reads "!:=" as ":=" (it drops the "!"); the analysis does not.
      {"a pin\nq pin\nequations\nq !:= a ;\nend\n", "\n<error> q の論理式が解析できません\n"},
  };
  for (const Case& c : cases) {
    CompileRun r;
    r.file("d.abl", c.design);
    EXPECT_EQ(r.run({"d.abl"}), 1) << c.design;
    EXPECT_TRUE(r.console_has(c.message + "\nPUSH any key\n")) << c.design << r.out.text;
  }
}

TEST(Equations, TermSpanOf65536BitsIsRejected) {
  // 200 signals: a term is 400 bits, so 163 terms span 65,200 bits and 164 span 65,600.
  auto design = [](int terms) {
    std::string d;
    for (int i = 0; i < 199; ++i) d += "i" + std::to_string(i) + " pin\n";
    d += "y pin\nequations\ny = i0";
    for (int t = 1; t < terms; ++t) d += " # i" + std::to_string(t % 199);
    return d + " ;\nend\n";
  };
  CompileRun ok;
  ok.file("d.abl", design(163));
  EXPECT_EQ(ok.run({"d.abl", "-i400"}), 0);
  EXPECT_EQ(read_word(ok.core, kTermCount, 0), 163);
  CompileRun bad;
  bad.file("d.abl", design(164));
  EXPECT_EQ(bad.run({"d.abl", "-i400"}), 1);
  EXPECT_TRUE(bad.console_has("\n<error> y の積項が多すぎます (65536ビット以上)\n\nPUSH any key\n"));
}

TEST(Equations, FuseMapOverflowDoublesAndRestarts) {
  // With a 1 KB map (8192 bits) and 100-bit terms, term 82 starts at bit 8200.
  std::string d;
  for (int i = 0; i < 49; ++i) d += "i" + std::to_string(i) + " pin\n";
  d += "y pin\nequations\ny = i0";
  for (int t = 1; t < 90; ++t) d += " # i" + std::to_string(t % 49);
  d += " ;\nend\n";
  CompileRun r;
  r.file("d.abl", d);
  r.core.cap.bitmap_kb = 1;
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.compiles, 2);
  EXPECT_EQ(r.core.cap.bitmap_kb, 2);
  EXPECT_TRUE(r.console_has("\n<error> ﾋｭ-ｽﾞﾊﾟﾀ-ﾝが容量をこえました\n@@ 1 @@\nSGIN"));
  EXPECT_EQ(read_word(r.core, kTermCount, 0), 90);
}

}  // namespace
}  // namespace velna::testing
