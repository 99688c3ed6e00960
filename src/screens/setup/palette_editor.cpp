// The colour palette editor: red, green and blue of each of the 16 colours, with swatches of
// all of them and register 0 showing the values being edited. Its table and the editor state
// live in PaletteState for the whole run.
#include <algorithm>

#include "screens/setup/screen_parts.h"
#include "screens/setup/setup_screens.h"

namespace velna {
namespace {

// The palette table as the editor first fills it (6-bit levels).
constexpr int16_t kPaletteTable[16][3] = {
    {0, 12, 0},   {0, 0, 31},  {0, 31, 0},  {0, 31, 31}, {31, 0, 0},  {31, 0, 31},  {31, 31, 0},  {31, 31, 31},
    {16, 16, 16}, {0, 0, 63},  {0, 63, 0},  {0, 63, 63}, {63, 0, 0},  {63, 0, 63},  {63, 63, 0},  {63, 63, 63},
};
constexpr int16_t kLeftOnce = 12345;  // PaletteState::marker once the editor has been left
constexpr int16_t kFirstStep = 1;     // the step before the editor was ever left

void swatch(VirtualScreen& v, int colour) {
  v.set_fill_color(colour);
  if (colour == 0)
    v.bar(5, 10, 45, 50);
  else if (colour == 8)
    v.bar(5, 60, 45, 100);
  else if (colour < 8)
    v.bar(50 * colour, 10, 50 * colour + 45, 50);
  else
    v.bar(50 * (colour - 8), 60, 50 * (colour - 8) + 45, 100);
}

// The black-and-white preset for screen hard copies: the registers only, not the table.
void hard_copy_preset(VirtualScreen& v) {
  v.set_rgb_palette(0, 0, 0, 0);
  for (int r = 1; r <= 7; ++r) v.set_rgb_palette(r, 63, 63, 63);
  v.set_rgb_palette(8, 0, 63, 0);
  for (int r = 9; r <= 12; ++r) v.set_rgb_palette(r, 63, 63, 63);
  v.set_rgb_palette(13, 63, 0, 31);
  v.set_rgb_palette(14, 63, 63, 63);
  v.set_rgb_palette(15, 63, 63, 63);
  for (int i = 8; i <= 15; ++i) v.set_palette_map(i, i);
}

}  // namespace

void palette_editor(ScreenContext& ctx) {
  PaletteState& p = ctx.palette;
  VirtualScreen& v = ctx.screen;
  Console& out = ctx.console;
  int colour = p.colour, step = p.step, red = p.red, green = p.green, blue = p.blue;
  if (p.marker != kLeftOnce) {
    // The first visit: the editor's table takes over the registers.
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 3; ++k) p.palette_table[static_cast<size_t>(i)][static_cast<size_t>(k)] = kPaletteTable[i][k];
      v.set_rgb_palette(i, kPaletteTable[i][0], kPaletteTable[i][1], kPaletteTable[i][2]);
      v.set_palette_map(i, i);
    }
    colour = red = green = blue = 0;
    step = kFirstStep;
  }
  setup::clear_screen(ctx);
  int key = -1;  // the first pass acts on no key
  bool leave = false;
  for (;;) {
    switch (key) {
      case ' ': {
        auto& entry = p.palette_table[static_cast<size_t>(colour)];
        entry = {static_cast<int16_t>(red), static_cast<int16_t>(green), static_cast<int16_t>(blue)};
        v.set_rgb_palette(colour, red, green, blue);
        v.set_palette_map(colour, colour);
        break;
      }
      case '*': ++colour; break;
      case '=': --colour; break;
      case '7': red += step; break;
      case '1': red -= step; break;
      case '8': green += step; break;
      case '2': green -= step; break;
      case '9': blue += step; break;
      case '3': blue -= step; break;
      case '<': ++step; break;
      case '>': --step; break;
      case 'Q':
      case 'q': leave = true; break;
      case 'z': hard_copy_preset(v); break;
      default: break;
    }
    red = std::max(red, 0), green = std::max(green, 0), blue = std::max(blue, 0);
    if (colour < 0) colour = 15;
    step = std::max(step, 0);
    if (colour > 15) colour = 0;
    step = std::min(step, 20);
    red = std::min(red, 63), green = std::min(green, 63), blue = std::min(blue, 63);
    if (key == '*' || key == '=') {
      const auto& entry = p.palette_table[static_cast<size_t>(colour)];
      red = entry[0], green = entry[1], blue = entry[2];
    }

    for (int i = 0; i < 16; ++i) out.text_at(40, 12 + i, i, "0123456789   ");
    for (int i = 0; i < 16; ++i) swatch(v, i);
    v.set_rgb_palette(0, red, green, blue);
    // The current colour's swatch in colour 0 previews the values being edited.
    v.set_fill_color(0);
    if (colour == 0)
      v.bar(5, 10, 45, 50);
    else
      v.bar(50 * (colour % 8), 50 * (colour / 8) + 10, 50 * (colour % 8) + 45, 50 * (colour / 8) + 50);
    out.set_color(15);
    out.gotoxy(1, 12);
    out.printf("color no %3d   [*] UP [=] DOWN", colour);
    out.gotoxy(1, 13);
    out.printf("step     %3d   [<] UP [>] DOWN", step);
    out.gotoxy(1, 14);
    out.printf("   Red   %3d   [7]    [1]     ", red);
    out.gotoxy(1, 15);
    out.printf("   Green %3d   [8]    [2]     ", green);
    out.gotoxy(1, 16);
    out.printf("   Blue  %3d   [9]    [3]     ", blue);
    out.text_at(1, 17, 15, "   SET         [SP]           ");
    out.text_at(1, 18, 15, "   Quit        [Q][q]         ");
    if (leave) break;
    key = read_key(ctx.keyboard);
    if (key == 0) key = 0x100 | read_key(ctx.keyboard);  // an extended key: no command
  }
  p.colour = static_cast<int16_t>(colour);
  p.step = static_cast<int16_t>(step);
  p.red = static_cast<int16_t>(red);
  p.green = static_cast<int16_t>(green);
  p.blue = static_cast<int16_t>(blue);
  p.marker = kLeftOnce;
  const auto& background = p.palette_table[0];
  v.set_rgb_palette(0, background[0], background[1], background[2]);
}

}  // namespace velna
