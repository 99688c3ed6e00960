// The terminal backend: the screen on the controlling terminal, also when standard output is
// redirected. Where the terminal shows images (sixel, kitty, iTerm2) and the picture fits, the
// picture itself, scaled by a whole number, with only the changed cells sent after each key;
// otherwise text cells as characters and the rest of the plane as braille dots, in 24-bit, 256,
// 16 or 8 colours as the terminal announces them. Keys as terminfo lists their sequences. A
// terminal too small for either shows one centred line asking for a larger one, and keys wait
// until it is large enough. The terminal is given back as it was on every way out
// (platform/terminal.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/terminal.h"
#include "platform/terminal_cells.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_graphics.h"

extern char** environ;

namespace velna {
namespace {

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

uint32_t decode_utf8(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  if (s.size() >= 3 && (p[0] & 0xF0) == 0xE0) return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  if (s.size() >= 2 && (p[0] & 0xE0) == 0xC0) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  return s.empty() ? ' ' : p[0];
}

// Characters every terminal shows two cells wide; the rest of the two-byte characters are of
// ambiguous width (box drawing, ■ ●, Greek, Cyrillic ...), shown one or two cells wide.
bool always_wide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

// What fills the second cell of a two-cell character that the terminal draws one cell wide, so
// that frame lines stay joined.
const char* filler(uint32_t cp) {
  switch (cp) {
    case 0x2500: case 0x250C: case 0x2514: case 0x251C: case 0x252C: case 0x2534: case 0x253C:
    case 0x2520: case 0x2530: case 0x2538: case 0x2542:
      return "\u2500";
    case 0x2501: case 0x250F: case 0x2517: case 0x2523: case 0x2533: case 0x253B: case 0x254B:
    case 0x251D: case 0x252F: case 0x2537: case 0x253F:
      return "\u2501";
    default:
      return " ";
  }
}

class TtyDisplay;

class TtyKeyboard : public Keyboard {
 public:
  explicit TtyKeyboard(TtyDisplay& display) : display_(display) {}
  int get_key() override;
  bool key_waiting() override;
  int shift_state() override { return shift_; }
  void start(int fd, const std::vector<TerminalKey>* known) {
    fd_ = fd;
    known_ = known;
    ended_ = false;
  }
  // Bytes read before the keyboard started (while the terminal answered a question).
  void feed(const std::string& bytes) {
    pending_ += bytes;
    decode_terminal_keys(pending_, false, queue_, *known_);
  }
  bool ended() const { return ended_; }

 private:
  void wait(int timeout_ms);
  void read_more();

  TtyDisplay& display_;
  int fd_ = -1;
  const std::vector<TerminalKey>* known_ = nullptr;
  std::string pending_;
  std::deque<std::pair<int, int>> queue_;
  int shift_ = 0;
  bool ended_ = false;
};

// What the terminal shows: the picture, cells of text and braille, or the line asking for a
// larger terminal.
enum class Showing { kNothing, kPicture, kCells, kNotice };

constexpr auto kAnswerTime = std::chrono::milliseconds(500);  // a terminal that says nothing by then never will

class TtyDisplay : public Display {
 public:
  TtyDisplay(VirtualScreen& screen, std::string device) : screen_(screen), device_(std::move(device)), keys_(*this) {}
  ~TtyDisplay() override { close(); }

  bool open(std::string& error) override {
    if (open_) return true;
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || !isatty(fd_)) {
      error = "no terminal to draw on (" + device_ + ": " + std::strerror(fd_ < 0 ? errno : ENOTTY) + ")";
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      return false;
    }
    termios saved{};
    if (tcgetattr(fd_, &saved) != 0) {
      error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));  // ISIG stays: Ctrl-C, Ctrl-Z
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    traits_ = read_terminfo("");
    depth_ = colour_depth();
    palette_ = TerminalPalette(depth_, !traits_.dim.empty());
    std::string enter = "\x1b[?1049h\x1b[?25l\x1b[?7l" + traits_.keypad_on + "\x1b[0m\x1b[2J";
    std::string leave = "\x1b[0m\x1b[?25h\x1b[?7h" + traits_.keypad_off + "\x1b[?1049l";
    if (!hold_terminal(fd_, saved, raw, enter, leave)) {
      error = "the terminal is held already";
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    open_ = true;
    keys_.start(fd_, &traits_.keys);
    emit(enter);
    ask_terminal();
    if (painter_) {
      // Images go when the terminal is given back.
      std::string forget;
      painter_->forget(forget);
      set_terminal_leave(forget + leave);
    }
    showing_ = Showing::kNothing;
    full_ = true;
    return true;
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    release_terminal();
    ::close(fd_);
    fd_ = -1;
  }

  void present(bool now) override {
    if (!open_) return;
    if (terminal_redraw_requested()) full_ = true;
    winsize size{};
    CellGeometry g{kTextColumns, kTextRows, 0, 0};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      g.columns = size.ws_col;
      g.rows = size.ws_row;
      if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        g.cell_width = size.ws_xpixel / size.ws_col;
        g.cell_height = size.ws_ypixel / size.ws_row;
        // tmux gives its panes 16x32 cells when it does not know the terminal's: no size at all.
        if (in_tmux_ && g.cell_width == 16 && g.cell_height == 32) g.cell_width = g.cell_height = 0;
      }
    }
    if (g.cell_width == 0) {  // the size the terminal answered at start
      g.cell_width = answered_cell_width_;
      g.cell_height = answered_cell_height_;
    }
    if (g != geometry_) {
      geometry_ = g;
      full_ = true;
    }
    std::string out;
    Showing want = Showing::kNotice;
    if (painter_ && painter_->layout(g))
      want = Showing::kPicture;
    else if (g.columns >= kTextColumns && g.rows >= kTextRows)
      want = Showing::kCells;
    if (want != showing_) {
      if (showing_ == Showing::kPicture) painter_->forget(out);
      showing_ = want;
      full_ = true;
    }
    if (showing_ == Showing::kNotice) {
      if (full_) show_notice(out);
      return;
    }
    auto t = std::chrono::steady_clock::now();
    if (!full_) {
      if (screen_.generation() == shown_) return;
      if (!now && t - last_ < std::chrono::milliseconds(33)) return;
    }
    last_ = t;
    shown_ = screen_.generation();
    const bool full = full_;
    full_ = false;
    if (full) out += "\x1b[0m\x1b[2J";
    if (showing_ == Showing::kPicture) {
      painter_->paint(screen_, full, out);
    } else {
      if (full) shown_cells_.assign(kTextRows, std::vector<SentCell>());
      palette_.update(screen_rgb());
      const TerminalCells cells(screen_);
      cur_fg_.reset();  // as the last present left it: "\x1b[0m"
      cur_bg_.reset();
      cur_faint_ = false;
      const size_t before = out.size();
      for (int row = 1; row <= kTextRows; ++row) send_changes(out, row, render_row(row, cells));
      if (out.size() != before) out += "\x1b[0m";
    }
    if (!out.empty()) emit(out);
  }

  Keyboard& keys() override { return keys_; }
  const char* name() const override { return "tty"; }
  bool closed() const override { return keys_.ended(); }
  // True while the line asking for a larger terminal shows: keys wait.
  bool asking_for_room() const { return showing_ == Showing::kNotice; }

 private:
  void emit(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = write(fd_, s.data() + done, s.size() - done);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      done += static_cast<size_t>(n);
    }
  }

  ColourDepth colour_depth() const {
    const char* ct = std::getenv("COLORTERM");
    if (ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0)) return ColourDepth::kDirect;
    if (!traits_.known) return ColourDepth::k256;  // no terminfo entry: what nearly every terminal does
    if (traits_.direct_colour) return ColourDepth::kDirect;
    if (traits_.colours >= 256) return ColourDepth::k256;
    if (traits_.colours >= 16) return ColourDepth::k16;
    return ColourDepth::k8;
  }

  // Reads answers until `enough` says they are all there or the terminal has been quiet for
  // too long; keys typed meanwhile stay in `got`.
  template <typename Enough>
  void read_answers(std::string& got, TerminalAnswers& answers, Enough enough) {
    auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    while (!enough()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      int n = poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      char buf[256];
      ssize_t r = read(fd_, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
      take_terminal_answers(got, answers);
    }
  }

  // The start-up questions: how wide the terminal shows an ambiguous-width character (■ and a
  // cursor position report, unless VELNA_TTY_WIDE=0|1 answers), the cell size in pixels, the
  // device attributes (sixel) and, for a VT220-class terminal, the kitty graphics query. Then
  // the picture protocol from the answers, libchafa's terminal database and VELNA_TTY_GRAPHICS.
  void ask_terminal() {
    const char* wide = std::getenv("VELNA_TTY_WIDE");
    const bool wide_given = wide && (wide[0] == '0' || wide[0] == '1') && wide[1] == 0;
    GraphicsFacts facts;
    if (const char* forced = std::getenv("VELNA_TTY_GRAPHICS")) facts.forced = forced;
    Graphics forced = Graphics::kBraille;
    const bool is_forced = parse_graphics(facts.forced, forced);
    const bool braille_only = is_forced && forced == Graphics::kBraille;
    if (wide_given) wide_ambiguous_ = wide[0] == '1';
    if (wide_given && braille_only) return;

    std::string got;
    TerminalAnswers answers;
    std::string ask;
    if (!wide_given) ask += "\x1b[H\xe2\x96\xa0\x1b[6n";
    if (!braille_only) {
      ask += kAskCellSize;
      ask += kAskDeviceAttributes;
    }
    emit(ask);
    read_answers(got, answers, [&] { return braille_only ? answers.cursor_column != 0 : answers.device_attributes > 0; });
    if (!wide_given) {
      emit("\x1b[H\x1b[2K");
      wide_ambiguous_ = answers.cursor_column == 3;
    }
    if (!braille_only) {
      const char* tmux = std::getenv("TMUX");
      facts.in_tmux = in_tmux_ = tmux && *tmux;
      facts.answered = answers.device_attributes > 0;
      facts.sixel_attribute =
          answers.attributes.size() > 1 && std::find(answers.attributes.begin() + 1, answers.attributes.end(), 4) !=
                                               answers.attributes.end();
      const bool vt220 = !answers.attributes.empty() && answers.attributes[0] >= 62;
      if (!is_forced && facts.answered && vt220 && !facts.sixel_attribute && !facts.in_tmux) {
        emit(std::string(kAskKitty) + std::string(kAskDeviceAttributes));
        read_answers(got, answers, [&] { return answers.device_attributes > 1; });
        facts.kitty_ok = answers.kitty_ok;
      }
      std::vector<std::string> environment;
      std::string client_term;
      if (facts.in_tmux) ask_tmux(facts.tmux_passthrough, client_term);
      for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Inside tmux the database is asked about the terminal tmux runs in.
        if (facts.in_tmux && (entry.rfind("TMUX", 0) == 0 || entry.rfind("TERM_PROGRAM", 0) == 0 ||
                              (!client_term.empty() && entry.rfind("TERM=", 0) == 0)))
          continue;
        environment.push_back(entry);
      }
      if (facts.in_tmux && !client_term.empty()) environment.push_back("TERM=" + client_term);
      facts.database = graphics_from_database(environment);
      const GraphicsChoice choice = choose_graphics(facts);
      painter_ = make_picture_painter(choice.graphics, choice.passthrough);
      answered_cell_width_ = answers.cell_width;
      answered_cell_height_ = answers.cell_height;
    }
    if (!got.empty()) keys_.feed(got);  // keys typed meanwhile
  }

  void show_notice(std::string& out) {
    full_ = false;
    char text[160];
    std::snprintf(text, sizeof text, "Please make the terminal at least 80x30 (now %dx%d)", geometry_.columns,
                  geometry_.rows);
    std::string line = text;
    if (static_cast<int>(line.size()) > geometry_.columns) line.resize(static_cast<size_t>(geometry_.columns));
    char pos[32];
    std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", geometry_.rows / 2 + 1,
                  (geometry_.columns - static_cast<int>(line.size())) / 2 + 1);
    emit(out + "\x1b[0m\x1b[2J" + std::string(pos) + line);
    shown_cells_.assign(kTextRows, std::vector<SentCell>());
  }

  const uint32_t (&screen_rgb())[16] {
    for (int i = 0; i < 16; ++i) rgb_[i] = screen_.colour_rgb(i);
    return rgb_;
  }

  void sgr(std::string& out, bool fg, TermColour c) {
    char buf[40];
    if (fg && c.faint != cur_faint_) {
      out += c.faint ? traits_.dim : std::string("\x1b[22m");
      cur_faint_ = c.faint;
    }
    if (depth_ == ColourDepth::kDirect) {
      uint32_t rgb = static_cast<uint32_t>(c.number);
      std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", fg ? 38 : 48, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
      out += buf;
      return;
    }
    const std::vector<std::string>& caps = fg ? traits_.foreground : traits_.background;
    if (static_cast<size_t>(c.number) < caps.size()) {
      out += caps[static_cast<size_t>(c.number)];
      return;
    }
    if (c.number >= 16)
      std::snprintf(buf, sizeof buf, "\x1b[%d;5;%dm", fg ? 38 : 48, c.number);
    else
      std::snprintf(buf, sizeof buf, "\x1b[%dm", (c.number < 8 ? (fg ? 30 : 40) : (fg ? 90 : 100)) + c.number % 8);
    out += buf;
  }

  // A cell as it is sent: its bytes (and the cursor move after a character whose width the
  // terminal decides) in its colours. A two-cell character's second cell has no bytes.
  struct SentCell {
    std::string bytes;
    TermColour fg, bg;
    bool has_fg = false;  // false: a blank in the background colour
    int cells = 1;        // 0 for the second cell of a two-cell character
    bool operator==(const SentCell&) const = default;
  };

  // A character of `cells` cells in palette colours fg on bg.
  SentCell text_cell(int row, int col, uint16_t code, int cells, int fg, int bg) {
    SentCell c{{}, palette_.foreground(fg, bg), palette_.background(bg), true, cells};
    std::string& out = c.bytes;
    if (fg == bg || rgb_[fg] == rgb_[bg]) {
      out.append(static_cast<size_t>(cells), ' ');
    } else if (cells == 2) {
      char two[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      std::string u = sjis_to_utf8(std::string_view(two, 2));
      uint32_t cp = decode_utf8(u);
      if (cp == 0xFFFD || cp < 0x20) {
        out += "  ";
      } else {
        out += u;
        if (!always_wide(cp) && !wide_ambiguous_) out += filler(cp);
      }
    } else if (code >= 0xA1 && code <= 0xDF) {
      append_utf8(out, 0xFF61 + (code - 0xA1u));
    } else {
      out.push_back(static_cast<char>(code));
    }
    if (cells == 2 || code >= 0x80) {  // where the terminal put the cursor is its own business
      char pos[24];
      std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", row, std::min(col + cells, kTextColumns));
      out += pos;
    }
    return c;
  }

  // A cell of graphics: braille dots in one colour on another.
  SentCell dots_cell(const TerminalCell& cell) {
    if (cell.fg < 0 || cell.dots == 0) return {" ", {}, palette_.background(cell.bg), false, 1};
    SentCell c{{}, palette_.foreground(cell.fg, cell.bg), palette_.background(cell.bg), true, 1};
    append_utf8(c.bytes, 0x2800u + cell.dots);
    return c;
  }

  std::vector<SentCell> render_row(int row, const TerminalCells& cells) {
    std::vector<SentCell> line;
    line.reserve(kTextColumns);
    for (int col = 1; col <= kTextColumns; ++col) {
      const TerminalCell cell = cells.at(col, row);
      if (cell.text) {
        line.push_back(text_cell(row, col, cell.code, cell.cells, cell.fg, cell.bg));
        if (cell.cells == 2 && col < kTextColumns) {
          line.push_back({{}, {}, {}, false, 0});
          ++col;
        }
      } else {
        line.push_back(dots_cell(cell));
      }
    }
    return line;
  }

  // Sends the cells of `row` that differ from what the terminal shows: runs of changed cells,
  // joined across up to four unchanged ones (cheaper than moving the cursor).
  void send_changes(std::string& out, int row, std::vector<SentCell> line) {
    std::vector<SentCell>& shown = shown_cells_[static_cast<size_t>(row - 1)];
    const int n = static_cast<int>(line.size());
    auto changed = [&](int i) { return shown.size() != line.size() || !(shown[static_cast<size_t>(i)] == line[static_cast<size_t>(i)]); };
    for (int i = 0; i < n;) {
      if (!changed(i)) {
        ++i;
        continue;
      }
      int start = i;
      if (line[static_cast<size_t>(start)].cells == 0 && start > 0) --start;  // the whole two-cell character
      int end = i + 1;  // one past the last changed cell
      for (int k = end; k < n && k <= end + 4; ++k)
        if (changed(k)) end = k + 1;
      char pos[24];
      std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", row, start + 1);
      out += pos;
      for (int k = start; k < end; ++k) {
        const SentCell& c = line[static_cast<size_t>(k)];
        if (c.cells == 0) continue;
        if (c.has_fg && cur_fg_ != c.fg) {
          sgr(out, true, c.fg);
          cur_fg_ = c.fg;
        }
        if (cur_bg_ != c.bg) {
          sgr(out, false, c.bg);
          cur_bg_ = c.bg;
        }
        out += c.bytes;
      }
      i = end;
    }
    shown = std::move(line);
  }

  friend class TtyKeyboard;
  VirtualScreen& screen_;
  std::string device_;
  TtyKeyboard keys_;
  int fd_ = -1;
  TerminalTraits traits_;
  ColourDepth depth_ = ColourDepth::kDirect;
  TerminalPalette palette_{ColourDepth::kDirect, false};
  bool wide_ambiguous_ = false;
  std::unique_ptr<PicturePainter> painter_;
  int answered_cell_width_ = 0, answered_cell_height_ = 0;
  bool in_tmux_ = false;
  Showing showing_ = Showing::kNothing;
  CellGeometry geometry_;
  std::vector<std::vector<SentCell>> shown_cells_;  // per text row, what the terminal shows
  uint64_t shown_ = 0;
  bool full_ = true;
  std::chrono::steady_clock::time_point last_{};
  bool open_ = false;
  uint32_t rgb_[16] = {};
  std::optional<TermColour> cur_fg_, cur_bg_;  // empty: not set since the last "\x1b[0m"
  bool cur_faint_ = false;
};

// While the terminal is too small to show the screens, keys wait for it to grow (Ctrl-C and
// Ctrl-Z are signals and act at once).
int TtyKeyboard::get_key() {
  while (queue_.empty() || display_.asking_for_room()) {
    if (ended_) {
      if (queue_.empty()) return kEndOfInput;
      break;
    }
    wait(-1);
  }
  auto [key, shift] = queue_.front();
  queue_.pop_front();
  shift_ = shift;
  return key;
}

bool TtyKeyboard::key_waiting() {
  if (queue_.empty() && !ended_) wait(0);
  return !queue_.empty() && (!display_.asking_for_room() || ended_);
}

// Waits for terminal input, redrawing when the terminal was resized or taken back after a stop.
void TtyKeyboard::wait(int timeout_ms) {
  pollfd p[2] = {{fd_, POLLIN, 0}, {terminal_wakeup_fd(), POLLIN, 0}};
  int n = poll(p, p[1].fd >= 0 ? 2 : 1, timeout_ms);
  if (n < 0) {
    if (errno == EINTR) display_.present(true);
    return;
  }
  if (n > 0 && p[1].fd >= 0 && (p[1].revents & POLLIN)) {
    drain_terminal_wakeups();
    display_.present(true);
  }
  if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) read_more();
}

// Reads what the terminal has sent; an escape sequence that is still incomplete after a short
// pause is taken as it stands (a lone Esc key).
void TtyKeyboard::read_more() {
  char buf[256];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    ended_ = true;
    decode_terminal_keys(pending_, true, queue_, *known_);
    return;
  }
  pending_.append(buf, static_cast<size_t>(n));
  decode_terminal_keys(pending_, false, queue_, *known_);
  while (!pending_.empty()) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 40) == 1 && (n = read(fd_, buf, sizeof buf)) > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      decode_terminal_keys(pending_, false, queue_, *known_);
    } else {
      decode_terminal_keys(pending_, true, queue_, *known_);
    }
  }
}

void push_scan(std::deque<std::pair<int, int>>& out, int scan, int shift) {
  if (shift & kCtrl) {
    if (scan == 75) scan = 115;
    else if (scan == 77) scan = 116;
    else if (scan == 72) scan = 141;
    else if (scan == 80) scan = 145;
  }
  out.push_back({0, shift});
  out.push_back({scan, shift});
}

// One escape sequence at the start of `in` (in[0] is ESC) in the common forms: its length, 0
// when incomplete.
size_t decode_escape(std::string_view in, std::deque<std::pair<int, int>>& out) {
  if (in.size() < 2) return 0;
  char intro = in[1];
  if (intro == '_' || intro == 'P' || intro == ']' || intro == '^') {
    // A control string, such as a terminal's answer that came late: no key. An ESC inside it
    // that does not end it means that it was Esc and keys after all.
    for (size_t i = 2; i < in.size(); ++i) {
      if (in[i] == '\a' && intro == ']') return i + 1;
      if (in[i] != '\x1b') continue;
      if (i + 1 >= in.size()) return 0;
      if (in[i + 1] == '\\') return i + 2;
      out.push_back({27, 0});
      return 1;
    }
    return 0;
  }
  if (intro != '[' && intro != 'O') {
    out.push_back({27, 0});
    return 1;  // Esc, then whatever follows as its own key
  }
  size_t i = 2;
  if (intro == '[' && i < in.size() && in[i] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (i + 1 >= in.size()) return 0;
    char f = in[i + 1];
    if (f >= 'A' && f <= 'E') push_scan(out, 59 + (f - 'A'), 0);
    return i + 2;
  }
  std::string params;
  while (i < in.size() && !(in[i] >= 0x40 && in[i] <= 0x7E)) params.push_back(in[i++]);
  if (i >= in.size()) return params.size() > 16 ? in.size() : 0;
  char final = in[i];
  int first = std::atoi(params.c_str()), modifier = 1;
  if (auto semi = params.find(';'); semi != std::string::npos) modifier = std::atoi(params.c_str() + semi + 1);
  int bits = modifier - 1;
  int shift = (bits & 1 ? kShiftLeft : 0) | (bits & 4 ? kCtrl : 0);
  switch (final) {
    case 'A': push_scan(out, 72, shift); break;
    case 'B': push_scan(out, 80, shift); break;
    case 'C': push_scan(out, 77, shift); break;
    case 'D': push_scan(out, 75, shift); break;
    case 'H': push_scan(out, 71, shift); break;
    case 'F': push_scan(out, 79, shift); break;
    case 'P': case 'Q': case 'R': case 'S': push_scan(out, 59 + (final - 'P'), shift); break;
    case 'Z': out.push_back({9, kShiftLeft}); break;
    case '~': {
      static const int codes[] = {0, 71, 82, 83, 79, 73, 81, 71, 79, 0, 0, 59, 60, 61, 62, 63,
                                  0, 64, 65, 66, 67, 68, 0, 133, 134};
      if (first > 0 && first < static_cast<int>(sizeof codes / sizeof codes[0]) && codes[first])
        push_scan(out, codes[first], shift);
      break;
    }
    default:
      break;  // a sequence we have no key for
  }
  return i + 1;
}

}  // namespace

void decode_terminal_keys(std::string& pending, bool flush, std::deque<std::pair<int, int>>& out,
                          const std::vector<TerminalKey>& known) {
  size_t i = 0;
  while (i < pending.size()) {
    std::string_view rest(pending.data() + i, pending.size() - i);
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == 0x1B) {
      // The terminal's own sequences first: the longest that matches; while one may still
      // match, wait for more.
      const TerminalKey* best = nullptr;
      bool more = false;
      for (const TerminalKey& k : known) {
        if (rest.size() >= k.bytes.size()) {
          if (rest.compare(0, k.bytes.size(), k.bytes) == 0 && (!best || k.bytes.size() > best->bytes.size())) best = &k;
        } else if (k.bytes.compare(0, rest.size(), rest) == 0) {
          more = true;
        }
      }
      if (more && !flush) break;
      if (best) {
        if (best->byte)
          out.push_back({best->byte, best->shift});
        else
          push_scan(out, best->scan, best->shift);
        i += best->bytes.size();
        continue;
      }
      size_t used = decode_escape(rest, out);
      if (used == 0) {
        if (!flush) break;
        out.push_back({27, 0});
        used = 1;
      }
      i += used;
      continue;
    }
    if (c < 0x80) {
      out.push_back({c == 0x7F ? 8 : c == '\n' ? 13 : c, 0});
      ++i;
      continue;
    }
    // A UTF-8 character typed at the terminal: its Shift-JIS bytes.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len > rest.size()) {
      if (!flush) break;
      len = rest.size();
    }
    for (char b : utf8_to_sjis(std::string(rest.substr(0, len)))) out.push_back({static_cast<uint8_t>(b), 0});
    i += len;
  }
  pending.erase(0, i);
}

std::unique_ptr<Display> make_tty_display(VirtualScreen& screen, const std::string& device) {
  return std::make_unique<TtyDisplay>(screen, device);
}

}  // namespace velna
