// Terminal cells from the plane: where the lines between text rows belong; text cells against
// the pixels under them; and for graphics the background, the colours that make the dots and
// the dots' colour.
#include "platform/terminal_cells.h"

#include <algorithm>
#include <bit>

#include "platform/terminal_colours.h"

namespace velna {
namespace {

// The dots of a braille cell by dot row (0 top) and dot column.
constexpr uint8_t kBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

}  // namespace

int colour_distance(uint32_t a, uint32_t b) {
  auto split = [](uint32_t c, int& y, int& cb, int& cr) {
    int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), bl = static_cast<int>(c & 0xFF);
    y = (299 * r + 587 * g + 114 * bl) / 1000;
    cb = bl - y;
    cr = r - y;
  };
  int ya, cba, cra, yb, cbb, crb;
  split(a, ya, cba, cra);
  split(b, yb, cbb, crb);
  return (ya - yb) * (ya - yb) + 2 * ((cba - cbb) * (cba - cbb) + (cra - crb) * (cra - crb));
}

double TerminalCells::contrast(int a, int b) const { return contrast_ratio(luminance_[a], luminance_[b]); }

TerminalCells::TerminalCells(const VirtualScreen& screen)
    : screen_(screen), down_(static_cast<size_t>(kTextRows * kScreenWidth), 0) {
  for (int i = 0; i < 16; ++i) {
    rgb_[i] = screen.colour_rgb(i);
    luminance_[i] = relative_luminance(rgb_[i]);
  }
  const uint8_t* plane = screen.plane().data();
  std::fill_n(down_.begin(), kScreenWidth, uint8_t{1});  // the top row of the screen: nothing above
  for (int k = 1; k < kTextRows; ++k) {
    const int y = k * kCellHeight;
    const uint8_t* line = plane + static_cast<size_t>(y * kScreenWidth);
    const uint8_t* above = line - kScreenWidth;
    const uint8_t* below = line + kScreenWidth;
    for (int a = 0; a < kScreenWidth;) {
      const uint8_t c = line[a] & 15;
      int b = a;
      while (b + 1 < kScreenWidth && (line[b + 1] & 15) == c) ++b;
      int from_above = 0, to_below = 0;
      for (int x = std::max(a - 1, 0); x <= std::min(b + 1, kScreenWidth - 1); ++x) {
        from_above += (above[x] & 15) == c;
        to_below += (below[x] & 15) == c;
      }
      if (to_below > from_above)
        std::fill_n(down_.begin() + k * kScreenWidth + a, b - a + 1, uint8_t{1});
      a = b + 1;
    }
  }
}

TerminalCell TerminalCells::dots(int col, int row) const {
  const uint8_t* plane = screen_.plane().data();
  const int x0 = (col - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
  const uint8_t* top_down = down_.data() + static_cast<size_t>((row - 1) * kScreenWidth + x0);
  const uint8_t* next_down = row < kTextRows ? down_.data() + static_cast<size_t>(row * kScreenWidth + x0) : nullptr;
  // Per colour: its pixels, the pixel columns it occupies and the dots it would set. The
  // cell's pixels are rows 1..15, its first row where that belongs here and the first row of
  // the cell below where that belongs here.
  int counts[16] = {};
  uint8_t columns[16] = {}, dots[16] = {};
  auto take = [&](int x, int y, int dot_row) {
    const int c = plane[(y0 + y) * kScreenWidth + x0 + x] & 15;
    ++counts[c];
    columns[c] = static_cast<uint8_t>(columns[c] | 1u << x);
    dots[c] = static_cast<uint8_t>(dots[c] | kBits[dot_row][x / 4]);
  };
  for (int x = 0; x < kCellWidth; ++x) {
    if (top_down[x]) take(x, 0, 0);
    if (next_down && !next_down[x]) take(x, kCellHeight, 3);
  }
  for (int y = 1; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x) take(x, y, y / 4);
  TerminalCell cell;
  for (int i = 1; i < 16; ++i)
    if (counts[i] > counts[cell.bg]) cell.bg = i;
  int stand_out[16] = {}, most = -1;
  for (int i = 0; i < 16; ++i) {
    if (i == cell.bg || counts[i] == 0) continue;
    stand_out[i] = colour_distance(rgb_[i], rgb_[cell.bg]);
    most = std::max(most, stand_out[i]);
  }
  for (int i = 0; i < 16; ++i) {
    if (i == cell.bg || counts[i] == 0) continue;
    const bool hairline = std::has_single_bit(columns[i]) && stand_out[i] * 4 < most;
    if (hairline) continue;
    cell.dots = static_cast<uint8_t>(cell.dots | dots[i]);
    if (cell.fg < 0 || counts[i] > counts[cell.fg]) cell.fg = i;
  }
  return cell;
}

// The glyph's dots and the rest of the cell against the plane. `colours` counts the plane's
// colours where they differ from a cell painted in (fg, bg); with bg < 0, the colours of the
// dots that are not fg and all colours around the dots. A line on the cell's first pixel row
// that is shown with the row above does not count here.
struct TerminalCells::Look {
  int dots = 0, dots_in_colour = 0, differing = 0;
  int colours[16] = {};
  int commonest() const {
    int best = 0;
    for (int i = 1; i < 16; ++i)
      if (colours[i] > colours[best]) best = i;
    return best;
  }
};

TerminalCells::Look TerminalCells::look_at(int col, int row, uint16_t code, int cells, int fg, int bg) const {
  Look l;
  const Glyph& g = glyph_for(code);
  const uint8_t* plane = screen_.plane().data();
  const int x0 = (col - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
  for (int y = 0; y < kCellHeight; ++y) {
    const uint8_t* p = plane + static_cast<size_t>((y0 + y) * kScreenWidth + x0);
    const uint16_t bits = g.rows[static_cast<size_t>(y)];
    for (int x = 0; x < cells * kCellWidth; ++x) {
      const bool dot = (bits & (0x8000 >> x)) != 0;
      if (y == 0 && !dot && !shown_below(x0 + x, y0)) continue;
      const int actual = p[x] & 15;
      if (dot) {
        ++l.dots;
        if (actual == fg) ++l.dots_in_colour;
      }
      const int expected = dot ? fg : bg;
      if (bg < 0 ? !dot : actual != expected) {
        ++l.colours[actual];
        ++l.differing;
      }
    }
  }
  return l;
}

namespace {
bool shown_byte(uint8_t b) { return (b > 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF); }
}  // namespace

TerminalCell TerminalCells::at(int col, int row) const {
  TerminalCell t;
  t.text = true;
  // Graphics text drawn on the cell, while its dots are still there.
  const TextCell& gt = screen_.graphics_text(col, row);
  if (gt.part != 2 && (gt.part == 1 || shown_byte(gt.byte))) {
    const bool pair = gt.part == 1 && col < kTextColumns && screen_.graphics_text(col + 1, row).part == 2;
    t.cells = pair ? 2 : 1;
    t.code = pair ? static_cast<uint16_t>(gt.byte << 8 | screen_.graphics_text(col + 1, row).byte) : gt.byte;
    const Look l = look_at(col, row, t.code, t.cells, gt.colour, -1);
    t.fg = gt.colour;
    t.bg = l.commonest();
    if (l.dots > 0 && l.dots_in_colour * 4 >= l.dots * 3 && t.bg != t.fg) return t;
  }
  // Console text.
  const TextCell& c = screen_.cell(col, row);
  const bool pair = c.part == 1 && col < kTextColumns && screen_.cell(col + 1, row).part == 2;
  if (pair || (c.part == 0 && shown_byte(c.byte))) {
    t.cells = pair ? 2 : 1;
    t.code = pair ? static_cast<uint16_t>(c.byte << 8 | screen_.cell(col + 1, row).byte) : c.byte;
    const Look l = look_at(col, row, t.code, t.cells, c.colour, c.background);
    t.fg = c.colour;
    t.bg = c.background;
    if (l.differing > 0) {
      t.bg = l.commonest();
      // Text that would not read on the colour drawn over it (a row number in a frame) takes
      // its own background colour.
      const double own = contrast(t.fg, t.bg);
      if (t.bg == t.fg || (own < 2.0 && contrast(c.background, t.bg) > own)) t.fg = c.background;
    }
    return t;
  }
  TerminalCell d = dots(col, row);
  if (d.dots == 0) add_ticks(col, row, d);
  return d;
}

// The vector ruler's ticks in a blank cell of its row: one dot under each boundary, three at
// every fifth vector number, four at every tenth.
void TerminalCells::add_ticks(int col, int row, TerminalCell& cell) const {
  const VectorRuler& r = screen_.vector_ruler();
  if (r.count <= 0 || r.step <= 0 || row != r.row) return;
  const int x0 = (col - 1) * kCellWidth;
  for (int k = std::max(0, (x0 - r.x) / r.step); k <= r.count; ++k) {
    const int x = r.x + k * r.step;
    if (x >= x0 + kCellWidth) break;
    if (x < x0) continue;
    const int v = r.first + k, length = v % 10 == 0 ? 4 : v % 5 == 0 ? 3 : 1;
    for (int d = 0; d < length; ++d) cell.dots = static_cast<uint8_t>(cell.dots | kBits[d][(x - x0) / 4]);
  }
  if (cell.dots) cell.fg = r.colour & 15;
}

}  // namespace velna
