// The compile driver: which files are read, the derived names, the response file, the console
// lines, the capacity restart and the file errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "compile_support.h"
#include "compiler/dump.h"
#include "compiler/fuse.h"

namespace velna::testing {
namespace {

// One input and one registered output here, one input and one combinational output in kOther. No
// names are shared, so the two can be compiled together as one design.
const char* kSmall = "a pin\nq pin\nequations\nq := a ;\nend\n";
const char* kOther = "b pin\ny pin\nequations\ny = b ;\nend\n";

TEST(Driver, DesignFilesAndDerivedNames) {
  struct Case {
    std::vector<std::string> args;
    std::string file_lines;
    int source_count;
  } cases[] = {
      {{"a.abl", "b.abl", "-i200"}, "file name 0 a.abl\nfile name 1 b.abl\n", 3},
      {{"a.abl", "-i200", "b.abl"}, "file name 0 a.abl\nfile name 2 b.abl\n", 3},
  };
  // An option takes up a place in the argument list: "file name" shows the argument's position, so
  // b.abl is 1 or 2, and source_count is 3 with only two designs. The pass lines number the design
  // files themselves, so there b.abl is 1 in both cases.
  for (const Case& c : cases) {
    CompileRun r;
    r.file("a.abl", kSmall);
    r.file("b.abl", kOther);
    ASSERT_EQ(r.run(c.args), 0) << r.out.text;
    EXPECT_TRUE(r.console_has(c.file_lines + "● 論理式 読み込み中 ●\n◎ read 3 file ◎\n"
                              "pass 0 [0 ]a.abl                              \n"
                              "pass 0 [1 ]b.abl                              \n"
                              "pass 1 [0 ]a.abl"))
        << r.out.text;
    EXPECT_EQ(r.design.source_count, c.source_count);
    EXPECT_EQ(r.design.design_files, (std::vector<std::string>{"a.abl", "b.abl"}));
    EXPECT_EQ(r.design.fz_file_name, "a.fz");
    EXPECT_EQ(r.design.txt_file_name, "a.txt");
    // The inputs a and b come from different files, so a count of 2 shows that both were read into
    // one design.
    EXPECT_EQ(r.design.input_count, 2);
    EXPECT_TRUE(std::filesystem::exists(r.dir.path / "a.pin"));
    EXPECT_EQ(r.core.vector_file_name, "tmp.abl");
  }
}

TEST(Driver, BaseNames) {
  struct Case {
    const char* first;
    // The base ends at the first dot of the file name, so cpu.v1.abl gives cpu. The dot in "./"
    // belongs to the directory, which stays in the base, and a name without a dot is used whole.
    const char* base;
  } cases[] = {{"design", "design"}, {"cpu.v1.abl", "cpu"}, {"./sub/cpu.abl", "./sub/cpu"}};
  for (const Case& c : cases) {
    CompileRun r;
    // r.file does not create directories, so sub must exist before the third case writes its
    // design there.
    std::filesystem::create_directory(r.dir.path / "sub");
    r.file(c.first, kSmall);
    ASSERT_EQ(r.run({c.first}), 0) << r.out.text;
    EXPECT_EQ(r.design.base_name, c.base);
    EXPECT_TRUE(std::filesystem::exists(r.dir.path / (std::string(c.base) + ".ls"))) << c.first;
  }
}

TEST(Driver, ResponseFile) {
  CompileRun r;
  // The design is spread over the files: q in y.abl uses the input a that only x.abl declares. The
  // result is right only if all four are read as one text, in spite of the "end" in each.
  r.file("x.abl", "a pin\nequations\nend\n");
  r.file("y.abl", "q pin\nequations\nq := a ;\nend\n");
  r.file("z.abl", kOther);
  r.file("w.abl", "b pin\nequations\nend\n");
  r.file("list", "x.abl\r\n  y.abl z.abl\nw.abl");  // the last name without a line end is read too
  ASSERT_EQ(r.run({"@list"}), 0) << r.out.text;
  EXPECT_TRUE(r.console_has("◎ resfile list ◎\n[0 ]x.abl\n[1 ]y.abl\n[2 ]z.abl\n[3 ]w.abl\n◎ read 4 file ◎\n"));
  EXPECT_EQ(r.design.source_count, 4);
  // The derived names come from the response file, not from the first design it lists.
  EXPECT_EQ(r.design.fz_file_name, "list.fz");
  EXPECT_EQ(r.design.sout_count, 1);
  EXPECT_EQ(r.design.uout_count, 1);

  std::vector<std::string> names;
  CompileRun p;
  // Blanks and line ends separate names, and the blank before a line end adds no empty one. Within
  // a name the colon, backslash, underscore and hyphen are dropped, so C:\work\cpu.abl is read as
  // Cworkcpu.abl.
  p.file("res", "C:\\work\\cpu.abl\nmy_file-2.abl \nlast.abl");
  p.file("one", "only.abl");
  std::vector<std::string> only;
  {
    // read_response_file is called directly, without the directory change that run makes, so the
    // test has to enter the directory itself. The inner block restores the old one before the
    // temporary directory is removed.
    InDir in(p.dir.path);
    names = read_response_file(p.core, "res");
    only = read_response_file(p.core, "one");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Cworkcpu.abl", "myfile2.abl", "last.abl"}));
  EXPECT_EQ(only, (std::vector<std::string>{"only.abl"}));
}

TEST(Driver, InputCapacityRestartsWithDoubledSgin) {
  std::string d;
  // Exactly as many inputs as the starting SGIN of 100. A table that is just full already counts
  // as too small, so the first compile doubles it and the second completes.
  for (int i = 0; i < 100; ++i) d += "i" + std::to_string(i) + " pin\n";
  d += "q pin\nequations\nq := i0 & i99 ;\nend\n";
  CompileRun r;
  r.file("d.abl", d);
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.compiles, 2);
  EXPECT_EQ(r.core.cap.SGIN, 200);
  EXPECT_TRUE(r.console_has("pass 3 [0 ]d.abl                              \n"
                            "SGIN         200 個\n"));
  // The count is 100, not 200, so the second compile started its counting afresh. The single term
  // uses the first and the last input, i0 and i99.
  EXPECT_EQ(r.design.input_count, 100);
  EXPECT_EQ(read_word(r.core, kTermCount, 0), 1);
}

TEST(Driver, FileErrors) {
  {
    CompileRun r;
    EXPECT_EQ(r.run({"missing.abl"}), 1);
    EXPECT_TRUE(r.console_has("pass 0 [0 ]missing.abl                        \nread open err !!\n\nPUSH any key\n"));
  }
  {
    CompileRun r;
    EXPECT_EQ(r.run({"@nolist"}), 1);
    EXPECT_TRUE(r.console_has("◎ resfile nolist ◎\nread open err !!\n\nPUSH any key\n"));
  }
  // A directory with the output's name makes opening it for writing fail whatever rights the user
  // running the tests has. The text file has a message of its own, with the file name in it.
  for (const char* blocked : {"d.txt", "d.ls", "d.pin"}) {
    CompileRun r;
    r.file("d.abl", kSmall);
    std::filesystem::create_directory(r.dir.path / blocked);
    EXPECT_EQ(r.run({"d.abl"}), 1) << blocked;
    std::string want = std::string(blocked) == "d.txt" ? "d.txt write open err !!\nPUSH any key\n"
                                                      : "write open err !!\n\nPUSH any key\n";
    EXPECT_TRUE(r.console_has(want)) << blocked << r.out.text;
  }
}

// Only regular files are read: a directory, a FIFO (never waited on) or a device (never read
// without end) as a design file, response file or macro library ends the compile with the
// usual message and one line on standard error that says why.
TEST(Driver, OnlyRegularFilesAreInputFiles) {
  struct Case {
    std::vector<std::string> args;
    const char* special;  // "sub" a directory, "fifo" a FIFO, else a link to that device
    std::string message, reason;
  } cases[] = {
      {{"sub"}, "sub", "pass 0 [0 ]sub                                \nread open err !!\n\nPUSH any key\n",
       "zuvurud: cannot read sub: Is a directory\n"},
      {{"@sub"}, "sub", "◎ resfile sub ◎\nread open err !!\n\nPUSH any key\n", "zuvurud: cannot read sub: Is a directory\n"},
      {{"@list"}, "sub", "pass 0 [1 ]sub                                \nread open err !!\n\nPUSH any key\n",
       "zuvurud: cannot read sub: Is a directory\n"},
      {{"m.abl"}, "std.lib", "\n<error> ﾏｸﾛﾗｲﾌﾞﾗﾘ std.lib がありません\n", "zuvurud: cannot read std.lib: Is a directory\n"},
      {{"fifo"}, "fifo", "read open err !!\n", "zuvurud: cannot read fifo: not a regular file\n"},
      {{"@fifo"}, "fifo", "read open err !!\n", "zuvurud: cannot read fifo: not a regular file\n"},
      {{"zero"}, "/dev/zero", "read open err !!\n", "zuvurud: cannot read zero: not a regular file\n"},
      {{"@zero"}, "/dev/zero", "read open err !!\n", "zuvurud: cannot read zero: not a regular file\n"},
      {{"m.abl"}, "/dev/urandom", "\n<error> ﾏｸﾛﾗｲﾌﾞﾗﾘ std.lib がありません\n",
       "zuvurud: cannot read std.lib: not a regular file\n"},
  };
  // Every case gets all the ordinary files and only its own special one. In list, d.abl comes
  // before sub, so the failure is reported for file 1, after one good file.
  for (const Case& c : cases) {
    CompileRun r;
    r.file("d.abl", kSmall);
    // The call of and2 is what makes the compile look for std.lib; the other cases never need the
    // library.
    r.file("m.abl", "a pin\ny pin\nequations\nand2(a, a, y) ;\nend\n");
    r.file("list", "d.abl sub\n");
    const std::string special = c.special;
    if (special == "sub") std::filesystem::create_directory(r.dir.path / "sub");
    if (special == "std.lib") std::filesystem::create_directory(r.dir.path / "std.lib");
    if (special == "fifo") {
      // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang
      // the test instead of failing it.
      ASSERT_EQ(::mkfifo((r.dir.path / "fifo").c_str(), 0600), 0);
    }
    // The link is named std.lib for the macro case and zero otherwise. The reason must show that
    // name, as the user gave it, not the device behind it.
    if (special[0] == '/') std::filesystem::create_symlink(special, r.dir.path / (c.args[0] == "m.abl" ? "std.lib" : "zero"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(r.run(c.args), 1) << c.args[0];
    // The whole of standard error is compared, so a second line, or the same reason printed twice,
    // fails the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.reason) << c.args[0];
    EXPECT_TRUE(r.console_has(c.message)) << c.args[0] << r.out.text;
  }
}

TEST(Driver, CapacitiesThatWouldWrapEndTheCompile) {
  // -i1 doubles to 2 for the two inputs: SGIN + SGOUT would be 65536.
  CompileRun r;
  r.file("d.abl", "a pin\nb pin\nq pin\nequations\nq := a & b ;\nend\n");
  r.core.cap.SGIN = 1;
  // SGIN 1 plus twice 32767 is 65535, just within the limit, so the first sizing passes. Only the
  // doubling of SGIN during the compile goes past it.
  r.core.cap.SGUO = r.core.cap.SGSO = 32767;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(r.run({"d.abl"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zuvurud: capacity too large: SGIN 2 + SGOUT 65534 = 65536 signals (-i, -o, -s), more than 65535\n");
  EXPECT_EQ(r.compiles, 1);
  // The low word is the free space in KB. 65535 is the whole pool, so no memory is still held by a
  // table after the fatal end.
  EXPECT_EQ(r.core.xms.xms_query_free() & 0xFFFF, 65535u);

  // 51,200 combinational outputs: doubling SGUO from 100 gives 51,200 and then too much, known at
  // the first capacity check.
  std::string d = "a pin\n", eq;
  // 100 doubled nine times is 51200, and the next step, 102400, is over 65535. Since a table must
  // be larger than its count, 51200 outputs are the smallest number that this chain cannot serve.
  for (int u = 0; u < 51200; ++u) {
    d += "y" + std::to_string(u) + " pin\n";
    eq += "y" + std::to_string(u) + " = a ;\n";
  }
  CompileRun wide;
  wide.file("w.abl", d + "equations\n" + eq + "end\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(wide.run({"w.abl"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zuvurud: capacity too large: 51200 combinational outputs need SGUO above 51200, which doubling 100 "
            "does not reach within 65535 (-o)\n");
  // One compile shows that the check looks ahead to the end of the doubling instead of restarting
  // nine times before it gives up.
  EXPECT_EQ(wide.compiles, 1);
}

TEST(Driver, FuseMapThatDoublingCannotReachEndsTheCompile) {
  CompileRun r;
  size_and_allocate(r.core);
  // The starting map of 40 KB holds 40 * 8192 = 327680 bits, numbered from 0, so bit 327681 lies
  // outside it and one doubling is enough.
  EXPECT_TRUE(fuse_capacity_rule(r.core, 40u * 8192 + 1));  // doubles to 80 KB
  EXPECT_EQ(r.core.cap.bitmap_kb, 80);
  ::testing::internal::CaptureStderr();
  // Bit 4294967295 would need 524288 KB, far above the 32766 KB limit, so the call must throw
  // rather than double on.
  EXPECT_THROW(fuse_capacity_rule(r.core, 0xFFFFFFFFu), FatalStop);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zuvurud: capacity too large: fuse-map bit 4294967295 needs more than the largest fuse map, 32766 KB (-b)\n");
  // The refused request leaves the capacity at the 80 KB of the call before it, so no doubling is
  // stored before the limit is checked.
  EXPECT_EQ(r.core.cap.bitmap_kb, 80);
}

TEST(Driver, TextScanningErrors) {
  // In order: a text that ends before any equations, one that ends in the middle of an equation, a
  // word of 1001 characters, and an output that feeds itself, whose nesting level never settles.
  struct Case {
    std::string design;
    std::string message;
  } cases[] = {
      {"a pin\n", "\n<error>文字解析中にﾌｧｲﾙ終了検知．\n"},
      {"a pin\ntest\nequations\nq ", "\n<error>解析不能\n"},
      {"a pin\nequations\n" + std::string(1001, 'w') + " ;\nend\n", "\n<error>文字解析不能\n"},
      {"a pin\ny pin\nequations\ny = y # a ;\nend\n", "\n<error>組み合わせ段数解析不能\n"},
  };
  for (const Case& c : cases) {
    CompileRun r;
    r.file("d.abl", c.design);
    EXPECT_EQ(r.run({"d.abl"}), 1);
    EXPECT_TRUE(r.console_has(c.message + "\nPUSH any key\n")) << c.message << r.out.text;
  }
}

TEST(Driver, DumpShowsSignalsAndTerms) {
  CompileRun r;
  r.file("d.abl", "a pin\nb pin\nq pin\ny pin\nequations\nq := a & b ;\ny = !a # q ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0);
  // The dump goes to a console of its own, so the compile's messages are not mixed into the text
  // compared below. With four signals a term takes 8 bits, which is why the single term of q puts
  // y at bit 8.
  CaptureConsole dump;
  dump_design(r.core, r.design, dump);
  EXPECT_EQ(dump.text,
            "signals: 2 inputs, 1 registered, 1 combinational, term width 4\n"
            "     0 input         a\n"
            "     1 input         b\n"
            "     2 registered    q\n"
            "     3 combinational y\n"
            "output 0 q := (1 terms from bit 0)\n"
            "      a & b\n"
            "output 1 y = (2 terms from bit 8)\n"
            "      !a\n"
            "    # q\n");
}

// Restarts take what the first compile read and the first analysis found; the console text and
// every file come out as when each compile reads and analyses everything itself. Two design
// files with macro calls, every capacity too small, and the endings that matter: a complete
// compile, an error late in the text, a name without a pin late in the text.
TEST(Driver, RestartsReplayWhatTheFirstCompilesSaw) {
  auto design = [](int file, int inputs, int regs, int outs) {
    std::string d = "\" file " + std::to_string(file) + "\n";
    // The file number is part of every name, so i0x3 and i1x3 are different signals and the two
    // designs can be compiled together.
    auto in = [&](int i) { return "i" + std::to_string(file) + "x" + std::to_string(i); };
    auto out = [&](const char* kind, int i) { return std::string(kind) + std::to_string(file) + "x" + std::to_string(i); };
    for (int i = 0; i < inputs; ++i) d += in(i) + " pin ;\n";
    for (int i = 0; i < regs; ++i) d += out("r", i) + " pin ;\n";
    for (int i = 0; i < outs; ++i) d += out("y", i) + " pin ;\n";
    // m gets its equation from dffe and n from and2. z is declared but gets none here, which
    // leaves it free for the endings in cases.
    d += out("m", 0) + " pin ;\n" + out("n", 0) + " pin ;\n" + out("z", 0) + " pin ;\nequations\n";
    d += "dffe(" + in(0) + ", " + in(1) + ", " + out("m", 0) + ") ;\n";
    for (int j = 0; j < regs; ++j) {
      d += out("r", j) + " := ";
      // The remainder keeps the input numbers in range. For j = 0 both factors are the same input,
      // so those terms hold a signal in its true and its complemented form at once.
      for (int t = 0; t < 6; ++t) d += (t ? "\n  # " : "") + in((j + t) % inputs) + " & !" + in((j * 3 + t) % inputs);
      d += " ;\n";
    }
    // The complemented argument makes the macro expansion carry a ! into the equation.
    d += "and2(" + in(2) + ", !" + out("r", 0) + ", " + out("n", 0) + ") ;\n";
    for (int j = 0; j < outs; ++j) {
      d += out("y", j) + " = ";
      for (int t = 0; t < 6; ++t) d += (t ? "\n  # " : "") + in((j + 2 * t) % inputs) + " & " + out("r", (j + t) % regs);
      d += " ;\n";
    }
    return d;
  };
  const std::string lib = "and2(a, b, y) [ y = a & b ; ]\ndffe(e, d, q) [ q := e & d # !e & q ; ]\nend\n";
  const struct {
    const char* ending;  // after the equations of the second file: errors only the analysis finds
    // The second ending lacks the blank before the semicolon that the other equations have, and
    // the third uses a name that no pin line declares. Both must end with code 1, after the
    // restarts that the capacities force.
    int code;
  } cases[] = {{"end\n", 0}, {"z1x0 = i1x0;\nend\n", 1}, {"z1x0 = i1x0 & nobody ;\nend\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    // Both runs get the same files and capacities. They differ only in the forget argument:
    // replayed keeps design.record between compiles, while full drops it before each one.
    CompileRun replayed, full;
    for (CompileRun* r : {&replayed, &full}) {
      r->file("std.lib", lib);
      r->file("a.abl", design(0, 20, 20, 20) + "end\n");
      r->file("b.abl", design(1, 15, 15, 15) + c.ending);
      // The two files declare 35 inputs, so SGIN has to go from 2 to 64, five doublings. The other
      // capacities start far too small as well, so that restarts happen for different reasons and
      // at different stages.
      r->core.cap.SGIN = r->core.cap.SGSO = r->core.cap.SGUO = 2;
      r->core.cap.bitmap_kb = 1;
    }
    ASSERT_EQ(replayed.run({"a.abl", "b.abl"}), c.code) << replayed.out.text;
    ASSERT_EQ(full.run({"a.abl", "b.abl"}, true), c.code);
    // The lower bound makes sure that the test really goes through many restarts; with only one
    // compile there would be nothing to replay and the comparison would prove little.
    EXPECT_GE(replayed.compiles, c.code == 0 ? 9 : 6);
    EXPECT_EQ(replayed.compiles, full.compiles);
    EXPECT_EQ(replayed.out.text, full.out.text);
    // Two equal texts would also match if both runs had left this line out, so its presence is
    // checked separately.
    EXPECT_NE(full.out.text.find("@@ 1 @@"), std::string::npos);
    // The files are compared after the failed compiles too, so whatever was written before the
    // error has to agree as well.
    for (const char* name : {"a.fz", "a.ls", "a.pin", "a.txt"}) EXPECT_EQ(replayed.written(name), full.written(name)) << name;
  }
}

TEST(Driver, NoArgumentsReturnsAtOnce) {
  CompileRun r;
  // Code 0 means that the compile returned without a FatalStop, and the empty file list shows that
  // nothing was taken as a design.
  EXPECT_EQ(r.run({}), 0);
  EXPECT_TRUE(r.design.design_files.empty());
}

}  // namespace
}  // namespace velna::testing
