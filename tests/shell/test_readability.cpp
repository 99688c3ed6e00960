// Every screen of a session must stay readable: the bundled sequencer compiled, the help overlay
// visited first (its blue text background once leaked into every later screen), then each
// screen, its help pages and modes, with CHECK off and on. No written text cell may show its
// characters in the colour of its own background.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../result/screen_fixture.h"
#include "../support/temp_folder.h"
#include "compiler/compiler.h"
#include "screens/setup/startup_tables.h"
#include "shell/top_menu.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedKeys;

// The walk: each shot is a screen as the user sees it while it waits for the next key.
constexpr const char* kWalk =
    "? shot:overlay Space shot:title "
    "1 shot:probe ? shot:probe_keys Space End shot:probe_help Space shot:probe_again . "
    "2 shot:mark End shot:mark_help Space / shot:mark_mode End shot:condition_help Space / . "
    "3 shot:binary Tab shot:binary_input Tab shot:binary_bits Tab shot:binary_column Tab shot:binary_plain "
    "End shot:binary_help1 Space shot:binary_help2 Space shot:binary_again F8 shot:binary_run . "
    "4 shot:wave F8 shot:wave_run BS shot:wave_mark F7 F7 shot:wave_fault End shot:wave_legend End "
    "shot:wave_help1 Space shot:wave_help2 Space shot:wave_help3 Space shot:wave_help4 Space shot:wave_again . "
    "C shot:palette Q shot:title_after_palette "
    "T shot:tex x "
    "M shot:memory Space shot:title_end";

class Readability : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (const char* f : {"fsm.abl", "std.lib"})
      fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, folder_.path / f);
    fs::current_path(folder_.path);
  }
  void TearDown() override { fs::current_path(saved_); }
  const fs::path saved_ = fs::current_path();
  testing::TempFolder folder_{"readability"};
};

TEST_P(Readability, NoTextCellInTheColourOfItsBackground) {
  Core core(65535);
  CaptureConsole out;
  QueueKeyboard none;
  core.console = &out;
  core.keyboard = &none;
  Design design;
  size_and_allocate(core);
  compile_until_complete(core, design, {"fsm.abl"});
  core.stimulus_file_name = "fsm.abl";
  ScreenSession s(core, design);
  s.marks.clear();
  post_compile_init(core, s.marks);
  build_default_probe_table(core, design, s.result);
  set_signal_kinds(core, design);
  set_tex_defaults(s.tex);
  s.source_label = "fsm.abl";
  core.console = &s.console;
  core.screen = &s.screen;
  core.check_on = static_cast<int16_t>(GetParam());
  std::string error;
  ASSERT_TRUE(load_font(error)) << error;
  s.screen.set_rgb_palette(0, 0, 12, 0);
  s.screen.set_rgb_palette(8, 16, 16, 16);

  ScriptedKeys keys(s.screen, kWalk);
  core.keyboard = &keys;
  draw_title(s);
  EXPECT_THROW(top_menu(s), EndOfInput);
  ASSERT_TRUE(keys.shots.count("title_end")) << "the walk stopped early";

  for (const auto& [name, v] : keys.shots) {
    int written = 0;
    for (int row = 1; row <= kTextRows; ++row)
      for (int column = 1; column <= kTextColumns; ++column) {
        const TextCell& c = v.cell(column, row);
        if (c.byte == ' ' || c.part == 2) continue;
        // The palette editor's samples, no label: row 12 + i shows colour i itself, so colour 0
        // is on colour 0 there.
        if (name == "palette" && column >= 40 && row >= 12 && row < 28) continue;
        ++written;
        // As shown, not only as indices: two palette entries may hold the same colour.
        EXPECT_NE(v.colour_rgb(c.colour), v.colour_rgb(c.background))
            << name << ": \"" << v.text_row_utf8(row) << "\" column " << column << " row " << row << " colour "
            << int{c.colour} << " on " << int{c.background};
      }
    EXPECT_GT(written, 0) << name;
  }
  // Two screens the Part draws in whatever colour was left selected: in white on colour 0.
  for (const char* name : {"tex", "memory"}) {
    const VirtualScreen& v = keys.shots.at(name);
    EXPECT_EQ(v.cell(1, 1).colour, 15) << name;
    EXPECT_EQ(v.cell(1, 1).background, 0) << name;
  }
  // The binary screen's texts in colour 1 (ruler, legend keys) are on colour 0, not on blue.
  const VirtualScreen& b = keys.shots.at("binary");
  EXPECT_EQ(b.cell(10, 1).colour, 1);
  EXPECT_EQ(b.cell(10, 1).background, 0);
  EXPECT_EQ(b.cell(1, 28).colour, 1);
  EXPECT_EQ(b.cell(1, 28).background, 0);
}

INSTANTIATE_TEST_SUITE_P(Check, Readability, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("CheckOn") : std::string("CheckOff"); });

}  // namespace
}  // namespace velna
