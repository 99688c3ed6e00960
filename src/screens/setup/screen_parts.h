// Pieces the probe table and mark table screens share: their key reading, the sign table, the
// cursor rectangles and the file-name prompt.
#pragma once
#include <string>

#include "screens/setup/screen_state.h"

namespace velna::setup {

// One key as the set-up screens read it: a byte, or the scan code of an extended key, with the
// shift state that came with it.
struct ScreenKey {
  int code = 0;
  bool extended = false;
  int shift = 0;
  bool ctrl() const { return (shift & kCtrl) != 0; }
  bool is(int byte) const { return !extended && code == byte; }
  bool scan(int scan_code) const { return extended && code == scan_code; }
};
// Reads a key that needs a decision (the end of input ends the run through the quit path).
ScreenKey read_screen_key(Keyboard& keyboard);
// A pause for one key: an extended key is taken whole so that its scan code is not read as
// the next command; returns at once at the end of input.
void pause_for_key(Keyboard& keyboard);

// Clears the text and the whole picture (the console first, then the graphics screen, so the
// picture ends in colour 0 whatever text background is selected).
void clear_screen(ScreenContext& ctx);

// The name of sign slot s: input, registered output, combinational output (up to SGUO of
// them), or empty.
std::string slot_name(ScreenContext& ctx, int s);
// The colour class of sign slot s: 0 input, 1 registered output, 2 combinational output.
int slot_kind(const ScreenContext& ctx, int s);

// The sign table of sign page `page`: the title at column 42 and 4 x 25 slots below it, the
// slot number in `number_colour` and the first 7 characters of the name in kind_colours[kind].
void draw_sign_table(ScreenContext& ctx, int page, int number_colour, const int (&kind_colours)[3]);

// The cursor rectangle of a 80 x 16 cell group whose top-left pixel is (x, y).
void cursor_box(ScreenContext& ctx, int x, int y, int colour);

// "file name " where the caller put the cursor, then one word read with echo: the file name.
std::string read_file_name(ScreenContext& ctx);

// Why a table file was not saved or loaded, on the prompt line (row 29) until the next key.
void tell_file_problem(ScreenContext& ctx, const std::string& text);

// Writes `text` cut to its first `max_bytes` bytes (never half a two-byte character).
void write_cut(Console& console, const std::string& text, size_t max_bytes);

// One row cell of the probe and mark tables at text column `column` + 1 of `row`: the row number
// "%2d" in colour 7, the first 6 bytes of the name in colour 15 (after five blanks when
// `blank_name` is set, for a cell drawn over an older one), then the signal number "%3d" in
// colour 9, which covers the name's characters 5 and 6.
void draw_row_cell(Console& console, int column, int row, int number, const std::string& name, int signal_number,
                   bool blank_name);

}  // namespace velna::setup
