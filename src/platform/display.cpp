// Key scripts into key steps, the run's keyboard, the backend choice and the headless backend.
#include "platform/display.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "files/output_file.h"
#include "platform/encoding.h"

namespace velna {

// Turns key-script text into key steps, plays them back as a keyboard, and picks and creates the
// display backend. A script is read one token at a time into a queue of steps; key reads take from
// that queue, and screenshot steps in front of a key are written out first. The run's keyboard
// draws on one source at a time, the script if there is one, else standard input or the display's
// own keys, and attaching a display switches it. Backend choice depends on the option and the
// environment, and a backend made here still has to be opened by the caller.
std::unique_ptr<Display> make_sdl_display(VirtualScreen& screen);  // null when SDL is not built in

namespace {

// In the table one of byte and scan is zero for every key; key_token tests byte first and takes
// scan only when byte is 0.
struct NamedKey {
  const char* name;
  int byte;  // non-zero: a one-byte key
  int scan;  // extended key
};

constexpr NamedKey kNamedKeys[] = {
    {"F1", 0, 59},  {"F2", 0, 60},   {"F3", 0, 61},    {"F4", 0, 62},     {"F5", 0, 63},   {"F6", 0, 64},
    {"F7", 0, 65},  {"F8", 0, 66},   {"F9", 0, 67},    {"F10", 0, 68},    {"F11", 0, 133}, {"F12", 0, 134},
    {"Up", 0, 72},  {"Down", 0, 80}, {"Left", 0, 75},  {"Right", 0, 77},  {"PgUp", 0, 73}, {"PgDn", 0, 81},
    {"Ins", 0, 82}, {"Del", 0, 83},  {"Home", 0, 71},  {"End", 0, 79},    {"Tab", 9, 0},   {"BS", 8, 0},
    {"Enter", 13, 0}, {"Space", ' ', 0}, {"Esc", 27, 0},
};

// ASCII case is ignored, and both strings must end together, so "f1" matches "F1" but not "F10".
bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

// One step per byte: a two-byte Shift-JIS character becomes two steps and so takes two get_key
// calls.
void push_bytes(std::vector<ScriptStep>& steps, const std::string& sjis, int shift) {
  for (char c : sjis) steps.push_back({static_cast<uint8_t>(c), shift, {}});
}

// Number of UTF-8 characters in s (continuation bytes not counted).
size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Prefixes are peeled off first, in any order and number, then the rest is either one character or
// a name from the table. "C-S-Left" gives kCtrl and kShiftLeft, then the steps 0 and 115.
bool key_token(const std::string& token, std::vector<ScriptStep>& steps) {
  std::string rest = token;
  int shift = 0;
  // Something must remain after the prefix, so "C--" is Ctrl with the minus key, while a bare "S-"
  // is left whole and ends as an unknown key.
  while (rest.size() > 2 && rest[1] == '-' && (rest[0] == 'S' || rest[0] == 'C')) {
    shift |= rest[0] == 'S' ? kShiftLeft : kCtrl;
    rest = rest.substr(2);
  }
  if (utf8_length(rest) == 1) {
    // Ctrl with a letter gives its control code, the same for either case: C-c is 0x43 & 0x1F = 3.
    if (rest.size() == 1 && (shift & kCtrl) && std::isalpha(static_cast<unsigned char>(rest[0]))) {
      steps.push_back({std::toupper(static_cast<unsigned char>(rest[0])) & 0x1F, shift, {}});
      return true;
    }
    // A shift prefix sets only the state bits here; "S-a" still delivers a small "a".
    push_bytes(steps, utf8_to_sjis(rest), shift);
    return true;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (!same_name(rest, k.name)) continue;
    if (k.byte) {
      steps.push_back({k.byte, shift, {}});
      return true;
    }
    int scan = k.scan;
    // The four arrows have scan codes of their own under Ctrl; the other extended keys keep theirs
    // and differ only in the shift state.
    if (shift & kCtrl) {
      if (scan == 75) scan = 115;
      else if (scan == 77) scan = 116;
      else if (scan == 72) scan = 141;
      else if (scan == 80) scan = 145;
    }
    steps.push_back({0, shift, {}});
    steps.push_back({scan, shift, {}});
    return true;
  }
  return false;
}

// The suffix is case-sensitive and needs something before it, so ".png" alone is refused.
bool shot_name_ok(const std::string& name) {
  auto ends = [&](const char* tail) {
    size_t n = std::strlen(tail);
    return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
  };
  return ends(".png") || ends(".txt");
}

constexpr size_t kLongestToken = 8192;  // longer than any key name or shot path

// The newline is left out because next() has to see it to count lines; '\r' is in, so CRLF scripts
// read the same.
bool blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// Text given back is served before the stream. The cast keeps byte 0xFF apart from EOF.
int KeyScriptReader::get() {
  if (pushed_at_ < pushed_.size()) return static_cast<unsigned char>(pushed_[pushed_at_++]);
  pushed_.clear();
  pushed_at_ = 0;
  return in_.get();  // EOF (-1) at the end
}

// The new text goes in front of what is still unread from an earlier give-back; the part already
// consumed is dropped.
void KeyScriptReader::unget_text(const std::string& text) {
  pushed_ = text + pushed_.substr(pushed_at_);
  pushed_at_ = 0;
}

bool KeyScriptReader::next(std::vector<ScriptStep>& steps, std::string& error) {
  int c = get();
  for (;;) {
    while (blank(c)) c = get();
    if (c == '\n') {
      ++line_;
      c = get();
      continue;
    }
    if (c == '#') {
      while (c != '\n' && c != EOF) c = get();
      continue;
    }
    break;
  }
  if (c == EOF) return false;
  // Kept for messages: it is the line on which the token starts.
  const int line = line_;
  std::string token;
  if (c == '"') {
    // Quoted text, when the quote closes on the same line; else the quote starts a token.
    std::string text;
    int d = get();
    while (d != '"' && d != '\n' && d != EOF) {
      text.push_back(static_cast<char>(d));
      d = get();
    }
    // The closing quote ends the token at once, so a key may follow without a blank. An empty pair
    // of quotes succeeds with no steps, which callers must allow for.
    if (d == '"') {
      push_bytes(steps, utf8_to_sjis(text), 0);
      return true;
    }
    // No closing quote on this line: everything after the quote is given back and read again as an
    // ordinary token. A quote standing alone thus types the quote character, while "abc without
    // its end is an unknown key.
    if (d == '\n') text.push_back('\n');
    unget_text(text);
    token = "\"";
    c = get();
  }
  while (c != EOF && c != '\n' && !blank(c)) {
    token.push_back(static_cast<char>(c));
    // Stops a stream that never sends a blank from growing the token without end; the message
    // shows just the first 40 bytes.
    if (token.size() > kLongestToken) {
      error = "line " + std::to_string(line) + ": unknown key \"" + token.substr(0, 40) + "...\"";
      return false;
    }
    c = get();
  }
  // Given back so that the next call counts the line.
  if (c == '\n') unget_text("\n");
  // A shot path ends at the first blank, so it cannot contain one. "shot:" with nothing after it
  // falls through to the key names and is reported as unknown.
  if (token.rfind("shot:", 0) == 0 && token.size() > 5) {
    std::string name = token.substr(5);
    if (!shot_name_ok(name)) {
      error = "line " + std::to_string(line) + ": a shot is FILE.png or FILE.txt, not \"" + token + "\"";
      return false;
    }
    steps.push_back({0, 0, name});
    return true;
  }
  if (!key_token(token, steps)) {
    error = "line " + std::to_string(line) + ": unknown key \"" + token + "\"";
    return false;
  }
  return true;
}

// next() returns false both at the end and on a bad token, and only error tells them apart, hence
// the clearing first. On failure the steps of the earlier tokens stay in steps.
bool parse_key_script(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  std::istringstream in(text);
  KeyScriptReader reader(in);
  error.clear();
  while (reader.next(steps, error)) {
  }
  return error.empty();
}

// The reader keeps a reference to the stream, so in_ must be declared before reader_ in the class.
ScriptKeyboard::ScriptKeyboard(std::unique_ptr<std::istream> in, std::string name)
    : in_(std::move(in)), reader_(std::make_unique<KeyScriptReader>(*in_)), name_(std::move(name)) {}

// At least one step waiting, reading the next token when none is; false at the end.
bool ScriptKeyboard::fill() {
  // A loop, because a token may yield no steps.
  while (steps_.empty()) {
    if (!reader_) return false;
    std::vector<ScriptStep> got;
    std::string error;
    if (!reader_->next(got, error)) {
      // The reader goes before the stream it refers to. With both gone, later calls report the end
      // instead of reading on or throwing again.
      reader_.reset();
      in_.reset();
      if (!error.empty()) throw KeyScriptError{name_ + ": " + error};
      return false;
    }
    steps_.insert(steps_.end(), got.begin(), got.end());
  }
  return true;
}

// Writes all shots at the front of the queue, stopping at the first key or the end of the script.
void ScriptKeyboard::take_shots() {
  while (fill() && !steps_.front().shot.empty()) {
    std::string path = steps_.front().shot;
    steps_.pop_front();
    bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    // Before a screen is set, the shot shows a newly constructed one.
    VirtualScreen blank;
    const VirtualScreen& s = screen_ ? *screen_ : blank;
    // As every output: under a temporary name until complete, never over an input of the run.
    CleanupOnSignal cleanup;
    OutputFile file(path, {inputs_, std::nullopt, false});
    if (!file.error().empty()) throw KeyScriptError{"cannot write screenshot " + path + ": " + file.brief_error()};
    // Cleared so that a failure which sets no errno is not reported with a stale reason.
    errno = 0;
    bool ok = png ? write_png_shot(s, file.path()) : write_text_shot(s, file.path());
    if (ok) ok = file.commit();
    if (!ok)
      throw KeyScriptError{"cannot write screenshot " + path + (errno != 0 ? ": " + brief_error_text(errno) : "")};
  }
}

// Shots are taken when the following key is asked for, so they show the screen as it stands at
// that wait; shots after the last key need one more read. The shift state then belongs to the key
// just returned.
int ScriptKeyboard::get_key() {
  take_shots();
  if (!fill()) return kEndOfInput;
  ScriptStep s = steps_.front();
  steps_.pop_front();
  shift_ = s.shift;
  return s.key;
}

int RunKeyboard::get_key() {
  if (display_) {
    display_->present(true);
    // A closed window ends the input even while a script still has keys.
    if (display_->closed()) return kEndOfInput;
  }
  return source_->get_key();
}

bool RunKeyboard::key_waiting() {
  if (display_) display_->present(false);
  return source_->key_waiting();
}

int RunKeyboard::shift_state() { return source_->shift_state(); }

// With a script, the display is still presented but its keys are not used. A null display without
// a script goes back to standard input.
void RunKeyboard::attach(Display* display, const VirtualScreen* screen) {
  display_ = display;
  if (script_) {
    script_->set_screen(screen);
    source_ = script_.get();
  } else {
    source_ = display ? &display->keys() : static_cast<Keyboard*>(&stdin_);
  }
}

std::unique_ptr<RunKeyboard> make_run_keyboard(const std::string& keys_option, std::string& error) {
  auto kb = std::make_unique<RunKeyboard>();
  std::string path = keys_option;
  if (path.empty())
    if (const char* env = std::getenv("VELNA_KEYS")) path = env;
  if (path.empty()) return kb;
  // Checked before opening, since opening a directory for reading can succeed and fail only at the
  // first read.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = "cannot read key script " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "cannot read key script " + path + ": it is a directory";
    return nullptr;
  }
  auto open = [&]() {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) {
      error = "cannot read key script " + path + ": " + std::strerror(errno);
      in.reset();
    }
    return in;
  };
  auto in = open();
  if (!in) return nullptr;
  // Only a regular file can be read twice; a pipe would be used up by the check, so its bad tokens
  // surface as KeyScriptError during play.
  if (S_ISREG(st.st_mode)) {  // checked whole before anything runs, then read again as played
    KeyScriptReader check(*in);
    std::vector<ScriptStep> scratch;
    while (check.next(scratch, error)) scratch.clear();
    if (!error.empty()) {
      error = path + ": " + error;
      return nullptr;
    }
    in = open();
    if (!in) return nullptr;
  }
  kb->script_ = std::make_unique<ScriptKeyboard>(std::move(in), path);
  kb->source_ = kb->script_.get();
  return kb;
}

namespace {

// No output at all; keys from standard input when no script replaces them.
class HeadlessDisplay : public Display {
 public:
  bool open(std::string&) override { return true; }
  void close() override {}
  void present(bool) override {}
  Keyboard& keys() override { return keys_; }
  const char* name() const override { return "headless"; }

 private:
  StdinKeyboard keys_;
};

}  // namespace

namespace {

// A variable set to an empty string counts as not set.
const char* set_env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

bool named_by_user(const std::string& option) { return !option.empty() || set_env("VELNA_DISPLAY"); }

bool window_system() { return set_env("DISPLAY") || set_env("WAYLAND_DISPLAY"); }

// Keys typed at a terminal: draw on the controlling terminal, wherever the output goes.
std::string terminal_or_headless() {
  if (isatty(STDIN_FILENO)) {
    // Opened only to learn whether there is a controlling terminal, then closed again.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return "tty";
    }
  }
  return "headless";
}

}  // namespace

std::string choose_display(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = set_env("VELNA_DISPLAY")) return env;
  if (window_system()) return "sdl";
  return terminal_or_headless();
}

std::string fallback_display(const std::string& option) {
  // Past this test choose_display must have answered "sdl" by itself, so only the terminal and
  // headless remain.
  if (named_by_user(option) || !window_system()) return {};
  return terminal_or_headless();
}

std::string window_system_text() {
  const char* x = set_env("DISPLAY");
  const char* w = set_env("WAYLAND_DISPLAY");
  if (x && w) return std::string("DISPLAY=") + x + " or WAYLAND_DISPLAY=" + w;
  if (x) return std::string("DISPLAY=") + x;
  if (w) return std::string("WAYLAND_DISPLAY=") + w;
  return {};
}

PictureRect picture_rect(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width >= kScreenWidth && height >= kScreenHeight) {
    // The smaller ratio wins: 1500 x 1000 gives scale 2, a 1280 x 960 picture at (110, 20).
    const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
    return {(width - kScreenWidth * scale) / 2, (height - kScreenHeight * scale) / 2, kScreenWidth * scale,
            kScreenHeight * scale};
  }
  // Smaller than the picture on either side: the whole picture, as large as fits.
  int w = width, h = width * kScreenHeight / kScreenWidth;
  // Full width is tried first: 500 x 300 would need height 375, so height becomes 300 and width
  // 400, placed at (50, 0).
  if (h > height) {
    h = height;
    w = height * kScreenWidth / kScreenHeight;
  }
  // Integer division can reach 0 in very narrow outputs: width 1 gives height 480 / 640 = 0.
  w = std::max(w, 1);
  h = std::max(h, 1);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

std::unique_ptr<Display> make_display(const std::string& name, VirtualScreen& screen, std::string& error) {
  if (name == "headless") return std::make_unique<HeadlessDisplay>();
  if (name == "tty") return make_tty_display(screen);
  if (name == "sdl") {
    auto d = make_sdl_display(screen);
    if (!d) error = "this build has no SDL window support";
    return d;
  }
  error = "unknown display \"" + name + "\" (sdl, tty or headless)";
  return nullptr;
}

}  // namespace velna
