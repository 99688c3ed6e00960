// Terminal graphics: the answers to the start-up questions, the protocol choice, tmux's
// passthrough, the sixel writer, and the painter, which scales the plane's colour indices into
// a frame on the cell grid, finds the cells that changed and sends them as images (kitty and
// iTerm2 encoded by libchafa).
#include "platform/terminal_graphics.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>

#ifdef VELNA_HAVE_CHAFA
#include <chafa.h>
#endif

// Turns a picture of palette indices into terminal images and keeps them current by resending just
// the cells that changed. Terminal replies are cut out of the input, tmux is asked through a child
// process that inherits environ, and choose_graphics weighs facts of that kind into a protocol and
// whether its bytes need tmux wrapping. The painter for that protocol draws nothing until layout
// has found a scale that fits. Each paint then builds a full frame, compares it with the one last
// sent, groups the differing cells into rectangles and encodes each. forget drops that memory, so
// the next paint sends the whole picture again.
extern char** environ;

namespace velna {

const char* graphics_name(Graphics g) {
  switch (g) {
    case Graphics::kSixel: return "sixel";
    case Graphics::kKitty: return "kitty";
    case Graphics::kIterm: return "iterm";
    default: return "braille";
  }
}

// Compares against graphics_name itself, so both directions share one spelling. On an unknown name
// g keeps its value.
bool parse_graphics(std::string_view name, Graphics& g) {
  for (Graphics each : {Graphics::kBraille, Graphics::kSixel, Graphics::kKitty, Graphics::kIterm}) {
    if (name == graphics_name(each)) {
      g = each;
      return true;
    }
  }
  return false;
}

namespace {

// The decimal parameters of a control sequence ("1;2;4"); empty fields count as 0.
std::vector<int> parameters(std::string_view s) {
  // Starting with one 0 means an empty string gives {0}, and "6;;20" gives {6, 0, 20}. The caller
  // passes digits and semicolons only. Capping each value at 1 << 20 keeps the next multiplication
  // by ten inside an int, however many digits arrive.
  std::vector<int> out(1, 0);
  for (char c : s) {
    if (c == ';')
      out.push_back(0);
    else
      out.back() = std::min(out.back() * 10 + (c - '0'), 1 << 20);
  }
  return out;
}

}  // namespace

// Recognised replies are erased from the input and everything else, such as typed keys, stays in
// order. An unfinished sequence stays too, so the call can be repeated once more bytes have been
// appended.
void take_terminal_answers(std::string& in, TerminalAnswers& answers) {
  size_t i = 0;
  // Two bytes are needed to tell the kind of sequence, so a lone ESC at the end waits in the
  // buffer.
  while (i + 1 < in.size()) {
    if (in[i] != '\x1b') {
      ++i;
      continue;
    }
    if (in[i + 1] == '_') {  // an application program command: the kitty query's answer
      size_t end = in.find("\x1b\\", i + 2);
      if (end == std::string::npos) return;  // not complete yet
      std::string_view body(in.data() + i + 2, end - i - 2);
      if (body.rfind("Gi=31", 0) == 0) {
        answers.kitty_reply = true;
        answers.kitty_ok = body.find(";OK") != std::string_view::npos;
      }
      // Every complete string of this kind is removed, including those that are not the answer to
      // query 31. The index stays put because the following bytes have moved down to it.
      in.erase(i, end + 2 - i);
      continue;
    }
    if (in[i + 1] != '[') {
      ++i;
      continue;
    }
    size_t j = i + 2;
    const bool private_marker = j < in.size() && in[j] == '?';
    if (private_marker) ++j;
    const size_t from = j;
    while (j < in.size() && (std::isdigit(static_cast<unsigned char>(in[j])) || in[j] == ';')) ++j;
    if (j >= in.size()) return;  // not complete yet
    const std::vector<int> p = parameters(std::string_view(in.data() + from, j - from));
    const char final = in[j];
    bool taken = false;
    if (private_marker && final == 'c') {
      ++answers.device_attributes;
      // ESC[?62;4c, for example, stores {62, 4}. The counter lets repeated answers be told apart.
      answers.attributes = p;
      taken = true;
    } else if (!private_marker && final == 't' && p.size() == 3 && p[0] == 6) {
      // The height comes first in this reply: ESC[6;20;10t means cells 20 pixels high and 10 wide.
      answers.cell_height = p[1];
      answers.cell_width = p[2];
      taken = true;
    } else if (!private_marker && final == 'R' && p.size() == 2 && p[0] > 0 && j > from) {
      answers.cursor_column = p[1];
      taken = true;
    }
    // A sequence that was not taken is skipped up to its final byte but not past it, so if that
    // byte is an ESC it can still start the next sequence.
    if (taken)
      in.erase(i, j + 1 - i);
    else
      i = j;
  }
}

// Returning c unchanged means no image protocol was chosen. A forced name wins, then the sixel
// attribute, the kitty answer and last the database.
GraphicsChoice choose_graphics(const GraphicsFacts& f) {
  GraphicsChoice c;
  Graphics forced = Graphics::kBraille;
  // An unknown or empty name leaves is_forced false and falls through to the automatic choice.
  const bool is_forced = parse_graphics(f.forced, forced);
  if (is_forced && forced == Graphics::kBraille) return c;
  // tmux draws sixel itself when it says so; anything else is for the outer terminal.
  const bool tmux_sixel = f.in_tmux && f.sixel_attribute;
  // Every choice of an image protocol passes through here, so even a forced one is dropped inside
  // tmux when tmux neither draws it nor passes it on. The second member of the result says whether
  // the bytes must be wrapped.
  auto pick = [&](Graphics g) {
    if (f.in_tmux && !(g == Graphics::kSixel && tmux_sixel)) {
      if (!f.tmux_passthrough) return c;
      return GraphicsChoice{g, true};
    }
    return GraphicsChoice{g, false};
  };
  if (is_forced) return pick(forced);
  if (!f.answered) return c;  // nothing answers: no picture that could turn into text
  if (f.sixel_attribute) return pick(Graphics::kSixel);
  // Inside tmux the kitty answer is not used, but the database below may still name kitty, which
  // then needs passthrough.
  if (f.kitty_ok && !f.in_tmux) return pick(Graphics::kKitty);
  if (f.database != Graphics::kBraille) return pick(f.database);
  return c;
}

Graphics graphics_from_database(const std::vector<std::string>& environment) {
#ifdef VELNA_HAVE_CHAFA
  // The array borrows the strings of environment, which must outlive the detection call. The
  // closing null marks its end, as in a C environment.
  std::vector<gchar*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<gchar*>(e.c_str()));
  envp.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  Graphics g = Graphics::kBraille;
  if (info) {
    // When the terminal's entry has several protocols, the first match in this order wins.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
      g = Graphics::kSixel;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
      g = Graphics::kKitty;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
      g = Graphics::kIterm;
    chafa_term_info_unref(info);
  }
  return g;
#else
  (void)environment;
  return Graphics::kBraille;
#endif
}

namespace {

// Runs tmux with `args`; its standard output, or false when it fails or takes longer than a second.
bool run_tmux(const std::vector<std::string>& args, std::string& output) {
  // The child writes into out[1] and this process reads out[0].
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // File actions run in the order they were added, so the pipe must be copied to standard output
  // before both of its original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("tmux"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or read would never report the end of the output
  // after tmux exits.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  output.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  bool timed_out = false;
  for (;;) {
    // The time left is worked out afresh on every round, so signals and small reads cannot stretch
    // the one-second limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timed_out = n == 0;
      break;
    }
    char buf[256];
    const ssize_t r = read(out[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // Reading goes on after the limit is reached, so that tmux does not block on a full pipe; the
    // surplus is dropped. The check comes before the append, so at most 4095 + 256 bytes are kept.
    if (output.size() < 4096) output.append(buf, static_cast<size_t>(r));
  }
  close(out[0]);
  // Killing comes before waitpid, which would otherwise wait for a child that may be hanging. The
  // wait is needed in both cases to avoid leaving a zombie.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // A tmux that cannot be executed may show up as exit status 127 instead of a spawn error, so the
  // status is checked as well.
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Returns false only when neither the option nor the version could be read; passthrough is then
// false and client_term empty.
bool ask_tmux(bool& passthrough, std::string& client_term) {
  passthrough = false;
  client_term.clear();
  std::vector<std::string> show = {"show-options", "-Apv"};
  if (const char* pane = std::getenv("TMUX_PANE"); pane && *pane) {
    // Inserted after the command name, giving "show-options -t <pane> -Apv allow-passthrough", so
    // the answer is for the pane this program runs in and not whichever is active.
    show.insert(show.begin() + 1, {"-t", pane});
  }
  show.push_back("allow-passthrough");
  std::string value;
  if (run_tmux(show, value)) {
    passthrough = value == "on" || value == "all";
  } else {
    // Before 3.3 tmux had no such option and passed every sequence through.
    std::string version;
    if (!run_tmux({"-V"}, version)) return false;
    int major = 0, minor = 0;
    // "tmux 3.2a" reads as 3 and 2 and turns passthrough on; "tmux 3.4" leaves it off, as does a
    // version text that does not fit the pattern.
    if (std::sscanf(version.c_str(), "tmux %d.%d", &major, &minor) == 2) passthrough = major < 3 || (major == 3 && minor < 3);
  }
  std::string term;
  // A failure here just leaves client_term empty; the passthrough answer still counts.
  if (run_tmux({"display-message", "-p", "#{client_termname}"}, term)) client_term = term;
  return true;
}

std::string tmux_passthrough(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    // One escape string: up to its string terminator (ESC \) or BEL.
    size_t end = i;
    while (end < bytes.size()) {
      if (bytes[end] == '\a') {
        ++end;
        break;
      }
      if (bytes[end] == '\x1b' && end + 1 < bytes.size() && bytes[end + 1] == '\\' && end > i) {
        end += 2;
        break;
      }
      ++end;
    }
    out += "\x1bPtmux;";
    for (size_t k = i; k < end; ++k) {
      if (bytes[k] == '\x1b') out.push_back('\x1b');
      out.push_back(bytes[k]);
    }
    out += "\x1b\\";
    i = end;
  }
  return out;
}

// Pixels whose index is not in the palette set no bits in any colour, so they are left undrawn;
// the 1 in the header's second parameter asks the terminal to leave such pixels as they are.
std::string encode_sixel(const uint8_t* pixels, int width, int height, const std::vector<uint32_t>& palette) {
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  const size_t colours = std::min<size_t>(palette.size(), 256);
  std::vector<bool> used(colours, false);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i)
    if (pixels[i] < colours) used[pixels[i]] = true;
  char reg[48];
  for (size_t c = 0; c < colours; ++c) {
    if (!used[c]) continue;
    // Sixel colours are percentages.
    auto percent = [&](int shift) { return ((palette[c] >> shift & 0xFF) * 100 + 127) / 255; };
    // The 2 selects RGB. A channel of 0x80 gives (12800 + 127) / 255 = 50, and 0xFF gives 100.
    std::snprintf(reg, sizeof reg, "#%zu;2;%u;%u;%u", c, percent(16), percent(8), percent(0));
    out += reg;
  }
  std::vector<uint8_t> bits(static_cast<size_t>(width));
  // Each band holds six pixel rows, fewer in the last one when the height is not a multiple of
  // six. Colours are drawn one after another over the same band.
  for (int y0 = 0; y0 < height; y0 += 6) {
    std::vector<bool> in_band(colours, false);
    const int rows = std::min(6, height - y0);
    const uint8_t* band = pixels + static_cast<size_t>(y0) * static_cast<size_t>(width);
    for (size_t i = 0; i < static_cast<size_t>(rows * width); ++i)
      if (band[i] < colours) in_band[band[i]] = true;
    bool first = true;
    for (size_t c = 0; c < colours; ++c) {
      if (!in_band[c]) continue;
      int last = -1;
      for (int x = 0; x < width; ++x) {
        // Bit k stands for row k of the band, the top row being the lowest bit. Rows 0 and 2 give
        // 5, sent as the character 63 + 5 = 'D'.
        uint8_t b = 0;
        for (int k = 0; k < rows; ++k)
          if (band[static_cast<size_t>(k * width + x)] == c) b = static_cast<uint8_t>(b | 1 << k);
        bits[static_cast<size_t>(x)] = b;
        if (b) last = x;
      }
      if (!first) out += '$';  // back to the start of the band for the next colour
      first = false;
      out += '#' + std::to_string(c);
      // Stopping at the last set column saves sending the blank tail of the band.
      for (int x = 0; x <= last;) {
        int n = 1;
        while (x + n <= last && bits[static_cast<size_t>(x + n)] == bits[static_cast<size_t>(x)]) ++n;
        const char sixel = static_cast<char>(63 + bits[static_cast<size_t>(x)]);
        // A repeat count pays only from four on: "!4D" is three characters instead of four, while
        // "!3D" saves nothing.
        if (n > 3)
          out += '!' + std::to_string(n) + sixel;
        else
          out.append(static_cast<size_t>(n), sixel);
        x += n;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

namespace {

class Painter : public PicturePainter {
 public:
  Painter(Graphics graphics, bool passthrough) : graphics_(graphics), passthrough_(passthrough) {
#ifdef VELNA_HAVE_CHAFA
    // The sequence that begins a kitty image is missing here because send sets it anew with each
    // image's number.
    info_ = chafa_term_info_new();
    auto set = [&](ChafaTermSeq seq, const char* text) { chafa_term_info_set_seq(info_, seq, text, nullptr); };
    set(CHAFA_TERM_SEQ_END_KITTY_IMAGE, "\033_Gm=0\033\\");
    set(CHAFA_TERM_SEQ_BEGIN_KITTY_IMAGE_CHUNK, "\033_Gm=1;");
    set(CHAFA_TERM_SEQ_END_KITTY_IMAGE_CHUNK, "\033\\");
    set(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE, "\033]1337;File=inline=1;width=%1;height=%2;preserveAspectRatio=0:");
    set(CHAFA_TERM_SEQ_END_ITERM2_IMAGE, "\a");
#endif
  }
  ~Painter() override {
#ifdef VELNA_HAVE_CHAFA
    chafa_term_info_unref(info_);
#endif
  }

  // Finds the largest whole-number scale at which the picture fits while leaving one terminal row
  // free, and centres it. On false the earlier layout stays in force.
  bool layout(const CellGeometry& g) override {
    if (g.cell_width <= 0 || g.cell_height <= 0 || g.rows < 2 || g.columns < 1) return false;
    const int cw = g.cell_width, ch = g.cell_height;
    // Sixel images are a whole number of six-pixel bands high: images span a multiple of this many rows.
    const int step = graphics_ == Graphics::kSixel ? 6 / std::gcd(ch, 6) : 1;
    int s = std::min(g.columns * cw / kScreenWidth, (g.rows - 1) * ch / kScreenHeight);
    // The starting scale is only an upper bound: rounding up to whole cells, and for sixel to
    // whole bands, can make the picture too large, so smaller scales are tried.
    for (; s >= 1; --s) {
      const int columns = (kScreenWidth * s + cw - 1) / cw;
      int rows = (kScreenHeight * s + ch - 1) / ch;
      // With cells 20 pixels high the sixel step is 6 / gcd(20, 6) = 3, so 14 rows become 15,
      // which is 300 pixels or exactly 50 bands.
      rows = (rows + step - 1) / step * step;
      if (columns <= g.columns && rows <= g.rows - 1) {
        // Repeating a call with the same geometry changes nothing, so it does not force a full
        // repaint.
        if (g != geometry_ || s != scale_) {
          geometry_ = g;
          scale_ = s;
          step_ = step;
          columns_ = columns;
          rows_ = rows;
          column0_ = (g.columns - columns) / 2;
          row0_ = (g.rows - 1 - rows) / 2;
          fresh_ = true;
        }
        return true;
      }
    }
    return false;
  }

  int scale() const override { return scale_; }

  void paint(const VirtualScreen& screen, bool full, std::string& out) override {
    sent_.clear();
    if (scale_ < 1) return;
    uint32_t rgb[16];
    bool same_colours = !fresh_;
    for (int i = 0; i < 16; ++i) {
      rgb[i] = screen.colour_rgb(i);
      // Frames are compared as indices, so a changed palette would go unnoticed there and has to
      // force a full repaint. The loop must run through all 16 entries, since it also stores them
      // for send.
      same_colours = same_colours && rgb[i] == rgb_[i];
      rgb_[i] = rgb[i];
    }
    build_frame(screen);
    const int cw = geometry_.cell_width, ch = geometry_.cell_height;
    const size_t width = static_cast<size_t>(columns_ * cw);
    std::vector<uint8_t> dirty(static_cast<size_t>(columns_ * rows_), 1);
    // After forget the sizes differ because shown_ is empty. In all these cases dirty keeps its
    // initial ones and every cell is sent.
    if (full || !same_colours || shown_.size() != frame_.size()) {
      if (graphics_ == Graphics::kKitty) {
        emit(out, "\x1b_Ga=d,d=A,q=2\x1b\\");
        // All images have just been deleted, so the ownership records must be cleared with them,
        // or later paints would delete numbers that no longer exist.
        owner_.assign(dirty.size(), 0);
        cells_of_.clear();
      }
    } else {
      for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
          bool changed = false;
          for (int y = r * ch; y < (r + 1) * ch && !changed; ++y) {
            const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(c * cw);
            changed = std::memcmp(&frame_[at], &shown_[at], static_cast<size_t>(cw)) != 0;
          }
          dirty[static_cast<size_t>(r * columns_ + c)] = changed;
        }
    }
    fresh_ = false;
    for (const CellRect& rect : rectangles(dirty)) send(rect, out);
    // The frame just sent becomes the reference for the next paint, and the old buffer is reused
    // by build_frame, which refills it completely.
    shown_.swap(frame_);
  }

  void forget(std::string& out) override {
    if (graphics_ == Graphics::kKitty) emit(out, "\x1b_Ga=d,d=A,q=2\x1b\\");
    shown_.clear();
    owner_.clear();
    cells_of_.clear();
    fresh_ = true;
  }

  const std::vector<CellRect>& last_sent() const override { return sent_; }

 private:
  void emit(std::string& out, std::string_view bytes) const {
    if (passthrough_)
      out += tmux_passthrough(bytes);
    else
      out += bytes;
  }

  // The plane's colour indices scaled by scale_ into the frame of columns_ x rows_ cells,
  // kOutside around the picture.
  void build_frame(const VirtualScreen& screen) {
    const int cw = geometry_.cell_width, ch = geometry_.cell_height, s = scale_;
    const size_t width = static_cast<size_t>(columns_ * cw), height = static_cast<size_t>(rows_ * ch);
    // layout rounded the cell counts up, so the scaled picture fits inside this buffer and the
    // margin keeps kOutside.
    frame_.assign(width * height, kOutside);
    const uint8_t* plane = screen.plane().data();
    for (int py = 0; py < kScreenHeight; ++py) {
      uint8_t* row = &frame_[static_cast<size_t>(py * s) * width];
      const uint8_t* src = plane + static_cast<size_t>(py * kScreenWidth);
      if (s == 1) {  // the common case, a loop the compiler vectorises
        for (int px = 0; px < kScreenWidth; ++px) row[px] = src[px] & 15;
      } else {
        for (int px = 0; px < kScreenWidth; ++px) std::memset(row + px * s, src[px] & 15, static_cast<size_t>(s));
      }
      for (int k = 1; k < s; ++k) std::memcpy(row + static_cast<size_t>(k) * width, row, width);
    }
  }

  // The changed cells as rectangles: runs of rows with changes, split where no cell of the run
  // changed for more than two columns; sixel rectangles grown to whole bands.
  std::vector<CellRect> rectangles(const std::vector<uint8_t>& dirty) const {
    std::vector<CellRect> out;
    auto row_dirty = [&](int r) {
      for (int c = 0; c < columns_; ++c)
        if (dirty[static_cast<size_t>(r * columns_ + c)]) return true;
      return false;
    };
    for (int r = 0; r < rows_;) {
      if (!row_dirty(r)) {
        ++r;
        continue;
      }
      int end = r;
      while (end < rows_ && row_dirty(end)) ++end;
      std::vector<bool> column(static_cast<size_t>(columns_), false);
      for (int y = r; y < end; ++y)
        for (int c = 0; c < columns_; ++c)
          if (dirty[static_cast<size_t>(y * columns_ + c)]) column[static_cast<size_t>(c)] = true;
      int height = (end - r + step_ - 1) / step_ * step_;
      // Rounding up may run past the bottom, so the rectangle moves up instead. With 15 rows, a
      // step of 3 and changes in rows 13 and 14, it covers rows 12 to 14. rows_ is a multiple of
      // step_, so top cannot become negative.
      const int top = std::min(r, rows_ - height);
      for (int c = 0; c < columns_;) {
        if (!column[static_cast<size_t>(c)]) {
          ++c;
          continue;
        }
        // Take in columns as long as a changed one follows within three.
        int last = c;
        // Changes in columns 4 and 7 share one rectangle; changes in 4 and 8 make two.
        for (int k = c + 1; k < columns_ && k <= last + 3; ++k)
          if (column[static_cast<size_t>(k)]) last = k;
        // iTerm2 images are whole files in one escape string: bands small enough for tmux to pass on.
        const int band = graphics_ == Graphics::kIterm
                             ? std::max(1, kItermPixels / ((last - c + 1) * geometry_.cell_width * geometry_.cell_height))
                             : height;
        // For 80 columns of 10 by 20 pixel cells a band is 98304 / 16000 = 6 rows. The minimum of
        // one row keeps this loop moving for very wide rectangles.
        for (int y = top; y < top + height; y += band)
          out.push_back({c, y, last - c + 1, std::min(band, top + height - y)});
        c = last + 1;
      }
      r = end;
    }
    return out;
  }

  void send(const CellRect& rect, std::string& out) {
    const int cw = geometry_.cell_width, ch = geometry_.cell_height;
    const int w = rect.columns * cw, h = rect.rows * ch;
    const size_t width = static_cast<size_t>(columns_ * cw);
    std::vector<uint8_t> indices(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      std::memcpy(&indices[static_cast<size_t>(y * w)],
                  &frame_[static_cast<size_t>(rect.row * ch + y) * width + static_cast<size_t>(rect.column * cw)],
                  static_cast<size_t>(w));
    char pos[32];
    // Terminal positions count from 1 and name the row first.
    std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", row0_ + rect.row + 1, column0_ + rect.column + 1);
    if (graphics_ == Graphics::kSixel) {
      // Beside and under the picture nothing is drawn: 16 colour registers are enough.
      const std::vector<uint32_t> palette(std::begin(rgb_), std::end(rgb_));
      // The cursor move goes out unwrapped even with passthrough, so that tmux itself follows it.
      out += pos;
      emit(out, encode_sixel(indices.data(), w, h, palette));
    } else {
#ifdef VELNA_HAVE_CHAFA
      int id = 0;
      if (graphics_ == Graphics::kKitty) {
        // Numbers start at 1 and return to 1 after the limit, because 0 means "no image" in owner_
        // and in the test before take_cells.
        id = next_id_++;
        if (next_id_ > 1000000000) next_id_ = 1;
        char seq[96];
        // The doubled percent signs leave %1 to %5 for libchafa to fill in; only the image number
        // is set here. q=2 keeps the terminal from answering and C=1 keeps the cursor where it is.
        std::snprintf(seq, sizeof seq, "\033_Ga=T,i=%d,q=2,C=1,f=%%1,s=%%2,v=%%3,c=%%4,r=%%5,m=1\033\\", id);
        chafa_term_info_set_seq(info_, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1, seq, nullptr);
      }
      // RGBA: libchafa reads RGB rows whose length is not a multiple of four bytes wrongly.
      std::vector<uint8_t> pixels(static_cast<size_t>(w * h) * 4);
      for (size_t i = 0; i < indices.size(); ++i) {
        // kOutside has to be caught before the lookup, as rgb_ has only 16 entries. Those pixels
        // become opaque black.
        const uint32_t c = indices[i] == kOutside ? 0 : rgb_[indices[i]];
        pixels[i * 4] = static_cast<uint8_t>(c >> 16);
        pixels[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
        pixels[i * 4 + 2] = static_cast<uint8_t>(c);
        pixels[i * 4 + 3] = 255;
      }
      ChafaCanvasConfig* config = chafa_canvas_config_new();
      chafa_canvas_config_set_pixel_mode(config,
                                         graphics_ == Graphics::kKitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_ITERM2);
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
      chafa_canvas_config_set_cell_geometry(config, cw, ch);
      chafa_canvas_config_set_geometry(config, rect.columns, rect.rows);
      ChafaCanvas* canvas = chafa_canvas_new(config);
      chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), w, h, w * 4);
      GString* image = chafa_canvas_print(canvas, info_);
      out += pos;
      emit(out, std::string_view(image->str, image->len));
      g_string_free(image, TRUE);
      chafa_canvas_unref(canvas);
      chafa_canvas_config_unref(config);
      // Runs after the new image has been added to the output, so an old image is deleted only
      // once its cells are covered.
      if (id) take_cells(rect, id, out);
#else
      return;
#endif
    }
    // Recorded in terminal cells counted from 0, whereas rect counts from the picture's corner.
    sent_.push_back({column0_ + rect.column, row0_ + rect.row, rect.columns, rect.rows});
  }

  // Kitty keeps every image it was sent: one that no cell shows any more is deleted.
  void take_cells(const CellRect& rect, int id, std::string& out) {
    if (owner_.size() != static_cast<size_t>(columns_ * rows_)) owner_.assign(static_cast<size_t>(columns_ * rows_), 0);
    for (int r = rect.row; r < rect.row + rect.rows; ++r)
      for (int c = rect.column; c < rect.column + rect.columns; ++c) {
        int& o = owner_[static_cast<size_t>(r * columns_ + c)];
        // An image first sent for 6 cells still counts 4 after a newer one covers 2 of them, and
        // is deleted when the last of those is covered.
        if (o && --cells_of_[o] == 0) {
          char del[48];
          std::snprintf(del, sizeof del, "\x1b_Ga=d,d=I,i=%d,q=2\x1b\\", o);
          emit(out, del);
          cells_of_.erase(o);
        }
        o = id;
      }
    cells_of_[id] = rect.columns * rect.rows;
  }

  // Plane indices are masked to 0..15, so none can equal this value, and encode_sixel leaves it
  // undrawn because it lies beyond the 16-colour palette.
  static constexpr uint8_t kOutside = 255;  // frame pixels beside or under the picture
  static constexpr int kItermPixels = 98304;  // the most pixels in one iTerm2 image (about 520 KB)

  Graphics graphics_;
  bool passthrough_;
#ifdef VELNA_HAVE_CHAFA
  ChafaTermInfo* info_ = nullptr;
#endif
  CellGeometry geometry_;
  int scale_ = 0, step_ = 1;
  int columns_ = 0, rows_ = 0, column0_ = 0, row0_ = 0;  // the picture's cells and where they start
  // Set by a changed layout and by forget, cleared by paint once every cell has been marked for
  // sending.
  bool fresh_ = true;
  uint32_t rgb_[16] = {};
  std::vector<uint8_t> frame_, shown_;  // colour indices, columns_ * cell_width wide
  std::vector<int> owner_;              // kitty: the image each cell shows
  std::map<int, int> cells_of_;         // kitty: how many cells each image still shows
  int next_id_ = 1;
  std::vector<CellRect> sent_;
};

}  // namespace

// Returns null for braille and, when built without libchafa, for everything but sixel, which has
// its own writer here. Callers must check for null.
std::unique_ptr<PicturePainter> make_picture_painter(Graphics graphics, bool passthrough) {
  if (graphics == Graphics::kBraille) return nullptr;
#ifndef VELNA_HAVE_CHAFA
  if (graphics != Graphics::kSixel) return nullptr;
#endif
  return std::make_unique<Painter>(graphics, passthrough);
}

}  // namespace velna
