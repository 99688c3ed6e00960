// The wave screen's drawing routines: one 10 x 10 pixel cell per vector from its history byte
// and its neighbours', the edit box, the name frame and the cursor diamond. (x, y) is a cell's
// bottom-left corner: the low level is drawn at y, the high level at y - 10.
#pragma once
#include <cstdint>

#include "platform/screen.h"

namespace velna {

// A high cell (value code 1): rising edge (colour 8 when prev is high), high level, falling
// edge when next is low; marker and fault triangles. mark_display: mark hits in 12 and 5.
void draw_high_cell(VirtualScreen& g, bool mark_display, uint8_t cur, uint8_t next, uint8_t prev, int x, int y);
// A low cell (value code 0): falling edge on its left when prev is high, low level; marker with
// its stem, hanging fault triangle.
void draw_low_cell(VirtualScreen& g, bool mark_display, uint8_t cur, uint8_t prev, int x, int y);
// A clock cell (value code 2): one pulse, high for the first half.
void draw_clock_cell(VirtualScreen& g, int x, int y);
// The cell of any value code: x (3) is left empty.
void draw_wave_cell(VirtualScreen& g, bool mark_display, uint8_t cur, uint8_t next, uint8_t prev, int x, int y);
// The box with both diagonals left on a cell set from the keyboard.
void draw_edit_box(VirtualScreen& g, int colour, int x, int y);
// The frame around the current line's name, 96 x 16, in the drawing colour already set.
void draw_name_box(VirtualScreen& g, int x, int y);
// The cursor mark inside a cell.
void draw_cursor_diamond(VirtualScreen& g, int colour, int x, int y);

}  // namespace velna
