// The virtual screen: one 640 x 480 plane of palette indices, 16 palette registers of 6-bit RGB
// with the index-to-register map, and beside the plane a grid of the 80 x 30 text cells written.
// Console text is drawn into the same plane as the graphics, and whatever is drawn later covers
// what was there: console text paints its whole cell (glyph dots in the text colour, the rest in
// the text background colour, 0 included), graphics text only its dots, and bars, lines and
// clears paint over text as over graphics. A cell that a bar or a clear covers whole is blank in
// the grid. The screens draw here; a display backend shows the plane as a window, a terminal or
// a screenshot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace velna {

constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kTextColumns = 80, kTextRows = 30;
constexpr int kCellWidth = 8, kCellHeight = 16;

struct Rgb6 {
  uint8_t red = 0, green = 0, blue = 0;  // 0..63
};

// One text cell. A two-byte character fills two cells: the lead byte with part 1, the trail
// byte with part 2; the colours of the first cell draw it.
struct TextCell {
  uint8_t byte = ' ';
  uint8_t colour = 7;
  uint8_t background = 0;
  uint8_t part = 0;  // 0 one-byte character, 1 first half, 2 second half
};

// The palette editor's table as it first fills it (colour 0 dark green ... 15 white).
extern const std::array<Rgb6, 16> kDefaultPalette;
// The registers a screen starts with: the 16-colour graphics mode's standard colours (levels 0,
// 21, 42, 63), with 0 and 8 as the start-up sequence sets them.
extern const std::array<Rgb6, 16> kStartupPalette;

// 6-bit DAC level to 8 bits: v * 255 / 63.
constexpr uint8_t level_to_8bit(int v) { return static_cast<uint8_t>(v * 255 / 63); }

// Where a screen shows vectors side by side, one every `step` pixels from x: a display that
// cannot show every pixel (terminal braille) marks their boundaries with ticks on text row
// `row`, longer at every fifth and tenth vector number.
struct VectorRuler {
  int x = 0, step = 0, count = 0;  // count vectors, the first starting at x; count 0: no ruler
  int first = 0;                   // the number of the first vector
  int row = 0;                     // the text row (1-based) for the ticks
  int colour = 0;
  bool operator==(const VectorRuler&) const = default;
};

class VirtualScreen {
 public:
  VirtualScreen();

  // Graphics; coordinates outside the screen are clipped.
  void clear_device();                       // every pixel colour 0, every text cell blank
  void put_pixel(int x, int y, int colour);
  int get_pixel(int x, int y) const;
  void set_draw_color(int colour) { draw_colour_ = colour & 15; }
  int draw_color() const { return draw_colour_; }
  void set_fill_color(int colour) { fill_colour_ = colour & 15; }  // solid fill style
  void line(int x1, int y1, int x2, int y2);          // in the drawing colour
  void rectangle(int left, int top, int right, int bottom);  // outline, drawing colour
  void bar(int left, int top, int right, int bottom);        // solid, fill colour, corners included
  // Graphics text: 8 x 16 glyphs (16 x 16 for two-byte characters) with their top-left corner at
  // pixel (x, y), only the dots, in the drawing colour. Text drawn at a cell's corner is also
  // noted per cell (graphics_text), so a terminal can show it as characters.
  void out_text_xy(int x, int y, std::string_view sjis);
  // The plane: kScreenWidth x kScreenHeight palette indices, row by row.
  const std::vector<uint8_t>& plane() const { return pixels_; }

  // Palette: register r (0..15) gets a 6-bit triple; index i is shown through register map[i].
  void set_rgb_palette(int reg, int red, int green, int blue);
  void set_palette_map(int index, int reg);
  Rgb6 palette_register(int reg) const { return registers_[static_cast<size_t>(reg & 15)]; }
  int palette_map(int index) const { return map_[static_cast<size_t>(index & 15)]; }
  // The 8-bit RGB that colour index i shows as (0xRRGGBB).
  uint32_t colour_rgb(int index) const;

  // Console text, painted into the plane; the grid keeps the cells written.
  void text_clear();  // the plane in the text background colour, every cell blank, cursor to (1, 1)
  void text_goto(int column, int row);
  void text_color(int colour) { text_colour_ = static_cast<uint8_t>(colour & 15); }
  void text_background(int colour) { text_background_ = static_cast<uint8_t>(colour & 15); }
  int text_colour() const { return text_colour_; }
  int text_background_colour() const { return text_background_; }
  // Writes bytes at the cursor: "\n" next line, "\r" column 1, "\b" one back, "\t" next stop of
  // 8, "\a" the bell; writing past row 30 scrolls the plane and the grid up one row, the new row
  // in the text background colour. A two-byte character that does not fit in column 80 goes to
  // the next line.
  void text_write(std::string_view sjis);
  int cursor_column() const { return cursor_col_ + 1; }
  int cursor_row() const { return cursor_row_ + 1; }
  const TextCell& cell(int column, int row) const;  // 1-based
  // The graphics text last drawn at the corner of cell (column, row) and not covered since by
  // console text, a bar or a clear; byte ' ' where there is none. Its colour is the drawing
  // colour; lines drawn later may have crossed it, so a backend checks the plane.
  const TextCell& graphics_text(int column, int row) const;
  // Row `row` (1-based) as Shift-JIS bytes, 80 columns, with blanks for control bytes.
  std::string text_row(int row) const;
  // Row `row` as UTF-8, 80 columns as shown (a two-byte character is one character).
  std::string text_row_utf8(int row) const;
  int bell_count() const { return bells_; }

  // The vector ruler; clearing the screen or the text removes it.
  void set_vector_ruler(const VectorRuler& ruler);
  const VectorRuler& vector_ruler() const { return ruler_; }

  // The shown picture: the plane as 640 x 480 of 0xRRGGBB.
  void compose(std::vector<uint32_t>& rgb) const;
  // Incremented by every change; backends present only when it moved.
  uint64_t generation() const { return generation_; }

 private:
  void put_byte(uint8_t c);
  void put_char(uint8_t lead, uint8_t trail);
  void break_cell(int col, int row);
  void newline();
  void paint_cell(int col, int row, uint16_t code, int cells, uint8_t colour, uint8_t background);
  void blank_cells(uint8_t background);
  TextCell& at(int col, int row) { return cells_[static_cast<size_t>(row * kTextColumns + col)]; }
  TextCell& graphic_at(int col, int row) { return graphics_[static_cast<size_t>(row * kTextColumns + col)]; }

  std::vector<uint8_t> pixels_;
  std::array<TextCell, kTextColumns * kTextRows> cells_{};
  std::array<TextCell, kTextColumns * kTextRows> graphics_{};
  std::array<Rgb6, 16> registers_{};
  std::array<uint8_t, 16> map_{};
  int draw_colour_ = 15, fill_colour_ = 15;
  uint8_t text_colour_ = 7, text_background_ = 0;
  int cursor_col_ = 0, cursor_row_ = 0;  // 0-based
  uint8_t pending_lead_ = 0;             // a lead byte whose trail byte comes with the next write
  int bells_ = 0;
  VectorRuler ruler_;
  uint64_t generation_ = 1;
};

// The console of the screens: writes console text into a virtual screen.
class ScreenConsole : public Console {
 public:
  explicit ScreenConsole(VirtualScreen& screen) : screen_(screen) {}
  void write(std::string_view sjis) override { screen_.text_write(sjis); }
  void gotoxy(int column, int row) override { screen_.text_goto(column, row); }
  void set_color(int colour) override { screen_.text_color(colour); }
  void set_background(int colour) override { screen_.text_background(colour); }
  void clear() override { screen_.text_clear(); }
  VirtualScreen& screen() { return screen_; }

 private:
  VirtualScreen& screen_;
};

// Glyphs: 16 rows of dots, the leftmost dot in bit 15; width 8 or 16.
struct Glyph {
  std::array<uint16_t, 16> rows{};
  int width = 8;
};
// Loads the fonts once: the 16-dot Japanese console font (xfonts-shinonome: JIS X 0208 in 16 x 16
// for two-byte characters, JIS X 0201 in 8 x 16 for one-byte ones) through FreeType, with GNU
// Unifont's Japanese font for the characters it lacks; VELNA_FONT names a font (any bitmap font
// FreeType reads, or a Unifont .hex file) that goes before them. False with a message naming the
// package or file when a font cannot be read.
bool load_font(std::string& error);
// The glyph of a one-byte character (0..255) or of a two-byte Shift-JIS character
// (lead << 8 | trail), 8 or 16 wide; two-byte characters are always 16 wide (an 8-wide font
// glyph is stretched). Unknown characters give a blank glyph. The font must be loaded.
const Glyph& glyph_for(uint16_t code);

// Screenshots: the picture as PNG, the text grid as 30 UTF-8 lines. False on failure.
bool write_png_shot(const VirtualScreen& screen, const std::string& path);
bool write_text_shot(const VirtualScreen& screen, const std::string& path);

}  // namespace velna
