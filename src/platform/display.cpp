// Key scripts into key steps, the run's keyboard, the backend choice and the headless backend.
#include "platform/display.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/encoding.h"

namespace velna {

std::unique_ptr<Display> make_tty_display(VirtualScreen& screen);
std::unique_ptr<Display> make_sdl_display(VirtualScreen& screen);  // null when SDL is not built in

namespace {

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

bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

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

bool key_token(const std::string& token, std::vector<ScriptStep>& steps) {
  std::string rest = token;
  int shift = 0;
  while (rest.size() > 2 && rest[1] == '-' && (rest[0] == 'S' || rest[0] == 'C')) {
    shift |= rest[0] == 'S' ? kShiftLeft : kCtrl;
    rest = rest.substr(2);
  }
  if (utf8_length(rest) == 1) {
    if (rest.size() == 1 && (shift & kCtrl) && std::isalpha(static_cast<unsigned char>(rest[0]))) {
      steps.push_back({std::toupper(static_cast<unsigned char>(rest[0])) & 0x1F, shift, {}});
      return true;
    }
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

}  // namespace

bool parse_key_script(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == ' ' || line[i] == '\t') {
        ++i;
        continue;
      }
      if (line[i] == '#') break;
      if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close != std::string::npos) {
          push_bytes(steps, utf8_to_sjis(line.substr(i + 1, close - i - 1)), 0);
          i = close + 1;
          continue;
        }
      }
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      std::string token = line.substr(i, end - i);
      i = end;
      if (token.rfind("shot:", 0) == 0 && token.size() > 5) {
        steps.push_back({0, 0, token.substr(5)});
        continue;
      }
      if (!key_token(token, steps)) {
        error = "line " + std::to_string(number) + ": unknown key \"" + token + "\"";
        return false;
      }
    }
  }
  return true;
}

void ScriptKeyboard::take_shots() {
  while (!steps_.empty() && !steps_.front().shot.empty()) {
    std::string path = steps_.front().shot;
    steps_.pop_front();
    bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    VirtualScreen blank;
    const VirtualScreen& s = screen_ ? *screen_ : blank;
    bool ok = png ? write_png_shot(s, path) : write_text_shot(s, path);
    if (!ok) shot_errors_.push_back("cannot write screenshot " + path);
  }
}

int ScriptKeyboard::get_key() {
  take_shots();
  if (steps_.empty()) return kEndOfInput;
  ScriptStep s = steps_.front();
  steps_.pop_front();
  shift_ = s.shift;
  return s.key;
}

int RunKeyboard::get_key() {
  if (display_) {
    display_->present(true);
    if (display_->closed()) return kEndOfInput;
  }
  return source_->get_key();
}

bool RunKeyboard::key_waiting() {
  if (display_) display_->present(false);
  return source_->key_waiting();
}

int RunKeyboard::shift_state() { return source_->shift_state(); }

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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read key script " + path;
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<ScriptStep> steps;
  if (!parse_key_script(text.str(), steps, error)) {
    error = path + ": " + error;
    return nullptr;
  }
  kb->script_ = std::make_unique<ScriptKeyboard>(std::move(steps));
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

std::string choose_display(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("VELNA_DISPLAY"); env && *env) return env;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((x && *x) || (w && *w)) return "sdl";
  if (isatty(STDOUT_FILENO)) return "tty";
  return "headless";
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
