// Waveform cells drawn with lines only, in the coordinates and colours of the wave screen.
#include "screens/result/wave_cells.h"

#include "store/store.h"

namespace velna {

namespace {

// The colour stays set on the screen after the call, so a later bare g.line draws in it.
void line(VirtualScreen& g, int colour, int x1, int y1, int x2, int y2) {
  g.set_draw_color(colour);
  g.line(x1, y1, x2, y2);
}

// The small triangle pointing down above the cell.
void marker_triangle(VirtualScreen& g, int x, int y) {
  // Four rows from y - 14 to y - 11 narrow from x + 2..x + 8 to the point x + 5. Colour 12 stays
  // set, and the stem in draw_low_cell relies on that.
  g.set_draw_color(12);
  for (int k = 0; k < 4; ++k) g.line(x + 2 + k, y - 14 + k, x + 8 - k, y - 14 + k);
}

bool mark_hit(bool mark_display, uint8_t cur) { return mark_display && (cur & kMarkHitBit); }

}  // namespace

void draw_high_cell(VirtualScreen& g, bool mark_display, uint8_t cur, uint8_t next, uint8_t prev, int x, int y) {
  const bool hit = mark_hit(mark_display, cur);
  const int edge = hit ? 12 : 15, level = hit ? 5 : 2;
  // Only bit 0 of a neighbour is tested, so x (3) counts as high and a clock (2) as low, which
  // fits a pulse that ends low. After a high neighbour the edge is 8 even on a mark hit.
  line(g, (prev & 1) ? 8 : edge, x, y, x, y - 10);
  line(g, level, x, y - 10, x + 10, y - 10);
  if (!(next & 1)) line(g, level, x + 10, y - 10, x + 10, y);
  if (cur & kMarkerBit) marker_triangle(g, x, y);
  if (cur & kFaultBit) {  // standing on the bottom edge, with its middle line
    g.set_draw_color(9);
    g.line(x, y, x + 10, y);
    g.line(x + 10, y, x + 5, y - 10);
    g.line(x + 5, y - 10, x, y);
    g.line(x + 5, y - 10, x + 5, y);
  }
}

void draw_low_cell(VirtualScreen& g, bool mark_display, uint8_t cur, uint8_t prev, int x, int y) {
  const int c = mark_hit(mark_display, cur) ? 5 : 2;
  // This is the column where a high left neighbour draws its own falling edge; after an x cell,
  // which draws nothing, it is the only edge.
  if (prev & 1) line(g, c, x, y - 10, x, y);
  // The level takes the edge's colour plus 8: 2 gives 10, and on a mark hit 5 gives 13.
  line(g, c + 8, x, y, x + 10, y);
  if (cur & kMarkerBit) {
    marker_triangle(g, x, y);
    g.line(x + 5, y - 11, x + 5, y);
  }
  if (cur & kFaultBit) {  // hanging from the top edge, with its middle line
    g.set_draw_color(12);
    g.line(x, y - 10, x + 10, y - 10);
    g.line(x + 10, y - 10, x + 5, y);
    g.line(x + 5, y, x, y - 10);
    g.line(x + 5, y - 10, x + 5, y);
  }
}

// Without the history byte as a parameter, marker, fault and mark-hit bits cannot show on a clock
// cell.
void draw_clock_cell(VirtualScreen& g, int x, int y) {
  line(g, 15, x, y, x, y - 10);
  g.set_draw_color(2);
  g.line(x, y - 10, x + 5, y - 10);
  g.line(x + 5, y - 10, x + 5, y);
  line(g, 10, x + 5, y, x + 10, y);
}

// Nothing is erased here: an x cell leaves whatever was already drawn at its place.
void draw_wave_cell(VirtualScreen& g, bool mark_display, uint8_t cur, uint8_t next, uint8_t prev, int x, int y) {
  switch (cur & kValueCode) {
    case 1:
      draw_high_cell(g, mark_display, cur, next, prev, x, y);
      break;
    case 0:
      draw_low_cell(g, mark_display, cur, prev, x, y);
      break;
    case 2:
      draw_clock_cell(g, x, y);
      break;
    default:  // x: an empty cell
      break;
  }
}

void draw_edit_box(VirtualScreen& g, int colour, int x, int y) {
  g.set_draw_color(colour);
  g.line(x, y, x, y - 10);
  g.line(x, y - 10, x + 10, y - 10);
  g.line(x + 10, y - 10, x + 10, y);
  g.line(x + 10, y, x, y);
  g.line(x, y - 10, x + 10, y);
  g.line(x + 10, y - 10, x, y);
}

// The other drawing routines change the colour, so set it just before this call.
void draw_name_box(VirtualScreen& g, int x, int y) {
  g.line(x, y, x, y - 16);
  g.line(x, y - 16, x + 96, y - 16);
  g.line(x + 96, y - 16, x + 96, y);
  g.line(x + 96, y, x, y);
}

// Spans x + 2..x + 8 and y - 9..y - 1, clear of the cell's level and edge lines.
void draw_cursor_diamond(VirtualScreen& g, int colour, int x, int y) {
  g.set_draw_color(colour);
  g.line(x + 2, y - 5, x + 5, y - 9);
  g.line(x + 5, y - 9, x + 8, y - 5);
  g.line(x + 8, y - 5, x + 5, y - 1);
  g.line(x + 5, y - 1, x + 2, y - 5);
}

}  // namespace velna
