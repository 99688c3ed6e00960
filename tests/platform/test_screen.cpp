// The virtual screen: text cells and their colours, two-byte characters, wrapping and scrolling,
// the pixel primitives, glyphs, the start-up palette, and the one plane that console text and
// graphics share (later drawing covers earlier, in the plane and in the grid).
#include <gtest/gtest.h>

#include "../support/png_pixel.h"
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace velna {
namespace {

struct Screen : ::testing::Test {
  VirtualScreen screen;
  ScreenConsole console{screen};
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(load_font(error)) << error;
  }
};

TEST_F(Screen, PositionedColouredTextLandsInItsCells) {
  console.set_background(1);
  console.text_at(30, 25, 7, "[input] ");
  console.printf("%-3d|", 12);
  EXPECT_EQ(screen.text_row(25).substr(29, 12), "[input] 12 |");
  const TextCell& c = screen.cell(30, 25);
  EXPECT_EQ(c.byte, '[');
  EXPECT_EQ(c.colour, 7);
  EXPECT_EQ(c.background, 1);
  EXPECT_EQ(screen.cursor_column(), 42);
  EXPECT_EQ(screen.cursor_row(), 25);
  // Clearing the console fills the plane with the text background colour and homes the cursor.
  console.clear();
  EXPECT_EQ(screen.text_row(25), std::string(80, ' '));
  EXPECT_EQ(screen.cell(30, 25).background, 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);
  for (auto [x, y] : {std::pair{0, 0}, {239, 399}, {639, 479}}) EXPECT_EQ(screen.get_pixel(x, y), 1);
}

TEST_F(Screen, TwoByteCharactersTakeTwoCellsAndBreakCleanly) {
  console.text_at(1, 1, 15, SJ("┃ｱ【1】"));
  EXPECT_EQ(screen.text_row(1).substr(0, 9), SJ("┃ｱ【1】") + " ");  // 8 bytes in 8 cells
  EXPECT_EQ(screen.text_row_utf8(1).substr(0, 14), "┃ｱ【1】 ");
  EXPECT_EQ(screen.cell(1, 1).part, 1);
  EXPECT_EQ(screen.cell(2, 1).part, 2);
  EXPECT_EQ(screen.cell(3, 1).part, 0);  // half-width katakana is one byte, one cell
  // Overwriting the first half of 【 blanks its second half in the grid; in the plane only the
  // cell written is painted, so the second half keeps its dots.
  auto dots = [&](int x0) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = x0; x < x0 + 8; ++x) n += screen.get_pixel(x, y) == 15;
    return n;
  };
  int second_half = dots(32);
  console.text_at(4, 1, 14, "x");
  EXPECT_EQ(screen.text_row_utf8(1).substr(0, 9), "┃ｱx 1");
  EXPECT_GT(second_half, 0);
  EXPECT_EQ(dots(32), second_half);
  EXPECT_EQ(dots(24), 0);
  // A two-byte character does not fit in column 80: a blank there, the character on the next row.
  console.text_at(80, 2, 15, SJ("■"));
  EXPECT_EQ(screen.cell(80, 2).byte, ' ');
  EXPECT_EQ(screen.text_row_utf8(3).substr(0, 3), "■");
}

TEST_F(Screen, WritingTheLastCellDoesNotScrollButTheNextCharacterDoes) {
  console.text_at(1, 1, 7, "top");
  console.text_at(80, 30, 7, "z");
  EXPECT_EQ(screen.text_row(1).substr(0, 3), "top");
  EXPECT_EQ(screen.cell(80, 30).byte, 'z');
  screen.set_draw_color(4);
  screen.line(0, 470, 7, 470);
  console.set_background(2);
  console.write("y");  // the plane scrolls with the grid; the new row in the text background
  EXPECT_EQ(screen.text_row(1).substr(0, 3), "   ");
  EXPECT_EQ(screen.cell(80, 29).byte, 'z');
  EXPECT_EQ(screen.cell(1, 30).byte, 'y');
  EXPECT_EQ(screen.get_pixel(0, 454), 4);
  EXPECT_EQ(screen.get_pixel(100, 470), 2);
  console.write("\n\a");
  EXPECT_EQ(screen.bell_count(), 1);
  EXPECT_EQ(screen.cursor_row(), 30);
}

TEST_F(Screen, ReadNumberEchoesAtTheCursorAndBackspaceErases) {
  QueueKeyboard keys({'1', '2', 8, '3', 13});
  console.text_at(10, 5, 15, "[1] <- ");
  EXPECT_EQ(console.read_number(keys, -1), 13);
  EXPECT_EQ(screen.text_row(5).substr(9, 10), "[1] <- 13 ");
  EXPECT_EQ(screen.cell(17, 5).colour, 15);
}

TEST_F(Screen, LinesBarsAndRectanglesClipAndIncludeTheirEnds) {
  screen.set_draw_color(4);
  screen.line(0, 416, 639, 416);
  screen.line(100, 0, 100, 400);
  screen.line(2, 10, 5, 13);  // diagonal: both ends set
  screen.rectangle(73, 17, 79, 31);
  screen.set_fill_color(9);
  screen.bar(630, 470, 700, 500);  // clipped at the edges
  screen.line(-50, -5, -1, -5);    // entirely outside
  EXPECT_EQ(screen.get_pixel(0, 416), 4);
  EXPECT_EQ(screen.get_pixel(639, 416), 4);
  EXPECT_EQ(screen.get_pixel(100, 0), 4);
  EXPECT_EQ(screen.get_pixel(100, 400), 4);
  EXPECT_EQ(screen.get_pixel(100, 401), 0);
  EXPECT_EQ(screen.get_pixel(2, 10), 4);
  EXPECT_EQ(screen.get_pixel(5, 13), 4);
  EXPECT_EQ(screen.get_pixel(73, 31), 4);
  EXPECT_EQ(screen.get_pixel(79, 17), 4);
  EXPECT_EQ(screen.get_pixel(76, 24), 0);  // outline only
  EXPECT_EQ(screen.get_pixel(639, 479), 9);
  EXPECT_EQ(screen.get_pixel(629, 479), 0);
  screen.clear_device();
  EXPECT_EQ(screen.get_pixel(639, 479), 0);
}

uint16_t code_of(const char* utf8) {
  std::string s = utf8_to_sjis(utf8);
  return s.size() == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]))
                       : static_cast<uint8_t>(s[0]);
}

int dots_of(const Glyph& g) {
  int dots = 0;
  for (uint16_t r : g.rows) dots += __builtin_popcount(r);
  return dots;
}

TEST_F(Screen, GlyphsOfTheSixteenDotConsoleFont) {
  struct Case {
    const char* utf8;
    int width;
  } cases[] = {{"A", 8}, {"ｱ", 8}, {"━", 16}, {"┃", 16}, {"あ", 16}, {"【", 16}, {"－", 16}, {"①", 16}};
  for (const Case& c : cases) {
    const Glyph& g = glyph_for(code_of(c.utf8));
    EXPECT_EQ(g.width, c.width) << c.utf8;
    EXPECT_GT(dots_of(g), 0) << c.utf8;  // ① is not in JIS X 0208: Unifont's glyph stands in
  }
  EXPECT_EQ(glyph_for(' ').rows, Glyph{}.rows);
  // ■ is a full-width square of its own, as many rows high as columns wide.
  const Glyph& square = glyph_for(code_of("■"));
  int rows = 0, left = 16, right = -1;
  for (uint16_t r : square.rows) {
    if (!r) continue;
    ++rows;
    left = std::min(left, __builtin_clz(uint32_t{r}) - 16);
    right = std::max(right, 15 - __builtin_ctz(uint32_t{r}));
  }
  EXPECT_GE(rows, 12);
  EXPECT_EQ(right - left + 1, rows);
  // Frame lines are as thick across as down, and run from edge to edge.
  const Glyph& across = glyph_for(code_of("━"));
  const Glyph& down = glyph_for(code_of("┃"));
  int thick_across = 0, thick_down = 0;
  for (uint16_t r : across.rows) {
    thick_across += r != 0;
    if (r) {
      EXPECT_EQ(r, 0xFFFF);
    }
  }
  for (int b = 0; b < 16; ++b) {
    int n = 0;
    for (uint16_t r : down.rows) n += r >> (15 - b) & 1;
    if (n) {
      EXPECT_EQ(n, 16);
    }
    thick_down += n != 0;
  }
  EXPECT_GT(thick_across, 0);
  EXPECT_EQ(thick_across, thick_down);
}

// Console text paints whole cells, graphics text only its dots, and bars and clears cover text
// as they cover graphics; the grid follows what the plane shows.
TEST_F(Screen, LaterDrawingCoversEarlierInThePlaneAndTheGrid) {
  screen.set_fill_color(4);
  screen.bar(0, 0, 639, 479);
  console.text_at(1, 1, 15, "ABCD");  // background 0: painted, not see-through
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_NE(screen.get_pixel(x, y), 4) << x << "," << y;
  // A bar over "BC" and half of "D": B and C are gone from the grid, A and D stay.
  screen.set_fill_color(3);
  screen.bar(8, 0, 27, 15);
  EXPECT_EQ(screen.text_row(1).substr(0, 5), "A  D ");
  EXPECT_EQ(screen.cell(2, 1).background, 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 28; ++x) ASSERT_EQ(screen.get_pixel(x, y), 3) << x << "," << y;
  // Text again over the bar: its whole cell, background colour 0 included.
  console.text_at(2, 1, 14, "x");
  EXPECT_EQ(screen.text_row(1).substr(0, 5), "Ax D ");
  int yellow = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) {
      int p = screen.get_pixel(x, y);
      EXPECT_TRUE(p == 14 || p == 0) << x << "," << y;
      yellow += p == 14;
    }
  EXPECT_GT(yellow, 0);
  EXPECT_EQ(screen.get_pixel(16, 8), 3);  // the bar's part in cell 3 is untouched
  // Graphics text leaves the dots around its glyph as they were.
  screen.set_draw_color(15);
  screen.out_text_xy(32, 16, "-");
  int white = 0, red = 0;
  for (int y = 16; y < 32; ++y)
    for (int x = 32; x < 40; ++x) {
      white += screen.get_pixel(x, y) == 15;
      red += screen.get_pixel(x, y) == 4;
    }
  EXPECT_GT(white, 0);
  EXPECT_EQ(white + red, 128);
  EXPECT_EQ(screen.graphics_text(5, 2).byte, '-');
  EXPECT_EQ(screen.graphics_text(5, 2).colour, 15);
  EXPECT_EQ(screen.cell(5, 2).byte, ' ');  // the grid holds console text only
  // Clearing the graphics screen leaves no text pixel and no text cell.
  screen.clear_device();
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(screen.get_pixel(x, y), 0);
  EXPECT_EQ(screen.text_row(1), std::string(80, ' '));
  EXPECT_EQ(screen.graphics_text(5, 2).byte, ' ');
}

TEST_F(Screen, RewritingCheckOffAsCheckOnLeavesNoDotOfTheF) {
  console.text_at(65, 5, 8, "CHECK OFF");
  bool f_dots = false;
  for (int y = 64; y < 80; ++y)
    for (int x = 72 * 8; x < 73 * 8; ++x) f_dots |= screen.get_pixel(x, y) == 8;
  ASSERT_TRUE(f_dots);
  console.text_at(65, 5, 7, "CHECK ON ");
  for (int y = 64; y < 80; ++y)
    for (int x = 72 * 8; x < 73 * 8; ++x) EXPECT_EQ(screen.get_pixel(x, y), 0) << x << "," << y;
  EXPECT_EQ(screen.text_row(5).substr(64, 9), "CHECK ON ");
}

// The 16-colour graphics mode's standard colours, with 0 and 8 as the start-up sets them.
TEST_F(Screen, StartUpColoursIndexByIndex) {
  const Rgb6 expected[16] = {{0, 12, 0},   {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                             {42, 42, 0},  {42, 42, 42}, {16, 16, 16}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) {
    Rgb6 c = screen.palette_register(screen.palette_map(i));
    EXPECT_EQ(c.red, expected[i].red) << i;
    EXPECT_EQ(c.green, expected[i].green) << i;
    EXPECT_EQ(c.blue, expected[i].blue) << i;
  }
  EXPECT_EQ(screen.colour_rgb(0), uint32_t{0x003000});  // 12 * 255 / 63 = 48
  EXPECT_EQ(screen.colour_rgb(9), uint32_t{0x5555FF});  // 21 -> 85
  EXPECT_EQ(kDefaultPalette[2].green, 31);              // the palette editor's own table differs
}

TEST_F(Screen, PaletteRegistersAndTheMap) {
  screen.set_rgb_palette(3, 63, 0, 31);
  screen.set_palette_map(12, 3);
  EXPECT_EQ(screen.colour_rgb(12), uint32_t{0xFF007D});
  EXPECT_EQ(screen.palette_map(12), 3);
}

using velna::testing::png_pixel;

TEST_F(Screen, ShotsWriteThePictureAndThirtyLinesOfText) {
  auto dir = std::filesystem::temp_directory_path() / "velna_screen_shots";
  std::filesystem::create_directories(dir);
  screen.set_fill_color(12);
  screen.bar(600, 400, 639, 479);
  console.text_at(2, 30, 14, SJ("ﾋﾟﾝ【Q】 "));
  ASSERT_TRUE(write_png_shot(screen, (dir / "s.png").string()));
  ASSERT_TRUE(write_text_shot(screen, (dir / "s.txt").string()));
  EXPECT_EQ(png_pixel((dir / "s.png").string(), 639, 479), uint32_t{0xFF5555});
  EXPECT_EQ(png_pixel((dir / "s.png").string(), 0, 0), uint32_t{0x003000});
  std::ifstream in(dir / "s.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[0], std::string(80, ' '));  // trailing blanks kept
  EXPECT_EQ(lines[29], " ﾋﾟﾝ【Q】 " + std::string(80 - 1 - 3 - 5 - 1, ' '));
  EXPECT_FALSE(write_png_shot(screen, "/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace velna
