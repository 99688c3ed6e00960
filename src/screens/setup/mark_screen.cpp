// The mark table screen. Sign mode places signals of the sign table on the 75 reachable mark
// rows; mark mode edits the eight conditions on a grid of the 100 rows (a column per condition
// bit, "1" high, "0" low, "x" not taking part). Both modes show the pass and hit counts; the
// screen sets pass counts, switches CHECK and saves and loads the mark table file. Colour 0 is
// blue while the screen is open.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "help/help.h"
#include "platform/encoding.h"
#include "screens/setup/mark_file.h"
#include "screens/setup/screen_parts.h"
#include "screens/setup/setup_screens.h"

namespace velna {
namespace {

// The eight counts under "BP1  BP2 ...", each in the five columns of its label as "%3d  " gives
// them; a count of five characters or more shows its thousands ("32k"), so that the line ends
// before the legend at column 40.
std::string count_line(const std::array<int16_t, kMarkConditions>& v) {
  std::string line;
  for (size_t c = 0; c < v.size(); ++c) {
    // Six characters are the most an int16_t gives ("-32768"), so the buffer has room to spare.
    char text[16];
    std::snprintf(text, sizeof text, "%3d", v[c]);
    // Four characters still fit the five columns with a blank behind them, so 1234 is shown in
    // full. 12345 becomes "12k" and -1234 becomes "-1k", as the division drops the remainder.
    if (std::strlen(text) > 4) std::snprintf(text, sizeof text, "%dk", v[c] / 1000);
    line += text;
    // The text is at most four characters here ("-32k"), so the unsigned subtraction cannot wrap
    // and at least one blank follows. The last count gets no padding.
    if (c + 1 < v.size()) line.append(5 - std::strlen(text), ' ');
  }
  return line;
}

using setup::ScreenKey;

// Cursor positions are pixels on a raster of 80 by 16: y 16..400 gives 25 lines, and y / 16 + 1 is
// the text row, as row 1 holds the headings.
constexpr int kTop = 16, kBottom = 400;
constexpr int kMarkLeft = 0, kMarkRight = 160;    // mark cursor x range: three columns
// Four columns, at x 336, 416, 496 and 576, hence 100 positions per page.
constexpr int kRightLeft = 336, kRightRight = 576;  // right cursor x range

// The position is in text columns and rows. Key texts hold arrows in UTF-8 and go through
// in_sjis() before they are written; labels are written as they stand and so must remain plain
// ASCII.
struct LegendText {
  int column, row;
  const char* text;
};
constexpr LegendText kSignKeys[] = {
    {15, 30, "[<]"},  {30, 30, "[>]"},  {40, 27, "[^↑]"}, {40, 28, "[^←]"}, {40, 29, "[^→]"},
    {40, 30, "[^↓]"}, {55, 27, "[↑]"},  {55, 28, "[←]"},  {55, 29, "[→]"},  {55, 30, "[↓]"},
    {70, 27, "[*]"},  {70, 28, "[/]"},  {70, 29, "[END]"}, {70, 30, "[.]"},
};
constexpr LegendText kSignLabels[] = {
    {18, 30, "LOAD"}, {33, 30, "SAVE"},  {45, 27, "DB UP"}, {45, 28, "DB LEFT "}, {45, 29, "DB RIGHT"},
    {45, 30, "DB DOWN "}, {59, 27, "UP"}, {59, 28, "LEFT"}, {59, 29, "RIGHT"},   {59, 30, "DOWN"},
    {73, 27, "SET"},  {73, 28, "CHANGE"}, {75, 29, "HELP"}, {73, 30, "TOPMENU"},
};
constexpr LegendText kMarkKeys[] = {
    {1, 30, "[P]"},  {15, 30, "[<]"}, {30, 30, "[>]"},  {40, 27, "[↑]"},  {40, 28, "[←]"},
    {40, 29, "[^←]"}, {40, 30, "[D]"}, {55, 27, "[↓]"},  {55, 28, "[→]"},  {55, 29, "[^→]"},
    {55, 30, "[0]"},  {70, 27, "[H]"}, {70, 28, "[L]"},  {70, 29, "[END]"}, {70, 30, "[/]"},
};
constexpr LegendText kMarkLabels[] = {
    {4, 30, "PASS"},        {18, 30, "LOAD"},      {33, 30, "SAVE"},      {45, 27, "UP       "},
    {45, 28, "LEFT     "},  {45, 29, "BIT  LEFT"}, {45, 30, "DONT CARE"}, {60, 27, "DOWN     "},
    {60, 28, "RIGHT    "},  {60, 29, "BIT RIGHT"}, {60, 30, "MARK"},      {73, 27, "HIGH"},
    {73, 28, "LOW"},        {75, 29, "HELP"},      {73, 30, "CHANGE"},
};

struct Cursor {
  int x, y;
};

std::vector<std::string> in_sjis(std::span<const LegendText> keys) {
  std::vector<std::string> v;
  for (const LegendText& k : keys) v.push_back(utf8_to_sjis(k.text));
  return v;
}
// The key texts of both legends in Shift-JIS, converted once.
struct LegendKeys {
  std::vector<std::string> sign = in_sjis(kSignKeys), mark = in_sjis(kMarkKeys);
};
const LegendKeys& legend_keys() {
  static const LegendKeys keys;
  return keys;
}

// Each key_texts[i] is drawn at the position of keys[i], so both must come from the same table in
// the same order. The labels carry their own positions and need not pair up with the keys.
void draw_legend(Console& out, std::span<const LegendText> keys, const std::vector<std::string>& key_texts,
                 std::span<const LegendText> labels) {
  for (size_t i = 0; i < keys.size(); ++i) out.text_at(keys[i].column, keys[i].row, 14, key_texts[i]);
  for (const LegendText& l : labels) out.text_at(l.column, l.row, 3, l.text);
}

// Holds two cursors, one on the mark rows at the left and one on the sign table or the condition
// grid at the right. Key handlers may push a cursor past its range; apply_limits() brings it back
// before the next drawing or key, and the row and position calculations rely on that. Handlers
// that disturb much of the picture set redraw_ instead of repairing it themselves.
class MarkScreen {
 public:
  explicit MarkScreen(ScreenContext& ctx)
      : ctx_(ctx), out_(ctx.console), marks_(ctx.marks), sgall_(ctx.core.cap.SGALL) {}
  void run();

 private:
  void full_redraw();
  void draw_rows();
  void draw_grid();
  void draw_counts();
  void draw_check();
  void draw_cursors_and_names();
  void act(const ScreenKey& key);
  void act_sign_mode(const ScreenKey& key);
  void act_mark_mode(const ScreenKey& key);
  void apply_limits();
  void set_bit(int mask, int level, const char* shown, int colour);
  void move_down();
  void assign();
  void clear_row(int m);
  void insert_row(int m);
  void delete_row(int m);
  void pass_count();
  void file_prompt();

  // Counts down the columns: x 80, y 32 gives 1 * 25 + 2 = 27. With the cursor inside its limits
  // the result is 1..75.
  int mark_row() const { return mark_.x / 80 * 25 + mark_.y / 16; }  // M, 1-based
  // Subtracting 304 maps the four columns to 0..3: x 416 gives 112 / 80 = 1, so y 16 is position
  // 26, or 226 on page_ 2. Mark mode leaves page_ out, because there the position is a mark row,
  // 1..100.
  int right_position() const {                                        // S, 1-based
    return (right_.x - 304) / 80 * 25 + right_.y / 16 + (mark_mode_ ? 0 : page_ * 100);
  }

  ScreenContext& ctx_;
  Console& out_;
  MarkTable& marks_;
  const int sgall_;
  bool mark_mode_ = false;
  Cursor mark_{kMarkLeft, kTop}, right_{kRightLeft, kTop};
  int page_ = 0;                 // sign page (sign mode)
  bool right_active_ = false;    // sign mode: which cursor the arrows move
  int bit_ = 0;                  // bit column 0..7 (mark mode)
  // Where the frames were last drawn, so that the next pass can overdraw them in colour 0 before
  // it draws the new ones.
  Cursor drawn_mark_ = mark_, drawn_right_ = right_;
  int drawn_bit_x_ = kRightLeft;
  // Starts true so that the first pass of run() paints the whole screen.
  bool redraw_ = true;
  bool leave_ = false;
};

// The cursors are drawn after a full redraw because that clears the screen. The limits are applied
// after each key, since act() and the drawing index the tables straight from the cursor positions.
void MarkScreen::run() {
  ctx_.screen.set_rgb_palette(0, 0, 0, 12);
  while (!leave_) {
    if (redraw_) {
      redraw_ = false;
      full_redraw();
    }
    draw_cursors_and_names();
    act(setup::read_screen_key(ctx_.keyboard));
    apply_limits();
  }
  ctx_.screen.set_rgb_palette(0, 0, 12, 0);
}

// Paints everything except the cursors and the two names in row 1, which draw_cursors_and_names()
// adds on each pass. The right half depends on the mode: the sign table page, or the grid with the
// CHECK state.
void MarkScreen::full_redraw() {
  setup::clear_screen(ctx_);
  if (!mark_mode_) {
    static constexpr int kKindColours[3] = {5, 7, 2};
    setup::draw_sign_table(ctx_, page_, 6, kKindColours);
    draw_legend(out_, kSignKeys, legend_keys().sign, kSignLabels);
  }
  out_.text_at(1, 1, 15, "___MARK____TABLE______________________");
  draw_rows();
  if (mark_mode_) {
    out_.text_at(42, 1, 7, " 12345678__12345678__12345678__12345678");
    draw_grid();
    draw_legend(out_, kMarkKeys, legend_keys().mark, kMarkLabels);
    draw_check();
  }
  out_.text_at(1, 27, 15, "BP1  BP2  BP3  BP4  BP5  BP6  BP7  BP8");
  draw_counts();
}

// Shows rows 0..74, the ones the mark cursor can reach. Signal numbers are stored from 0 and shown
// from 1.
void MarkScreen::draw_rows() {
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 25; ++j) {
      const int m = 25 * c + j;
      setup::draw_row_cell(out_, 10 * c, j + 2, m + 1, marks_.mark_name[static_cast<size_t>(m)],
                           marks_.mark_row[static_cast<size_t>(m)][kMarkSignal] + 1, false);
    }
  }
}

// Bit 0 of a row is the leftmost of its eight characters. Row 25 * g + j stands at column 43 + 10
// * g, text row j + 2; set_bit() works out the same place from the cursor, so the two must change
// together.
void MarkScreen::draw_grid() {
  for (int j = 0; j < 25; ++j) {
    for (int g = 0; g < 4; ++g) {
      const auto& row = marks_.mark_row[static_cast<size_t>(25 * g + j)];
      out_.gotoxy(43 + 10 * g, j + 2);
      for (int e = 0; e < 8; ++e) {
        // The mask decides first: a level bit whose mask bit is clear is shown as "x", whatever
        // its value.
        const bool in = (row[kMarkMask] >> e) & 1, high = (row[kMarkLevel] >> e) & 1;
        out_.set_color(!in ? 1 : high ? 10 : 2);
        out_.write(!in ? "x" : high ? "1" : "0");
      }
    }
  }
}

void MarkScreen::draw_counts() {
  auto line = [&](int row, int colour, const std::array<int16_t, kMarkConditions>& v) {
    out_.gotoxy(1, row);
    out_.set_color(colour);
    out_.write(count_line(v));
  };
  line(28, 7, marks_.pass_count);
  line(29, 14, marks_.hit_count);
}

void MarkScreen::draw_check() {
  if (ctx_.core.check_on == 0)
    out_.text_at(65, 30, 1, "OFF");
  else
    out_.text_at(65, 30, 5, "ON ");
}

// All old frames are overdrawn before a new one is drawn; otherwise erasing one could cut into a
// new frame beside it.
void MarkScreen::draw_cursors_and_names() {
  VirtualScreen& v = ctx_.screen;
  if (mark_mode_) {
    v.set_draw_color(0);
    v.rectangle(drawn_bit_x_, 0, drawn_bit_x_ + 8, 416);
  }
  setup::cursor_box(ctx_, drawn_mark_.x, drawn_mark_.y, 0);
  setup::cursor_box(ctx_, drawn_right_.x, drawn_right_.y, 0);
  // In sign mode the cursor that the arrows move has colour 12 and the other colour 4. In mark
  // mode both have the same colour because they move together.
  const int mark_colour = mark_mode_ ? 13 : right_active_ ? 4 : 12;
  const int right_colour = mark_mode_ ? 13 : right_active_ ? 12 : 4;
  setup::cursor_box(ctx_, mark_.x, mark_.y, mark_colour);
  setup::cursor_box(ctx_, right_.x, right_.y, right_colour);
  drawn_mark_ = mark_;
  drawn_right_ = right_;
  if (mark_mode_) {
    // One character is 8 pixels wide, so bit 7 of the first column is framed from x 336 + 56 =
    // 392.
    drawn_bit_x_ = right_.x + 8 * bit_;
    v.set_draw_color(4);
    v.rectangle(drawn_bit_x_, 0, drawn_bit_x_ + 8, 416);
  }
  // The underscores wipe the previous name first, as a shorter name would leave its tail standing.
  out_.text_at(20, 1, 15, "____________________");
  out_.text_at(20, 1, 10, marks_.mark_name[static_cast<size_t>(mark_row() - 1)]);
  if (!mark_mode_) {
    out_.text_at(60, 1, 15, "____________________");
    out_.text_at(60, 1, 14, setup::slot_name(ctx_, right_position() - 1));
  }
}

// Handles the keys that both modes share and returns; a key not taken here goes on to the handler
// of the current mode. The row m comes from the mark cursor as it stood before the key.
void MarkScreen::act(const ScreenKey& key) {
  const int m = mark_row() - 1;
  if (key.extended) {
    switch (key.code) {
      case scan::kEnd: {
        HelpTarget help{ctx_.screen, ctx_.console, ctx_.keyboard};
        if (mark_mode_)
          mark_condition_help(help);
        else
          mark_help(help);
        // The help has used the same screen, so everything must be painted again.
        redraw_ = true;
        return;
      }
      case scan::kHome:
        clear_row(m);
        out_.gotoxy(mark_.x / 8 + 4, mark_.y / 16 + 1);
        out_.write("       ");
        return;
      case scan::kInsert:
        insert_row(m);
        redraw_ = true;
        return;
      case scan::kDelete:
        delete_row(m);
        redraw_ = true;
        return;
      default: break;
    }
  } else {
    switch (key.code) {
      case '\r': right_active_ = !right_active_; return;
      case '.': leave_ = true; return;
      case '/':
        mark_mode_ = !mark_mode_;
        // The mark cursor takes the row of the right cursor. From the fourth column this gives x
        // 240, which apply_limits() pulls back to 160.
        if (mark_mode_) mark_ = {right_.x - kRightLeft, right_.y};
        redraw_ = true;
        return;
      case '*': assign(); return;
      case '>': {
        file_prompt();
        const std::string typed = setup::read_file_name(ctx_);
        // An empty name cancels the save. Passing the run's inputs makes the save refuse to
        // overwrite them, except for a mark table file, and accept only a regular file.
        if (!typed.empty())
          if (FileWrite w = save_mark_table(marks_, sjis_file_name(typed), &ctx_.core.inputs); !w)
            setup::tell_file_problem(ctx_, "write error: " + typed + ": " + w.reason);
        redraw_ = true;
        return;
      }
      case '<': {
        file_prompt();
        const std::string typed = setup::read_file_name(ctx_);
        // A failed load leaves marks_ as it was, so the redraw then shows the old table.
        if (!typed.empty())
          if (TableLoad l = load_mark_table(marks_, ctx_.core, ctx_.design, sjis_file_name(typed)); !l)
            setup::tell_file_problem(ctx_, "cannot read " + typed + ": " + l.reason(true));
        redraw_ = true;
        return;
      }
      default: break;
    }
  }
  if (mark_mode_)
    act_mark_mode(key);
  else
    act_sign_mode(key);
}

void MarkScreen::act_sign_mode(const ScreenKey& key) {
  if (!key.extended) return;
  // Ctrl with an arrow moves both cursors by one step. Each is limited on its own afterwards, so
  // their distance changes when just one of them is at an edge.
  if (key.ctrl()) {
    const int dx = key.code == scan::kCtrlLeft ? -80 : key.code == scan::kCtrlRight ? 80 : 0;
    const int dy = key.code == scan::kCtrlUp ? -16 : key.code == scan::kCtrlDown ? 16 : 0;
    mark_.x += dx, right_.x += dx;
    mark_.y += dy, right_.y += dy;
  }
  Cursor& active = right_active_ ? right_ : mark_;
  switch (key.code) {
    case scan::kLeft: active.x -= 80; break;
    case scan::kRight: active.x += 80; break;
    case scan::kUp: active.y -= 16; break;
    case scan::kDown: active.y += 16; break;
    default: break;
  }
}

void MarkScreen::act_mark_mode(const ScreenKey& key) {
  if (key.extended) {
    // The bit column stops at 0 and 7 and does not run on into the neighbouring grid column.
    if (key.ctrl() && key.code == scan::kCtrlLeft) bit_ = std::max(bit_ - 1, 0);
    if (key.ctrl() && key.code == scan::kCtrlRight) bit_ = std::min(bit_ + 1, 7);
    bool moved = true;
    switch (key.code) {
      case scan::kLeft: right_.x -= 80; break;
      case scan::kRight: right_.x += 80; break;
      case scan::kUp: right_.y -= 16; break;
      case scan::kDown: right_.y += 16; break;
      default: moved = false;
    }
    // The mark cursor follows the grid cursor, so the name in row 1 changes with it.
    if (moved) mark_ = {right_.x - kRightLeft, right_.y};
    return;
  }
  switch (key.code) {
    case 'H':
    case 'h': set_bit(1, 1, "1", 13); break;
    case 'L':
    case 'l': set_bit(1, 0, "0", 5); break;
    case 'D':
    case 'd':
    case 'X':
    case 'x': set_bit(0, -1, "x", 11); break;
    case 'P': pass_count(); break;
    case '0':
      ctx_.core.check_on = ctx_.core.check_on ? 0 : 1;
      draw_check();
      break;
    default: break;
  }
}

// A step beyond the left or right edge leaves the right cursor in its edge column and, in sign
// mode, turns the page. The comparisons come before the clamp of page_, so a redraw is asked for
// only when the new page exists: with sgall_ 250 the pages are 0..2, and a step right on page 2
// makes 3, which is put back to 2 without a redraw.
void MarkScreen::apply_limits() {
  mark_.x = std::clamp(mark_.x, kMarkLeft, kMarkRight);
  mark_.y = std::clamp(mark_.y, kTop, kBottom);
  const int last_page = sgall_ / 100;
  if (right_.x < kRightLeft) {
    right_.x = kRightLeft;
    // In mark mode the short circuit keeps page_ unchanged, so sign mode later returns to the same
    // page.
    if (!mark_mode_ && --page_ >= 0) redraw_ = true;
  }
  if (right_.x > kRightRight) {
    right_.x = kRightRight;
    if (!mark_mode_ && last_page >= ++page_) redraw_ = true;
  }
  right_.y = std::clamp(right_.y, kTop, kBottom);
  page_ = std::clamp(page_, 0, last_page);
}

// mask 1 sets the bit column's mask bit, 0 clears it; level 1/0 sets/clears the level bit,
// -1 leaves it.
void MarkScreen::set_bit(int mask, int level, const char* shown, int colour) {
  auto& row = marks_.mark_row[static_cast<size_t>(right_position() - 1)];
  const int16_t bit = static_cast<int16_t>(1 << bit_);
  // With bit_ 2 the bit is 4: a mask of 1 becomes 5 when the condition is set and goes back to 1
  // when it is cleared.
  row[kMarkMask] = static_cast<int16_t>(mask ? row[kMarkMask] | bit : row[kMarkMask] & ~bit);
  if (level >= 0) row[kMarkLevel] = static_cast<int16_t>(level ? row[kMarkLevel] | bit : row[kMarkLevel] & ~bit);
  // Must come before move_down(), since the place is taken from the cursor: x 336 with bit_ 2
  // gives column 42 + 2 + 1 = 45.
  out_.text_at(right_.x / 8 + bit_ + 1, right_.y / 16 + 1, colour, shown);
  move_down();
}

// Moves both cursors, so a whole column of conditions can be typed downwards; at the last line
// they stay put.
void MarkScreen::move_down() {
  mark_.y = std::min(mark_.y + 16, kBottom);
  right_.y = std::min(right_.y + 16, kBottom);
}

void MarkScreen::assign() {
  const int M = mark_row(), s = right_position() - 1;
  // The last page can have positions beyond the last signal; those are not assigned.
  if (s >= sgall_) return;
  const std::string name = setup::slot_name(ctx_, s);
  // The name is stored along with the number because the file load works the signal number out
  // again from the name.
  marks_.mark_name[static_cast<size_t>(M - 1)] = name;
  marks_.mark_row[static_cast<size_t>(M - 1)][kMarkSignal] = static_cast<int16_t>(s);
  setup::draw_row_cell(out_, mark_.x / 8, mark_.y / 16 + 1, M, name, s + 1, true);
}

void MarkScreen::clear_row(int m) {
  auto& row = marks_.mark_row[static_cast<size_t>(m)];
  marks_.mark_name[static_cast<size_t>(m)].clear();
  // The same number that load_mark_table() gives a name it cannot match.
  row[kMarkSignal] = static_cast<int16_t>(sgall_ - 1);
  row[kMarkMask] = 0;
  row[kMarkLevel] = 0;
}

void MarkScreen::insert_row(int m) {
  // Records m..89 one down (89 into 90; 91..99 stay); names m..88 one down (89's is lost).
  auto& rows = marks_.mark_row;
  auto& names = marks_.mark_name;
  // Moves from the end backwards because the ranges overlap. The target reaches record 90, which
  // exists since there are 100 records but 90 names.
  std::move_backward(rows.begin() + m, rows.begin() + kMarkNames, rows.begin() + kMarkNames + 1);
  std::move_backward(names.begin() + m, names.end() - 1, names.end());
  // Needed after the moves: record m still holds its old words, and the moved string has no
  // defined content.
  clear_row(m);
}

void MarkScreen::delete_row(int m) {
  // Records m+1..90 one up (90 stays as it was); names m+1..89 one up (89's stays).
  auto& rows = marks_.mark_row;
  auto& names = marks_.mark_name;
  // Copies forwards, which is right for an overlapping shift to lower indexes: with m 10, records
  // 11..90 land in 10..89.
  std::copy(rows.begin() + m + 1, rows.begin() + kMarkNames + 1, rows.begin() + m);
  std::copy(names.begin() + m + 1, names.end(), names.begin() + m);
}

// Sets the count of the condition under the bit column. It asks again while the number is out of
// range, for example 70000, and ends at the first valid count or at input that does not begin with
// a number.
void MarkScreen::pass_count() {
  int16_t& count = marks_.pass_count[static_cast<size_t>(bit_)];
  for (;;) {
    out_.gotoxy(1, 30);
    out_.set_color(15);
    out_.printf("break %1d pass count ___   ", bit_ + 1);
    out_.gotoxy(20, 30);
    out_.set_color(14);
    // Six characters at the most: enough to see a count beyond 32767, and the echo ends before
    // the legend at column 30.
    const std::string typed = out_.read_word(ctx_.keyboard, 6);
    char* end = nullptr;
    const long v = std::strtol(typed.c_str(), &end, 10);
    if (end == typed.c_str()) break;  // no number: the count stays
    if (v >= 0 && v <= INT16_MAX) {   // a negative count would mark from the first hit
      count = static_cast<int16_t>(v);
      break;
    }
  }
  draw_counts();
  // The prompt has written over the legend in row 30.
  redraw_ = true;
}

// Borrows the row of the hit counts for typing the file name; the callers set redraw_ afterwards
// to bring the counts back.
void MarkScreen::file_prompt() {
  out_.text_at(1, 29, 15, "                                       ");
  out_.gotoxy(1, 29);
}

}  // namespace

// The object lives for one visit, so mode, page and cursors start afresh each time, while the
// edits stay in ctx.marks.
void mark_table_screen(ScreenContext& ctx) { MarkScreen(ctx).run(); }

}  // namespace velna
