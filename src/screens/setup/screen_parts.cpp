// Key reading, the sign table, cursor rectangles and the file-name prompt of the set-up screens.
#include "screens/setup/screen_parts.h"

#include "platform/encoding.h"

namespace velna::setup {

namespace {
// Long enough for any path the system takes (a buffer of 35 bytes was far too short for one).
constexpr size_t kFileNameMax = 4095;
}  // namespace

// A zero byte announces an extended key, and the next read supplies its scan code. Reading both
// here keeps the pair together.
ScreenKey read_screen_key(Keyboard& keyboard) {
  ScreenKey key;
  key.code = read_key(keyboard);
  if (key.code == 0) {
    key.extended = true;
    key.code = read_key(keyboard);
  }
  key.shift = keyboard.shift_state();
  return key;
}

void pause_for_key(Keyboard& keyboard) {
  if (wait_key(keyboard) == 0) wait_key(keyboard);
}

void clear_screen(ScreenContext& ctx) {
  ctx.console.clear();
  ctx.screen.clear_device();
}

// Turns a signal number into an index within one of three tables. With 10 inputs and 4 souts, slot
// 12 is sout 2 and slot 15 is uout 1.
std::string slot_name(ScreenContext& ctx, int s) {
  const Design& d = ctx.design;
  const int inputs = d.input_count, souts = d.sout_count;
  if (s < 0 || s >= ctx.core.cap.SGALL) return {};
  if (s < inputs) return read_name(ctx.core, kInputNames, static_cast<uint32_t>(s));
  if (s < inputs + souts) return read_name(ctx.core, kSoutNames, static_cast<uint32_t>(s - inputs));
  if (s - inputs - souts < ctx.core.cap.SGUO) return read_name(ctx.core, kUoutNames, static_cast<uint32_t>(s - inputs - souts));
  return {};
}

// Does no range check: every slot past the souts counts as 2, even one without a name.
int slot_kind(const ScreenContext& ctx, int s) {
  const int inputs = ctx.design.input_count, souts = ctx.design.sout_count;
  return s < inputs ? 0 : s < inputs + souts ? 1 : 2;
}

void write_cut(Console& console, const std::string& text, size_t max_bytes) { console.write(sjis_cut(text, max_bytes)); }

void draw_row_cell(Console& console, int column, int row, int number, const std::string& name, int signal_number,
                   bool blank_name) {
  console.gotoxy(column + 1, row);
  console.set_color(7);
  console.printf("%2d", number);
  console.gotoxy(column + 4, row);
  if (blank_name) {
    // Five blanks are enough, since the signal number printed below overwrites the rest of the old
    // text.
    console.write("     ");
    console.gotoxy(column + 4, row);
  }
  console.set_color(15);
  write_cut(console, name, 6);
  console.gotoxy(column + 8, row);
  console.set_color(9);
  console.printf("%3d", signal_number);
}

void draw_sign_table(ScreenContext& ctx, int page, int number_colour, const int (&kind_colours)[3]) {
  Console& out = ctx.console;
  out.text_at(42, 1, 15, "___SIGN____TABLE_____________________");
  const int sgall = ctx.core.cap.SGALL;
  for (int c = 0; c < 4; ++c) {
    for (int j = 0; j < 25; ++j) {
      // Must match the cursor arithmetic of the probe screen: page 0, c 1, j 0 is slot 25, shown
      // as 26 at text column 53, which is pixel x 416.
      const int s = page * 100 + 25 * c + j;
      // Leaves cells past the last slot blank.
      if (s >= sgall) continue;
      out.gotoxy(43 + 10 * c, j + 2);
      out.set_color(number_colour);
      out.printf("%2d", s + 1);
      out.gotoxy(46 + 10 * c, j + 2);
      out.set_color(kind_colours[slot_kind(ctx, s)]);
      write_cut(out, slot_name(ctx, s), 7);
    }
  }
}

void cursor_box(ScreenContext& ctx, int x, int y, int colour) {
  ctx.screen.set_draw_color(colour);
  // The corners are inclusive, hence 79 and 15 for an 80 x 16 box.
  ctx.screen.rectangle(x, y, x + 79, y + 15);
}

void tell_file_problem(ScreenContext& ctx, const std::string& text) {
  // Blanks the line first, as the typed file name may be longer than the message.
  ctx.console.text_at(1, 29, 15, std::string(kTextColumns - 1, ' '));
  ctx.console.gotoxy(1, 29);
  write_cut(ctx.console, text, kTextColumns - 1);
  pause_for_key(ctx.keyboard);
}

// Leaves positioning and clearing to the caller; an empty result means no name was given.
std::string read_file_name(ScreenContext& ctx) {
  ctx.console.write("file name ");
  return ctx.console.read_word(ctx.keyboard, kFileNameMax);
}

}  // namespace velna::setup
