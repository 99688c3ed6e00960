// A whole session on the result screens from the top menu, as a user would have it: a compiled
// design, the start-up tables, "4" with input edits, a clock line, MEM SIM, a fault, two block
// files and a reload, test vectors, then "3" with the bit view and another run. The history, the
// window, the files and the picture are checked, and the files go through the batch run again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../result/screen_fixture.h"
#include "../support/files.h"
#include "compiler/compiler.h"
#include "screens/setup/startup_tables.h"
#include "shell/batch.h"
#include "shell/top_menu.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::colour_at;
using testing::ScriptedKeys;
using testing::text_at;

constexpr const char* kDesign =
    "module cpu\n"
    "clk pin 1 ;\n"
    "a pin 2 ;\n"
    "b pin 3 ;\n"
    "q pin 14 ;\n"
    "y pin 15 ;\n"
    "equations\n"
    "q := a & !q # !a & q ;\n"
    "y = a & b ;\n"
    "end\n";

class ResultSession : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("velna_result_session_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    std::ofstream("cpu.abl") << kDesign;
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  static void compile(Core& core, Design& design) {
    core.cap = Capacities{};
    size_and_allocate(core);
    compile_until_complete(core, design, {"cpu.abl"});
  }
  // The batch run's exit code for --sim=FILE --check.
  static int check_file(const std::string& file) {
    Core core(65535);
    CaptureConsole out;
    NoKeyboard none;
    core.console = &out;
    core.keyboard = &none;
    Design design;
    compile(core, design);
    PortOptions o;
    o.sim = file;
    o.check = true;
    const int code = run_batch(core, design, o);
    EXPECT_NE(out.text.find("check: 0 mismatches in 800 compared values"), std::string::npos) << out.text;
    free_all_tables(core);
    return code;
  }
  fs::path saved_, dir_;
};

TEST_F(ResultSession, WaveThenBinaryFromTheTopMenu) {
  Core core(65535);
  CaptureConsole out;
  core.console = &out;
  Design design;
  compile(core, design);
  ScreenSession s(core, design);
  s.marks.clear();
  post_compile_init(core, s.marks);
  build_default_probe_table(core, design, s.result);
  set_signal_kinds(core, design);
  set_tex_defaults(s.tex);
  core.console = &s.console;
  core.screen = &s.screen;
  std::string error;
  ASSERT_TRUE(load_font(error)) << error;
  // Probe rows clk, a, b, q, y; the cursor starts on line 4.
  ScriptedKeys keys(s.screen,
                    "4 Up Up Up Tab H H L H H H L L H "  // a = 1 1 0 1 1 1 0 0 1
                    "Up F1 Down F8 "                       // clk as a clock line, MEM SIM
                    "Down Down Left Left F7 shot:wave "    // a fault on q at vector 7 (high)
                    "F11 shot:saved Space F11 Space F12 shot:reloaded "
                    "F10 a v \"vec.tv\" Enter . "
                    "3 Tab Tab shot:binary F8 shot:rerun .");  // then the end of the keys, tables kept
  core.keyboard = &keys;
  draw_title(s);
  EXPECT_THROW(top_menu(s), EndOfInput);

  // The history after the visit: inputs as edited, the clock line, outputs of the runs.
  auto h = [&](uint32_t signal, uint32_t v) { return history_byte(core, signal, v); };
  const uint32_t clk = 0, a = 1, q = 3;
  const int a_levels[] = {1, 1, 0, 1, 1, 1, 0, 0, 1};
  for (int v = 0; v < 9; ++v) EXPECT_EQ(h(a, v) & kValueCode, a_levels[v]) << v;
  for (uint32_t v = 9; v < 400; ++v) ASSERT_EQ(h(a, v), 0) << v;
  for (uint32_t v = 0; v < kHistoryRow; ++v) ASSERT_EQ(h(clk, v), 2) << v;
  EXPECT_EQ(h(q, 7) & kFaultBit, kFaultBit);
  EXPECT_EQ(s.result.fault_count, 1);
  // The binary screen rebuilt the window of the lines it showed: vectors 0..69 of each signal.
  for (uint32_t r = 0; r < 5; ++r)
    for (uint32_t j = 0; j < 70; ++j) ASSERT_EQ(read_byte(core, kProbeWindow, 110 * r + j), h(r, j)) << r << "," << j;
  EXPECT_EQ(s.result.first_vector, 0);
  EXPECT_EQ(s.result.first_probe_row, 0);

  // The wave screen after the run and the fault (line 1 is a, line 3 is q).
  const VirtualScreen& wave = keys.shots.at("wave");
  EXPECT_EQ(wave.get_pixel(100, 27), 15);  // a: rising edge of cell 0
  EXPECT_EQ(wave.get_pixel(105, 22), 2);   // high level
  EXPECT_EQ(wave.get_pixel(125, 32), 10);  // low level of cell 2
  EXPECT_EQ(wave.get_pixel(175, 59), 9);   // q: the fault triangle's middle line at vector 7
  EXPECT_EQ(wave.get_pixel(172, 64), 9);   // and its base
  EXPECT_EQ(text_at(wave, 1, 26, 12), "FAULT   1   ");
  EXPECT_EQ(text_at(wave, 1, 30, 17), "<  7><  0> cpu.0 ");
  EXPECT_EQ(text_at(keys.shots.at("saved"), 1, 30, 42), "入力信号をｾｯﾄして F8 でｼﾐｭﾚ-ｼｮﾝして下さい ");
  EXPECT_EQ(text_at(keys.shots.at("reloaded"), 1, 30, 17), "<  7><  1> cpu.1 ");

  // Block files: every declared signal, 400 vector lines; the first run's outputs.
  for (const char* name : {"cpu.0", "cpu.1"}) {
    const std::string text = testing::read_bytes(name);
    EXPECT_NE(text.find(testing::crlf("([clk,a,b] -> [q,y])\n")), std::string::npos) << name;
    size_t lines = 0;
    for (size_t p = 0; (p = text.find("] ; \" ", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 400u) << name;
    EXPECT_NE(text.find(testing::crlf("[c,1,0] -> [1,0] ; \" 0\n[c,1,0] -> [0,0] ; \" 1\n")), std::string::npos) << name;
  }
  EXPECT_FALSE(fs::exists("cpu.2"));
  ASSERT_TRUE(fs::exists("vec.tv"));

  // The binary screen in mode 2 before its run: characters and kind colours, the fault frame.
  const VirtualScreen& bin = keys.shots.at("binary");
  EXPECT_EQ(text_at(bin, 1, 3, 18), "  2 a    110111001");
  EXPECT_EQ(colour_at(bin, 10, 3), 15);
  EXPECT_EQ(colour_at(bin, 12, 3), 8);
  EXPECT_EQ(text_at(bin, 10, 2, 3), "ccc");
  EXPECT_EQ(colour_at(bin, 10, 2), 4);
  EXPECT_EQ(text_at(bin, 10, 5, 9), "100101110");
  EXPECT_EQ(colour_at(bin, 10, 5), 9);
  EXPECT_EQ(colour_at(bin, 11, 5), 1);
  EXPECT_EQ(colour_at(bin, 10, 6), 2);       // y, combinational, low
  EXPECT_EQ(bin.get_pixel(73 + 56, 65), 11);  // the fault frame on q at vector 7
  EXPECT_EQ(bin.palette_register(0).blue, 53);
  // Mode 2 on line 0, column 0: the column byte is clk a b q y = 0 1 0 1 0 after three zeros.
  EXPECT_EQ(text_at(bin, 40, 27, 8), "00001010");
  // The binary screen's own run: its characters follow the new history.
  const VirtualScreen& rerun = keys.shots.at("rerun");
  for (int j = 0; j < 70; ++j) {
    ASSERT_EQ(text_at(rerun, 10 + j, 5, 1), (h(q, static_cast<uint32_t>(j)) & 1) ? "1" : "0") << j;
  }

  // The files pass the batch run's check on the same design.
  EXPECT_EQ(check_file("cpu.0"), 0);
  EXPECT_EQ(check_file("vec.tv"), 0);
}

}  // namespace
}  // namespace velna
