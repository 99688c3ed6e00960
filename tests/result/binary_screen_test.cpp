// The binary screen driven by key scripts, read back from the text cells and the pixels: cell
// characters and colours, frames, the cursor, edits in mode 0 and mode 1, the read-out modes,
// scrolling and its limits, lines without a probe row, and the test-vector output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../support/files.h"
#include "screen_fixture.h"

namespace velna::testing {
namespace {

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key + " ";
  return s;
}

// A pixel of colour `colour` somewhere in the box.
bool has_colour(const VirtualScreen& v, int left, int top, int right, int bottom, int colour) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (v.get_pixel(x, y) == colour) return true;
  return false;
}

TEST(BinaryScreen, CellsInTheirKindColoursWithFramesAndCursor) {
  ScreenFixture f;
  using F = ScreenFixture;
  for (uint32_t v = 0; v < kHistoryRow; ++v) {
    f.h(F::kA, v) = static_cast<uint8_t>(v % 2);
    f.h(F::kClk, v) = 2;
  }
  f.h(F::kA, 2) |= kMarkerBit;
  f.h(F::kA, 3) |= kFaultBit;
  f.h(F::kA, 4) |= kMarkerBit | kFaultBit;
  f.h(F::kB, 5) = 3;
  f.h(F::kB, 6) = 1 | kMarkHitBit;  // yellow, whatever the mark display switch says
  f.h(F::kB, 7) = 2 | kMarkHitBit;
  f.h(F::kQ, 0) = 1;
  f.h(F::kY, 0) = 1;
  auto keys = f.binary("shot:entry .");
  const VirtualScreen& s = keys.shots.at("entry");
  EXPECT_EQ(text_at(s, 1, 1, 20), "<0  >    0----*----1");
  EXPECT_EQ(colour_at(s, 1, 1), 15);
  EXPECT_EQ(colour_at(s, 10, 1), 1);
  EXPECT_EQ(text_at(s, 1, 2, 19), "  1 a    0101010101");
  EXPECT_EQ(colour_at(s, 1, 2), 11);
  EXPECT_EQ(colour_at(s, 5, 2), 15);
  struct Cell {
    int column, row;
    const char* ch;
    int colour;
  } cells[] = {{10, 2, "0", 8},  {11, 2, "1", 15}, {10, 5, "1", 9},  {11, 5, "0", 1}, {10, 6, "1", 10},
               {11, 6, "0", 2},  {10, 4, "c", 4},  {15, 3, "x", 5},  {16, 3, "1", 14}, {17, 3, "c", 4},
               {79, 2, "1", 15}, {80, 2, " ", -1}, {10, 7, " ", -1}};
  for (const Cell& c : cells) {
    EXPECT_EQ(text_at(s, c.column, c.row, 1), c.ch) << c.column << "," << c.row;
    if (c.colour >= 0) {
      EXPECT_EQ(colour_at(s, c.column, c.row), c.colour) << c.column << "," << c.row;
    }
  }
  EXPECT_EQ(text_at(s, 1, 7, 9), "  6      ");  // an empty probe row shows its number only
  // Frames inside the cells: marker 12, fault 11, both 10; none on a plain cell.
  for (auto [j, colour] : {std::pair{2, 12}, {3, 11}, {4, 10}}) {
    EXPECT_EQ(s.get_pixel(73 + 8 * j, 17), colour) << j;
    EXPECT_EQ(s.get_pixel(79 + 8 * j, 31), colour) << j;
  }
  for (int frame : {10, 11, 12}) EXPECT_NE(s.get_pixel(73 + 8 * 5, 17), frame);
  // Crosshair 4, name frame 14, cursor cell frame 2 (drawn last).
  EXPECT_EQ(s.get_pixel(300, 32), 4);
  EXPECT_EQ(s.get_pixel(72, 200), 4);
  EXPECT_EQ(s.get_pixel(0, 24), 14);
  EXPECT_EQ(s.get_pixel(76, 16), 2);
  EXPECT_EQ(s.get_pixel(80, 24), 2);
  // Legend and mode label.
  EXPECT_EQ(text_at(s, 1, 28, 14), "[F 4]COPY     ");
  EXPECT_EQ(colour_at(s, 1, 28), 1);
  EXPECT_EQ(colour_at(s, 6, 28), 15);
  EXPECT_EQ(text_at(s, 60, 27, 15), "[END]HELP      ");
  EXPECT_EQ(text_at(s, 60, 29, 15), "[F10]FILE OUT  ");
  EXPECT_EQ(text_at(s, 1, 29, 5), "[TAB]");
  EXPECT_TRUE(has_colour(s, 40, 448, 119, 463, 9));
  // The light background while the screen is open, the usual one after it.
  EXPECT_EQ(s.palette_register(0).red, 40);
  EXPECT_EQ(s.palette_register(0).blue, 53);
  EXPECT_EQ(f.screen.palette_register(0).green, 12);
  EXPECT_EQ(f.screen.palette_register(0).red, 0);
}

TEST(BinaryScreen, ModeZeroEditsTheScreenOnlyModeOneTheHistoryAndTheReadOutSeesIt) {
  ScreenFixture f;
  using F = ScreenFixture;
  for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(F::kA, v) = 1;
  f.h(F::kA, 0) = 0x41;
  auto keys = f.binary("L shot:l0 PgDn PgUp shot:again Tab Left L shot:l1 Tab shot:m2 Tab Tab shot:m0 .");
  const VirtualScreen& l0 = keys.shots.at("l0");
  EXPECT_EQ(text_at(l0, 10, 2, 1), "0");
  EXPECT_EQ(colour_at(l0, 10, 2), 5);
  EXPECT_EQ(text_at(keys.shots.at("again"), 10, 2, 1), "1");  // the redraw shows the history
  EXPECT_EQ(f.h(F::kA, 0), 0x40);                             // mode 1 reached it, marker kept
  EXPECT_EQ(f.window(0, 0), 0x40);
  const VirtualScreen& l1 = keys.shots.at("l1");
  EXPECT_TRUE(has_colour(l1, 40, 448, 119, 463, 15));  // INPUT ON
  EXPECT_EQ(l1.get_pixel(80, 24), 14);                 // the mode 1 cell frame (cursor on column 1)
  // Mode 2 on line 0, column 1: the row byte holds columns -3..4 (0 0 0 0 1 1 1 1), the column
  // byte lines -3..4 (0 0 0 1 0 0 0 0: only a).
  const VirtualScreen& m2 = keys.shots.at("m2");
  EXPECT_EQ(text_at(m2, 10, 27, 19), "00001111     f   f0");
  EXPECT_EQ(colour_at(m2, 10, 27), 3);
  EXPECT_EQ(text_at(m2, 40, 27, 19), "00010000    10    8");
  EXPECT_EQ(colour_at(m2, 40, 27), 2);
  EXPECT_EQ(colour_at(m2, 50, 27), 15);
  EXPECT_EQ(m2.get_pixel(80, 0), 10);   // the tall frame (x, y-64)-(x+8, y+64), clipped at the top
  EXPECT_EQ(m2.get_pixel(48, 32), 11);  // the wide frame (x-32, y-16)-(x+32, y)
  EXPECT_EQ(text_at(keys.shots.at("m0"), 80, 2, 1), " ");  // mode 3's column erased again
  // ... and its row 27, with the legend that shares the row drawn again.
  EXPECT_EQ(text_at(keys.shots.at("m0"), 10, 27, 50), std::string(50, ' '));
  EXPECT_EQ(text_at(keys.shots.at("m0"), 60, 27, 15), "[END]HELP      ");
  EXPECT_EQ(colour_at(keys.shots.at("m0"), 60, 27), 1);
  EXPECT_EQ(colour_at(keys.shots.at("m0"), 65, 27), 15);
}

TEST(BinaryScreen, ColumnViewShowsTheCursorColumnAndLine) {
  ScreenFixture f;
  using F = ScreenFixture;
  for (uint32_t v = 0; v < kHistoryRow; ++v) {
    f.h(F::kA, v) = static_cast<uint8_t>(v % 2);
    f.h(F::kClk, v) = 2;
    f.h(F::kY, v) = 3;
  }
  auto keys = f.binary("Tab Tab Tab Right shot:m3 .");
  const VirtualScreen& m = keys.shots.at("m3");
  const char* column[] = {"1", "0", "c", "0", "x", " "};
  const int colours[] = {5, 4, 4, 4, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(text_at(m, 80, i + 2, 1), column[i]) << i;
    if (i < 5) {
      EXPECT_EQ(colour_at(m, 80, i + 2), colours[i]) << i;
    }
  }
  EXPECT_EQ(text_at(m, 10, 27, 8), "01010101");
  EXPECT_EQ(colour_at(m, 10, 27), 4);
  EXPECT_EQ(colour_at(m, 11, 27), 5);
}

TEST(BinaryScreen, ScrollLimitsAndTheLastColumn) {
  ScreenFixture f;
  using F = ScreenFixture;
  f.result.first_vector = 7;
  auto keys = f.binary(repeat("Right", 69) + "shot:c69 Right shot:c70 Right shot:scrolled " + repeat("PgDn", 5) +
                       "shot:end Tab H Left Left S-Left shot:shift Del shot:down C-Right shot:ctrl .");
  EXPECT_EQ(text_at(keys.shots.at("c69"), 1, 1, 6), "<76 > ");
  const VirtualScreen& c70 = keys.shots.at("c70");
  EXPECT_EQ(text_at(c70, 1, 1, 6), "<77 > ");  // column 70, no scroll yet
  EXPECT_EQ(c70.get_pixel(632, 200), 4);
  EXPECT_EQ(text_at(keys.shots.at("scrolled"), 1, 1, 6), "<87 > ");  // 10 vectors on, still column 70
  EXPECT_EQ(text_at(keys.shots.at("end"), 1, 1, 6), "<400> ");     // r stops at 330
  EXPECT_EQ(f.h(F::kA, 400), 1);  // "H" on column 70 reached vector 400 and no further
  EXPECT_EQ(f.h(F::kA, 401), 0);
  EXPECT_EQ(text_at(keys.shots.at("shift"), 1, 1, 6), "<389> ");  // Shift: one column and r - 8
  const VirtualScreen& down = keys.shots.at("down");
  EXPECT_EQ(text_at(down, 1, 2, 4), "  8 ");  // Delete: s + 25, stopped at SGALL - 25 = 7
  EXPECT_EQ(text_at(keys.shots.at("ctrl"), 1, 1, 6), "<390> ");
  // The screen scrolled copies: the shared positions are as before.
  EXPECT_EQ(f.result.first_vector, 7);
  EXPECT_EQ(f.result.first_probe_row, 0);
}

// With SGALL = 8 the lines from probe row 8 on have nothing behind them: shown empty, and
// neither the edit keys nor the read-out reach any table.
TEST(BinaryScreen, LinesBeyondTheLastProbeRowAreEmptyAndNeverEdited) {
  ScreenFixture f(4, 2, 2);
  ASSERT_EQ(f.core.cap.SGALL, 8);
  auto hist = f.core.xms.block(f.core.handle(kHistory));
  auto win = f.core.xms.block(f.core.handle(kProbeWindow));
  std::fill(win.begin(), win.end(), 1);
  const std::vector<uint8_t> h0(hist.begin(), hist.end());
  auto keys = f.binary("Tab " + repeat("Down", 10) + "H L X R F1 F2 F3 F6 Up F5 Tab shot:m2 .");
  const VirtualScreen& s = keys.shots.at("m2");
  EXPECT_EQ(text_at(s, 1, 9, 4), "  8 ");
  EXPECT_EQ(text_at(s, 1, 10, 80), std::string(80, ' '));
  EXPECT_TRUE(std::equal(hist.begin(), hist.end(), h0.begin()));
  // Line 9 column 0: the column byte holds lines 6..13, of which only line 6 and 7 have probe rows
  // (empty ones, window bytes 1): 1 1 0 0 0 0 0 0.
  EXPECT_EQ(text_at(s, 40, 27, 8), "11000000");
}

TEST(BinaryScreen, FileOutWritesTheChosenNumberOfVectors) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("velna_binary_out_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* before;
    const char* keys;
    size_t lines;
  } cases[] = {{"", "c", 0},         {"", "a", 400}, {"", "n \"-5\" Enter", 0}, {"", "n \"999\" Enter", 400},
               {"Right Right", "c", 2}, {"", "n 1 2 Enter", 12}};
  for (const Case& c : cases) {
    ScreenFixture f;
    const std::string path = (dir / "out.tv").string();
    fs::remove(path);
    auto keys = f.binary(std::string(c.before) + " F10 x " + c.keys + " \"" + path + "\" Enter shot:after .");
    const std::string text = read_bytes(path);
    const std::string head = crlf("\ntest_vectors\n\n([a,b,clk] -> [q,y])\n\n");
    ASSERT_GE(text.size(), head.size()) << c.keys;
    EXPECT_EQ(text.substr(0, head.size()), head) << c.keys;
    EXPECT_NE(text.find(crlf("\"a b c      q y \n")), std::string::npos) << c.keys;
    size_t lines = 0;
    for (size_t p = 0; (p = text.find("] ; \" ", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, c.lines) << c.keys;
    EXPECT_EQ(text.substr(text.size() - 7), crlf("\nend\n")) << c.keys;
    EXPECT_EQ(f.core.vector_file_name, path);
    EXPECT_EQ(text_at(keys.shots.at("after"), 20, 27, 29), std::string(29, ' ')) << c.keys;
    // The name's echo ran on over "[END]HELP": the rest of the row is blank but for the legend.
    ASSERT_GT(path.size(), 30u);
    EXPECT_EQ(text_at(keys.shots.at("after"), 49, 27, 32), std::string(11, ' ') + "[END]HELP      " + std::string(6, ' '))
        << c.keys;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velna::testing
