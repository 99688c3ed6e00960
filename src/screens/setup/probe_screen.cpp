// The probe table screen: the probe table (display rows) on the left, the sign table (every
// signal slot) on the right, a cursor over each; '*' puts the sign cursor's signal on the probe
// cursor's row. Rows are cleared, inserted, deleted, saved and loaded here, and the jump keys
// open the result screens at a group of 25 rows.
#include <algorithm>
#include <cstring>

#include "help/help.h"
#include "platform/encoding.h"
#include "screens/setup/probe_table.h"
#include "screens/setup/screen_parts.h"
#include "screens/setup/setup_screens.h"

namespace velna {
namespace {

using setup::ScreenKey;

// Runs a key loop over two tables that share the screen, one cursor in each. Each pass redraws
// everything if redraw_ is set, paints the cursors, waits for a key and lets act() change a cursor
// or the table; the limits are applied last, so the next pass sees cursors in range. The selected
// row is not stored but computed from a cursor's pixel position and page. Row contents live in the
// store as a name and a signal word under the same row index, and edits must keep the two in step.
constexpr int kTop = 16, kBottom = 400;            // cursor y range (pixels)
constexpr int kProbeLeft = 0, kProbeRight = 240;   // probe cursor x range
// The same four 80-pixel columns as the probe side, shifted right by 336.
constexpr int kSignLeft = 336, kSignRight = 576;   // sign cursor x range
// The position in the string is the group number: 'e' is at index 2, so it opens at row 50.
constexpr const char* kWaveSelect = "qwertyuiop@[";    // groups 0..11 in the wave screen
constexpr const char* kBinarySelect = "asdfghjkl;:]";  // the same in the binary screen

// Top-left pixel of the selected cell, plus the page of 100 rows. Between act() and clamp() x, y
// and page may be out of range.
struct Cursor {
  int x, y, page;
};

struct LegendText {
  int column, row;
  const char* text;
};
// Entry i pairs with legend_keys()[i], which holds its converted text. The arrows are not ASCII,
// so these texts must not be written unconverted.
constexpr LegendText kLegendKeys[] = {
    {1, 27, "[^←]"}, {15, 27, "[^→]"},  {30, 27, "[^↑]"},     {45, 27, "[^↓]"},     {60, 27, "[ENT]"},
    {1, 28, "[←]"},  {15, 28, "[→]"},   {30, 28, "[↑]"},      {45, 28, "[↓]"},      {60, 28, "[/]"},
    {1, 29, "[*]"},  {15, 29, "[.]"},   {30, 29, "[END]"},    {45, 29, "^ : Ctrl"}, {60, 29, "[?]"},
    {1, 30, "[>]"},  {15, 30, "[<]"},   {30, 30, "[Insert]"}, {45, 30, "[Delete]"}, {60, 30, "[Home]"},
};
// Not index-paired with kLegendKeys: "^ : Ctrl" has no label here.
constexpr LegendText kLegendLabels[] = {
    {6, 27, "DB LEFT"}, {20, 27, "DB RIGHT"}, {35, 27, "DB UP"}, {50, 27, "DB DOWN"}, {65, 27, "CHANGE"},
    {6, 28, "LEFT"},    {20, 28, "RIGHT"},    {35, 28, "UP"},    {50, 28, "DOWN"},    {65, 28, "REDISP"},
    {6, 29, "SET"},     {20, 29, "TOP MENU"}, {35, 29, "HELP"},  {65, 29, "JUMP"},
    {6, 30, "SAVE"},    {20, 30, "LOAD"},     {38, 30, "INS"},   {53, 30, "DEL"},     {66, 30, "CLR"},
};
// Rows 27 and 28 as the jump-key legend leaves them.
constexpr LegendText kRestoredLabels[] = {
    {6, 27, "DB LEFT  "}, {20, 27, "DB RIGHT"}, {35, 27, "DB UP     "},   {50, 27, "DB DOWN   "},
    {65, 27, "CHANGE    "}, {5, 28, " LEFT     "}, {20, 28, "RIGHT   "}, {34, 28, " UP        "},
    {49, 28, " DOWN      "}, {63, 28, "  REDISP    "},
};

// The key texts in Shift-JIS, converted once.
const std::vector<std::string>& legend_keys() {
  // The static local is filled on the first call; later calls return the same vector.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> v;
    for (const LegendText& k : kLegendKeys) v.push_back(utf8_to_sjis(k.text));
    return v;
  }();
  return texts;
}

class ProbeScreen {
 public:
  explicit ProbeScreen(ScreenContext& ctx) : ctx_(ctx), out_(ctx.console), sgall_(ctx.core.cap.SGALL) {}
  void run();

 private:
  void full_redraw();
  void draw_probe_rows();
  void draw_cursors_and_names();
  void act(const ScreenKey& key);
  void apply_limits();
  void clamp(Cursor& c, int left, int right);
  void assign();
  void clear_row(int r);
  void insert_row(int r);
  void delete_row(int r);
  void jump_legend();
  void jump(ResultScreen which, int first_row);
  void file_prompt();

  // y / 16 is already 1 to 25, which makes the result 1-based. For x 80, y 32, page 1 it gives 25
  // + 2 + 100 = 127.
  int probe_row() const { return probe_.x / 80 * 25 + probe_.y / 16 + probe_.page * 100; }  // P, 1-based
  // Subtracting 304 leaves a remainder of 32 that the division drops: x 336 gives column 0, 416
  // gives 112 / 80 = 1 and 576 gives 3.
  int sign_position() const { return (sign_.x - 304) / 80 * 25 + sign_.y / 16 + sign_.page * 100; }  // S
  std::span<uint8_t> names() { return ctx_.core.xms.block(ctx_.core.handle(kProbeName)); }
  std::span<uint8_t> signals() { return ctx_.core.xms.block(ctx_.core.handle(kProbeSignal)); }

  ScreenContext& ctx_;
  Console& out_;
  const int sgall_;
  Cursor probe_{kProbeLeft, kTop, 0}, sign_{kSignLeft, kTop, 0};
  // Where the boxes were last painted, needed to erase them after the cursors have moved.
  Cursor drawn_probe_ = probe_, drawn_sign_ = sign_;
  bool sign_active_ = false;
  // Starts true so that the first pass paints the whole screen.
  bool redraw_ = true;
  bool leave_ = false;
};

void ProbeScreen::run() {
  while (!leave_) {
    if (redraw_) {
      // Reset before drawing; a request made later in the pass is then served by the next one.
      redraw_ = false;
      full_redraw();
    }
    draw_cursors_and_names();
    act(setup::read_screen_key(ctx_.keyboard));
    apply_limits();
  }
}

void ProbeScreen::full_redraw() {
  setup::clear_screen(ctx_);
  // Indexed by slot_kind(): 5 for inputs, 7 for registered and 6 for combinational outputs.
  static constexpr int kKindColours[3] = {5, 7, 6};
  setup::draw_sign_table(ctx_, sign_.page, 3, kKindColours);
  for (int row = 2; row <= 26; ++row) {
    out_.gotoxy(1, row);
    out_.write("                              ");
  }
  out_.text_at(1, 1, 15, "___PROBE___TABLE______________________");
  draw_probe_rows();
  for (size_t i = 0; i < std::size(kLegendKeys); ++i)
    out_.text_at(kLegendKeys[i].column, kLegendKeys[i].row, 14, legend_keys()[i]);
  for (const LegendText& l : kLegendLabels) out_.text_at(l.column, l.row, 2, l.text);
}

void ProbeScreen::draw_probe_rows() {
  for (int c = 0; c < 4; ++c) {
    for (int j = 0; j < 25; ++j) {
      // Rows run down a column before going right: page 1, c 2, j 3 is row 153, shown as number
      // 154 on text row 5.
      const int r = probe_.page * 100 + 25 * c + j;
      // The last page may be only partly filled.
      if (r >= sgall_) continue;
      // Signal numbers are stored from 0 and shown from 1. The cast makes a stored 0xFFFF show as
      // 0.
      setup::draw_row_cell(out_, 10 * c, j + 2, r + 1, read_name(ctx_.core, kProbeName, static_cast<uint32_t>(r)),
                           static_cast<int16_t>(read_word(ctx_.core, kProbeSignal, static_cast<uint32_t>(r))) + 1, false);
    }
  }
}

void ProbeScreen::draw_cursors_and_names() {
  // Both old boxes are erased before either new one is drawn; the other way round, a cursor that
  // has not moved would wipe itself out.
  setup::cursor_box(ctx_, drawn_probe_.x, drawn_probe_.y, 0);
  setup::cursor_box(ctx_, drawn_sign_.x, drawn_sign_.y, 0);
  // Colour 12 marks the cursor that the plain arrow keys move, colour 4 the other.
  setup::cursor_box(ctx_, probe_.x, probe_.y, sign_active_ ? 4 : 12);
  setup::cursor_box(ctx_, sign_.x, sign_.y, sign_active_ ? 12 : 4);
  drawn_probe_ = probe_;
  drawn_sign_ = sign_;
  const int r = probe_row() - 1, s = sign_position() - 1;
  out_.text_at(20, 1, 15, "____________________");
  if (static_cast<uint32_t>(r) < ctx_.design.signal_count())
    out_.text_at(20, 1, 10, read_name(ctx_.core, kProbeName, static_cast<uint32_t>(r)));
  // The underscores wipe the previous name and stay visible when slot_name() returns an empty one.
  out_.text_at(60, 1, 15, "____________________");
  out_.text_at(60, 1, 14, setup::slot_name(ctx_, s));
}

void ProbeScreen::act(const ScreenKey& key) {
  Cursor& active = sign_active_ ? sign_ : probe_;
  // Taken before any movement, so the row commands act on the row the user sees selected.
  const int r = probe_row() - 1;
  if (key.extended) {
    if (key.ctrl()) {
      // Ctrl with an arrow moves both cursors by the same step, so they keep their distance until
      // clamp() stops one.
      const int dx = key.code == scan::kCtrlLeft ? -80 : key.code == scan::kCtrlRight ? 80 : 0;
      const int dy = key.code == scan::kCtrlUp ? -16 : key.code == scan::kCtrlDown ? 16 : 0;
      probe_.x += dx, sign_.x += dx;
      probe_.y += dy, sign_.y += dy;
    }
    switch (key.code) {
      // One column is 25 rows. Moves are not checked here; apply_limits() follows every act().
      case scan::kLeft: active.x -= 80; break;
      case scan::kRight: active.x += 80; break;
      case scan::kUp: active.y -= 16; break;
      case scan::kDown: active.y += 16; break;
      case scan::kEnd: {
        HelpTarget help{ctx_.screen, ctx_.console, ctx_.keyboard};
        probe_help(help);
        redraw_ = true;
        break;
      }
      case scan::kHome:
        if (r < sgall_) {
          clear_row(r);
          // Blanks the seven text columns of name and signal number in place, leaving the row
          // number, so no full redraw is needed.
          out_.gotoxy(probe_.x / 8 + 4, probe_.y / 16 + 1);
          out_.write("       ");
        }
        break;
      case scan::kInsert:
        // Every row below shifts too, hence the full redraw.
        if (r < sgall_) insert_row(r), redraw_ = true;
        break;
      case scan::kDelete:
        if (r < sgall_) delete_row(r), redraw_ = true;
        break;
      default: break;
    }
    // A scan code must not fall through and be taken for the character with the same number.
    return;
  }
  const int c = key.code;
  if (c == '\r') {
    sign_active_ = !sign_active_;
  } else if (c == '.') {
    leave_ = true;
  } else if (c == ' ') {
    // Rounds down to the start of the group: row 60 gives 50.
    jump(ResultScreen::kWave, r / 25 * 25);
  } else if (c == 'b' || c == 'B') {
    jump(ResultScreen::kBinary, r / 25 * 25);
  } else if (c > 0 && c < 128 && std::strchr(kWaveSelect, c)) {
    // The c > 0 test above matters because strchr also finds the terminating zero, which would
    // give a group 12.
    jump(ResultScreen::kWave, 25 * static_cast<int>(std::strchr(kWaveSelect, c) - kWaveSelect));
  } else if (c > 0 && c < 128 && std::strchr(kBinarySelect, c)) {
    jump(ResultScreen::kBinary, 25 * static_cast<int>(std::strchr(kBinarySelect, c) - kBinarySelect));
  } else if (c == '*') {
    assign();
  } else if (c == '/') {
    redraw_ = true;
  } else if (c == '?') {
    jump_legend();
  } else if (c == '>') {
    file_prompt();
    const std::string typed = setup::read_file_name(ctx_);
    if (!typed.empty())
      if (FileWrite w = save_probe_table(ctx_.core, ctx_.design, sjis_file_name(typed)); !w)
        setup::tell_file_problem(ctx_, "write error: " + typed + ": " + w.reason);
    // Also set after an empty name or a failure, to remove the prompt or message from the legend.
    redraw_ = true;
  } else if (c == '<') {
    file_prompt();
    const std::string typed = setup::read_file_name(ctx_);
    if (!typed.empty())
      if (TableLoad l = load_probe_table(ctx_.core, ctx_.design, sjis_file_name(typed)); !l)
        setup::tell_file_problem(ctx_, "cannot read " + typed + ": " + l.reason(true));
    redraw_ = true;
  }
}

// Going past a side edge turns the page but keeps the edge column: Right at x 240 on page 0 lands
// in the same column of page 1, 100 rows on. Up and down simply stop at the ends.
void ProbeScreen::clamp(Cursor& c, int left, int right) {
  const int last_page = sgall_ / 100;
  if (c.x < left) {
    c.page -= 1;
    c.x = left;
    if (c.page >= 0) redraw_ = true;
  }
  if (c.x > right) {
    c.page += 1;
    c.x = right;
    // Tested before page is clamped below, so pushing against the last page causes no redraw.
    if (last_page >= c.page) redraw_ = true;
  }
  c.y = std::clamp(c.y, kTop, kBottom);
  c.page = std::clamp(c.page, 0, last_page);
}

void ProbeScreen::apply_limits() {
  clamp(probe_, kProbeLeft, kProbeRight);
  clamp(sign_, kSignLeft, kSignRight);
}

void ProbeScreen::assign() {
  const int P = probe_row(), r = P - 1, s = sign_position() - 1;
  // Either cursor can stand on an empty cell of the last page.
  if (r >= sgall_ || s >= sgall_) return;
  const std::string name = setup::slot_name(ctx_, s);
  write_word(ctx_.core, kProbeSignal, static_cast<uint32_t>(r), static_cast<uint16_t>(s));
  // The name is stored beside the number because a saved file holds names only; loading finds the
  // number again from the name.
  write_name(ctx_.core, kProbeName, static_cast<uint32_t>(r), name);
  setup::draw_row_cell(out_, probe_.x / 8, probe_.y / 16 + 1, P, name, s + 1, true);
}

void ProbeScreen::clear_row(int r) {
  std::memset(names().data() + size_t{kNameRecord} * r, 0, kNameRecord);
  // SGALL-1 is also what loading stores for a name without a match. Callers ensure r is below
  // SGALL.
  write_word(ctx_.core, kProbeSignal, static_cast<uint32_t>(r), static_cast<uint16_t>(sgall_ - 1));
}

void ProbeScreen::insert_row(int r) {
  // Rows r .. SGALL-2 one down; the last row's content is lost.
  const size_t moved = static_cast<size_t>(sgall_ - 1 - r);
  // The ranges overlap, so memmove is required. With SGALL 400 and r 397, two records move: 397
  // and 398 go to 398 and 399.
  std::memmove(names().data() + size_t{kNameRecord} * (r + 1), names().data() + size_t{kNameRecord} * r,
               kNameRecord * moved);
  std::memmove(signals().data() + 2 * size_t(r + 1), signals().data() + 2 * size_t(r), 2 * moved);
  // Must come last: until then row r still holds the content just copied down.
  clear_row(r);
}

void ProbeScreen::delete_row(int r) {
  // Rows r+1 .. SGALL-1 one up; the last row keeps its content.
  const size_t moved = static_cast<size_t>(sgall_ - 1 - r);
  // Names and signal words move by the same count, which keeps each pair on one row.
  std::memmove(names().data() + size_t{kNameRecord} * r, names().data() + size_t{kNameRecord} * (r + 1),
               kNameRecord * moved);
  std::memmove(signals().data() + 2 * size_t(r), signals().data() + 2 * size_t(r + 1), 2 * moved);
}

void ProbeScreen::jump(ResultScreen which, int first_row) {
  // Set before the call so that the row is in place when the result screen opens.
  ctx_.result.first_probe_row = static_cast<int16_t>(first_row);
  if (ctx_.open_result) ctx_.open_result(which);
  redraw_ = true;
}

// Overwrites legend rows 27 and 28 until a key is pressed, then restores just those two, so the
// tables need no redraw.
void ProbeScreen::jump_legend() {
  out_.text_at(1, 27, 14, "[SPACE]");
  out_.text_at(30, 27, 14, "[q,w,e,r,t,y,u,i,o,p,@,[]");
  out_.text_at(1, 28, 14, "[B]");
  out_.text_at(30, 28, 14, "[a,s,d,f,g,h,j,k,l,;,:,]]");
  out_.text_at(8, 27, 2, "wave screen           ");
  out_.text_at(55, 27, 2, "wave screen select        ");
  out_.text_at(4, 28, 2, "binary screen         ");
  out_.text_at(55, 28, 2, "binary screen select      ");
  setup::pause_for_key(ctx_.keyboard);
  for (size_t i = 0; i < std::size(kLegendKeys); ++i)
    if (kLegendKeys[i].row <= 28) out_.text_at(kLegendKeys[i].column, kLegendKeys[i].row, 14, legend_keys()[i]);
  for (const LegendText& l : kRestoredLabels) out_.text_at(l.column, l.row, 2, l.text);
}

// Leaves the cursor at the start of the blanked line, where read_file_name() writes its prompt.
void ProbeScreen::file_prompt() {
  out_.text_at(1, 29, 15, "                           ");
  out_.gotoxy(1, 29);
}

}  // namespace

// Cursors and pages belong to the temporary object, so each visit starts at the first row; table
// edits stay in the store.
void probe_table_screen(ScreenContext& ctx) { ProbeScreen(ctx).run(); }

}  // namespace velna
