// The wave screen: 25 probe rows by 50 vectors as waveforms on a grid, with names, kind letters
// and the values at the cursor; a vertical cursor line and a line cursor, input editing, markers
// and faults, row commands, simulation runs, block files and export.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "help/help.h"
#include "platform/encoding.h"
#include "screens/result/block_files.h"
#include "screens/result/file_out.h"
#include "screens/result/result_screens.h"
#include "screens/result/result_state.h"
#include "screens/result/screen_keys.h"
#include "screens/result/wave_cells.h"

namespace velna {

namespace {

constexpr int kLines = 25, kColumns = 50;
constexpr int kWindowRow = 110;
constexpr int kMaxFirstVector = 350;  // vectors 350..399 in columns 0..49

// The key legend page (End): keys in colour 14 from row 1, labels in colour 10 at column 15.
constexpr const char* kLegendKeys[24] = {
    "[F 1]...............", "[F 2]", "[F 3]...............", "[F 4]", "[F 5]...............", "[F 6]",
    "[F 7]...............", "[F 8]", "[F 9]...............", "[F10]", "[F11]...............", "[F12]",
    "[TAB]...............", "[BS ]", "[INS]...............", "[DEL]", "[PageUp]............", "[PageDown]",
    "[↑]................", "[↓]", "[→]................", "[←]", "[shift] + [→]......", "[shift] + [←]",
};
constexpr const char* kLegendLabels[24] = {
    "CLOCK LINE ", "ALL   HIGH ", "ALL   LOW  ", "COPY       ", "PASTE      ", "POST       ",
    "FAULT      ", "MEM   SIM  ", "FILE  SIM  ", "FILE  OUT  ", "FRONT VIEW ", "BACK  VIEW ",
    "INPUT ON/OFF", "MARK  ON/OFF", "Y     UP   ", "Y     DOWN ", "X     UP   ", "X     DOWN ",
    "CUR  UP    ", "CUR  DOWN  ", "CUR  RIGHT ", "CUR  LEFT  ", "CUR  RIGHT10", "CUR  LEFT 10",
};

class WaveScreen {
 public:
  WaveScreen(ScreenContext& ctx, const std::string& listing_name)
      : ctx_(ctx), core_(ctx.core), st_(ctx.result), g_(ctx.screen), out_(ctx.console), kb_(ctx.keyboard),
        listing_(listing_name), sim_(ctx.core, ctx.design, ctx.marks) {}

  void run() {
    // The shared start values may come from anywhere: keep every history read inside the row.
    st_.first_vector = static_cast<int16_t>(std::clamp<int>(st_.first_vector, 0, kMaxFirstVector));
    out_.set_background(0);
    out_.clear();
    g_.clear_device();
    want_refresh_ = want_text_ = true;
    for (;;) {
      if (want_clear_console_) out_.clear();
      if (want_clear_graphics_) g_.clear_device();
      if (want_refresh_) refresh_and_draw_waves();
      if (want_text_) draw_texts();
      want_clear_console_ = want_clear_graphics_ = want_refresh_ = want_text_ = false;
      if (removed_fault_) removed_fault_count();
      draw_status_and_cursor();
      if (!command(read_screen_key(kb_))) break;
    }
  }

 private:
  int fv() const { return st_.first_vector; }
  int cursor_line() const { return q_ - 1; }
  int probe_row(int line) const { return st_.first_probe_row + line; }
  int max_first_row() const { return std::max(0, static_cast<int>(core_.cap.SGALL) - kLines); }
  CellRef cell(int line, int column) const { return {probe_row(line), column, fv() + column}; }
  std::span<uint8_t> window() { return core_.xms.block(core_.handle(kProbeWindow)); }
  std::span<uint8_t> history() { return core_.xms.block(core_.handle(kHistory)); }
  std::string name_of(int line) {
    const int R = probe_row(line);
    if (R < 0 || R >= static_cast<int>(core_.cap.SGALL)) return {};
    return read_name(core_, kProbeName, static_cast<uint32_t>(R));
  }
  // The signal of a line that shows a waveform, else -1.
  int drawn_signal(int line) {
    const int S = shown_signal(core_, probe_row(line));
    return S >= 0 && !name_of(line).empty() ? S : -1;
  }

  void redraw_all() { want_clear_console_ = want_clear_graphics_ = want_refresh_ = want_text_ = true; }
  void refresh_and_redraw() { want_clear_graphics_ = want_refresh_ = want_text_ = true; }
  bool redraw_pending() const { return want_refresh_; }

  // Cell j of a line from the window (cur, prev) and the history (next).
  void draw_cell(int line, int S, int j) {
    const uint8_t* w = window().data() + size_t{kWindowRow} * static_cast<uint32_t>(probe_row(line));
    const uint8_t* h = history().data() + size_t{kHistoryRow} * static_cast<uint32_t>(S);
    draw_wave_cell(g_, st_.mark_display == 'B', w[j], h[fv() + j + 1], j > 0 ? w[j - 1] : 0, 100 + 10 * j,
                   16 + 16 * line);
  }

  void refresh_and_draw_waves() {
    std::span<uint8_t> win = window(), hist = history();
    for (int i = 0; i < kLines; ++i) {
      const int S = shown_signal(core_, probe_row(i));
      if (S < 0) continue;
      std::memcpy(win.data() + size_t{kWindowRow} * static_cast<uint32_t>(probe_row(i)),
                  hist.data() + size_t{kHistoryRow} * static_cast<uint32_t>(S) + fv(), kColumns);
    }
    g_.set_draw_color(8);
    for (int x = 100; x <= 600; x += 10) g_.line(x, 0, x, 400);
    for (int i = 0; i < kLines; ++i) {
      const int S = drawn_signal(i);
      if (S < 0) continue;
      for (int j = 0; j < kColumns; ++j) draw_cell(i, S, j);
    }
  }

  void value_letter(int line, int S) {
    static const char* const kLetter[4] = {"0", "1", "c", "x"};
    static const int kColour[4] = {2, 14, 4, 5};
    const int code = history()[size_t{kHistoryRow} * static_cast<uint32_t>(S) + static_cast<uint32_t>(fv() + p_)] & kValueCode;
    out_.text_at(79, line + 1, kColour[code], kLetter[code]);
  }

  void value_letters() {
    for (int i = 0; i < kLines; ++i) {
      const int S = drawn_signal(i);
      if (S >= 0) value_letter(i, S);
    }
  }

  void input_label() {
    if (st_.input_enable == 'B')
      out_.text_at(1, 27, 9, "INPUT ON  ");
    else
      out_.text_at(1, 27, 1, "INPUT OFF ");
  }

  void mark_label() {
    if (st_.mark_display == 'B')
      out_.text_at(1, 28, 9, "MARK  ON  ");
    else
      out_.text_at(1, 28, 1, "MARK  OFF ");
  }

  void draw_texts() {
    for (int i = 0; i < kLines; ++i) {
      const int R = probe_row(i);
      if (R < 0 || R >= static_cast<int>(core_.cap.SGALL)) continue;  // no probe row: an empty line
      out_.gotoxy(1, i + 1);
      out_.set_color(3);
      out_.printf("%2d", R + 1);
      const std::string name = name_of(i);
      out_.gotoxy(3, i + 1);
      out_.set_color(15);
      out_.printf("%10s", name.c_str());
      const int S = drawn_signal(i);
      if (S < 0) continue;
      const uint8_t kind = read_byte(core_, kSignalKind, static_cast<uint32_t>(S));
      if (kind == 1)
        out_.text_at(78, i + 1, 9, "o");
      else if (kind == 3)
        out_.text_at(78, i + 1, 5, "s");
      else
        out_.text_at(78, i + 1, 12, "i");
      value_letter(i, S);
    }
    out_.text_at(1, 26, 2, "FAULT     ");
    fault_field();
    input_label();
    mark_label();
    help_label();
  }

  void help_label() {
    out_.text_at(1, 29, 14, "[end]");
    out_.text_at(6, 29, 2, "HELP");
  }

  void fault_field() {
    out_.gotoxy(9, 26);
    out_.set_color(12);
    out_.printf("%-3d ", st_.fault_count);
  }

  // The count after a fault was removed, written again at (55, 22) over the redraw that the
  // fault's picture needs, so that it shows until the next key.
  void removed_fault_count() {
    out_.gotoxy(55, 22);
    out_.set_color(12);
    out_.printf("%-3d ", st_.fault_count);
    removed_fault_ = false;
  }

  void draw_status_and_cursor() {
    char head[32];
    std::snprintf(head, sizeof head, "<%3d><%3d> ", fv() + p_, block_);
    std::string status = head + block_file_name(listing_, block_) + " ";
    if (status.size() > kTextColumns) status.resize(kTextColumns);  // row 30 must never scroll
    out_.text_at(1, 30, 13, status);
    if (line_moved_) line_name();
    // For displays that show the grid coarsely: the vectors' boundaries as ticks under it.
    g_.set_vector_ruler({100, 10, kColumns, fv(), 26, 8});
    g_.set_draw_color(13);
    g_.line(x_, 0, x_, 400);
    draw_name_box(g_, 0, y_);
    draw_cursor_diamond(g_, 13, x_, y_);
  }

  void line_name() {
    out_.gotoxy(13, 27);
    out_.set_color(14);
    out_.printf("%s       ", name_of(cursor_line()).c_str());
  }

  // After a sideways move: the value letters, the old cursor line and diamond overdrawn, and the
  // cell under the old line drawn again on every line with a waveform.
  void after_sideways_move(int old_x) {
    p_ = (x_ - 100) / 10;
    if (redraw_pending()) return;
    value_letters();
    g_.set_draw_color(8);
    g_.line(old_x, 0, old_x, 400);
    draw_cursor_diamond(g_, 0, old_x, y_);
    const int old_p = (old_x - 100) / 10;
    if (old_p >= kColumns) return;  // the right edge of the last cell: no cell of its own
    for (int i = 0; i < kLines; ++i) {
      const int S = drawn_signal(i);
      if (S >= 0) draw_cell(i, S, old_p);
    }
  }

  void move_right(bool by_ten) {
    const int old_x = x_;
    x_ += by_ten ? 100 : 10;
    if (x_ > 600) {
      x_ = 600;
      const int before = fv();
      st_.first_vector = static_cast<int16_t>(fv() + p_ > 399 ? kMaxFirstVector : fv() + 1);
      if (fv() != before) refresh_and_redraw();
    }
    after_sideways_move(old_x);
  }

  void move_left(bool by_ten) {
    if (fv() + p_ == 0) return;
    const int old_x = x_;
    x_ -= by_ten ? 100 : 10;
    if (x_ < 100) {
      x_ = 100;
      const int before = fv();
      st_.first_vector = static_cast<int16_t>(std::max(0, fv() - 1));
      if (fv() != before) refresh_and_redraw();
    }
    after_sideways_move(old_x);
  }

  // The line cursor: the old frame and diamond overdrawn, the cell under the diamond restored.
  void move_line(int dy) {
    g_.set_draw_color(0);
    draw_name_box(g_, 0, y_);
    draw_cursor_diamond(g_, 0, x_, y_);
    const int S = drawn_signal(cursor_line());
    if (S >= 0 && p_ < kColumns) draw_cell(cursor_line(), S, p_);
    const int before = st_.first_probe_row;
    y_ += dy;
    if (y_ < 16) {
      y_ = 16;
      st_.first_probe_row = static_cast<int16_t>(std::max(0, st_.first_probe_row - 1));
    } else if (y_ > 400) {
      y_ = 400;
      st_.first_probe_row = static_cast<int16_t>(std::min(st_.first_probe_row + 1, max_first_row()));
    }
    if (st_.first_probe_row != before) redraw_all();
    q_ = y_ / 16;
    line_moved_ = true;
    line_name();
  }

  // "H" and "L": one vector right, then the cell left of the cursor takes the level (a clock
  // cell keeps its clock), in the history only with INPUT ON; the edit box in every case.
  void set_level(int value_code) {
    move_right(false);
    const CellRef c = cell(cursor_line(), p_ - 1);
    if (shown_signal(core_, c.probe_row) < 0) return;
    if ((window_byte(core_, c) & kValueCode) != 2) {
      if (st_.input_enable == 'B')
        set_cell_level(core_, c, value_code);
      else
        set_window_level(core_, c, value_code);
    }
    draw_edit_box(g_, value_code ? 12 : 9, 100 + 10 * c.column, y_);
  }

  void fill(int value_code) {
    if (st_.input_enable != 'B') return;
    fill_row(core_, probe_row(cursor_line()), value_code);
    redraw_all();
  }

  void legend_page() {
    g_.clear_device();
    out_.clear();
    for (int r = 0; r < 24; ++r) out_.text_at(1, r + 1, 14, utf8_to_sjis(kLegendKeys[r]));
    out_.text_at(40, 1, 14, utf8_to_sjis("[ctrl] + [→]......."));
    out_.text_at(40, 2, 14, utf8_to_sjis("[ctrl] + [←]"));
    out_.text_at(40, 3, 15, "[end].............  ");
    for (int r = 0; r < 24; ++r) out_.text_at(15, r + 1, 10, kLegendLabels[r]);
    out_.text_at(55, 1, 10, "WIND RIGHT");
    out_.text_at(55, 2, 10, "WIND LEFT ");
    out_.text_at(55, 3, 13, "HELP");
    const ScreenKey k = pause_key(kb_);
    if (k.ext(scan::kEnd)) help();
    redraw_all();
  }

  void help() {
    HelpTarget target{g_, out_, kb_};
    wave_help(target);
  }

  // Carries out one key; false for ".".
  bool command(const ScreenKey& k) {
    if (!k.extended) {
      switch (k.code) {
        case 'H':
        case 'h':
          set_level(1);
          break;
        case 'L':
        case 'l':
          set_level(0);
          break;
        case 'R':
          fill(3);
          break;
        case '\t':
          st_.input_enable = st_.input_enable == 'B' ? 'A' : 'B';
          input_label();
          break;
        case 8:  // BS: MARK ON only while CHECK is on
          if (st_.mark_display == 'A' && core_.check_on == 1) {
            st_.mark_display = 'B';
            redraw_all();
          } else {
            st_.mark_display = 'A';
            if (core_.check_on == 1)
              redraw_all();
            else
              mark_label();
          }
          break;
        case '?':
          help();
          redraw_all();
          break;
        case '.':
          return false;
        default:
          break;
      }
      return true;
    }
    const int line = cursor_line();
    switch (k.code) {
      case scan::kF1:
        fill(2);
        break;
      case scan::kF1 + 1:
        fill(1);
        break;
      case scan::kF1 + 2:
        fill(0);
        break;
      case scan::kF1 + 3:
        copy_row(core_, probe_row(line), clipboard_);
        break;
      case scan::kF1 + 4:
        if (st_.input_enable == 'B') {
          paste_row(core_, probe_row(line), clipboard_);
          redraw_all();
        }
        break;
      case scan::kF1 + 5:
        toggle_marker(core_, cell(line, p_));
        refresh_and_redraw();
        break;
      case scan::kF1 + 6:
        removed_fault_ = toggle_fault(core_, st_, out_, cell(line, p_));
        refresh_and_redraw();
        break;
      case scan::kF1 + 7:
        run_mem_sim(ctx_, sim_);
        redraw_all();
        break;
      case scan::kF1 + 8:
        run_file_sim(ctx_, sim_, prompt_word(out_, kb_, 1, 29, "file name "), 1, 29);
        redraw_all();
        break;
      case scan::kF10:
        // The dialogue's prompts share row 29 with the legend: the 29 columns it blanks get the
        // legend back, the rest loses what a long name's echo left there.
        if (file_out(ctx_, FileOutScreen::kWave, fv() + p_)) {
          redraw_all();
        } else {
          out_.text_at(30, 29, 0, std::string(kTextColumns - 29, ' '));
          help_label();
        }
        break;
      case scan::kF11:
        if (save_block_and_advance(ctx_, listing_, block_)) redraw_all();
        break;
      case scan::kF12:
        load_previous_block(ctx_, listing_, block_);
        redraw_all();
        break;
      case scan::kInsert:
        if (st_.first_probe_row > 0) {
          st_.first_probe_row = static_cast<int16_t>(std::max(0, st_.first_probe_row - kLines));
          redraw_all();
        }
        break;
      case scan::kDelete:
        st_.first_probe_row = static_cast<int16_t>(std::min(st_.first_probe_row + kLines, max_first_row()));
        redraw_all();
        break;
      case scan::kPageUp:
        if (fv() + p_ != 0) {
          st_.first_vector = static_cast<int16_t>(std::max(0, fv() - kColumns));
          refresh_and_redraw();
        }
        break;
      case scan::kPageDown:
        if (fv() + p_ < kMaxFirstVector) {
          st_.first_vector = static_cast<int16_t>(std::min(fv() + kColumns, kMaxFirstVector));
          refresh_and_redraw();
        }
        break;
      case kArrowUp:
        if (y_ > 16 || st_.first_probe_row > 0) move_line(-16);
        break;
      case kArrowDown:
        move_line(16);
        break;
      case kArrowRight:
        move_right(k.shift_held());
        break;
      case kArrowLeft:
        move_left(k.shift_held());
        break;
      case scan::kCtrlRight:  // WIND RIGHT; the cursor keeps its column
        if (k.ctrl_held()) {
          st_.first_vector = static_cast<int16_t>(fv() + p_ < kMaxFirstVector ? fv() + 1 : kMaxFirstVector);
          refresh_and_redraw();
        }
        break;
      case scan::kCtrlLeft:
        if (k.ctrl_held()) {
          st_.first_vector = static_cast<int16_t>(std::max(0, fv() - 1));
          refresh_and_redraw();
        }
        break;
      case scan::kHome:
        redraw_all();
        break;
      case scan::kEnd:
        legend_page();
        break;
      default:
        break;
    }
    return true;
  }

  ScreenContext& ctx_;
  Core& core_;
  ResultState& st_;
  VirtualScreen& g_;
  Console& out_;
  Keyboard& kb_;
  const std::string& listing_;
  Simulator sim_;
  int x_ = 100, p_ = 0;  // cursor line at the left edge of cell p
  int y_ = 80, q_ = 5;   // baseline of line q - 1
  int block_ = 0;
  RowClipboard clipboard_{};
  bool line_moved_ = false;
  bool removed_fault_ = false;  // F7 cleared a fault: its count goes to (55, 22) after the redraw
  bool want_clear_console_ = false, want_clear_graphics_ = false, want_refresh_ = false, want_text_ = false;
};

}  // namespace

void wave_screen(ScreenContext& ctx, const std::string& listing_name) {
  WaveScreen screen(ctx, listing_name);
  screen.run();
}

}  // namespace velna
