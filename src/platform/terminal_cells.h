// The plane as a terminal can show it, cell by cell: text as characters, and graphics as one
// braille character per 8x16 cell, 2 dots across and 4 down, each dot standing for a block of
// 4x4 pixels, in one colour on one background colour.
//
// Text: graphics text whose dots are still there, in its colour on the colour around it;
// console text in its colours, unless graphics drew over it: then the cell takes the colour
// drawn over it as its background, so a line across text shows without hiding the text. Text
// that would not read on that colour (cyan digits in a magenta frame) is shown in its own
// background colour instead.
//
// Vectors: where the screen has a vector ruler (platform/screen.h), its text row shows a tick
// under each vector boundary in the blank cells, longer at every fifth and tenth vector, so
// vectors 1.25 cells wide can be counted.
//
// Which pixels make the dots:
// - A line on the pixel row between two text rows (y = 16, 32, ...) is shown in the row above,
//   as the bottom dots: the screens draw the line under a row there (waveform levels, frames
//   and crosshairs of y-16..y). A run of one colour on that pixel row goes to the row below
//   instead when more of its colour touches it from below than from above (the top of a frame
//   drawn inside its row, the top of a filled area).
// - The commonest colour is the background. The dots are the pixels of the other colours,
//   except a faint hairline: a colour whose pixels all lie in one pixel column (such as a grid
//   line) and that stands out against the background less than a quarter as much as another
//   colour in the cell. So a level stays a level where a grid line crosses it, and an edge in
//   the level's own colour still shows.
// - The dots take the commonest of their colours.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace velna {

struct TerminalCell {
  bool text = false;  // a character, else braille dots
  uint16_t code = 0;  // text: the byte, or the two Shift-JIS bytes of a two-cell character
  int cells = 1;      // text: 1 or 2 cells wide
  uint8_t dots = 0;   // dots: the pattern's bits, the character is U+2800 + dots
  int fg = -1;        // the colour index of the text or the dots; -1: a cell without dots
  int bg = 0;         // the background's colour index
};

// How far apart two 0xRRGGBB colours look: brightness, and hue twice, so that a grey stays grey.
int colour_distance(uint32_t a, uint32_t b);

class TerminalCells {
 public:
  // Reads where each pixel of the rows between text rows belongs; the screen must outlive this.
  explicit TerminalCells(const VirtualScreen& screen);
  // The cell at (col, row), 1-based; a two-cell character covers col + 1 as well.
  TerminalCell at(int col, int row) const;
  // Cell (col, row) as braille dots, whatever text it holds.
  TerminalCell dots(int col, int row) const;

 private:
  struct Look;
  Look look_at(int col, int row, uint16_t code, int cells, int fg, int bg) const;
  void add_ticks(int col, int row, TerminalCell& cell) const;
  bool shown_below(int x, int y) const {
    return down_[static_cast<size_t>(y / kCellHeight * kScreenWidth + x)] != 0;
  }

  // How well palette colours a and b read against each other.
  double contrast(int a, int b) const;

  const VirtualScreen& screen_;
  uint32_t rgb_[16] = {};
  double luminance_[16] = {};
  // For each pixel of the rows y = 16 * k (k = 1..29): 1 when it belongs to the row below.
  std::vector<uint8_t> down_;
};

}  // namespace velna
