// How the terminal forms its cells from the plane: small pictures of levels, edges, grid lines
// and text, each with the glyph and colours expected in one cell.
#include <gtest/gtest.h>

#include <functional>

#include "platform/display.h"
#include "platform/terminal_cells.h"

namespace velna {
namespace {

// Braille dots by position: column 0 or 1, dot row 0 (top) to 3.
constexpr uint8_t dot(int column, int row) {
  // Braille patterns number their dots down the left column, then the right, with the bottom row
  // added last, so the bottom pair is 0x40 and 0x80 instead of following on from the rows above.
  constexpr uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  // Indexed row first, although the parameters come column first.
  return bits[row][column];
}
// A dot stands for 4 by 4 pixels: in the cell with y 32..47, a level at y = 38 gives (38 - 32) / 4
// = dot row 1.
constexpr uint8_t kTop2 = dot(0, 1) | dot(1, 1);    // a level in the upper half
// A baseline at y = 48 would give (48 - 32) / 4 = 4, past the last dot row, so it is expected on
// row 3 of the cell above.
constexpr uint8_t kBottom = dot(0, 3) | dot(1, 3);  // a level on the bottom
constexpr uint8_t kLeftColumn = dot(0, 0) | dot(0, 1) | dot(0, 2) | dot(0, 3);

void hline(VirtualScreen& s, int colour, int x1, int x2, int y) {
  s.set_draw_color(colour);
  s.line(x1, y, x2, y);
}
void vline(VirtualScreen& s, int colour, int x, int y1, int y2) {
  s.set_draw_color(colour);
  s.line(x, y1, x, y2);
}
// Grid lines in colour 8 every 10 pixels, as under waveforms; x = 34 crosses cell column 5.
void grid(VirtualScreen& s) {
  for (int x = 4; x < 640; x += 10) vline(s, 8, x, 0, 400);
}

TEST(TerminalCells, LevelsEdgesGridAndText) {
  std::string error;
  ASSERT_TRUE(load_font(error)) << error;
  // Cell (5, 3) covers x 32..39, y 32..47; a level's baseline y = 48 is the pixel row under it.
  struct Case {
    const char* what;
    std::function<void(VirtualScreen&)> draw;
    // Counted from 1: column 5 starts at x = (5 - 1) * 8 = 32, row 3 at y = (3 - 1) * 16 = 32.
    int col, row;
    bool text;
    uint32_t glyph;  // the character, or U+2800 + dots
    // Palette indices; a cell without dots or text expects fg -1 and bg 0.
    int fg, bg;
  } cases[] = {
      {"a high level over a grid line", [](VirtualScreen& s) { grid(s); hline(s, 2, 24, 44, 38); }, 5, 3, false,
       0x2800u + kTop2, 2, 0},
      {"a low level on the row's baseline", [](VirtualScreen& s) { grid(s); hline(s, 10, 24, 44, 48); }, 5, 3, false,
       0x2800u + kBottom, 10, 0},
      {"... and not in the row below it", [](VirtualScreen& s) { grid(s); hline(s, 10, 24, 44, 48); }, 5, 4, false,
       0x2800u + kLeftColumn, 8, 0},
      {"a rising edge: low, the edge, high",
       [](VirtualScreen& s) {
         // A cell has one foreground for all its dots, so the edge's 15 must win over both levels
         // and the grid. The edge at x = 34 lies in dot column 0; only the high level goes on into
         // column 1, at row 1. The grid's dot at row 0 must be gone.
         grid(s);
         hline(s, 10, 24, 34, 48);
         vline(s, 15, 34, 48, 38);
         hline(s, 2, 34, 44, 38);
       },
       5, 3, false, 0x2800u + (dot(0, 1) | dot(0, 2) | dot(0, 3) | dot(1, 1)), 15, 0},
      {"a falling edge: high, the edge, low",
       [](VirtualScreen& s) {
         grid(s);
         hline(s, 2, 24, 34, 38);
         vline(s, 2, 34, 38, 48);
         hline(s, 10, 34, 44, 48);
       },
       5, 3, false, 0x2800u + (dot(0, 1) | dot(0, 2) | dot(0, 3) | dot(1, 3)), 2, 0},
      {"a falling edge on the cell's first pixel column, beside a brighter low",
       [](VirtualScreen& s) {
         // The edge ends at y = 47, one pixel row short of the low level, and still the cell must
         // join them in the edge's 2, not the low level's 10.
         hline(s, 2, 24, 32, 38);
         vline(s, 2, 32, 38, 47);
         hline(s, 10, 32, 44, 48);
       },
       5, 3, false, 0x2800u + (dot(0, 1) | dot(0, 2) | dot(0, 3) | dot(1, 3)), 2, 0},
      {"a bright line through a level stays", [](VirtualScreen& s) { hline(s, 2, 24, 44, 38); vline(s, 13, 34, 0, 400); },
       5, 3, false, 0x2800u + (kLeftColumn | kTop2), 13, 0},
      {"an empty cell with only a grid line", [](VirtualScreen& s) { grid(s); }, 5, 3, false, 0x2800u + kLeftColumn, 8, 0},
      {"an empty cell", [](VirtualScreen&) {}, 5, 3, false, 0x2800u, -1, 0},
      {"a frame inside its row keeps its top",
       [](VirtualScreen& s) {
         // The sides at x = 24 and 103 miss this cell, leaving the top at y = 32 (dot row 0) and
         // the bottom at y = 47 (dot row 3).
         s.set_draw_color(4);
         s.rectangle(24, 32, 103, 47);
       },
       5, 3, false, 0x2800u + (dot(0, 0) | dot(1, 0) | dot(0, 3) | dot(1, 3)), 4, 0},
      {"text crossed by a line takes the line's colour as background",
       [](VirtualScreen& s) {
         ScreenConsole(s).text_at(5, 3, 15, "A");
         hline(s, 4, 0, 639, 40);
       },
       5, 3, true, 'A', 15, 4},
      {"a line under a text row does not colour the row below",
       [](VirtualScreen& s) {
         // Text row 4 covers y 48..63, so the line runs through its first pixel row but counts as
         // the baseline of row 3.
         ScreenConsole(s).text_at(5, 4, 15, "A");
         hline(s, 4, 0, 639, 48);
       },
       5, 4, true, 'A', 15, 0},
      {"a row number that would not read in its name frame takes its own background colour",
       [](VirtualScreen& s) {
         ScreenConsole(s).text_at(1, 6, 3, "16");
         s.set_draw_color(13);
         s.rectangle(0, 80, 96, 96);
       },
       1, 6, true, '1', 0, 13},
      {"a name that reads in its frame keeps its colour",
       [](VirtualScreen& s) {
         // Column 9 is x 64..71, away from the frame's sides; only the top at y = 80 and the
         // bottom at y = 96, just under row 6, can give it the background.
         ScreenConsole(s).text_at(9, 6, 15, "done");
         s.set_draw_color(13);
         s.rectangle(0, 80, 96, 96);
       },
       9, 6, true, 'd', 15, 13},
      {"a vector ruler's tick at a tenth vector",
       [](VirtualScreen& s) { s.set_vector_ruler({100, 10, 50, 0, 26, 8}); }, 13, 26, false,
       0x2800u + (dot(1, 0) | dot(1, 1) | dot(1, 2) | dot(1, 3)), 8, 0},
      {"... at a fifth vector",
       [](VirtualScreen& s) { s.set_vector_ruler({100, 10, 50, 3, 26, 8}); }, 16, 26, false,
       0x2800u + (dot(0, 0) | dot(0, 1) | dot(0, 2)), 8, 0},
      {"... at the others",
       [](VirtualScreen& s) { s.set_vector_ruler({100, 10, 50, 0, 26, 8}); }, 14, 26, false, 0x2800u + dot(1, 0), 8, 0},
      {"... not over text",
       [](VirtualScreen& s) {
         // The tick at x = 100 falls in column 13 (x 96..103), the cell that shows dots in the
         // first ruler case; here the letter must win.
         s.set_vector_ruler({100, 10, 50, 0, 26, 8});
         ScreenConsole(s).text_at(13, 26, 2, "F");
       },
       13, 26, true, 'F', 2, 0},
      {"... and gone with a clear",
       [](VirtualScreen& s) {
         // The clear has to drop the ruler along with the pixels, or its tick would still appear
         // in this cell.
         s.set_vector_ruler({100, 10, 50, 0, 26, 8});
         s.clear_device();
       },
       13, 26, false, 0x2800u, -1, 0},
      {"text in the line's colour keeps its own background",
       [](VirtualScreen& s) {
         // Text and line share colour 4, so keeping both would hide the letter; it takes 0
         // instead.
         ScreenConsole(s).text_at(5, 3, 4, "A");
         hline(s, 4, 0, 639, 40);
       },
       5, 3, true, 'A', 0, 4},
  };
  for (const Case& c : cases) {
    // A new screen for each case keeps colours, text and rulers from leaking into the next.
    VirtualScreen s;
    c.draw(s);
    // The cells are formed after drawing, from the finished plane.
    const TerminalCell t = TerminalCells(s).at(c.col, c.row);
    EXPECT_EQ(t.text, c.text) << c.what;
    // One expected value serves both kinds of cell: a character code for text, otherwise the dots
    // added to U+2800.
    EXPECT_EQ(t.text ? uint32_t{t.code} : 0x2800u + t.dots, c.glyph) << c.what;
    EXPECT_EQ(t.fg, c.fg) << c.what;
    EXPECT_EQ(t.bg, c.bg) << c.what;
  }
}

}  // namespace
}  // namespace velna
