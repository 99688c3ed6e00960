// The device step in whole program runs: designs that cannot go into the part are refused with
// one line per reason and no file written; the options' own errors; and what a fitting run
// writes and prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell.h"

#include "../support/files.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

struct DeviceRun : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() / ("velna_device_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The program in dir with the arguments; standard output and error in out.txt and err.txt.
  int run(const std::vector<std::string>& args) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      fs::current_path(dir);
      std::freopen("out.txt", "w", stdout);
      std::freopen("err.txt", "w", stderr);
      std::freopen("/dev/null", "r", stdin);
      std::vector<const char*> argv{"zuvurud"};
      for (const std::string& a : args) argv.push_back(a.c_str());
      const int code = run_program(static_cast<int>(argv.size()), argv.data());
      std::fflush(nullptr);
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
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
      {"an output read back from a pin without feedback",
       "a pin 2 ; b pin 1 ; y pin 12 ; z pin 15 ; w pin 16 ;\nequations\nw = z & a ;\nz = y & b ;\ny = a ;\nend\n",
       "GAL16V8",
       "zuvurud: y (pin 12) is read by z, but a GAL16V8 in complex mode has no feedback from pin 12\n"},
      {"a registered equation reading a combinational output",
       "a pin 2 ; q pin 14 ; y pin 15 ;\nequations\nq := y ;\ny = a ;\nend\n", "GAL22V10",
       "zuvurud: q reads the combinational output y in its registered equation: the part clocks in y as the "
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
