// The virtual screen's one plane, its palette and the grid of text cells beside it: console text
// paints whole cells into the plane, graphics paint over whatever is there.
#include "platform/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/encoding.h"

namespace velna {

// Entries follow the index bits: bit 0 lights blue, bit 1 green, bit 2 red, and bit 3 raises the
// lit channels from 31 to 63. Index 3 is thus {0, 31, 31} and index 11 {0, 63, 63}; only 0 and 8
// break the pattern.
const std::array<Rgb6, 16> kDefaultPalette = {{
    {0, 12, 0},  {0, 0, 31},  {0, 31, 0},  {0, 31, 31}, {31, 0, 0},  {31, 0, 31},
    {31, 31, 0}, {31, 31, 31}, {16, 16, 16}, {0, 0, 63},  {0, 63, 0},  {0, 63, 63},
    {63, 0, 0},  {63, 0, 63},  {63, 63, 0},  {63, 63, 63},
}};

// The same bit order as above, but here bit 3 adds 21 to every channel: index 1 is {0, 0, 42} and
// index 9 {21, 21, 63}.
const std::array<Rgb6, 16> kStartupPalette = {{
    {0, 12, 0},   {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 42, 0},  {42, 42, 42}, {16, 16, 16}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

namespace {
// Marks a cell without graphics text; readers tell it by the byte ' '.
constexpr TextCell kNoGraphicsText{' ', 0, 0, 0};
}

// Only graphics_ needs filling by hand: a default TextCell has colour 7, which suits the console
// grid but not kNoGraphicsText. The map starts as the identity, so index i shows register i.
VirtualScreen::VirtualScreen() : pixels_(static_cast<size_t>(kScreenWidth * kScreenHeight), 0) {
  registers_ = kStartupPalette;
  for (int i = 0; i < 16; ++i) map_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  graphics_.fill(kNoGraphicsText);
}

// Resets both grids only. The caller must paint the plane in the same background and raise
// generation_, or grid and picture disagree.
void VirtualScreen::blank_cells(uint8_t background) {
  cells_.fill(TextCell{' ', text_colour_, background, 0});
  graphics_.fill(kNoGraphicsText);
}

// Unlike text_clear, this leaves the cursor and a pending lead byte alone, and uses background 0
// whatever the text background is.
void VirtualScreen::clear_device() {
  std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
  blank_cells(0);
  ruler_ = {};
  ++generation_;
}

void VirtualScreen::set_vector_ruler(const VectorRuler& ruler) {
  // Setting an equal ruler again must not move generation_, or backends would present an unchanged
  // picture.
  if (ruler == ruler_) return;
  ruler_ = ruler;
  ++generation_;
}

// Colours wrap to 0..15, so 16 paints as 0. The text grids are not touched: a dot over a character
// leaves its cell as written.
void VirtualScreen::put_pixel(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  pixels_[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(colour & 15);
  ++generation_;
}

// Returns the palette index, not the register it is shown through; outside the screen it is 0, the
// same as a pixel of colour 0.
int VirtualScreen::get_pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return pixels_[static_cast<size_t>(y * kScreenWidth + x)];
}

void VirtualScreen::line(int x1, int y1, int x2, int y2) {
  const uint8_t c = static_cast<uint8_t>(draw_colour_);
  if (y1 == y2) {  // the common case: horizontal lines of frames and crosshairs
    if (y1 < 0 || y1 >= kScreenHeight) return;
    int a = std::max(std::min(x1, x2), 0), b = std::min(std::max(x1, x2), kScreenWidth - 1);
    if (a <= b) std::fill_n(pixels_.begin() + y1 * kScreenWidth + a, b - a + 1, c);
    ++generation_;
    return;
  }
  // Bresenham with one error term for all directions, dy held negative. From (0,0) to (4,2) it
  // starts with dx 4, dy -2, err 2 and plots (0,0), (1,1), (2,1), (3,2), (4,2). Points off the
  // screen are stepped through but not stored, so the visible part keeps its slope.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (x1 >= 0 && y1 >= 0 && x1 < kScreenWidth && y1 < kScreenHeight)
      pixels_[static_cast<size_t>(y1 * kScreenWidth + x1)] = c;
    if (x1 == x2 && y1 == y2) break;
    // Both tests need the error from before this step; the x step changes err, so the doubled
    // value is kept aside.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++generation_;
}

// Corners may come in any order. Each is painted by two sides, which does no harm as line() stores
// a plain colour.
void VirtualScreen::rectangle(int left, int top, int right, int bottom) {
  line(left, top, right, top);
  line(right, top, right, bottom);
  line(right, bottom, left, bottom);
  line(left, bottom, left, top);
}

void VirtualScreen::bar(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Clipping comes after the swaps, so a bar wholly off the screen ends up with left > right or
  // top > bottom and returns with nothing changed.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kScreenWidth - 1);
  bottom = std::min(bottom, kScreenHeight - 1);
  if (left > right || top > bottom) return;
  const uint8_t fill = static_cast<uint8_t>(fill_colour_);
  for (int y = top; y <= bottom; ++y) std::fill_n(pixels_.begin() + y * kScreenWidth + left, right - left + 1, fill);
  // The cells the bar covers whole are blank now; a two-byte character cut in half loses the
  // other half from the grid too (its dots outside the bar stay in the plane).
  const int col0 = (left + kCellWidth - 1) / kCellWidth, col1 = (right + 1) / kCellWidth - 1;
  // The first edge rounds up and the last down, so partly covered cells keep their text. For top
  // 10 and bottom 47, row0 is 25 / 16 = 1 and row1 is 48 / 16 - 1 = 2, the rows at pixels 16 to
  // 47.
  const int row0 = (top + kCellHeight - 1) / kCellHeight, row1 = (bottom + 1) / kCellHeight - 1;
  for (int row = row0; row <= row1; ++row)
    for (int col = col0; col <= col1; ++col) {
      // Must run before the cell is overwritten, because it finds the other half through the
      // cell's old part.
      break_cell(col, row);
      TextCell& c = at(col, row);
      c = TextCell{' ', c.colour, fill, 0};
      graphic_at(col, row) = kNoGraphicsText;
    }
  ++generation_;
}

void VirtualScreen::out_text_xy(int x, int y, std::string_view sjis) {
  const uint8_t colour = static_cast<uint8_t>(draw_colour_);
  // Tested once for the whole string: glyphs are 8 or 16 wide, so a start on a cell edge keeps
  // every later character on one.
  const bool on_cells = x % kCellWidth == 0 && y % kCellHeight == 0 && y >= 0 && y + kCellHeight <= kScreenHeight;
  for (size_t i = 0; i < sjis.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(sjis[i]);
    uint16_t code = c;
    // A lead byte that ends the string is drawn as a one-byte character; nothing is carried to the
    // next call, unlike in text_write.
    if (sjis_lead_byte(c) && i + 1 < sjis.size()) code = static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(sjis[++i]));
    const Glyph& g = glyph_for(code);
    bool dots = false;
    for (int r = 0; r < 16; ++r) {
      uint16_t bits = g.rows[static_cast<size_t>(r)];
      if (!bits) continue;
      dots = true;
      const int py = y + r;
      if (py < 0 || py >= kScreenHeight) continue;
      uint8_t* p = pixels_.data() + static_cast<size_t>(py) * kScreenWidth;
      for (int b = 0; b < g.width; ++b)
        if ((bits & (0x8000 >> b)) && x + b >= 0 && x + b < kScreenWidth) p[x + b] = colour;
    }
    // A glyph without dots, such as a space, paints nothing, so it leaves any earlier note in
    // place. The width test also keeps col + 1 inside the row for a two-byte character.
    if (on_cells && dots && x >= 0 && x + g.width <= kScreenWidth) {
      const int col = x / kCellWidth, row = y / kCellHeight;
      auto note = [&](int cl, uint8_t byte, uint8_t part) {
        TextCell& old = graphic_at(cl, row);
        if (old.part == 1 && cl + 1 < kTextColumns) graphic_at(cl + 1, row) = kNoGraphicsText;
        if (old.part == 2 && cl > 0) graphic_at(cl - 1, row) = kNoGraphicsText;
        old = TextCell{byte, colour, 0, part};
      };
      if (code > 0xFF) {
        note(col, static_cast<uint8_t>(code >> 8), 1);
        note(col + 1, static_cast<uint8_t>(code & 0xFF), 2);
      } else {
        note(col, c, 0);
      }
    }
    x += g.width;
  }
  ++generation_;
}

void VirtualScreen::set_rgb_palette(int reg, int red, int green, int blue) {
  registers_[static_cast<size_t>(reg & 15)] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63),
                                               static_cast<uint8_t>(blue & 63)};
  ++generation_;
}

void VirtualScreen::set_palette_map(int index, int reg) {
  map_[static_cast<size_t>(index & 15)] = static_cast<uint8_t>(reg & 15);
  ++generation_;
}

// Goes from index through map_ to a register, then scales each level. With the start-up palette,
// index 9 is {21, 21, 63}, which gives 85, 85, 255, or 0x5555FF.
uint32_t VirtualScreen::colour_rgb(int index) const {
  Rgb6 c = registers_[map_[static_cast<size_t>(index & 15)]];
  return uint32_t{level_to_8bit(c.red)} << 16 | uint32_t{level_to_8bit(c.green)} << 8 | level_to_8bit(c.blue);
}

void VirtualScreen::text_clear() {
  std::fill(pixels_.begin(), pixels_.end(), text_background_);
  blank_cells(text_background_);
  cursor_col_ = cursor_row_ = 0;
  pending_lead_ = 0;
  ruler_ = {};
  ++generation_;
}

// Drops a waiting lead byte, which would otherwise pair with the first byte written at the new
// position.
void VirtualScreen::text_goto(int column, int row) {
  cursor_col_ = std::clamp(column, 1, kTextColumns) - 1;
  cursor_row_ = std::clamp(row, 1, kTextRows) - 1;
  pending_lead_ = 0;
}

const TextCell& VirtualScreen::cell(int column, int row) const {
  column = std::clamp(column, 1, kTextColumns) - 1;
  row = std::clamp(row, 1, kTextRows) - 1;
  return cells_[static_cast<size_t>(row * kTextColumns + column)];
}

const TextCell& VirtualScreen::graphics_text(int column, int row) const {
  column = std::clamp(column, 1, kTextColumns) - 1;
  row = std::clamp(row, 1, kTextRows) - 1;
  return graphics_[static_cast<size_t>(row * kTextColumns + column)];
}

namespace {

// Eight dots of a glyph row as eight bytes, 0xFF where a dot is set (the leftmost dot first).
struct DotBytes {
  std::array<uint64_t, 256> of{};
  DotBytes() {
    for (int bits = 0; bits < 256; ++bits) {
      uint8_t bytes[8];
      for (int b = 0; b < 8; ++b) bytes[b] = (bits & (0x80 >> b)) ? 0xFF : 0;
      // Copied as bytes, not built by shifts, so the leftmost dot has the lowest address on any
      // byte order. Bits 0xA0 give FF 00 FF 00 and four more 00.
      std::memcpy(&of[static_cast<size_t>(bits)], bytes, 8);
    }
  }
};
const DotBytes kDotBytes;

}  // namespace

// Needs all its cells inside the row, and leaves cells_ and generation_ to the callers. The colour
// is repeated in eight bytes so that one masked store paints eight pixels.
void VirtualScreen::paint_cell(int col, int row, uint16_t code, int cells, uint8_t colour, uint8_t background) {
  const Glyph& g = glyph_for(code);
  const uint64_t fg = colour * 0x0101010101010101ull, bg = background * 0x0101010101010101ull;
  uint8_t* top = pixels_.data() + static_cast<size_t>(row * kCellHeight * kScreenWidth + col * kCellWidth);
  for (int r = 0; r < kCellHeight; ++r) {
    uint8_t* p = top + r * kScreenWidth;
    const uint16_t bits = g.rows[static_cast<size_t>(r)];
    for (int half = 0; half < cells; ++half) {
      // Half 0 takes the high byte of the glyph row and half 1 the low byte; an 8-wide glyph has
      // its dots in the high byte alone.
      const uint64_t m = kDotBytes.of[(bits >> (8 - 8 * half)) & 0xFF];
      const uint64_t v = (m & fg) | (~m & bg);
      std::memcpy(p + half * kCellWidth, &v, 8);
    }
  }
  for (int i = 0; i < cells; ++i) graphic_at(col + i, row) = kNoGraphicsText;
}

void VirtualScreen::newline() {
  cursor_col_ = 0;
  if (++cursor_row_ < kTextRows) return;
  cursor_row_ = kTextRows - 1;
  const size_t row_pixels = static_cast<size_t>(kCellHeight * kScreenWidth);
  // Source and target overlap, hence memmove. Both grids must move up with the plane, or cells
  // would name text shown elsewhere.
  std::memmove(pixels_.data(), pixels_.data() + row_pixels, pixels_.size() - row_pixels);
  std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(row_pixels), pixels_.end(), text_background_);
  std::copy(cells_.begin() + kTextColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kTextColumns, cells_.end(), TextCell{' ', text_colour_, text_background_, 0});
  std::copy(graphics_.begin() + kTextColumns, graphics_.end(), graphics_.begin());
  std::fill(graphics_.end() - kTextColumns, graphics_.end(), kNoGraphicsText);
}

// Overwriting one half of a two-byte character blanks its other half in the grid; in the plane
// the other half keeps its dots, as only the cells written are painted.
void VirtualScreen::break_cell(int col, int row) {
  // Callers overwrite this cell next. Clearing its part as well as the partner's lets put_char
  // break two neighbouring cells in turn: once the first call splits a pair, the second finds part
  // 0 and does nothing.
  TextCell& c = at(col, row);
  int other = c.part == 1 ? col + 1 : c.part == 2 ? col - 1 : -1;
  if (other < 0 || other >= kTextColumns) return;
  TextCell& partner = at(other, row);
  partner.byte = ' ';
  partner.part = 0;
  c.part = 0;
}

void VirtualScreen::put_byte(uint8_t c) {
  // The cursor may stand just past column 80 (a deferred wrap), so that writing the last cell of
  // row 30 does not scroll the screen.
  if (cursor_col_ >= kTextColumns) newline();
  break_cell(cursor_col_, cursor_row_);
  at(cursor_col_, cursor_row_) = TextCell{c, text_colour_, text_background_, 0};
  paint_cell(cursor_col_, cursor_row_, c, 1, text_colour_, text_background_);
  ++cursor_col_;
}

void VirtualScreen::put_char(uint8_t lead, uint8_t trail) {
  if (cursor_col_ >= kTextColumns - 1) {
    // In column 80 a blank fills the cell and the character starts on the next line. With the
    // cursor already past column 80 there is no cell to fill, only the wrap.
    if (cursor_col_ == kTextColumns - 1) put_byte(' ');
    newline();
  }
  break_cell(cursor_col_, cursor_row_);
  break_cell(cursor_col_ + 1, cursor_row_);
  at(cursor_col_, cursor_row_) = TextCell{lead, text_colour_, text_background_, 1};
  at(cursor_col_ + 1, cursor_row_) = TextCell{trail, text_colour_, text_background_, 2};
  paint_cell(cursor_col_, cursor_row_, static_cast<uint16_t>(lead << 8 | trail), 2, text_colour_, text_background_);
  cursor_col_ += 2;
}

void VirtualScreen::text_write(std::string_view sjis) {
  for (char ch : sjis) {
    uint8_t c = static_cast<uint8_t>(ch);
    // The lead byte may come from an earlier call, so a character split between two writes still
    // joins.
    if (pending_lead_) {
      uint8_t lead = pending_lead_;
      pending_lead_ = 0;
      // Any byte from 0x40 up is taken as the trail. A lower one, such as "\n", is still handled
      // by the switch after the lead has been shown alone.
      if (c >= 0x40) {
        put_char(lead, c);
        continue;
      }
      put_byte(lead);  // a lead byte without a trail byte shows as a one-byte cell
    }
    switch (c) {
      case '\n':
        newline();
        break;
      case '\r':
        cursor_col_ = 0;
        break;
      case '\b':
        if (cursor_col_ > 0) --cursor_col_;
        break;
      case '\t':
        // Column offset 5 goes to 8, and 8 to 16. From 75 it stops at 80, the deferred wrap
        // position; the cells passed over are not painted.
        cursor_col_ = std::min((cursor_col_ / 8 + 1) * 8, kTextColumns);
        break;
      case '\a':
        ++bells_;
        break;
      default:
        if (sjis_lead_byte(c))
          pending_lead_ = c;
        else
          put_byte(c);
    }
  }
  ++generation_;
}

std::string VirtualScreen::text_row(int row) const {
  std::string s;
  for (int col = 1; col <= kTextColumns; ++col) {
    uint8_t b = cell(col, row).byte;
    s.push_back(b < 0x20 ? ' ' : static_cast<char>(b));
  }
  return s;
}

std::string VirtualScreen::text_row_utf8(int row) const {
  std::string s;
  for (int col = 1; col <= kTextColumns; ++col) {
    const TextCell& c = cell(col, row);
    // Both halves must be present to be converted as a pair. A half standing alone goes through
    // the one-byte tests below, which may turn it into a blank.
    if (c.part == 1 && col < kTextColumns && cell(col + 1, row).part == 2) {
      char pair[2] = {static_cast<char>(c.byte), static_cast<char>(cell(col + 1, row).byte)};
      s += sjis_to_utf8(std::string_view(pair, 2));
      ++col;
    } else if (c.byte >= 0x20 && c.byte <= 0x7E) {
      s.push_back(static_cast<char>(c.byte));
    } else if (c.byte >= 0xA1 && c.byte <= 0xDF) {
      char one = static_cast<char>(c.byte);
      s += sjis_to_utf8(std::string_view(&one, 1));
    } else {
      s.push_back(' ');
    }
  }
  return s;
}

// The 16 colours are worked out once, so each pixel costs a single table read. The caller's vector
// is resized and can be reused between frames.
void VirtualScreen::compose(std::vector<uint32_t>& rgb) const {
  rgb.resize(pixels_.size());
  std::array<uint32_t, 16> lut{};
  for (int i = 0; i < 16; ++i) lut[static_cast<size_t>(i)] = colour_rgb(i);
  for (size_t i = 0; i < pixels_.size(); ++i) rgb[i] = lut[pixels_[i] & 15];
}

}  // namespace velna
