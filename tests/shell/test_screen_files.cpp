// The files the screens write and read, in whole runs of the program on the headless display:
// a name that is an input of the run is refused and the input stays byte for byte; a table or
// block file loaded in the run may be saved again by its own screen; a FIFO or a device is
// refused without waiting on it; a write that fails keeps the old file and says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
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

constexpr const char* kDesign =
    "clk pin 1 ;\na pin 2 ;\nb pin 3 ;\nq pin 14 ;\ny pin 15 ;\n"
    "equations\nq := a & !q # !a & q ;\nand2(a, b, y) ;\nend\n";
constexpr const char* kStimulus = "test_vectors\n([clk,a,b] -> [q,y])\n[c,1,0] -> [1,0] ;\n[c,1,1] -> [0,1] ;\n";

struct ScreenFiles : testing::FolderTest {
  ScreenFiles() : FolderTest("screen_files") {}

  void SetUp() override {
    fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / "std.lib", dir / "std.lib");
    write_bytes(dir / "cpu.abl", kDesign);
    write_bytes(dir / "cpu.res", "cpu.abl\n");
    write_bytes(dir / "s.tv", kStimulus);
    write_bytes(dir / "cnt.0", kDesign);
    write_bytes(dir / "cnt.1", "cnt.0\n");
    write_bytes(dir / "plain.abl", "a pin 2 ;\nq pin 14 ;\nequations\nq := a ;\nend\n");  // no macro call
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  }

  // The program in dir on the headless display with the key script `keys` (in keys.txt);
  // `file_limit` bytes, when given, is the largest file it may write. Returns the exit code.
  int run(std::vector<std::string> args, const std::string& keys, long file_limit = 0) {
    write_bytes(dir / "keys.txt", keys);
    args.push_back("--display=headless");
    args.push_back("--keys=keys.txt");
    return testing::run_in_child(dir, args, {.out = "/dev/null", .err = "err.log", .env = {}, .file_limit = file_limit});
  }
  // Every regular file of dir and its bytes.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files[e.path().filename().string()] = read_bytes(e.path());
    return files;
  }
  // Row `number` (from 1) of the text shot `name`, without its trailing blanks.
  std::string row(const std::string& name, int number) const {
    const std::string text = read_bytes(dir / name);
    size_t at = 0;
    for (int r = 1; r < number && at < text.size(); ++r) at = text.find('\n', at) + 1;
    if (at == 0 && number > 1) return {};
    std::string line = text.substr(at, text.find('\n', at) - at);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
};

TEST_F(ScreenFiles, NoScreenWriteReplacesAnInputOfTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* keys;
    std::vector<std::pair<int, std::string>> told;  // rows of told.txt
  } cases[] = {
      {"F10 [v] over the design", {"@cpu.res"}, "Enter 4 F10 a v \"cpu.abl\" Enter shot:told.txt Space . Q",
       {{1, "write open error !!"}, {2, "cpu.abl: an input file of this run"}}},
      {"F10 [t] over the macro library", {"@cpu.res"}, "Enter 4 F10 a t \"std.lib\" Enter shot:told.txt Space . Q",
       {{1, "write open error !!"}, {2, "std.lib: an input file of this run"}}},
      {"F10 [t] over the macro library of a design without macro calls", {"plain.abl"},
       "Enter 4 F10 a t \"std.lib\" Enter shot:told.txt Space . Q",
       {{1, "write open error !!"}, {2, "std.lib: an input file of this run"}}},
      {"the binary screen's F10 over the stimulus", {"@cpu.res"},
       "Enter 3 F9 \"s.tv\" Enter F10 a \"s.tv\" Enter shot:told.txt Space . Q",
       {{1, "write open error !!"}, {2, "s.tv: an input file of this run"}}},
      {"probe '>' over the design", {"@cpu.res"}, "Enter 1 > \"cpu.abl\" Enter shot:told.txt Space . Q",
       {{29, "write error: cpu.abl: an input file of this run"}}},
      {"mark '>' over the response file", {"@cpu.res"}, "Enter 2 > \"cpu.res\" Enter shot:told.txt Space . Q",
       {{29, "write error: cpu.res: an input file of this run"}}},
      {"F11 over the design and the response file", {"@cnt.1"},
       "Enter 4 F11 shot:told.txt Space Space F11 shot:again.txt Space Space . Q",
       {{1, "write open error !!"}, {2, "cnt.0: an input file of this run"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = contents();
    EXPECT_EQ(run(c.args, c.keys), 0) << read_bytes(dir / "err.log");
    for (const auto& [number, text] : c.told) EXPECT_EQ(row("told.txt", number), text) << number;
    auto after = contents();
    for (const auto& [name, bytes] : before) {
      if (name != "keys.txt" && name != "told.txt" && name.find(".tmp") == std::string::npos) {
        EXPECT_EQ(after[name], bytes) << name;
      }
    }
    for (const auto& [name, bytes] : after) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  EXPECT_EQ(row("again.txt", 2), "cnt.1: an input file of this run");
}

TEST_F(ScreenFiles, ATableOrBlockFileLoadedInTheRunIsSavedAgainByItsOwnScreen) {
  EXPECT_EQ(run({"cpu.abl"}, "Enter 1 > \"t.prb\" Enter < \"t.prb\" Enter > \"t.prb\" Enter shot:probe.txt . "
                             "2 > \"t.mrk\" Enter < \"t.mrk\" Enter > \"t.mrk\" Enter shot:mark.txt . "
                             "4 F11 Space F12 F11 shot:block.txt Space . Q"),
            0)
      << read_bytes(dir / "err.log");
  EXPECT_EQ(row("probe.txt", 29).find("error"), std::string::npos) << row("probe.txt", 29);
  EXPECT_EQ(row("mark.txt", 29).find("error"), std::string::npos) << row("mark.txt", 29);
  EXPECT_EQ(row("block.txt", 30).rfind("入力信号をｾｯﾄして F8 でｼﾐｭﾚ-ｼｮﾝして下さい ", 0), 0u);
  EXPECT_EQ(read_bytes(dir / "t.prb").rfind("clk a b q y * ", 0), 0u);
  const std::string block = read_bytes(dir / "cpu.0");
  EXPECT_EQ(block.substr(block.size() - 7), "\r\nend\r\n");
}

// The screens type Shift-JIS; the file gets the name the user typed, in the locale's encoding
// (UTF-8), and '<' finds the file that --probe finds.
TEST_F(ScreenFiles, ANameTypedOnAScreenIsTheNameOfTheFile) {
  write_bytes(dir / "い.prb", "y q ");
  EXPECT_EQ(run({"cpu.abl"}, "Enter 1 > \"あ.prb\" Enter < \"い.prb\" Enter > \"う.prb\" Enter . Q"), 0)
      << read_bytes(dir / "err.log");
  EXPECT_TRUE(fs::exists(dir / "あ.prb"));
  EXPECT_EQ(read_bytes(dir / "う.prb").rfind("y q * ", 0), 0u);
}

TEST_F(ScreenFiles, AFifoOrADeviceIsRefusedWithoutWaitingOnIt) {
  EXPECT_EQ(run({"cpu.abl"}, "Enter 1 < \"fifo\" Enter shot:probe.txt Space > \"fifo\" Enter shot:save.txt Space . "
                             "2 < \"/dev/zero\" Enter shot:mark.txt Space . "
                             "4 F9 \"fifo\" Enter shot:sim.txt Space F10 a v \"fifo\" Enter shot:out.txt Space "
                             "F12 shot:load.txt Space . Q"),
            0)
      << read_bytes(dir / "err.log");
  EXPECT_EQ(row("probe.txt", 29), "cannot read fifo: not a regular file");
  EXPECT_EQ(row("save.txt", 29), "write error: fifo: not a regular file");
  EXPECT_EQ(row("mark.txt", 29), "cannot read /dev/zero: not a regular file");
  EXPECT_EQ(row("sim.txt", 29), "cannot read fifo: not a regular file");
  EXPECT_EQ(row("out.txt", 2), "fifo: not a regular file");
  EXPECT_EQ(row("load.txt", 1), "read open err !!");
  EXPECT_EQ(row("load.txt", 2), "cannot read cpu.0: no such file");
}

// With files limited to 3000 bytes (as on a full disk; a text shot is smaller, and 1600 inputs
// make the probe table file larger): each write fails after its file was created, says so, and
// leaves the old file as it was.
TEST_F(ScreenFiles, AWriteThatFailsSaysSoAndKeepsTheOldFile) {
  const std::string old = "old\n";
  for (const char* name : {"v.tv", "cpu.0", "t.prb", "t.mrk"}) write_bytes(dir / name, old);
  EXPECT_EQ(run({"cpu.abl", "-i1600"},
                "Enter 4 F10 a v \"v.tv\" Enter shot:v.txt Space F11 shot:block.txt Space Space . "
                "1 > \"t.prb\" Enter shot:probe.txt Space . 2 > \"t.mrk\" Enter shot:mark.txt Space . Q",
                3000),
            0)
      << read_bytes(dir / "err.log");
  EXPECT_EQ(row("v.txt", 1), "write error !!");
  EXPECT_EQ(row("v.txt", 2), "v.tv: file too large");
  EXPECT_EQ(row("block.txt", 1), "write error !!");
  EXPECT_EQ(row("probe.txt", 29), "write error: t.prb: file too large");
  EXPECT_EQ(row("mark.txt", 29), "write error: t.mrk: file too large");
  for (const char* name : {"v.tv", "cpu.0", "t.prb", "t.mrk"}) EXPECT_EQ(read_bytes(dir / name), old) << name;
  for (const auto& [name, bytes] : contents()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(ScreenFiles, AShotNeverReplacesAnInputAndEndsTheRunInstead) {
  const std::string keys = "Enter shot:keys.txt Q";
  EXPECT_EQ(run({"cpu.abl"}, keys), 1);
  EXPECT_EQ(read_bytes(dir / "keys.txt"), keys);
  EXPECT_NE(read_bytes(dir / "err.log").find("zuvurud: cannot write screenshot keys.txt: an input file of this run"),
            std::string::npos)
      << read_bytes(dir / "err.log");
}

}  // namespace
}  // namespace velna
