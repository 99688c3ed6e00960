// The device step in whole program runs: designs that cannot go into the part are refused with
// one line per reason and no file written; the options' own errors; and what a fitting run
// writes and prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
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

struct DeviceRun : testing::FolderTest {
  DeviceRun() : FolderTest("device") {}

  // The program in dir with the arguments; standard output and error in out.txt and err.txt.
  int run(const std::vector<std::string>& args) { return testing::run_in_child(dir, args); }
  std::string err() const { return read_bytes(dir / "err.txt"); }
  std::string out() const { return read_bytes(dir / "out.txt"); }
};

// Terms "!r & a & b # !r & a & !b # ..." of n products.
std::string terms(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::string(k ? " # " : "") + "!r & a" + (k % 2 ? " & b" : " & !b") + (k % 4 > 1 ? " & c" : "");
  return s;
}

// n inputs i0.. that one register reads, without pin numbers.
std::string many_inputs(int n) {
  std::string pins, product;
  for (int i = 0; i < n; ++i) {
    pins += "i" + std::to_string(i) + " pin ;\n";
    product += std::string(i ? " & " : "") + "i" + std::to_string(i);
  }
  return pins + "q pin ;\nequations\nq := " + product + " ;\nend\n";
}

TEST_F(DeviceRun, DesignsThatDoNotFitAreRefusedWithTheirReasons) {
  struct Case {
    const char* what;
    std::string design;
    const char* device;
    std::string reasons;  // standard error, every line
  } cases[] = {
      {"too many product terms",
       "r pin 2 ; a pin 3 ; b pin 4 ; c pin 5 ; q1 pin 15 ;\nequations\nq1 := " + terms(9) + " ;\nend\n", "GAL16V8",
       "zuvurud: q1 needs 9 product terms, pin 15 has 8 (GAL16V8 in registered mode)\n"},
      {"too many product terms for any output",
       "r pin ; a pin ; b pin ; c pin ; y pin ;\nequations\ny = " + terms(17) + " ;\nend\n", "GAL22V10",
       "zuvurud: y needs 17 product terms, no free output pin of a GAL22V10 has more than 16\n"},
      {"too many outputs",
       "a pin ; y0 pin ; y1 pin ; y2 pin ; y3 pin ; y4 pin ; y5 pin ; y6 pin ; y7 pin ; y8 pin ;\nequations\n"
       "y0 = a ;\ny1 = a ;\ny2 = a ;\ny3 = a ;\ny4 = a ;\ny5 = a ;\ny6 = a ;\ny7 = a ;\ny8 = a ;\nend\n",
       "GAL16V8", "zuvurud: y8 has no free pin: the 8 output pins of a GAL16V8 in simple mode are taken\n"},
      {"too many inputs", many_inputs(16), "GAL16V8",
       "zuvurud: i15 has no free pin: every pin that a GAL16V8 in registered mode reads is taken\n"},
      {"a data input on the clock pin", "rst pin 1 ; q pin 14 ;\nequations\nq := !rst & !q ;\nend\n", "GAL16V8",
       "zuvurud: rst is on pin 1, the clock of a registered GAL16V8\n"},
      {"a data input on the clock pin of a GAL22V10", "rst pin 1 ; q pin 14 ;\nequations\nq := !rst & !q ;\nend\n",
       "GAL22V10", "zuvurud: rst is on pin 1, the clock of a GAL22V10 with registered outputs\n"},
      {"a data input on pin 11 of a registered GAL16V8", "en pin 11 ; q pin 14 ;\nequations\nq := en & !q ;\nend\n",
       "GAL16V8", "zuvurud: en is on pin 11, the output enable of a registered GAL16V8\n"},
      {"an output on an input-only pin", "a pin 2 ; y pin 5 ;\nequations\ny = a ;\nend\n", "GAL16V8",
       "zuvurud: y is on pin 5, an input-only pin of a GAL16V8\n"},
      {"an output on an input-only pin of a GAL22V10", "a pin 2 ; y pin 13 ;\nequations\ny = a ;\nend\n", "GAL22V10",
       "zuvurud: y is on pin 13, an input-only pin of a GAL22V10\n"},
      {"two signals on one pin", "a pin 3 ; b pin 3 ; y pin 15 ;\nequations\ny = a & b ;\nend\n", "GAL16V8",
       "zuvurud: a and b are both on pin 3\n"},
      {"the ground pin and a pin the part lacks", "a pin 12 ; y pin 25 ;\nequations\ny = a ;\nend\n", "GAL22V10",
       "zuvurud: a is on pin 12, the ground pin of a GAL22V10\nzuvurud: y is on pin 25, a GAL22V10 has pins 1 to 24\n"},
      {"pin 0", "a pin 0 ; y pin 15 ;\nequations\ny = a ;\nend\n", "GAL16V8",
       "zuvurud: a is on pin 0, a GAL16V8 has pins 1 to 20\n"},
      {"an output read back from a pin without feedback",
       "a pin 2 ; b pin 1 ; y pin 12 ; z pin 15 ; w pin 16 ;\nequations\nw = z & a ;\nz = y & b ;\ny = a ;\nend\n",
       "GAL16V8",
       "zuvurud: y (pin 12) is read by z, but a GAL16V8 in complex mode has no feedback from pin 12\n"},
      {"a registered equation reading a combinational output",
       "a pin 2 ; q pin 14 ; y pin 15 ;\nequations\nq := y ;\ny = a ;\nend\n", "GAL22V10",
       "zuvurud: q (pin 14) reads the combinational output y (pin 15) in its registered equation: the part clocks in y as the "
       "same vector's inputs make it, the simulation its level of the vector before\n"},
      {"neither part, for auto", "a pin 24 ; y pin 15 ;\nequations\ny = a ;\nend\n", "auto",
       "zuvurud: GAL16V8: a is on pin 24, a GAL16V8 has pins 1 to 20\n"
       "zuvurud: GAL22V10: a is on pin 24, the supply pin of a GAL22V10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir / "d.abl", c.design);
    EXPECT_EQ(run({"d.abl", std::string("--device=") + c.device, "--jedec=d.jed", "--fit-report=d.fit", "--out=d.blk"}), 1);
    EXPECT_EQ(err(), c.reasons);
    for (const char* name : {"d.jed", "d.fit", "d.blk"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_EQ(out().find("fit:"), std::string::npos);
  }
}

}  // namespace
}  // namespace velna

namespace velna {
namespace {

// A stimulus of n vectors for the inputs named, the first named input (the reset) high in the
// first vector and seldom after, the others random, now and then x.
std::string stimulus(const std::vector<std::string>& inputs, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string t = "test_vectors\n([";
  for (size_t i = 0; i < inputs.size(); ++i) t += (i ? "," : "") + inputs[i];
  t += "] -> [])\n";
  for (int v = 0; v < n; ++v) {
    t += "[";
    for (size_t i = 0; i < inputs.size(); ++i) {
      const char* level = i == 0 ? (v == 0 || rng() % 30 == 0 ? "1" : "0") : rng() % 16 == 0 ? "x" : rng() % 2 ? "1" : "0";
      t += std::string(i ? "," : "") + level;
    }
    t += "] -> [] ;\n";
  }
  return t + "end\n";
}

// The block file of a run of the JEDEC file on the part is the simulator's own, byte for byte,
// over several blocks; and the expected outputs check against the part as against the simulator.
TEST_F(DeviceRun, JedecSimWritesTheSimulatorsBlockFile) {
  struct Case {
    const char* example;
    const char* device;
    std::vector<std::string> inputs;  // the reset first
  } cases[] = {
      {"count4", "GAL16V8", {"rst", "en", "clk"}},
      {"seg7", "GAL16V8", {"bl", "d0", "d1", "d2", "d3"}},
      {"updown", "GAL22V10", {"rst", "ld", "up", "en", "d0", "d1", "d2", "d3"}},
      {"fsm", "auto", {"rst", "go"}},  // with --pins=auto: rst is on pin 1 as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    const std::string abl = std::string(c.example) + ".abl";
    for (const std::string& f : {abl, std::string("std.lib")})
      fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f, fs::copy_options::overwrite_existing);
    write_bytes(dir / "s.tv", stimulus(c.inputs, 1000, 5));
    const std::string device = std::string("--device=") + c.device;
    ASSERT_EQ(run({abl, device, "--pins=auto", "--jedec=d.jed"}), 0) << err();
    ASSERT_EQ(run({abl, "--sim=s.tv", "--out=sim.blk"}), 0) << err();
    ASSERT_EQ(run({abl, device, "--pins=auto", "--jedec-sim=d.jed", "--sim=s.tv", "--out=part.blk"}), 0) << err();
    EXPECT_EQ(err(), "");
    EXPECT_NE(out().find("simulated 1000 vectors in 3 blocks on the "), std::string::npos) << out();
    EXPECT_TRUE(read_bytes(dir / "sim.blk") == read_bytes(dir / "part.blk"));
    // The design's own vectors, expected outputs included, checked on the part.
    ASSERT_EQ(run({abl, device, "--pins=auto", "--jedec-sim=d.jed", "--sim=" + abl, "--check"}), 0) << err() << out();
    EXPECT_NE(out().find("check: 0 mismatches"), std::string::npos) << out();
  }
}

TEST_F(DeviceRun, OptionErrors) {
  for (const char* f : {"count4.abl", "updown.abl", "std.lib"})
    fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
  ASSERT_EQ(run({"updown.abl", "--device=GAL22V10", "--jedec=u.jed"}), 0) << err();
  ASSERT_EQ(run({"count4.abl", "--device=GAL16V8", "--jedec=c.jed", "--fit-report=c.fit"}), 0) << err();
  EXPECT_NE(out().find("JEDEC file: c.jed\nfit report: c.fit\n"), std::string::npos) << out();
  EXPECT_EQ(out().find("simulated"), std::string::npos) << "no simulation without its options";
  write_bytes(dir / "c.tv", "test_vectors\n([rst,en] -> [])\n[1,0] -> [] ;\n[0,c] -> [] ;\nend\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"count4.abl", "--jedec=x.jed"}, "zuvurud: --jedec needs --device=NAME (GAL16V8, GAL22V10 or auto)\n"},
      {{"count4.abl", "--device=GAL20V8"}, "zuvurud: --device takes GAL16V8, GAL22V10 (or ATF16V8B, ATF22V10C) or auto, not GAL20V8\n"},
      {{"count4.abl", "--device=GAL16V8", "--pins=mine"}, "zuvurud: --pins takes auto (the fitter places every signal), not mine\n"},
      {{"count4.abl", "--device=GAL16V8", "--jedec-sim=u.jed"}, "zuvurud: u.jed: QF5892 is a GAL22V10 fuse map, not a GAL16V8\n"},
      {{"count4.abl", "--device=GAL16V8", "--jedec-sim=none.jed"}, "zuvurud: cannot read none.jed: No such file or directory\n"},
      {{"count4.abl", "--device=GAL16V8", "--jedec-sim=c.jed", "--fault=q0@3"},
       "zuvurud: --fault cannot be used with --jedec-sim: a part has no faults to set\n"},
      {{"count4.abl", "--device=GAL16V8", "--jedec-sim=c.jed", "--sim=c.tv"},
       "zuvurud: --jedec-sim: en is c (a clock level) at vector 1: a pin takes 0 or 1 (x counts as 1)\n"},
      {{"count4.abl", "--device=GAL16V8", "--jedec-sim=c.jed", "--jedec=c.jed"},
       "zuvurud: --jedec=c.jed would replace the input file c.jed\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.args.back();
    EXPECT_EQ(err(), c.message) << c.args.back();
  }
}

}  // namespace
}  // namespace velna

namespace velna {
namespace {

// From an ABEL-HDL file to a part: each ABEL-HDL example fits a GAL16V8 with its pins as
// written, and its own test vectors pass on the part the JEDEC file programs, as in the
// simulator; a .CLK on another pin than the parts' clock is refused once a device is named.
TEST_F(DeviceRun, AbelHdlExamplesGoToThePartAsWritten) {
  for (const char* example : {"count4", "traffic", "bcd7"}) {
    SCOPED_TRACE(example);
    const std::string abl = std::string(example) + ".abl";
    fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / "hdl" / abl, dir / abl, fs::copy_options::overwrite_existing);
    ASSERT_EQ(run({"--hdl", abl, "--device=GAL16V8", "--jedec=d.jed", "--sim=" + abl, "--check"}), 0) << err() << out();
    EXPECT_NE(out().find("check: 0 mismatches"), std::string::npos) << out();
    ASSERT_EQ(run({"--hdl", abl, "--device=GAL16V8", "--jedec-sim=d.jed", "--sim=" + abl, "--check"}), 0) << err() << out();
    EXPECT_NE(out().find("on the GAL16V8 that d.jed programs"), std::string::npos) << out();
    EXPECT_NE(out().find("check: 0 mismatches"), std::string::npos) << out();
  }
  write_bytes(dir / "late.abl",
              "MODULE late\nck PIN 2;\nq PIN 14 ISTYPE 'REG';\nEQUATIONS\nq.CLK = ck;\nq := !q;\nEND\n");
  EXPECT_EQ(run({"--hdl", "late.abl", "--device=GAL16V8", "--jedec=l.jed"}), 1);
  EXPECT_NE(err().find("late.abl:"), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir / "l.jed"));
}

}  // namespace
}  // namespace velna
