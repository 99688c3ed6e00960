// Macro calls: outputs found in pass 1, expansion with "!" cancelling on call, definition and
// body, the library choice, calls in several files, and the rejected forms.
#include <gtest/gtest.h>

#include "compile_support.h"

namespace velna::testing {
namespace {

// Returns the set bits of the output's first term, relative to where that term starts. Width is
// the number of signals: bits 0 to width-1 are the true literals by column, and bits width to
// 2*width-1 their complements. With 4 signals, column 0 complemented is bit 4. A wrong width
// shifts the complement half, or reads into the next term.
std::vector<uint32_t> term_bits(Core& core, uint32_t o, uint32_t width) {
  std::vector<uint32_t> v;
  uint32_t first = read_u32(core, kFirstFuseBit, o);
  for (uint32_t n = 0; n < 2 * width; ++n)
    if (fuse_bit(core, first + n)) v.push_back(n);
  return v;
}

TEST(Macros, CallDefinesOutputAndItsTerm) {
  CompileRun r;
  r.file("std.lib", kTestLibrary);
  r.file("d.abl", "x1 pin\nx2 pin\nz pin\nequations\nand2(x1, x2, z) ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.uout_count, 1);
  EXPECT_EQ(read_name(r.core, kUoutNames, 0), "z");
  EXPECT_EQ(read_word(r.core, kTermCount, 0), 1);
  // Columns are x1, x2, z, so x1 & x2 sets bits 0 and 1 and leaves the complement half, bits 3 to
  // 5, empty.
  EXPECT_EQ(term_bits(r.core, 0, 3), (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(r.console_has("\n☆macro name no.0 - and2\n▼ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ｿ-ｽ   ) x1 x2 z\n"
                            "▽ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ﾗｲﾌﾞﾗﾘ) a b y\n*y\n"));
  // Just the start of the file is compared; the "mac" mark shows that the record came from a macro
  // call.
  std::string want = crlf("\nmac *z\n    0   0  0 x1&x2 ;\n");
  EXPECT_EQ(r.written("d.txt").substr(0, want.size()), want);
}

TEST(Macros, BangsCancelInPairs) {
  // inv(!a, y) [ y = a ; ]: one "!" on the definition; a second on the call cancels it.
  // ndff's "!q" body output makes a registered inverted output.
  CompileRun r;
  r.file("std.lib", kTestLibrary);
  // The three calls cover one "!", a cancelled pair, and a "!" on the call combined with one in
  // the body. Here s is the sole input, so it is column 0 whatever order the outputs get, and !s
  // is bit 0 + 4.
  r.file("d.abl", "s pin\nt pin\nu pin\nr pin\nequations\ninv(s, t) ;\ninv(!s, u) ;\n"
                  "ndff(!s, r) ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  // Outputs: r (registered) first, then t and u.
  EXPECT_EQ(read_word(r.core, kOutputKind, 0), 2);
  EXPECT_EQ(term_bits(r.core, 0, 4), (std::vector<uint32_t>{4}));  // !s
  EXPECT_EQ(read_word(r.core, kOutputKind, 1), 0);
  EXPECT_EQ(term_bits(r.core, 1, 4), (std::vector<uint32_t>{4}));  // t = !s
  EXPECT_EQ(term_bits(r.core, 2, 4), (std::vector<uint32_t>{0}));  // u = s
  // The inversion from the body stays with the output as "#!", while the one from the call stays
  // with the literal; the two do not cancel.
  EXPECT_NE(r.written("d.txt").find(crlf("\nmac #!r\n    0   0  0 !s ;\n")), std::string::npos);
}

TEST(Macros, InvertedOutputParameter) {
  // A "!" on the formal that receives the output inverts it, and pass 1 still lists the output.
  CompileRun r;
  // The body itself has no "!", so the inversion can only come from the parameter list.
  r.file("std.lib", "nbuf(a, !y) [ y = a ; ]\nend\n");
  r.file("d.abl", "a pin\nz pin\nequations\nnbuf(a, z) ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.uout_count, 1);
  EXPECT_EQ(read_word(r.core, kOutputKind, 0), 3);
  // The inversion is held in the output kind, 3, so the term keeps the plain literal a: bit 0, not
  // bit 2.
  EXPECT_EQ(term_bits(r.core, 0, 2), (std::vector<uint32_t>{0}));
}

TEST(Macros, LibraryChosenByMacrolib) {
  CompileRun r;
  r.file("mine.lib", "buf(a, y) [ y = a ; ]\nend\n");
  // The name is given without its extension, and no std.lib is written, so buf can only be found
  // in mine.lib.
  r.file("d.abl", "macrolib mine\na pin\ny pin\nequations\nbuf(a, y) ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.macro_library_name, "mine.lib");
  EXPECT_TRUE(r.console_has("★ macro library - mine.lib ★\n"));
}

// A library in the current folder comes first; otherwise the one beside the design file.
TEST(Macros, LibraryBesideTheDesignFile) {
  CompileRun r;
  std::filesystem::create_directory(r.dir.path / "work");
  r.file("work/std.lib", kTestLibrary);
  r.file("work/d.abl", "x1 pin\nx2 pin\nz pin\nequations\nand2(x1, x2, z) ;\nend\n");
  ASSERT_EQ(r.run({"work/d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.uout_count, 1);
  EXPECT_EQ(term_bits(r.core, 0, 3), (std::vector<uint32_t>{0, 1}));

  CompileRun shadowed;
  std::filesystem::create_directory(shadowed.dir.path / "work");
  // This and2 is an OR on purpose: it gives two terms where the other library gives one, so the
  // term count tells which library was used.
  shadowed.file("std.lib", "and2(a, b, y) [ y = a # b ; ]\nend\n");
  shadowed.file("work/std.lib", kTestLibrary);
  shadowed.file("work/d.abl", "x1 pin\nx2 pin\nz pin\nequations\nand2(x1, x2, z) ;\nend\n");
  ASSERT_EQ(shadowed.run({"work/d.abl"}), 0) << shadowed.out.text;
  EXPECT_EQ(read_word(shadowed.core, kTermCount, 0), 2);  // the current folder's library
}

// The second file uses a and b, which are declared only in the first, so signals are shared across
// files while each call must still expand the macro named in its own file. Columns are a, b, q, y.
TEST(Macros, CallsInSeveralFilesExpandTheirOwnMacros) {
  CompileRun r;
  r.file("std.lib", kTestLibrary);
  r.file("a.abl", "a pin\nb pin\nq pin\nequations\ndff(a, q) ;\nend\n");
  r.file("b.abl", "y pin\nequations\nand2(a, b, y) ;\nend\n");
  ASSERT_EQ(r.run({"a.abl", "b.abl"}), 0) << r.out.text;
  EXPECT_EQ(read_word(r.core, kOutputKind, 0), 1);
  EXPECT_EQ(term_bits(r.core, 0, 4), (std::vector<uint32_t>{0}));
  // The registered q takes index 0, so the combinational y follows at index 1.
  EXPECT_EQ(read_word(r.core, kOutputKind, 1), 0);
  EXPECT_EQ(term_bits(r.core, 1, 4), (std::vector<uint32_t>{0, 1}));
}

TEST(Macros, RejectedForms) {
  struct Case {
    const char* library;  // nullptr: no library file
    std::string design;
    std::string message;
  } cases[] = {
      {nullptr, "a pin\ny pin\nequations\nand2(a, a, y) ;\nend\n",
       "\n<error> ﾏｸﾛﾗｲﾌﾞﾗﾘ std.lib がありません\n"},
      {"buf(x, y) [ y = x ; ]\nend\n",
       "a pin\nb pin\nc pin\nq pin\nequations\nq := a & (b # c) ;\nend\n",
       "\n<error> [std.lib] a ﾏｸﾛがありません\n"},
      {kTestLibrary, "a pin\ny pin\nequations\nbad(a, y) ;\nend\n",
       "\n<error> bad ﾏｸﾛの信号 w はﾊﾟﾗﾒ-ﾀにありません\n"},
      {kTestLibrary, "a pin\ny pin\nequations\nand2(a, y) ;\nend\n",
       "\n<error> and2 ﾏｸﾛの信号 y はﾊﾟﾗﾒ-ﾀにありません\n"},
      {"open(a, y) [ y = a ]\nbuf(x, z) [ z = x ; ]\nend\n",
       "a pin\ny pin\nequations\nopen(a, y) ;\nend\n",
       "\n<error> y の論理式が ; で終わっていません\n"},
      {kTestLibrary, "a pin\nequations\nand2(a", "\n<error>文字解析中にﾌｧｲﾙ終了検知．\n"},
  };
  // Some messages follow from how a call is read. In "a & (b # c)" the parenthesis after "&" makes
  // a look like a macro name. In and2(a, y) the two actuals go to the formals a and b, so the
  // formal y is the one reported as missing.
  for (const Case& c : cases) {
    CompileRun r;
    if (c.library) r.file("std.lib", c.library);
    r.file("d.abl", c.design);
    EXPECT_EQ(r.run({"d.abl"}), 1) << c.design;
    // The prompt must directly follow the message, so a second error printed in between would fail
    // the case.
    EXPECT_TRUE(r.console_has(c.message + "\nPUSH any key\n")) << c.design << r.out.text;
  }
  // 201 actual parameters.
  std::string call = "big(";
  // Builds p0 to p200, one more than the limit. None of them is declared as a pin, so the test
  // also needs the count to be reported before any undeclared name.
  for (int i = 0; i < 201; ++i) call += (i ? ", p" : "p") + std::to_string(i);
  CompileRun r;
  r.file("std.lib", kTestLibrary);
  r.file("d.abl", "a pin\nequations\n" + call + ") ;\nend\n");
  EXPECT_EQ(r.run({"d.abl"}), 1);
  EXPECT_TRUE(r.console_has("\n<error> 信号名が 200 を越えました\n\nPUSH any key\n"));
}

TEST(Macros, ManyCallsInOneFile) {
  // 250 calls: beyond the 200 of a fixed call table, and SGUO doubles twice (100, 200, 400).
  std::string d = "a pin\n", calls;
  // Even numbers call and2 with a twice, odd ones call inv, so neighbouring outputs differ and a
  // call expanded with the wrong macro shows up in the terms.
  for (int i = 0; i < 250; ++i) {
    d += "y" + std::to_string(i) + " pin\n";
    calls += (i % 2 ? "inv(a, y" : "and2(a, a, y") + std::to_string(i) + ") ;\n";
  }
  CompileRun r;
  r.file("std.lib", kTestLibrary);
  r.file("d.abl", d + "equations\n" + calls + "end\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text.substr(r.out.text.size() - 300);
  // SGUO at 100 and then 200 is too small for 250 outputs, so two compiles are abandoned and the
  // third, at 400, completes.
  EXPECT_EQ(r.compiles, 3);
  EXPECT_EQ(r.core.cap.SGUO, 400);
  EXPECT_EQ(r.design.output_count, 250u);
  // There are 251 signals, a plus 250 outputs. With a in column 0, its complement is bit 251 and
  // its true literal bit 0.
  EXPECT_EQ(term_bits(r.core, 249, 251), (std::vector<uint32_t>{251}));  // y249 = !a
  EXPECT_EQ(term_bits(r.core, 248, 251), (std::vector<uint32_t>{0}));    // y248 = a & a
}

// Unlike the rejected "a & (b # c)", a parenthesis right after ":=" has no name before it to be
// taken for a macro. No library file is written here, so treating it as a call would fail.
TEST(Macros, ParenthesesAfterTheOperatorPass) {
  CompileRun r;
  r.file("d.abl", "a pin\nb pin\nc pin\nq pin\nequations\nq := (a & b) # c ;\nend\n");
  EXPECT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(read_word(r.core, kTermCount, 0), 2);
}

}  // namespace
}  // namespace velna::testing
