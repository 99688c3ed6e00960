// The wave screen driven by key scripts, read back from the text cells and the pixels: the
// layout, level edits with INPUT on and off, clock cells, runs and faults, the scrolling limits,
// the MARK switch, the block files, the key legend page and the F10 choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../support/files.h"
#include "export/tex_writer.h"
#include "screen_fixture.h"
#include "screens/result/block_files.h"

namespace velna::testing {
namespace {

namespace fs = std::filesystem;
using F = ScreenFixture;

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key + " ";
  return s;
}

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / ("velna_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& file) const { return (path / file).string(); }
};

TEST(WaveScreen, LayoutOfNamesKindsValuesLabelsAndCursor) {
  ScreenFixture f;
  for (uint32_t v = 0; v < kHistoryRow; ++v) {
    f.h(F::kA, v) = static_cast<uint8_t>(v % 2);
    f.h(F::kClk, v) = 2;
  }
  f.h(F::kQ, 0) = 1;
  f.h(F::kY, 0) = 3;
  auto keys = f.wave("shot:entry .");
  const VirtualScreen& s = keys.shots.at("entry");
  struct Text {
    int column, row;
    const char* text;
    int colour;
  } texts[] = {
      {1, 1, " 1", 3},        {3, 1, "         a", 15}, {78, 1, "i", 12},          {79, 1, "0", 2},
      {78, 3, "i", 12},       {79, 3, "c", 4},         {78, 4, "s", 5},           {79, 4, "1", 14},
      {78, 5, "o", 9},        {79, 5, "x", 5},         {1, 6, " 6          ", 3}, {78, 6, "  ", -1},
      {1, 26, "FAULT   ", 2}, {9, 26, "0   ", 12},     {1, 27, "INPUT OFF ", 1},  {1, 28, "MARK  OFF ", 1},
      {1, 29, "[end]", 14},   {6, 29, "HELP", 2},      {1, 30, "<  0><  0> cpu.0 ", 13},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(text_at(s, t.column, t.row, static_cast<int>(std::string(t.text).size())), t.text) << t.text;
    if (t.colour >= 0) {
      EXPECT_EQ(colour_at(s, t.column, t.row), t.colour) << t.text;
    }
  }
  // Line 0 (a, baseline 16): cell 0 low, cell 1 high with its rising edge; the grid in 8.
  EXPECT_EQ(s.get_pixel(105, 16), 10);
  EXPECT_EQ(s.get_pixel(110, 11), 15);
  EXPECT_EQ(s.get_pixel(115, 6), 2);
  EXPECT_EQ(s.get_pixel(120, 11), 2);   // cell 1's falling edge (cell 2 is low)
  EXPECT_EQ(s.get_pixel(110, 200), 8);  // grid on an empty line
  EXPECT_EQ(s.get_pixel(605, 200), 0);  // nothing right of the last grid line
  // The cursor: line at x 100 and the name frame and diamond on line 4 (baseline 80), all 13.
  EXPECT_EQ(s.get_pixel(100, 300), 13);
  EXPECT_EQ(s.get_pixel(48, 64), 13);
  EXPECT_EQ(s.get_pixel(102, 75), 13);
  EXPECT_EQ(s.get_pixel(105, 71), 13);
}

TEST(WaveScreen, LevelEditsClockCellsRunsAndFaults) {
  ScreenFixture f;
  for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(F::kClk, v) = 2;
  auto keys = f.wave(repeat("Up", 4) + "Tab H H L H shot:edited F8 shot:sim " +
                     "Tab Down Down H shot:clock Up H shot:off Home shot:home " +
                     "Down Down Left Left Left F7 shot:fault F8 .");
  // INPUT ON: the history and the window took a = 1 1 0 1.
  for (int v : {0, 1, 3}) {
    EXPECT_EQ(f.h(F::kA, v) & kValueCode, 1) << v;
  }
  EXPECT_EQ(f.h(F::kA, 2), 0);
  EXPECT_EQ(f.window(0, 3), 1);
  const VirtualScreen& e = keys.shots.at("edited");
  EXPECT_EQ(text_at(e, 1, 27, 10), "INPUT ON  ");
  EXPECT_EQ(colour_at(e, 1, 27), 9);
  EXPECT_EQ(e.get_pixel(105, 11), 12);  // edit boxes: high 12, low 9
  EXPECT_EQ(e.get_pixel(125, 11), 9);
  EXPECT_EQ(text_at(e, 13, 27, 8), "a       ");
  EXPECT_EQ(colour_at(e, 13, 27), 14);
  // The run: q toggles while a is high; the waveform of a after the redraw.
  const VirtualScreen& sim = keys.shots.at("sim");
  EXPECT_EQ(sim.get_pixel(100, 11), 15);  // rising edge of cell 0
  EXPECT_EQ(sim.get_pixel(105, 6), 2);    // high level
  EXPECT_EQ(sim.get_pixel(110, 11), 8);   // a high after a high: no edge to show
  EXPECT_EQ(sim.get_pixel(120, 11), 2);   // the falling edge into cell 2
  EXPECT_EQ(sim.get_pixel(125, 16), 10);  // low level
  EXPECT_EQ(text_at(sim, 1, 30, 5), "<  4>");
  // A clock cell keeps its clock, with the edit box drawn; INPUT OFF edits only the window.
  EXPECT_EQ(f.h(F::kClk, 4), 2);
  EXPECT_EQ(f.window(2, 4), 2);
  EXPECT_EQ(keys.shots.at("clock").get_pixel(145, 43), 12);
  EXPECT_EQ(f.h(F::kB, 5), 0);
  EXPECT_EQ(text_at(keys.shots.at("off"), 1, 27, 10), "INPUT OFF ");
  EXPECT_EQ(keys.shots.at("off").get_pixel(155, 27), 12);
  EXPECT_EQ(keys.shots.at("home").get_pixel(155, 32), 10);  // Home: the history's low level again
  // F7 on q at vector 3 (high): the fault triangle, the count; the next run inverts q there.
  const VirtualScreen& fault = keys.shots.at("fault");
  EXPECT_EQ(text_at(fault, 9, 26, 4), "1   ");
  EXPECT_EQ(fault.get_pixel(135, 59), 9);  // the triangle's middle line
  EXPECT_EQ(f.result.fault_count, 1);
  // The second run starts from the register left at vector 399 (1): q = 0 1 1, then 0 at vector 3
  // stored as 1 by the fault, which the register carries into vector 4 (1 instead of 0).
  EXPECT_EQ(f.h(F::kQ, 0) & 1, 0);
  EXPECT_EQ(f.h(F::kQ, 3), kFaultBit | 1);
  EXPECT_EQ(f.h(F::kQ, 4) & 1, 1);
}

// Setting a fault shows the new count in the FAULT field only; removing one writes it at
// (55, 22) as well, where it stays over the redraw until the next key's redraw.
TEST(WaveScreen, TheCountOfARemovedFaultShowsAtColumn55Row22) {
  ScreenFixture f;
  auto keys = f.wave("F7 shot:set F7 shot:removed Home shot:home .");
  const VirtualScreen& set = keys.shots.at("set");
  EXPECT_EQ(text_at(set, 9, 26, 4), "1   ");
  EXPECT_EQ(text_at(set, 55, 22, 4), "    ");
  const VirtualScreen& removed = keys.shots.at("removed");
  EXPECT_EQ(text_at(removed, 9, 26, 4), "0   ");
  EXPECT_EQ(text_at(removed, 55, 22, 4), "0   ");
  EXPECT_NE(removed.cell(55, 22).colour, removed.cell(55, 22).background);
  EXPECT_EQ(text_at(keys.shots.at("home"), 55, 22, 4), "    ");
  EXPECT_EQ(f.result.fault_count, 0);
}

TEST(WaveScreen, ScrollingLimits) {
  struct Case {
    const char* what;
    int first_vector;
    std::string keys;
    const char* status;  // "<vector><block>"
    int first_vector_after, first_row_after;
  } cases[] = {
      {"left at vector 0", 0, "Left", "<  0><  0>", 0, 0},
      {"PageDown from 340", 340, "PgDn", "<350><  0>", 350, 0},
      {"and once more", 340, "PgDn PgDn", "<350><  0>", 350, 0},
      {"PageUp", 120, "Right PgUp", "< 71><  0>", 70, 0},
      {"down on the bottom line", 0, repeat("Down", 40), "<  0><  0>", 0, 7},
      {"Delete, Insert", 0, "Del Ins", "<  0><  0>", 0, 0},
      {"right edge scrolls by one", 0, repeat("S-Right", 5) + "Right", "< 51><  0>", 1, 0},
      {"WIND RIGHT keeps the cursor column", 340, repeat("Right", 15) + "C-Right", "<365><  0>", 350, 0},
      {"WIND LEFT", 340, repeat("Right", 15) + "C-Right C-Left", "<364><  0>", 349, 0},
      {"end of the block", 349, repeat("S-Right", 5) + "Right Right", "<400><  0>", 350, 0},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    f.result.first_vector = static_cast<int16_t>(c.first_vector);
    auto keys = f.wave(c.keys + " shot:after .");
    const VirtualScreen& s = keys.shots.at("after");
    EXPECT_EQ(text_at(s, 1, 30, 10), std::string(c.status).substr(0, 10)) << c.what;
    EXPECT_EQ(f.result.first_vector, c.first_vector_after) << c.what;
    EXPECT_EQ(f.result.first_probe_row, c.first_row_after) << c.what;
  }
}

TEST(WaveScreen, MarkDisplayNeedsCheckOn) {
  for (int check : {0, 1}) {
    ScreenFixture f;
    f.core.check_on = check;
    for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(F::kA, v) = 1 | kMarkHitBit;
    auto keys = f.wave("BS shot:one BS shot:two .");
    const VirtualScreen& one = keys.shots.at("one");
    EXPECT_EQ(text_at(one, 1, 28, 10), check ? "MARK  ON  " : "MARK  OFF ") << check;
    EXPECT_EQ(colour_at(one, 1, 28), check ? 9 : 1);
    EXPECT_EQ(one.get_pixel(105, 6), check ? 5 : 2) << check;  // mark hits in the mark colours
    EXPECT_EQ(text_at(keys.shots.at("two"), 1, 28, 10), "MARK  OFF ");
    EXPECT_EQ(f.result.mark_display, 'A');
  }
}

TEST(WaveScreen, BlockFilesSaveAdvanceAndReload) {
  TempDir dir("blocks");
  ScreenFixture f;
  for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(F::kA, v) = static_cast<uint8_t>(v % 2);
  const std::string listing = dir / "cpu.ls";
  // cpu.0 with a = 0 1 0 1 ..., then a all high for cpu.1 and cpu.2, then a all low; F12 reloads
  // cpu.2 (block 2), and three more F12 go back to cpu.0 and stay there.
  auto keys = f.wave("F11 shot:msg Space " + repeat("Up", 4) + "Tab F2 F11 Space F11 Space shot:three F3 F12 shot:two " +
                         "F12 F12 F12 shot:zero .",
                     listing);
  EXPECT_EQ(text_at(keys.shots.at("msg"), 1, 30, 42), "入力信号をｾｯﾄして F8 でｼﾐｭﾚ-ｼｮﾝして下さい ");
  EXPECT_EQ(text_at(keys.shots.at("three"), 1, 30, 10), "<  0><  3>");
  EXPECT_EQ(text_at(keys.shots.at("two"), 1, 30, 10 + static_cast<int>(listing.size())),
            "<  0><  2> " + dir / "cpu.2");
  EXPECT_EQ(text_at(keys.shots.at("zero"), 1, 30, 10), "<  0><  0>");
  for (uint32_t v = 0; v < 400; ++v) ASSERT_EQ(f.h(F::kA, v), v % 2) << v;  // cpu.0's inputs
  EXPECT_EQ(f.core.vector_file_name, dir / "cpu.2");
  for (const char* name : {"cpu.0", "cpu.1", "cpu.2"}) {
    const std::string text = read_bytes(dir / name);
    EXPECT_EQ(text.substr(0, 40), crlf("\ntest_vectors\n\n([a,b,clk] -> [q,y])\n\n").substr(0, 40)) << name;
    size_t lines = 0;
    for (size_t p = 0; (p = text.find("] ; \" ", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 400u) << name;
  }
  EXPECT_NE(read_bytes(dir / "cpu.0").find(crlf("[0,0,0] -> [0,0] ; \" 0\n")), std::string::npos);
  EXPECT_NE(read_bytes(dir / "cpu.1").find(crlf("[1,0,0] -> [0,0] ; \" 0\n")), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "cpu.3"));
}

TEST(WaveScreen, ABlockFileThatCannotBeCreatedSaysSoAndTheNumberStillAdvances) {
  TempDir dir("blocks_bad");
  ScreenFixture f;
  auto keys = f.wave("F11 shot:error Space Space shot:after .", dir / "missing/cpu.ls");
  EXPECT_EQ(text_at(keys.shots.at("error"), 1, 1, 19), "write open error !!");
  const VirtualScreen& after = keys.shots.at("after");
  EXPECT_EQ(text_at(after, 1, 30, 10), "<  0><  1>");
  EXPECT_EQ(text_at(after, 3, 1, 10), "         a");  // the screen is drawn again
}

TEST(BlockFileName, FirstDotOfTheFileNameAndTheNumberUncut) {
  const std::string long_folder(200, 'd');
  struct Case {
    std::string listing;
    int number;
    std::string name;
  } cases[] = {
      {"cpu.ls", 0, "cpu.0"},
      {"cpu.ls", 12, "cpu.12"},
      {"../my.designs/cpu.v2.ls", 3, "../my.designs/cpu.3"},
      {"./cpu.ls", 1, "./cpu.1"},
      {"cpu", 7, "cpu7"},
      {long_folder + "/cpu.ls", 999, long_folder + "/cpu.999"},
  };
  for (const Case& c : cases) EXPECT_EQ(block_file_name(c.listing, c.number), c.name) << c.listing;
}

TEST(WaveScreen, KeyLegendPage) {
  ScreenFixture f;
  auto keys = f.wave("End shot:legend x shot:back .");
  const VirtualScreen& s = keys.shots.at("legend");
  EXPECT_EQ(text_at(s, 1, 1, 25), "[F 1].........CLOCK LINE ");
  EXPECT_EQ(text_at(s, 1, 2, 25), "[F 2]         ALL   HIGH ");
  EXPECT_EQ(text_at(s, 1, 14, 26), "[BS ]         MARK  ON/OFF");
  EXPECT_EQ(text_at(s, 1, 19, 25), "[↑]..........CUR  UP    ");
  EXPECT_EQ(text_at(s, 1, 24, 26), "[shift] + [←]CUR  LEFT 10");
  EXPECT_EQ(colour_at(s, 1, 1), 14);
  EXPECT_EQ(colour_at(s, 15, 1), 10);
  EXPECT_EQ(text_at(s, 40, 1, 25), "[ctrl] + [→]..WIND RIGHT");
  EXPECT_EQ(text_at(s, 40, 3, 20), "[end]..........HELP ");
  EXPECT_EQ(colour_at(s, 40, 3), 15);
  EXPECT_EQ(text_at(s, 55, 3, 4), "HELP");
  EXPECT_EQ(colour_at(s, 55, 3), 13);
  EXPECT_EQ(s.get_pixel(300, 300), 0);  // the grid and waveforms were cleared
  EXPECT_EQ(text_at(keys.shots.at("back"), 3, 1, 10), "         a");
}

TEST(WaveScreen, FileOutOffersVectorsOrTheDocument) {
  TempDir dir("wave_out");
  for (bool tex : {false, true}) {
    for (int width : {25, 0}) {
      ScreenFixture f;
      set_tex_defaults(f.tex);
      f.tex.tex_vector_width = static_cast<int16_t>(width);
      const std::string path = dir / (tex ? "doc.tex" : "vec.tv");
      fs::remove(path);
      // Settings that cannot be drawn show their message and wait for a key instead of the name.
      const std::string problem = tex ? tex_settings_problem(f.tex) : "";
      const std::string name = problem.empty() ? "\"" + path + "\" Enter" : "Space";
      auto keys = f.wave(std::string("F10 a ") + (tex ? "T" : "V") + " shot:choice " + name + " shot:after .");
      EXPECT_EQ(f.tex.export_kind, tex ? 1 : 0);
      EXPECT_EQ(fs::exists(path), problem.empty()) << tex << " " << width;
      if (!problem.empty()) {
        EXPECT_EQ(text_at(keys.shots.at("choice"), 1, 29, 1), sjis_to_utf8(problem.substr(0, 1)));
      }
      if (!tex) {
        size_t lines = 0;
        const std::string text = read_bytes(path);
        for (size_t p = 0; (p = text.find("] ; \" ", p)) != std::string::npos; ++p) ++lines;
        EXPECT_EQ(lines, 400u);
      }
      // The prompt row is the legend's again: "[end]HELP", and nothing of the typed name.
      EXPECT_EQ(text_at(keys.shots.at("after"), 1, 29, 80), "[end]HELP" + std::string(71, ' ')) << path;
      EXPECT_EQ(colour_at(keys.shots.at("after"), 1, 29), 14);
      EXPECT_EQ(colour_at(keys.shots.at("after"), 6, 29), 2);
    }
  }
}

// A document that would pass 64 MB (one vector and 32767 bands a page: 400 pictures of 32766
// dotted lines) says so in place of the file name prompt, before anything is written.
TEST(WaveScreen, FileOutRefusesADocumentAbove64Mb) {
  ScreenFixture f;
  set_tex_defaults(f.tex);
  f.tex.tex_page_vectors = 1;
  f.tex.tex_page_signals = 32767;
  auto keys = f.wave("F10 a T shot:choice Space shot:after .");
  EXPECT_EQ(text_at(keys.shots.at("choice"), 1, 29, 65), "the LaTeX document would be larger than 64 MB: nothing is written");
  // The message goes with the next key, and the legend comes back.
  EXPECT_EQ(text_at(keys.shots.at("after"), 1, 29, 80), "[end]HELP" + std::string(71, ' '));
}

}  // namespace
}  // namespace velna::testing
