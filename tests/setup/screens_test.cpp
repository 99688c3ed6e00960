// The probe table screen, the mark table screen and the palette editor driven by keys and read
// back from the virtual screen: texts, colours, cursor frames, the records they change and the
// files they save and load.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "screens/setup/setup_screens.h"
#include "screens/setup/startup_tables.h"

#include "../support/files.h"
#include "../support/screen_keys.h"

namespace velna::testing {
namespace {

// A key list with places marked: seen[place] is the screen after every key before it.
struct Keys {
  std::vector<ScriptKey> v;
  Keys& key(int c, int n = 1) {
    for (int i = 0; i < n; ++i) v.push_back({c});
    return *this;
  }
  Keys& ext(int scan_code, int n = 1, int shift = 0) {
    for (int i = 0; i < n; ++i) v.push_back({0, shift}), v.push_back({scan_code, shift});
    return *this;
  }
  Keys& ctrl(int scan_code, int n = 1) { return ext(scan_code, n, kCtrl); }
  Keys& line(const std::string& text) {
    for (ScriptKey k : typed(text)) v.push_back(k);
    return *this;
  }
  Keys& mark(size_t& place) {
    place = v.size();
    return *this;
  }
};

// The colour of the 80 x 16 cursor frame at (x, y) by its top, bottom and (where it is on the
// screen) right side, or -1 when they differ. The left side is left out: the mark screen's bit
// column is drawn over it.
int frame_colour(const VirtualScreen& v, int x, int y) {
  int c = v.get_pixel(x + 40, y);
  if (v.get_pixel(x + 40, y + 15) != c || (x + 79 < kScreenWidth && v.get_pixel(x + 79, y + 8) != c)) return -1;
  return c;
}

// Inputs a, b, clk; registered q0, q1; combinational y. Default capacities: SGALL 300.
struct SetupScreens : ::testing::Test {
  Core core{65535};
  CaptureConsole out;
  NoKeyboard no_keys;
  Design design;
  MarkTable marks;
  ResultState result;
  TexSettings tex;
  PaletteState palette;
  VirtualScreen screen;
  ScreenConsole console{screen};
  std::vector<std::pair<ResultScreen, int>> opened;  // result screens the jump keys opened
  size_t keys_left = 0;

  void SetUp() override {
    core.console = &out;
    core.keyboard = &no_keys;
    size_and_allocate(core);
    core.console = &console;
    design.input_count = 3;
    design.sout_count = 2;
    design.uout_count = 1;
    const char* names[] = {"a", "b", "clk", "q0", "q1", "y"};
    for (uint32_t k = 0; k < 3; ++k) write_name(core, kInputNames, k, names[k]);
    for (uint32_t k = 0; k < 2; ++k) write_name(core, kSoutNames, k, names[3 + k]);
    write_name(core, kUoutNames, 0, names[5]);
    for (uint32_t r = 0; r < core.cap.SGALL; ++r) write_word(core, kProbeSignal, r, 7);  // as start-up leaves it
    marks.clear();
  }
  std::vector<VirtualScreen> run(void (*open)(ScreenContext&), const Keys& keys) {
    SnapshotKeyboard kb(screen, keys.v);
    ScreenContext ctx{core, design, marks, result, tex, palette, screen, console, kb,
                      [this](ResultScreen which) { opened.push_back({which, result.first_probe_row}); }};
    open(ctx);
    keys_left = kb.keys_left();
    return kb.seen;
  }
  std::string probe_name(uint32_t r) { return read_name(core, kProbeName, r); }
  int probe_signal(uint32_t r) { return static_cast<int16_t>(read_word(core, kProbeSignal, r)); }
  void set_probe(uint32_t r, const char* name, int signal) {
    write_name(core, kProbeName, r, name);
    write_word(core, kProbeSignal, r, static_cast<uint16_t>(signal));
  }
  static std::string temp(const std::string& name) {
    // Longer than the 35 characters the original's prompt took.
    return (std::filesystem::path(VELNA_BINARY_DIR) / ("setup_screen_file_with_a_rather_long_name_" + name)).string();
  }
};

void expect_text(const VirtualScreen& v, int column, int row, const char* text, int colour) {
  EXPECT_TRUE(shows(v, column, row, text)) << "(" << column << ", " << row << ") \"" << text << "\" in \""
                                           << row_text(v, row) << "\"";
  EXPECT_EQ(v.cell(column, row).colour, colour) << "(" << column << ", " << row << ") " << text;
}

// ---- Probe table screen ----

TEST_F(SetupScreens, ProbeTableLayoutAndTheNumbersOfEmptyRows) {
  // The start-up table from a listing: a and q0, then empty rows holding signal count + 1.
  const std::string listing = temp("listing.ls");
  write_bytes(listing, "a pin ;\nq0 pin ;\n");
  design.ls_file_name = listing;
  design.source_count = 2;
  build_default_probe_table(core, design, result);
  size_t cleared = 0, redrawn = 0;
  auto seen = run(probe_table_screen, Keys().ext(scan::kDown).ext(scan::kHome).mark(cleared).key('/').mark(redrawn).key('.'));
  const VirtualScreen& first = seen[0];
  expect_text(first, 1, 1, "___PROBE___TABLE___", 15);
  expect_text(first, 42, 1, "___SIGN____TABLE__", 15);
  expect_text(first, 1, 2, " 1", 7);
  expect_text(first, 4, 2, "a", 15);
  expect_text(first, 8, 2, "  1", 9);
  expect_text(first, 8, 4, "  8", 9);      // an empty start-up row: 3 + 2 + 1 + 2
  expect_text(first, 11, 2, "26", 7);      // the second column of the page
  expect_text(first, 31, 26, "100", 7);
  // The sign table: the slot number, then the name in the colour of its kind.
  expect_text(first, 43, 2, " 1", 3);
  expect_text(first, 46, 2, "a", 5);
  expect_text(first, 46, 5, "q0", 7);
  expect_text(first, 46, 7, "y", 6);
  expect_text(first, 73, 26, "100", 3);
  // The legend and the name line.
  expect_text(first, 1, 27, "[^←]", 14);
  expect_text(first, 6, 27, "DB LEFT", 2);
  expect_text(first, 66, 30, "CLR", 2);
  expect_text(first, 20, 1, "a___", 10);
  expect_text(first, 60, 1, "a___", 14);
  EXPECT_EQ(frame_colour(first, 0, 16), 12);   // the active probe cursor
  EXPECT_EQ(frame_colour(first, 336, 16), 4);  // the sign cursor
  // Home clears the row at once (seven blanks over name and number) ...
  EXPECT_TRUE(shows(seen[cleared], 4, 3, "       "));
  EXPECT_EQ(probe_name(1), "");
  EXPECT_EQ(probe_signal(1), 299);
  // ... and the next full redraw shows SGALL as its number.
  expect_text(seen[redrawn], 8, 3, "300", 9);
  std::remove(listing.c_str());
}

TEST_F(SetupScreens, ProbeCursorsMoveAloneOrTogetherEachClampedOnItsOwn) {
  size_t apart = 0, together = 0, paged = 0, bottom = 0;
  Keys keys;
  keys.key('\r').ext(scan::kRight).ext(scan::kDown, 2).key('\r');  // sign cursor to (416, 48)
  keys.ctrl(scan::kCtrlUp).mark(apart);                              // the probe cursor stays on line 1
  keys.ctrl(scan::kCtrlRight, 3).mark(together);                     // the sign cursor turns its page
  keys.ext(scan::kRight).mark(paged);                                // the probe cursor turns its page
  keys.ctrl(scan::kCtrlDown, 30).mark(bottom).key('.');
  auto seen = run(probe_table_screen, keys);
  EXPECT_EQ(frame_colour(seen[apart], 0, 16), 12);
  EXPECT_EQ(frame_colour(seen[apart], 416, 32), 4);
  EXPECT_EQ(frame_colour(seen[apart], 416, 48), 0);  // its old frame erased
  EXPECT_EQ(frame_colour(seen[together], 240, 16), 12);
  EXPECT_EQ(frame_colour(seen[together], 576, 32), 4);
  expect_text(seen[together], 43, 2, "101", 3);  // sign page 2
  expect_text(seen[together], 1, 2, " 1", 7);    // probe page 1
  expect_text(seen[paged], 1, 2, "101", 7);
  EXPECT_EQ(frame_colour(seen[paged], 240, 16), 12);  // still the fourth column
  EXPECT_EQ(frame_colour(seen[bottom], 240, 400), 12);
  EXPECT_EQ(frame_colour(seen[bottom], 576, 400), 4);
  EXPECT_EQ(keys_left, 0u);
}

TEST_F(SetupScreens, ProbeAssignSaveAndLoadRestoreEveryName) {
  const std::string path = temp("probe.txt");
  for (uint32_t r = 3; r < 300; ++r) set_probe(r, ("row" + std::to_string(r)).c_str(), 299);
  set_probe(150, "q0", 3);
  size_t assigned = 0, loaded = 0;
  Keys keys;
  keys.key('\r').ext(scan::kDown, 4).key('\r').key('*').mark(assigned);  // row 1 <- q1
  keys.ext(scan::kDown).key('\r').ext(scan::kUp, 3).key('\r').key('*');  // row 2 <- b
  keys.key('>').line(path);
  keys.ext(scan::kHome).ext(scan::kUp).ext(scan::kHome);
  keys.key('<').line(path).mark(loaded).key('.');
  auto seen = run(probe_table_screen, keys);
  expect_text(seen[assigned], 1, 2, " 1", 7);
  expect_text(seen[assigned], 4, 2, "q1", 15);
  expect_text(seen[assigned], 8, 2, "  5", 9);
  EXPECT_EQ(read_bytes(path).substr(0, 14), "q1 b * row3 ro");
  EXPECT_EQ(probe_name(0), "q1");
  EXPECT_EQ(probe_signal(0), 4);
  EXPECT_EQ(probe_name(1), "b");
  EXPECT_EQ(probe_signal(1), 1);
  EXPECT_EQ(probe_name(2), "");
  EXPECT_EQ(probe_signal(2), 299);  // an empty row read back matches nothing
  for (uint32_t r = 3; r < 300; ++r) EXPECT_EQ(probe_name(r), r == 150 ? "q0" : "row" + std::to_string(r));
  EXPECT_EQ(probe_signal(150), 3);
  EXPECT_EQ(probe_signal(151), 299);  // a name of no signal keeps its text, gets SGALL-1
  expect_text(seen[loaded], 4, 3, "b", 15);
  expect_text(seen[loaded], 8, 3, "  2", 9);
  EXPECT_TRUE(shows(seen[loaded], 1, 29, "[*]"));  // the prompt is gone
  std::remove(path.c_str());
}

TEST_F(SetupScreens, ProbeInsertDeleteAndTheLastRow) {
  const char* names[] = {"a", "b", "clk", "q0"};
  for (uint32_t r = 0; r < 4; ++r) set_probe(r, names[r], static_cast<int>(r));
  set_probe(298, "y", 5);
  set_probe(299, "q1", 4);
  size_t inserted = 0, deleted = 0;
  Keys keys;
  keys.ext(scan::kDown).ext(scan::kInsert).mark(inserted).ext(scan::kDelete).mark(deleted);
  keys.ext(scan::kRight, 5).ext(scan::kDown, 24);  // row 300
  keys.ext(scan::kDelete).ext(scan::kInsert).key('.');
  auto seen = run(probe_table_screen, keys);
  // After the insert: b, clk, q0 one down, y into the last row; after the delete back up, and
  // the last two rows alike.
  EXPECT_EQ(probe_name(0), "a");
  EXPECT_EQ(probe_name(1), "b");
  EXPECT_EQ(probe_name(3), "q0");
  EXPECT_EQ(probe_name(298), "y");
  EXPECT_EQ(probe_name(297), "");
  expect_text(seen[inserted], 4, 4, "b", 15);
  expect_text(seen[inserted], 8, 3, "300", 9);
  expect_text(seen[deleted], 4, 3, "b", 15);
  // Delete on row 300 changed nothing; insert there only cleared it.
  EXPECT_EQ(probe_name(299), "");
  EXPECT_EQ(probe_signal(299), 299);
  EXPECT_EQ(probe_signal(298), 5);
}

TEST_F(SetupScreens, ProbeNameLineOnlyForRowsOfTheDesign) {
  set_probe(5, "five", 5);
  set_probe(6, "six", 5);
  size_t last = 0, beyond = 0;
  auto seen = run(probe_table_screen, Keys().ext(scan::kDown, 5).mark(last).ext(scan::kDown).mark(beyond).key('.'));
  expect_text(seen[last], 20, 1, "five_", 10);
  expect_text(seen[beyond], 20, 1, "____________________", 15);
}

TEST_F(SetupScreens, ProbeJumpKeysLegendAndHelp) {
  size_t legend = 0, restored = 0, help = 0, back = 0;
  Keys keys;
  keys.ext(scan::kDown, 4).ext(scan::kRight);  // row 30
  keys.key(' ').key('B').key('q').key(']').key('k');
  keys.key('?').mark(legend).ext(scan::kF1).mark(restored);  // any key, an extended one whole
  keys.ext(scan::kEnd).mark(help).key(' ').mark(back).key('.');
  auto seen = run(probe_table_screen, keys);
  const std::vector<std::pair<ResultScreen, int>> want = {{ResultScreen::kWave, 25},
                                                          {ResultScreen::kBinary, 25},
                                                          {ResultScreen::kWave, 0},
                                                          {ResultScreen::kBinary, 275},
                                                          {ResultScreen::kBinary, 175}};
  EXPECT_EQ(opened, want);
  expect_text(seen[legend], 1, 27, "[SPACE]", 14);
  expect_text(seen[legend], 8, 27, "wave screen           ", 2);
  expect_text(seen[legend], 30, 28, "[a,s,d,f,g,h,j,k,l,;,:,]]", 14);
  expect_text(seen[legend], 55, 28, "binary screen select      ", 2);
  expect_text(seen[restored], 1, 27, "[^←]", 14);
  expect_text(seen[restored], 6, 27, "DB LEFT  ", 2);
  expect_text(seen[restored], 63, 28, "  REDISP    ", 2);
  expect_text(seen[restored], 1, 29, "[*]", 14);
  EXPECT_TRUE(shows(seen[help], 1, 25, "(1/1) push any key"));
  expect_text(seen[back], 1, 1, "___PROBE___TABLE", 15);
  EXPECT_EQ(keys_left, 0u);
}

// ---- Mark table screen ----

TEST_F(SetupScreens, MarkGridShowsOneZeroAndXOnABlueBackground) {
  marks.mark_row[0][kMarkMask] = 0b011;
  marks.mark_row[0][kMarkLevel] = 0b001;
  marks.mark_row[29][kMarkMask] = static_cast<int16_t>(0x80);  // grid group 2, line 5, bit 8
  marks.mark_row[29][kMarkLevel] = static_cast<int16_t>(0x80);
  marks.pass_count[1] = 7;
  marks.hit_count[7] = 123;
  screen.set_rgb_palette(0, 0, 12, 0);
  size_t grid = 0;
  auto seen = run(mark_table_screen, Keys().key('/').mark(grid).key('.'));
  const VirtualScreen& sign = seen[0];
  expect_text(sign, 1, 1, "___MARK____TABLE___", 15);
  expect_text(sign, 8, 2, "  1", 9);  // every row starts on signal 0
  expect_text(sign, 21, 26, "75", 7);
  expect_text(sign, 43, 2, " 1", 6);
  expect_text(sign, 46, 7, "y", 2);
  expect_text(sign, 73, 30, "TOPMENU", 3);
  expect_text(sign, 1, 27, "BP1  BP2  BP3  BP4  BP5  BP6  BP7  BP8", 15);
  expect_text(sign, 1, 28, "  0    7    0", 7);
  expect_text(sign, 36, 29, "123", 14);
  EXPECT_EQ(sign.palette_register(0).blue, 12);
  EXPECT_EQ(sign.palette_register(0).green, 0);
  const VirtualScreen& g = seen[grid];
  expect_text(g, 42, 1, " 12345678__12345678__12345678__12345678", 7);
  expect_text(g, 43, 2, "1", 10);
  expect_text(g, 44, 2, "0", 2);
  expect_text(g, 45, 2, "x", 1);
  expect_text(g, 60, 6, "1", 10);
  expect_text(g, 65, 30, "OFF", 1);
  expect_text(g, 1, 30, "[P]", 14);
  EXPECT_EQ(frame_colour(g, 0, 16), 13);
  EXPECT_EQ(frame_colour(g, 336, 16), 13);
  EXPECT_EQ(g.get_pixel(336, 300), 4);  // the bit column
  EXPECT_EQ(g.get_pixel(344, 300), 4);
  // Leaving gives colour 0 its dark green back.
  EXPECT_EQ(screen.palette_register(0).green, 12);
  EXPECT_EQ(screen.palette_register(0).blue, 0);
}

TEST_F(SetupScreens, MarkModeEditsBitsPassCountsAndCheck) {
  size_t edited = 0, cleared = 0, pass = 0, on = 0, off = 0;
  Keys keys;
  keys.key('/').key('H').key('L').ext(scan::kUp, 2).ctrl(scan::kCtrlRight).key('h').mark(edited);
  keys.ctrl(scan::kCtrlLeft).ext(scan::kUp).key('x').mark(cleared);
  keys.ctrl(scan::kCtrlRight, 9).key('P').line("12").mark(pass);  // the bit column stops at 8
  keys.key('0').mark(on).key('0').mark(off).key('.');
  auto seen = run(mark_table_screen, keys);
  expect_text(seen[edited], 43, 2, "1", 13);
  expect_text(seen[edited], 43, 3, "0", 5);
  expect_text(seen[edited], 44, 2, "1", 13);
  EXPECT_EQ(seen[edited].get_pixel(344, 300), 4);  // bit column 2
  EXPECT_EQ(frame_colour(seen[edited], 336, 32), 13);  // moved down after 'h'
  expect_text(seen[cleared], 43, 2, "x", 11);
  EXPECT_EQ(marks.mark_row[0][kMarkMask], 0b10);
  EXPECT_EQ(marks.mark_row[0][kMarkLevel], 0b11);  // D leaves the level bit
  EXPECT_EQ(marks.mark_row[1][kMarkMask], 0b01);
  EXPECT_EQ(marks.mark_row[1][kMarkLevel], 0b00);
  EXPECT_EQ(marks.pass_count[7], 12);
  expect_text(seen[pass], 31, 28, "  0   12", 7);
  EXPECT_EQ(seen[pass].get_pixel(336 + 8 * 7, 300), 4);
  expect_text(seen[on], 65, 30, "ON ", 5);
  expect_text(seen[off], 65, 30, "OFF", 1);
  EXPECT_EQ(core.check_on, 0);
}

// A pass count outside 0..32767 is asked again (a negative one would mark from the first hit),
// the typed count never reaches the legend at column 30, and the count line ends before the
// legend at column 40 whatever the counts.
TEST_F(SetupScreens, PassCountsOutsideTheirRangeAreAskedAgainAndTheLinesStayLeftOfTheLegend) {
  marks.pass_count = {0, 9999, -32768, 1234, 999, -99, 10000, 5};
  size_t typed_long = 0, asked = 0, done = 0;
  Keys keys;
  keys.key('/').key('P');
  for (char c : std::string("2147483648")) keys.key(c);
  keys.mark(typed_long).key('\r').mark(asked);
  keys.line("40000").line("65535").line("-99999").line("32767").mark(done).key('.');
  auto seen = run(mark_table_screen, keys);
  expect_text(seen[typed_long], 20, 30, "214748", 14);
  expect_text(seen[typed_long], 30, 30, "[>]", 14);
  expect_text(seen[asked], 1, 30, "break 1 pass count ___", 15);
  EXPECT_EQ(marks.pass_count[0], 32767);
  expect_text(seen[done], 1, 28, "32k  9999 -32k 1234 999  -99  10k    5", 7);
  expect_text(seen[done], 40, 28, "[", 14);
}

TEST_F(SetupScreens, MarkInsertAndDeleteFollowTheRowRules) {
  marks.mark_name[0] = "a";
  marks.mark_name[74] = "r75";
  marks.mark_name[88] = "r89";
  marks.mark_name[89] = "r90";
  marks.mark_row[89][kMarkMask] = 1;
  marks.mark_row[90][kMarkMask] = 2;
  marks.mark_row[91][kMarkMask] = 4;
  run(mark_table_screen, Keys().ext(scan::kInsert).key('.'));
  EXPECT_EQ(marks.mark_name[0], "");
  EXPECT_EQ(marks.mark_row[0][kMarkSignal], 299);
  EXPECT_EQ(marks.mark_name[1], "a");
  EXPECT_EQ(marks.mark_name[75], "r75");  // row 75 pushed to 76
  EXPECT_EQ(marks.mark_name[89], "r89");  // the name of row 90 is lost
  EXPECT_EQ(marks.mark_row[90][kMarkMask], 1);  // record 89 into record 90
  EXPECT_EQ(marks.mark_row[91][kMarkMask], 4);
  run(mark_table_screen, Keys().ext(scan::kDelete).key('.'));
  EXPECT_EQ(marks.mark_name[0], "a");
  EXPECT_EQ(marks.mark_name[88], "r89");
  EXPECT_EQ(marks.mark_name[89], "r89");  // rows 89 and 90 hold the same name
  EXPECT_EQ(marks.mark_row[89][kMarkMask], 1);
  EXPECT_EQ(marks.mark_row[90][kMarkMask], 1);  // record 90 stays
}

TEST_F(SetupScreens, MarkAssignClearSaveLoadAndHelp) {
  const std::string path = temp("mark.txt");
  marks.mark_row[0][kMarkMask] = 3;
  size_t assigned = 0, in_grid = 0, help = 0, condition_help = 0, loaded = 0;
  Keys keys;
  keys.key('\r').ext(scan::kDown, 5).key('*').mark(assigned);     // sign slot 6, y, on row 1
  keys.ext(scan::kEnd).mark(help).key(' ');
  keys.key('/').ext(scan::kUp, 4).key('*').mark(in_grid);          // grid row 2: signal 1 on row 2
  keys.ext(scan::kEnd).mark(condition_help).key(' ');
  keys.key('>').line(path).ext(scan::kUp).ext(scan::kHome).key('<').line(path).mark(loaded).key('.');
  auto seen = run(mark_table_screen, keys);
  expect_text(seen[assigned], 4, 2, "y", 15);
  expect_text(seen[assigned], 8, 2, "  6", 9);
  expect_text(seen[assigned], 60, 1, "y___", 14);
  EXPECT_TRUE(shows(seen[help], 3, 16, " MARK  TABLE の ｶ-ｿﾙ"));
  expect_text(seen[in_grid], 4, 3, "b", 15);
  expect_text(seen[in_grid], 8, 3, "  2", 9);
  EXPECT_TRUE(shows(seen[condition_help], 12, 2, "マ－ク条件設定"));
  // Home cleared row 1 after the save; the load brought it back, mask included.
  EXPECT_EQ(marks.mark_name[0], "y");
  EXPECT_EQ(marks.mark_row[0][kMarkSignal], 5);
  EXPECT_EQ(marks.mark_row[0][kMarkMask], 3);
  EXPECT_EQ(marks.mark_name[1], "b");
  expect_text(seen[loaded], 4, 2, "y", 15);
  EXPECT_EQ(screen.palette_register(0).green, 12);
  std::remove(path.c_str());
}

// ---- Palette editor ----

TEST_F(SetupScreens, PaletteFirstVisitEqualsAtColourZeroAndTheSwatches) {
  size_t first = 0, at15 = 0, at3 = 0;
  auto seen = run(palette_editor, Keys().mark(first).key('=').mark(at15).key('*', 4).mark(at3).key('Q'));
  expect_text(seen[first], 1, 12, "color no   0   [*] UP [=] DOWN", 15);
  expect_text(seen[first], 1, 13, "step       1   [<] UP [>] DOWN", 15);
  expect_text(seen[first], 40, 14, "0123456789   ", 2);
  EXPECT_EQ(seen[first].palette_register(2).green, 31);  // the editor's table took over
  expect_text(seen[at15], 1, 12, "color no  15   [*] UP [=] DOWN", 15);
  expect_text(seen[at15], 1, 14, "   Red    63   [7]    [1]     ", 15);
  expect_text(seen[at15], 1, 16, "   Blue   63   [9]    [3]     ", 15);
  // At colour 3 its swatch shows colour 0, which shows the values being edited.
  EXPECT_EQ(seen[at3].get_pixel(170, 30), 0);
  EXPECT_EQ(seen[at3].get_pixel(120, 30), 2);
  EXPECT_EQ(seen[at3].get_pixel(25, 80), 8);
  EXPECT_EQ(seen[at3].palette_register(0).green, 31);
  EXPECT_EQ(seen[at3].palette_register(0).blue, 31);
  EXPECT_EQ(palette.marker, 12345);
  EXPECT_EQ(palette.colour, 3);
  EXPECT_EQ(screen.palette_register(0).green, 12);  // register 0 from the table on leaving
}

TEST_F(SetupScreens, PaletteStepTwentyFromRedZero) {
  size_t steps[4];
  Keys keys;
  keys.key('<', 25);
  for (size_t& s : steps) keys.key('7').mark(s);
  keys.key('q');
  auto seen = run(palette_editor, keys);
  const char* reds[] = {"   Red    20", "   Red    40", "   Red    60", "   Red    63"};
  for (int i = 0; i < 4; ++i) expect_text(seen[steps[i]], 1, 14, reds[i], 15);
  expect_text(seen[steps[0]], 1, 13, "step      20", 15);
}

TEST_F(SetupScreens, PaletteSpaceKeepsTheBackgroundAndTheStateStaysBetweenVisits) {
  run(palette_editor, Keys().key('9', 5).key(' ').key('Q'));
  EXPECT_EQ(screen.palette_register(0).blue, 5);  // set with Space: kept
  EXPECT_EQ(palette.palette_table[0][2], 5);
  size_t before = 0;
  auto seen = run(palette_editor, Keys().mark(before).key('9').key('z').key('q'));
  expect_text(seen[before], 1, 16, "   Blue    5", 15);  // the values of the last visit
  EXPECT_EQ(screen.palette_register(0).blue, 5);  // 6 was never set: the table's 5 is back
  EXPECT_EQ(palette.palette_table[0][2], 5);
  // The hard-copy preset on the registers, the table untouched.
  EXPECT_EQ(screen.palette_register(3).red, 63);
  EXPECT_EQ(screen.palette_register(8).green, 63);
  EXPECT_EQ(screen.palette_register(8).red, 0);
  EXPECT_EQ(screen.palette_register(13).blue, 31);
  EXPECT_EQ(palette.palette_table[3][0], 0);
}

}  // namespace
}  // namespace velna::testing
