// Whole runs with --hdl, in a child process each: the bundled ABEL-HDL examples and small
// designs pass their own test vectors with --check; --lower writes the lowered design and its
// stimulus, which compile and pass without --hdl to the same files; errors are one line with
// the place and exit code 1; the screens start from the lowered pin lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "../support/files.h"
#include "../support/temp_folder.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

struct HdlRun : testing::FolderTest {
  HdlRun() : FolderTest("hdl") {}
  std::string out, err;

  void SetUp() override {
    for (const char* f : {"count4.abl", "traffic.abl", "bcd7.abl"})
      fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / "hdl" / f, dir / f);
  }

  int run(const std::vector<std::string>& args) {
    const int code = testing::run_in_child(dir, args, {.env = {{"VELNA_CONSOLE", "sjis"}}});
    out = read_bytes(dir / "out.txt");
    err = read_bytes(dir / "err.txt");
    return code;
  }
  bool has(const std::string& f) const { return fs::exists(dir / f); }
};

TEST_F(HdlRun, TheBundledExamplesPassTheirOwnTestVectors) {
  const std::pair<const char*, int> examples[] = {{"count4", 120}, {"traffic", 66}, {"bcd7", 70}};
  for (auto [name, compared] : examples) {
    const std::string file = std::string(name) + ".abl";
    ASSERT_EQ(run({"--hdl", file, "--sim=" + file, "--check"}), 0) << name << "\n" << out << err;
    EXPECT_NE(out.find("check: 0 mismatches in " + std::to_string(compared) + " compared values"), std::string::npos) << out;
    EXPECT_EQ(err, "");
    // The derived files are named after the design file, as for subset designs.
    for (const char* ext : {".fz", ".ls", ".pin", ".txt"}) EXPECT_TRUE(has(name + std::string(ext)));
  }
}

// Small designs whose test vectors were worked out by hand from the language's rules.
struct Meaningful {
  const char* name;
  const char* text;
  int compared;
};

const Meaningful kMeaningful[] = {
    {"priorities", R"(MODULE p
a, b, c PIN;
y1, y2, y3 PIN;
EQUATIONS
y1 = a # b & c;         " & before #
y2 = a $ b # c;         " # before $
y3 = a # b == c;        " # before ==
TEST_VECTORS ([a, b, c] -> [y1, y2, y3])
[1, 0, 0] -> [1, 1, 0];
[0, 1, 0] -> [0, 1, 0];
[0, 1, 1] -> [1, 1, 1];
[1, 0, 1] -> [1, 0, 1];
[1, 1, 0] -> [1, 0, 0];
[0, 0, 1] -> [0, 1, 0];
END
)",
     18},
    {"sets_and_numbers", R"(MODULE s
d3..d0 PIN;
y1, y0, big, odd, neg1, neg0 PIN;
D = [d3..d0];
EQUATIONS
[y1, y0] = [d1, d0] & 2;    " a number is binary: only y1 can be 1
big = D >= ^hA;
odd = (D == ^b0001) # (D == ^o3) # (D == ^d5);   " == binds looser than #
[neg1, neg0] = -[d1, d0];
TEST_VECTORS (D -> [y1, y0, big, odd, neg1, neg0])
^b0011 -> [1, 0, 0, 1, 0, 1];
10     -> [1, 0, 1, 0, 1, 0];
5      -> [0, 0, 0, 1, 1, 1];
15     -> [1, 0, 1, 0, 0, 1];
0      -> [0, 0, 0, 0, 0, 0];
END
)",
     30},
    {"counter_wraps_and_holds", R"(MODULE c
clk, en, clr PIN 1, 2, 3;
q1, q0 PIN 14, 15 ISTYPE 'reg';
Q = [q1, q0];
EQUATIONS
Q.clk = clk;
WHEN clr THEN Q := 0;
ELSE WHEN en THEN Q := Q + 1;
ELSE Q := Q;
TEST_VECTORS ([clk, en, clr] -> Q)
[.C., 0, 1] -> 0;
[.C., 1, 0] -> 1;
[.C., 1, 0] -> 2;
[.C., 0, 0] -> 2;
[.C., 1, 0] -> 3;
[.C., 1, 0] -> 0;
[.C., 1, 1] -> 0;
END
)",
     14},
    {"state_diagram_goes_to_zero_where_nothing_is_said", R"(MODULE g
clk, go PIN 1, 2;
s1, s0 PIN 14, 15 ISTYPE 'reg';
on PIN 16;
sreg = [s1, s0];
A = 0; B = 1; C = 2;
STATE_DIAGRAM sreg
STATE A: IF go THEN B;       " no ELSE: the registers fall to 0, which is A
STATE B: on = 1; GOTO C;
STATE C: IF go THEN A ELSE C;
TEST_VECTORS ([clk, go] -> [sreg, on])
[.C., 0] -> [A, 0];
[.C., 1] -> [B, 1];
[.C., 0] -> [C, 0];
[.C., 0] -> [C, 0];
[.C., 1] -> [A, 0];
END
)",
     15},
    {"dont_care_outputs_are_not_checked", R"(MODULE x
a, b PIN;
y PIN;
TRUTH_TABLE ([a, b] -> y)
[0, 0] -> 0;
[0, 1] -> 1;
[1, .X.] -> .X.;
TEST_VECTORS ([a, b] -> y)
[0, 0] -> 0;
[0, 1] -> 1;
[1, 0] -> .X.;
END
)",
     2},
};

TEST_F(HdlRun, SmallDesignsMeanWhatTheLanguageSays) {
  for (const Meaningful& m : kMeaningful) {
    write_bytes(dir / "m.abl", m.text);
    ASSERT_EQ(run({"--hdl", "m.abl", "--sim=m.abl", "--check"}), 0) << m.name << "\n" << out << err;
    EXPECT_NE(out.find("check: 0 mismatches in " + std::to_string(m.compared) + " compared values"), std::string::npos)
        << m.name << "\n" << out;
  }
  // The check bites: one expected value changed.
  std::string wrong = kMeaningful[0].text;
  wrong.replace(wrong.find("[1, 0, 0] -> [1, 1, 0]"), 22, "[1, 0, 0] -> [1, 1, 1]");
  write_bytes(dir / "m.abl", wrong);
  EXPECT_EQ(run({"--hdl", "m.abl", "--sim=m.abl", "--check"}), 2) << out << err;
  EXPECT_NE(out.find("mismatch at vector 0: y3 expected 1 got 0"), std::string::npos) << out;
}

TEST_F(HdlRun, LowerWritesWhatWasCompiledAndItsStimulusBesideIt) {
  ASSERT_EQ(run({"--hdl", "count4.abl", "--lower=low/c.abl"}), 1);  // no folder low
  EXPECT_EQ(err.rfind("zuvurud: ", 0), 0u) << err;
  fs::create_directories(dir / "low");
  ASSERT_EQ(run({"--hdl", "count4.abl", "--lower=low/c.abl", "--sim=count4.abl", "--out=hdl.blk"}), 0) << out << err;
  const std::string lowered = read_bytes(dir / "low" / "c.abl");
  const std::string stimulus = read_bytes(dir / "low" / "c.tv");
  EXPECT_EQ(lowered.rfind("module count4\r\nclk pin 1 ;\r\n", 0), 0u) << lowered;
  EXPECT_NE(lowered.find("\r\nequations\r\n"), std::string::npos);
  EXPECT_NE(lowered.find("\r\nq0 := !rst & en & !q0\r\n    # !rst & !en & q0 ;\r\n"), std::string::npos) << lowered;
  EXPECT_NE(stimulus.find("test_vectors\r\n([clk,rst,en,up] -> [q3,q2,q1,q0,carry])\r\n[c,1,0,0] -> [0,0,0,0,0] ;\r\n"),
            std::string::npos)
      << stimulus;
  const std::string fz = read_bytes(dir / "count4.fz"), ls = read_bytes(dir / "count4.ls");
  // The lowered design alone, without --hdl: the same fuse pattern and listing, the same vectors.
  fs::copy_file(dir / "low" / "c.abl", dir / "count4_low.abl");
  fs::copy_file(dir / "low" / "c.tv", dir / "count4_low.tv");
  ASSERT_EQ(run({"count4_low.abl", "--sim=count4_low.tv", "--check", "--out=subset.blk"}), 0) << out << err;
  EXPECT_NE(out.find("check: 0 mismatches in 120 compared values"), std::string::npos) << out;
  EXPECT_EQ(read_bytes(dir / "count4_low.fz"), fz);
  EXPECT_EQ(read_bytes(dir / "count4_low.ls"), ls);
  EXPECT_EQ(read_bytes(dir / "subset.blk"), read_bytes(dir / "hdl.blk"));
}

TEST_F(HdlRun, LowerRefusesToReplaceWhatTheRunReadsOrWrites) {
  const std::string before = read_bytes(dir / "count4.abl");
  EXPECT_EQ(run({"--hdl", "count4.abl", "--lower=count4.abl"}), 1);
  EXPECT_EQ(err, "zuvurud: --lower=count4.abl would replace the input file count4.abl\n");
  EXPECT_EQ(read_bytes(dir / "count4.abl"), before);
  EXPECT_EQ(run({"--hdl", "count4.abl", "--lower=count4.txt"}), 1);
  EXPECT_EQ(err, "zuvurud: --lower=count4.txt is also written as count4.txt by this run\n");
  EXPECT_EQ(run({"--hdl", "count4.abl", "--lower=x.tv"}), 1);
  EXPECT_EQ(err, "zuvurud: --lower=x.tv: its stimulus x.tv would have the same name\n");
  EXPECT_EQ(run({"--hdl", "count4.abl", "traffic.abl", "--lower=x.abl"}), 1);
  EXPECT_EQ(err, "zuvurud: --lower writes one lowered design: give one design file, not 2\n");
  EXPECT_EQ(run({"count4.abl", "--lower=x.abl"}), 1);
  EXPECT_EQ(err, "zuvurud: --lower writes the lowered ABEL-HDL design: it needs --hdl\n");
  EXPECT_FALSE(has("x.abl"));
}

TEST_F(HdlRun, AnErrorIsOneLineWithItsPlaceAndNoFileIsWritten) {
  write_bytes(dir / "bad.abl", "MODULE bad\na, y PIN;\nEQUATIONS\ny = (a # b;\nEND\n");
  EXPECT_EQ(run({"--hdl", "bad.abl", "--lower=low.abl"}), 1);
  EXPECT_EQ(err, "bad.abl:4:10: b is not declared\n");
  EXPECT_EQ(out.find("PUSH any key"), std::string::npos);
  for (const char* f : {"bad.fz", "bad.ls", "bad.pin", "bad.txt", "low.abl", "low.tv"}) EXPECT_FALSE(has(f)) << f;
  write_bytes(dir / "bad.abl", "MODULE bad\na, y PIN;\nEQUATIONS\ny = (a # a;\nEND\n");
  EXPECT_EQ(run({"--hdl", "bad.abl", "--sim=bad.abl"}), 1);
  EXPECT_EQ(err, "bad.abl:4:11: expected ')' to close the '(' of line 4 column 5, not ';'\n");
}

TEST_F(HdlRun, NamesTheSubsetReadsAsKeywordsAreRenamedWithAWarning) {
  write_bytes(dir / "n.abl",
              "MODULE n\nendless, pins PIN;\ntest_vectorsx PIN;\nEQUATIONS\ntest_vectorsx = endless & !pins;\n"
              "TEST_VECTORS ([endless, pins] -> test_vectorsx)\n[1, 0] -> 1;\n[1, 1] -> 0;\nEND\n");
  ASSERT_EQ(run({"--hdl", "n.abl", "--sim=n.abl", "--check", "--lower=low.abl"}), 0) << out << err;
  EXPECT_NE(err.find("n.abl:2:1: warning: endless is written s_endless in the lowered design"), std::string::npos) << err;
  EXPECT_NE(read_bytes(dir / "low.abl").find("s_test_vectorsx = s_endless & !s_pins ;"), std::string::npos);
  EXPECT_NE(out.find("check: 0 mismatches in 2 compared values"), std::string::npos) << out;
}

TEST_F(HdlRun, TheScreensStartFromTheLoweredPinLines) {
  write_bytes(dir / "probe.keys", "Enter 1 shot:probe.txt . Q\n");
  ASSERT_EQ(run({"--hdl", "traffic.abl", "--display=headless", "--keys=probe.keys"}), 0) << out << err;
  const std::string shot = read_bytes(dir / "probe.txt");
  // The probe table's first rows follow the declarations: clk, rst, req, s1, s0, red, ...
  size_t at = 0;
  for (const char* name : {"clk", "rst", "req", "s1", "s0", "red", "amber", "green", "walk"}) {
    at = shot.find(std::string(" ") + name + " ", at);
    ASSERT_NE(at, std::string::npos) << name << "\n" << shot;
  }
}

}  // namespace
}  // namespace velna
