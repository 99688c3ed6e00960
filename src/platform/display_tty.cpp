// The terminal backend: the text layer as terminal cells in 24-bit colour, the pixel layer as
// braille dots where no text covers it, keys from the terminal's escape sequences. The terminal
// is given back as it was on every way out: close, exit, fatal stops and SIGINT/SIGTERM/SIGHUP.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/display.h"
#include "platform/encoding.h"

namespace velna {
namespace {

// Terminal state for the restore paths, which may run from a signal handler.
struct TtySaved {
  volatile sig_atomic_t active = 0;
  termios attributes{};
};
TtySaved g_tty;
volatile sig_atomic_t g_resized = 0;

void on_resize(int) { g_resized = 1; }
constexpr char kRestore[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

void restore_terminal() {
  if (!g_tty.active) return;
  g_tty.active = 0;
  ssize_t ignored = write(STDOUT_FILENO, kRestore, sizeof kRestore - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_tty.attributes);
}

void on_signal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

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

bool terminal_wide(uint32_t cp) {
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

class TtyKeyboard : public Keyboard {
 public:
  int get_key() override {
    while (queue_.empty()) {
      if (ended_) return kEndOfInput;
      read_more(-1);
    }
    auto [key, shift] = queue_.front();
    queue_.pop_front();
    shift_ = shift;
    return key;
  }
  bool key_waiting() override {
    if (queue_.empty() && !ended_) read_more(0);
    return !queue_.empty();
  }
  int shift_state() override { return shift_; }

 private:
  // Reads what the terminal has sent; an escape sequence that is still incomplete after a short
  // pause is taken as it stands (a lone Esc key).
  void read_more(int timeout_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (timeout_ms >= 0 && poll(&p, 1, timeout_ms) != 1) return;
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) return;
      ended_ = true;
      decode_terminal_keys(pending_, true, queue_);
      return;
    }
    pending_.append(buf, static_cast<size_t>(n));
    decode_terminal_keys(pending_, false, queue_);
    while (!pending_.empty()) {
      if (poll(&p, 1, 40) == 1 && (n = read(STDIN_FILENO, buf, sizeof buf)) > 0) {
        pending_.append(buf, static_cast<size_t>(n));
        decode_terminal_keys(pending_, false, queue_);
      } else {
        decode_terminal_keys(pending_, true, queue_);
      }
    }
  }

  std::string pending_;
  std::deque<std::pair<int, int>> queue_;
  int shift_ = 0;
  bool ended_ = false;
};

class TtyDisplay : public Display {
 public:
  explicit TtyDisplay(VirtualScreen& screen) : screen_(screen) {}
  ~TtyDisplay() override { close(); }

  bool open(std::string& error) override {
    if (!isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO)) {
      error = "the terminal display needs a terminal on standard input and output";
      return false;
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        (size.ws_col < kTextColumns || size.ws_row < kTextRows)) {
      error = "the terminal has " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) +
              " cells; the screens need 80x30";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_tty.attributes) != 0) {
      error = std::strerror(errno);
      return false;
    }
    termios raw = g_tty.attributes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_tty.active = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    static bool hooked = false;
    if (!hooked) {
      hooked = true;
      std::atexit(restore_terminal);
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, on_signal);
      signal(SIGWINCH, on_resize);
    }
    emit("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J");
    rows_.assign(kTextRows, std::string());
    open_ = true;
    return true;
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    std::fflush(stdout);
    restore_terminal();
  }

  void present(bool now) override {
    if (!open_) return;
    auto t = std::chrono::steady_clock::now();
    if (g_resized) {  // the terminal may have cleared or moved everything: draw every row again
      g_resized = 0;
      rows_.assign(kTextRows, std::string());
      emit("\x1b[0m\x1b[2J");
      shown_ = 0;
    }
    if (screen_.generation() == shown_) return;
    if (!now && t - last_ < std::chrono::milliseconds(33)) return;
    last_ = t;
    shown_ = screen_.generation();
    std::string out;
    for (int row = 1; row <= kTextRows; ++row) {
      std::string line = render_row(row);
      if (line == rows_[static_cast<size_t>(row - 1)]) continue;
      rows_[static_cast<size_t>(row - 1)] = line;
      out += line;
    }
    out += "\x1b[0m";
    emit(out);
  }

  Keyboard& keys() override { return keys_; }
  const char* name() const override { return "tty"; }

 private:
  void emit(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      done += static_cast<size_t>(n);
    }
  }

  static void colour(std::string& out, bool fg, uint32_t rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", fg ? 38 : 48, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    out += buf;
  }

  std::string render_row(int row) {
    std::string out;
    char pos[24];
    std::snprintf(pos, sizeof pos, "\x1b[%d;1H", row);
    out += pos;
    uint32_t cur_fg = 0xFFFFFFFF, cur_bg = 0xFFFFFFFF;
    auto set = [&](uint32_t fg, uint32_t bg) {
      if (fg != cur_fg) colour(out, true, cur_fg = fg);
      if (bg != cur_bg) colour(out, false, cur_bg = bg);
    };
    for (int col = 1; col <= kTextColumns; ++col) {
      const TextCell& c = screen_.cell(col, row);
      bool pair = c.part == 1 && col < kTextColumns && screen_.cell(col + 1, row).part == 2;
      bool text = pair || (c.byte != ' ' && c.byte >= 0x20) || c.background != 0;
      if (text) {
        set(screen_.colour_rgb(c.colour), screen_.colour_rgb(c.background));
        if (pair) {
          char two[2] = {static_cast<char>(c.byte), static_cast<char>(screen_.cell(col + 1, row).byte)};
          std::string u = sjis_to_utf8(std::string_view(two, 2));
          uint32_t cp = decode_utf8(u);
          out += u;
          if (!terminal_wide(cp)) out += filler(cp);
          ++col;
          std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", row, col + 1);
          out += pos;
        } else if (c.byte >= 0x20 && c.byte <= 0x7E) {
          out.push_back(static_cast<char>(c.byte));
        } else if (c.byte >= 0xA1 && c.byte <= 0xDF) {
          append_utf8(out, 0xFF61 + (c.byte - 0xA1u));
          std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", row, col + 1);
          out += pos;
        } else {
          out.push_back(' ');
        }
        continue;
      }
      // Pixels: the cell's commonest colour as background, braille dots where others differ.
      int counts[16] = {};
      const int x0 = (col - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
      for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) ++counts[screen_.get_pixel(x0 + x, y0 + y)];
      int bg = 0, fg = -1;
      for (int i = 1; i < 16; ++i)
        if (counts[i] > counts[bg]) bg = i;
      for (int i = 0; i < 16; ++i)
        if (i != bg && counts[i] > 0 && (fg < 0 || counts[i] > counts[fg])) fg = i;
      if (fg < 0) {
        set(cur_fg == 0xFFFFFFFF ? 0 : cur_fg, screen_.colour_rgb(bg));
        out.push_back(' ');
        continue;
      }
      static const int dot_bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
      int bits = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          bool on = false;
          for (int y = 0; y < 4 && !on; ++y)
            for (int x = 0; x < 4 && !on; ++x) on = screen_.get_pixel(x0 + dx * 4 + x, y0 + dy * 4 + y) != bg;
          if (on) bits |= dot_bits[dy][dx];
        }
      set(screen_.colour_rgb(fg), screen_.colour_rgb(bg));
      append_utf8(out, 0x2800u + static_cast<uint32_t>(bits));
    }
    return out;
  }

  VirtualScreen& screen_;
  TtyKeyboard keys_;
  std::vector<std::string> rows_;
  uint64_t shown_ = 0;
  std::chrono::steady_clock::time_point last_{};
  bool open_ = false;
};

}  // namespace

namespace {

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

// One escape sequence at the start of `in` (in[0] is ESC): its length, 0 when incomplete.
size_t decode_escape(std::string_view in, std::deque<std::pair<int, int>>& out) {
  if (in.size() < 2) return 0;
  char intro = in[1];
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

void decode_terminal_keys(std::string& pending, bool flush, std::deque<std::pair<int, int>>& out) {
  size_t i = 0;
  while (i < pending.size()) {
    std::string_view rest(pending.data() + i, pending.size() - i);
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == 0x1B) {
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

std::unique_ptr<Display> make_tty_display(VirtualScreen& screen) { return std::make_unique<TtyDisplay>(screen); }

}  // namespace velna
