// The binary screen: 25 probe rows by 70 vectors as "0", "1", "c" and "x" in the colours of
// their kind, frames for markers and faults, a crosshair cursor, input editing, row commands,
// simulation runs, test-vector output, and two read-out modes of the cells around the cursor.
#include <algorithm>
#include <cstdio>
#include <string>

#include "help/help.h"
#include "screens/result/file_out.h"
#include "screens/result/result_screens.h"
#include "screens/result/result_state.h"
#include "screens/result/screen_keys.h"

namespace velna {

namespace {

// Runs an interactive editor over a block of signal values, showing a 25 by 70 part of it. Each
// pass of the loop in run() brings the scroll position back into range, repaints the picture if it
// is out of date, adds the read-out of the current mode, moves the cursor and then waits for one
// key. The history holds the values by signal and vector, and a full redraw copies the shown part
// into the window, which holds them by probe row and screen column. Commands that change only the
// history therefore set redraw_, and the next pass shows the result.
constexpr int kLines = 25, kColumns = 70;
constexpr int kWindowRow = 110;
constexpr int kMaxFirstVector = 330;  // vectors 330..399 in columns 0..69

struct LegendItem {
  int column, row;
  const char* key;
  int label_column;
  const char* label;
};
constexpr LegendItem kLegend[] = {
    {1, 28, "[F 4]", 6, "COPY     "},       {15, 29, "[F 6]", 20, "POST      "}, {15, 28, "[F 5]", 20, "PASTE     "},
    {30, 29, "[F 8]", 35, "MEM  SIM  "},    {30, 28, "[F 2]", 35, "ALL HIGH  "}, {45, 29, "[F 9]", 50, "FILE SIM  "},
    {45, 28, "[F 3]", 50, "ALL LOW   "},    {60, 29, "[F10]", 65, "FILE OUT  "}, {60, 28, "[F 1]", 65, "CLOCK LINE"},
    {60, 27, "[END]", 65, "HELP      "},
};

class BinaryScreen {
 public:
  explicit BinaryScreen(ScreenContext& ctx)
      : ctx_(ctx), core_(ctx.core), g_(ctx.screen), out_(ctx.console), kb_(ctx.keyboard),
        sim_(ctx.core, ctx.design, ctx.marks), r_(ctx.result.first_vector), s_(ctx.result.first_probe_row) {}

  // The order of the steps matters: clamp() can change r_ and s_, so it comes before the test for
  // a redraw, and the cursor is drawn after the redraw that would wipe it. Palette entry 0 is
  // changed for the visit and set to 0, 12, 0 on leaving.
  void run() {
    g_.set_rgb_palette(0, 40, 40, 53);  // the light background of this screen
    out_.clear();
    for (;;) {
      clamp();
      if (redraw_ || r_ != shown_r_ || s_ != shown_s_) full_redraw();
      if (mode_ == 2) bit_readout();
      if (mode_ == 3) column_readout();
      draw_cursor();
      if (!command(read_screen_key(kb_))) break;
    }
    g_.set_rgb_palette(0, 0, 12, 0);
  }

 private:
  int line() const { return y_ / 16 - 2; }
  // x_ = 72 gives column 0 and x_ = 632 gives column 70, one past the 70 columns a redraw paints;
  // code that takes this value must allow for 70.
  int column() const { return x_ / 8 - 9; }
  int probe_row(int line) const { return s_ + line; }
  // The column addresses the window and the vector addresses the history; they differ by r_, so
  // both are needed to edit one cell in both places.
  CellRef cursor_cell() const { return {probe_row(line()), column(), r_ + column()}; }
  std::span<uint8_t> window() { return core_.xms.block(core_.handle(kProbeWindow)); }
  std::span<uint8_t> history() { return core_.xms.block(core_.handle(kHistory)); }

  // Stepping over an edge leaves the cursor there and scrolls by 10. At x_ = 632 with r_ = 20, one
  // step right gives 640, which becomes 632 again with r_ = 30.
  void clamp() {
    if (x_ < 72) {
      x_ = 72;
      r_ -= 10;
    } else if (x_ > 632) {
      x_ = 632;
      r_ += 10;
    }
    if (y_ < 32) {
      y_ = 32;
      s_ -= 10;
    } else if (y_ > 416) {
      y_ = 416;
      s_ += 10;
    }
    r_ = std::clamp(r_, 0, kMaxFirstVector);
    // The upper limit is negative when there are fewer than 25 probe rows, so the minimum is taken
    // first and 0 wins. With 10 rows the limit is -15 and s_ becomes 0.
    s_ = std::max(0, std::min(s_, static_cast<int>(core_.cap.SGALL) - kLines));
  }

  // The character and colour of a cell from its history byte and its signal's kind.
  void draw_cell(int line, int column, uint8_t b, uint8_t kind) {
    static const char kChar[4] = {'0', '1', 'c', 'x'};
    const int code = b & kValueCode;
    int colour;
    // Clock and x codes take their colour before the mark hit and the signal kind are looked at,
    // so a hit shows in colour 14 only on a 0 or 1.
    if (code == 2) {
      colour = 4;
    } else if (code == 3) {
      colour = 5;
    } else if (b & kMarkHitBit) {
      colour = 14;
    } else if (kind == 1) {  // combinational output
      colour = code ? 10 : 2;
    } else if (kind == 3) {  // registered output
      colour = code ? 9 : 1;
    } else {
      colour = code ? 15 : 8;
    }
    out_.gotoxy(10 + column, line + 2);
    out_.set_color(colour);
    out_.write(std::string_view(&kChar[code], 1));
    const uint8_t flags = b & (kMarkerBit | kFaultBit);
    if (flags) {
      g_.set_draw_color(flags == (kMarkerBit | kFaultBit) ? 10 : flags == kMarkerBit ? 12 : 11);
      g_.rectangle(73 + 8 * column, 17 + 16 * line, 79 + 8 * column, 31 + 16 * line);
    }
  }

  void full_redraw() {
    out_.clear();
    g_.clear_device();
    out_.text_at(1, 1, 1, "         0----*----1----*----2----*----3----*----4");
    out_.write("----*----5----*----6----*----7");
    std::span<uint8_t> win = window(), hist = history();
    for (int i = 0; i < kLines; ++i) {
      const int R = probe_row(i);
      if (R >= static_cast<int>(core_.cap.SGALL)) continue;  // no probe row: an empty line
      out_.gotoxy(1, i + 2);
      out_.set_color(11);
      out_.printf("%3d ", R + 1);
      const std::string name = read_name(core_, kProbeName, static_cast<uint32_t>(R));
      out_.gotoxy(5, i + 2);
      out_.set_color(15);
      out_.printf("%-5s", name.c_str());
      const int S = shown_signal(core_, R);
      // A row without a name or a valid signal shows only its number and name field, and its bytes
      // in the window stay as they were.
      if (name.empty() || S < 0) continue;
      const uint8_t kind = read_byte(core_, kSignalKind, static_cast<uint32_t>(S));
      uint8_t* w = win.data() + size_t{kWindowRow} * static_cast<uint32_t>(R);
      // The window row is found by probe row and the history row by signal number, because the
      // probe list may order signals differently. Adding r_ makes screen column 0 the first shown
      // vector.
      const uint8_t* h = hist.data() + size_t{kHistoryRow} * static_cast<uint32_t>(S) + r_;
      for (int j = 0; j < kColumns; ++j) {
        w[j] = h[j];
        draw_cell(i, j, h[j], kind);
      }
    }
    draw_legend(0);
    out_.text_at(1, 29, 1, "[TAB]");
    label_ = nullptr;  // the picture is new: nothing to overdraw
    draw_mode_label();
    // The clear removed the old cursor too; erasing it again would draw lines in colour 0 through
    // the new picture.
    cursor_drawn_ = false;
    redraw_ = false;
    shown_r_ = r_;
    shown_s_ = s_;
  }

  // The legend's keys and labels; `row` 0 for all of them, else those of that row only.
  void draw_legend(int row) {
    for (const LegendItem& l : kLegend) {
      if (row != 0 && l.row != row) continue;
      out_.text_at(l.column, l.row, 1, l.key);
      out_.text_at(l.label_column, l.row, 15, l.label);
    }
  }

  void draw_mode_label() {
    // The old label is drawn over in colour 0 at the same place before the new one, so label_ must
    // name exactly the text that is on the screen.
    if (label_ != nullptr) {
      g_.set_draw_color(0);
      g_.out_text_xy(40, 448, label_);
    }
    label_ = mode_ == 1 ? "INPUT ON  " : "INPUT OFF ";
    g_.set_draw_color(mode_ == 1 ? 15 : 9);
    g_.out_text_xy(40, 448, label_);
  }

  // A cell of the shown window for the read-outs: 0 outside the 25 lines and 70 columns.
  uint8_t shown_cell(int line, int column) {
    if (line < 0 || line >= kLines || column < 0 || column >= kColumns) return 0;
    const int R = probe_row(line);
    if (shown_signal(core_, R) < 0) return 0;
    return window()[size_t{kWindowRow} * static_cast<uint32_t>(R) + static_cast<uint32_t>(column)];
  }

  // Shows the low bit of eight cells down the cursor's column (lines i-3 to i+4) and along its
  // line (columns j-4 to j+3), each as digits and as two hex numbers. An x cell (code 3) counts as
  // 1 and a clock cell (code 2) as 0.
  void bit_readout() {
    const int i = line(), j = column();
    auto byte_at = [&](int first_col, int row_colour, bool vertical) {
      int high_first = 0, low_first = 0;
      for (int k = 0; k < 8; ++k) {
        const int bit = (vertical ? shown_cell(i - 3 + k, j) : shown_cell(i, j - 4 + k)) & 1;
        // The first cell is bit 7 of one number and bit 0 of the other: the digits 10000011 give
        // 83 and c1.
        out_.text_at(first_col + k, 27, row_colour, bit ? "1" : "0");
        high_first |= bit << (7 - k);
        low_first |= bit << k;
      }
      out_.gotoxy(first_col + 10, 27);
      out_.set_color(15);
      out_.printf("%4x", high_first);
      out_.gotoxy(first_col + 15, 27);
      out_.printf("%4x", low_first);
    };
    byte_at(40, 2, true);
    byte_at(10, 3, false);
  }

  // The value letter of one cell for the column view; column 70 reads the history itself.
  void value_letter(int column, int row, int line, int cell_column) {
    const int R = probe_row(line);
    const int S = shown_signal(core_, R);
    // A negative signal number is tested before the name is read, so no name is looked up for a
    // probe row outside the table.
    if (line < 0 || line >= kLines || S < 0 || read_name(core_, kProbeName, static_cast<uint32_t>(R)).empty()) {
      out_.text_at(column, row, 0, " ");
      return;
    }
    const uint8_t b = cell_column < kColumns
                          ? window()[size_t{kWindowRow} * static_cast<uint32_t>(R) + static_cast<uint32_t>(cell_column)]
                          : history()[size_t{kHistoryRow} * static_cast<uint32_t>(S) + static_cast<uint32_t>(r_ + cell_column)];
    static const char* const kLetter[4] = {"0", "1", "c", "x"};
    const int code = b & kValueCode;
    out_.text_at(column, row, code == 0 || code == 2 ? 4 : 5, kLetter[code]);
  }

  // Text column 80 shows the cursor column's value for all 25 lines, and row 27 shows the cursor
  // line's 70 values, each under its own column.
  void column_readout() {
    for (int i = 0; i < kLines; ++i) value_letter(80, i + 2, i, column());
    for (int j = 0; j < kColumns; ++j) value_letter(10 + j, 27, line(), j);
  }

  // The read-out's row 27 runs under "[END]HELP" (columns 60 to 74), which comes back.
  void erase_column_readout() {
    for (int i = 0; i < kLines; ++i) out_.text_at(80, i + 2, 0, " ");
    out_.text_at(10, 27, 0, std::string(kColumns, ' '));
    draw_legend(27);
  }

  void draw_frames(int x, int y, int mode, bool erase) {
    if (mode == 2) {
      g_.set_draw_color(erase ? 0 : 10);
      // These two frames enclose just the cells bit_readout() reads: four lines above and four
      // below y_, counting the cursor's own line as above, and four columns either side of x_.
      g_.rectangle(x, y - 64, x + 8, y + 64);
      g_.set_draw_color(erase ? 0 : 11);
      g_.rectangle(x - 32, y - 16, x + 32, y);
    } else {
      g_.set_draw_color(erase ? 0 : frame_colour_);
      g_.rectangle(x, y - 16, x + 8, y);
    }
  }

  void draw_cursor() {
    out_.gotoxy(1, 1);
    out_.set_color(15);
    out_.printf("<%-3d> ", r_ + column());
    // Modes 2 and 3 use row 27 for their read-outs, so the signal name appears there only in modes
    // 0 and 1. Padding to 34 characters wipes a longer earlier name.
    if (mode_ <= 1) {
      const int R = probe_row(line());
      const std::string name = R < static_cast<int>(core_.cap.SGALL) ? read_name(core_, kProbeName, static_cast<uint32_t>(R)) : "";
      out_.gotoxy(1, 27);
      out_.set_color(4);
      out_.printf("%-34s", name.c_str());
    }
    if (cursor_drawn_) {
      g_.set_draw_color(0);
      g_.line(0, drawn_y_, 639, drawn_y_);
      g_.line(drawn_x_, 0, drawn_x_, 416);
      g_.rectangle(0, drawn_y_ - 16, 72, drawn_y_);
      // Erasing needs the mode the frames were drawn in, since TAB may have changed mode_ and with
      // it their shape.
      draw_frames(drawn_x_, drawn_y_, drawn_mode_, true);
    }
    g_.set_draw_color(4);
    g_.line(0, y_, 639, y_);
    g_.line(x_, 0, x_, 416);
    g_.set_draw_color(14);
    g_.rectangle(0, y_ - 16, 72, y_);
    draw_frames(x_, y_, mode_, false);
    cursor_drawn_ = true;
    drawn_x_ = x_;
    drawn_y_ = y_;
    drawn_mode_ = mode_;
  }

  // "H", "L", "X": the character on the screen, in mode 1 the history too; one column right.
  void set_level(const char* shown, int colour, int value_code) {
    const CellRef cell = cursor_cell();
    if (shown_signal(core_, cell.probe_row) >= 0) {
      out_.text_at(10 + column(), line() + 2, colour, shown);
      // Outside mode 1 only the character on the screen changes, and the next full redraw brings
      // back the stored value. In mode 1 the history and the window are both updated, so no redraw
      // is needed.
      if (mode_ == 1) set_cell_level(core_, cell, value_code);
    }
    x_ += 8;
  }

  void fill(int value_code) {
    if (mode_ != 1) return;
    // fill_row() changes the history alone, so the redraw is what refreshes the window and the
    // picture.
    fill_row(core_, probe_row(line()), value_code);
    redraw_ = true;
  }

  // Carries out one key; false for ".".
  bool command(const ScreenKey& k) {
    if (!k.extended) {
      switch (k.code) {
        case '\t':
          // Only mode 3 is cleared on leaving: its row 27 has already covered the digits of mode
          // 2, and erasing it removes both.
          if (mode_ == 3) erase_column_readout();
          mode_ = (mode_ + 1) % 4;
          if (mode_ == 1) frame_colour_ = 14;
          if (mode_ == 2) frame_colour_ = 2;
          // The label's wording changes only on entering mode 1 (ON) and mode 2 (OFF); modes 3 and
          // 0 keep the OFF label.
          if (mode_ == 1 || mode_ == 2) draw_mode_label();
          break;
        case 'H':
        case 'h':
          set_level("1", 13, 1);
          break;
        case 'L':
        case 'l':
          set_level("0", 5, 0);
          break;
        case 'X':
        case 'x':
          set_level("x", 5, 3);
          break;
        case 'R':
          fill(3);
          break;
        case '.':
          return false;
        default:
          break;
      }
      return true;
    }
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
        // Copying works in every mode, pasting only in mode 1. The clipboard starts as zero bytes,
        // so a paste before the first copy sets the whole row to 0.
        copy_row(core_, probe_row(line()), clipboard_);
        break;
      case scan::kF1 + 4:
        if (mode_ == 1) {
          paste_row(core_, probe_row(line()), clipboard_);
          redraw_ = true;
        }
        break;
      case scan::kF1 + 5:
        toggle_marker(core_, cursor_cell());
        redraw_ = true;
        break;
      case scan::kF1 + 7:
        run_mem_sim(ctx_, sim_);
        redraw_ = true;
        break;
      case scan::kF1 + 8: {
        g_.set_rgb_palette(0, 0, 12, 0);
        const std::string name = prompt_word(out_, kb_, 20, 27, "file name ");
        g_.set_rgb_palette(0, 40, 40, 53);
        run_file_sim(ctx_, sim_, name, 20, 27);
        // Redraws even when no simulation ran, because the prompt has written over row 27.
        redraw_ = true;
        break;
      }
      case scan::kF10:
        // The dialogue blanks 29 columns of row 27 from column 20; a long name's echo reaches
        // further, over "[END]HELP", which comes back.
        if (file_out(ctx_, FileOutScreen::kBinary, r_ + column())) {
          redraw_ = true;
        } else {
          // Columns 20 to 48 are the 29 that the dialogue blanks itself, so this starts at 49 and
          // runs to the last text column.
          out_.text_at(49, 27, 0, std::string(kTextColumns - 48, ' '));
          draw_legend(27);
        }
        break;
      case kArrowRight:
        x_ += 8;
        // With shift the view scrolls by 8 as well as the cursor moving one column, so away from
        // the edges the cursor's vector changes by 9.
        if (k.shift_held()) r_ += 8;
        break;
      case kArrowLeft:
        x_ -= 8;
        if (k.shift_held()) r_ -= 8;
        break;
      case kArrowUp:
        y_ -= 16;
        break;
      case kArrowDown:
        y_ += 16;
        break;
      case scan::kCtrlRight:
        // Scrolls by one vector while the cursor keeps its place on the screen.
        if (k.ctrl_held()) ++r_;
        break;
      case scan::kCtrlLeft:
        if (k.ctrl_held()) --r_;
        break;
      case scan::kPageDown:
        r_ += kColumns;
        break;
      case scan::kPageUp:
        r_ -= kColumns;
        break;
      case scan::kInsert:
        s_ -= kLines;
        break;
      case scan::kDelete:
        s_ += kLines;
        break;
      case scan::kEnd: {
        HelpTarget target{g_, out_, kb_};
        binary_help(target);
        redraw_ = true;
        break;
      }
      default:
        break;
    }
    return true;
  }

  ScreenContext& ctx_;
  Core& core_;
  VirtualScreen& g_;
  Console& out_;
  Keyboard& kb_;
  Simulator sim_;
  int x_ = 72, y_ = 32;  // cursor cell: left edge, bottom edge
  int r_, s_;            // first column vector, first line's probe row (copies for this visit)
  int mode_ = 0;         // 0 plain, 1 INPUT ON, 2 bit view, 3 column view
  int frame_colour_ = 2;
  RowClipboard clipboard_{};
  bool redraw_ = true;
  // No clamped position is negative, so -1 can't match a real scroll position before the first
  // picture.
  int shown_r_ = -1, shown_s_ = -1;  // the scroll position of the picture on the screen
  const char* label_ = nullptr;      // the mode label on the screen
  bool cursor_drawn_ = false;
  int drawn_x_ = 0, drawn_y_ = 0, drawn_mode_ = 0;
};

}  // namespace

void binary_screen(ScreenContext& ctx) {
  BinaryScreen screen(ctx);
  screen.run();
}

}  // namespace velna
