// The waveform cell primitives, pixel by pixel: edges by the neighbours' levels, level and edge
// colours, the mark colours only with the mark display on, marker and fault shapes, clock and x
// cells, and the cursor marks.
#include <gtest/gtest.h>

#include "screens/result/wave_cells.h"
#include "store/store.h"

namespace velna {
namespace {

// A cell is 10 pixels wide, with the low level at Y and the high level at Y - 10; markers reach up
// to Y - 14. The corner is away from the screen edge so those offsets stay visible.
constexpr int X = 200, Y = 100;  // the cell's bottom-left corner

struct Probe {
  // dy is zero or negative because y grows downwards.
  int dx, dy, colour;  // pixel (X + dx, Y + dy)
};

struct CellCase {
  const char* what;
  // Low two bits hold the value code (0, 1, 2 clock, 3 x), with mark, marker and fault bits added
  // on top.
  uint8_t cur, prev, next;
  bool mark_display;
  std::vector<Probe> probes;
};

TEST(WaveCells, EdgesLevelsAndShapes) {
  const uint8_t hit = kMarkHitBit, marker = kMarkerBit, fault = kFaultBit;
  // A high cell draws its right edge before a low or clock cell, but not before a high or x cell.
  // Its left edge is 15 after a low and 8 after a high or x. A low cell draws a left edge after a
  // high.
  const CellCase cases[] = {
      {"high after low, low next", 1, 0, 0, false, {{0, -5, 15}, {5, -10, 2}, {10, -5, 2}, {5, 0, 0}}},
      {"high in a run of highs", 1, 1, 1, false, {{0, -5, 8}, {5, -10, 2}, {10, -5, 0}}},
      {"high between x cells", 1, 3, 3, false, {{0, -5, 8}, {10, -5, 0}}},
      {"high before a clock cell", 1, 0, 2, false, {{10, -5, 2}}},
      {"mark hit, display on", 1 | hit, 0, 0, true, {{0, -5, 12}, {5, -10, 5}, {10, -5, 5}}},
      {"mark hit, display off", 1 | hit, 0, 0, false, {{0, -5, 15}, {5, -10, 2}}},
      {"low after high", 0, 1, 1, false, {{0, -5, 2}, {5, 0, 10}, {5, -10, 0}, {10, -5, 0}}},
      {"low after low", 0, 0, 1, false, {{0, -5, 0}, {5, 0, 10}}},
      {"low mark hit, display on", 0 | hit, 1, 0, true, {{0, -5, 5}, {5, 0, 13}}},
      {"low mark hit, display off", 0 | hit, 1, 0, false, {{0, -5, 2}, {5, 0, 10}}},
      {"high with marker", 1 | marker, 0, 1, false, {{2, -14, 12}, {8, -14, 12}, {5, -11, 12}, {5, -5, 0}}},
      {"low with marker and stem", 0 | marker, 0, 0, false, {{2, -14, 12}, {5, -11, 12}, {5, -5, 12}, {5, 0, 12}}},
      {"high with fault", 1 | fault, 0, 1, false, {{2, 0, 9}, {5, -5, 9}, {5, -10, 9}, {1, -10, 2}}},
      {"low with fault", 0 | fault, 0, 0, false, {{2, -10, 12}, {5, -5, 12}, {9, 0, 10}}},
      {"clock", 2, 1, 0, false, {{0, -5, 15}, {2, -10, 2}, {5, -5, 2}, {7, 0, 10}, {2, 0, 0}, {7, -10, 0}}},
  };
  for (const CellCase& c : cases) {
    // A blank screen per case, so an expected 0 means that nothing was drawn there.
    VirtualScreen g;
    // The call takes next before prev, the reverse of the order in CellCase.
    draw_wave_cell(g, c.mark_display, c.cur, c.next, c.prev, X, Y);
    for (const Probe& p : c.probes)
      EXPECT_EQ(g.get_pixel(X + p.dx, Y + p.dy), p.colour) << c.what << " at (" << p.dx << ", " << p.dy << ")";
  }
}

TEST(WaveCells, AnXCellStaysEmpty) {
  VirtualScreen g;
  draw_wave_cell(g, true, 3 | kMarkerBit | kFaultBit | kMarkHitBit, 1, 1, X, Y);
  // Sixteen rows above the baseline include the marker's area, so code 3 must suppress the flag
  // shapes too.
  for (int y = Y - 16; y <= Y; ++y)
    for (int x = X; x <= X + 10; ++x) ASSERT_EQ(g.get_pixel(x, y), 0) << x << "," << y;
}

TEST(WaveCells, EditBoxNameFrameAndDiamond) {
  VirtualScreen g;
  draw_edit_box(g, 12, X, Y);
  // Both diagonals are drawn, meeting at (5, -5); the pixel just above the bottom edge stays
  // empty.
  for (Probe p : std::vector<Probe>{{0, 0, 12}, {10, -10, 12}, {5, -5, 12}, {2, -2, 12}, {8, -2, 12}, {5, -1, 0}})
    EXPECT_EQ(g.get_pixel(X + p.dx, Y + p.dy), p.colour) << p.dx << "," << p.dy;
  VirtualScreen n;
  // draw_name_box has no colour parameter and uses the current draw colour, so this must come
  // first.
  n.set_draw_color(13);
  draw_name_box(n, 0, 80);
  EXPECT_EQ(n.get_pixel(0, 64), 13);
  EXPECT_EQ(n.get_pixel(96, 80), 13);
  EXPECT_EQ(n.get_pixel(48, 64), 13);
  EXPECT_EQ(n.get_pixel(48, 72), 0);
  EXPECT_EQ(n.get_pixel(97, 80), 0);
  VirtualScreen d;
  draw_cursor_diamond(d, 13, X, Y);
  // The outline is centred on (5, -5), reaching 3 pixels sideways and 4 up and down, and is not
  // filled.
  for (Probe p : std::vector<Probe>{{2, -5, 13}, {5, -9, 13}, {8, -5, 13}, {5, -1, 13}, {5, -5, 0}, {0, 0, 0}})
    EXPECT_EQ(d.get_pixel(X + p.dx, Y + p.dy), p.colour) << p.dx << "," << p.dy;
}

}  // namespace
}  // namespace velna
