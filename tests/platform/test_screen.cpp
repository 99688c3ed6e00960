// The virtual screen: text cells and their colours, two-byte characters, wrapping and scrolling,
// the pixel primitives, glyph widths, the palette and how text composes over the pixels.
#include <gtest/gtest.h>

#include "../support/png_pixel.h"
#include <png.h>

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
  console.clear();
  EXPECT_EQ(screen.text_row(25), std::string(80, ' '));
  EXPECT_EQ(screen.cell(30, 25).background, 0);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(Screen, TwoByteCharactersTakeTwoCellsAndBreakCleanly) {
  console.text_at(1, 1, 15, SJ("┃ｱ【1】"));
  EXPECT_EQ(screen.text_row(1).substr(0, 9), SJ("┃ｱ【1】") + " ");  // 8 bytes in 8 cells
  EXPECT_EQ(screen.text_row_utf8(1).substr(0, 14), "┃ｱ【1】 ");
  EXPECT_EQ(screen.cell(1, 1).part, 1);
  EXPECT_EQ(screen.cell(2, 1).part, 2);
  EXPECT_EQ(screen.cell(3, 1).part, 0);  // half-width katakana is one byte, one cell
  // Overwriting the second half of 【 blanks its first half.
  console.text_at(5, 1, 14, "x");
  EXPECT_EQ(screen.text_row_utf8(1).substr(0, 9), "┃ｱ x1");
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
  console.write("y");
  EXPECT_EQ(screen.text_row(1).substr(0, 3), "   ");
  EXPECT_EQ(screen.cell(80, 29).byte, 'z');
  EXPECT_EQ(screen.cell(1, 30).byte, 'y');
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

TEST_F(Screen, GlyphWidths) {
  struct Case {
    const char* utf8;
    int width;
  } cases[] = {{"A", 8}, {"ｱ", 8}, {"━", 16}, {"┃", 16}, {"あ", 16}, {"【", 16}, {"－", 16}};
  for (const Case& c : cases) {
    std::string s = utf8_to_sjis(c.utf8);
    uint16_t code = s.size() == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]))
                                  : static_cast<uint8_t>(s[0]);
    const Glyph& g = glyph_for(code);
    EXPECT_EQ(g.width, c.width) << c.utf8;
    int dots = 0;
    for (uint16_t r : g.rows) dots += __builtin_popcount(r);
    EXPECT_GT(dots, 0) << c.utf8;
  }
  // The box-drawing heavy horizontal is 8 wide in the font and is stretched across both cells.
  std::string bar = SJ("━");
  const Glyph& g = glyph_for(static_cast<uint16_t>(static_cast<uint8_t>(bar[0]) << 8 | static_cast<uint8_t>(bar[1])));
  bool left = false, right = false;
  for (uint16_t r : g.rows) {
    left |= (r & 0x8000) != 0;
    right |= (r & 0x0001) != 0;
  }
  EXPECT_TRUE(left && right);
  EXPECT_EQ(glyph_for(' ').rows, Glyph{}.rows);
}

TEST_F(Screen, TextWithBackgroundZeroLetsThePixelsShowThrough) {
  screen.set_fill_color(4);
  screen.bar(0, 0, 639, 479);
  console.text_at(1, 1, 15, "-");  // background 0: only the dots
  console.set_background(1);
  console.text_at(3, 1, 15, " ");  // background 1: the whole cell
  std::vector<uint32_t> rgb;
  screen.compose(rgb);
  auto px = [&](int x, int y) { return rgb[static_cast<size_t>(y * kScreenWidth + x)]; };
  EXPECT_EQ(px(0, 0), screen.colour_rgb(4));   // above the "-" glyph's dots
  EXPECT_EQ(px(16, 0), screen.colour_rgb(1));  // the cell with background 1
  bool white = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) white |= px(x, y) == 0xFFFFFF;
  EXPECT_TRUE(white);
}

TEST_F(Screen, PaletteRegistersAndTheMap) {
  EXPECT_EQ(screen.colour_rgb(0), uint32_t{0x003000});  // 0, 12, 0 -> 12 * 255 / 63 = 48
  EXPECT_EQ(screen.colour_rgb(8), uint32_t{0x404040});  // 16 * 255 / 63 = 64
  EXPECT_EQ(screen.colour_rgb(15), uint32_t{0xFFFFFF});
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
  EXPECT_EQ(png_pixel((dir / "s.png").string(), 639, 479), uint32_t{0xFF0000});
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
