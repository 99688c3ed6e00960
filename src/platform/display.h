// Display backends (sdl window, tty terminal, headless) behind one interface, key scripts, and
// the run's keyboard: it exists before graphics start (script or standard input, for the key
// wait after "__Ok__" and for fatal stops) and later reads from the display as well.
#pragma once
#include <deque>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "files/input_files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace velna {

// One step of a key script: a key (byte, or 0 then scan code as two steps) or a screenshot.
struct ScriptStep {
  int key = 0;        // a byte 0..255 (0 announces an extended key's scan code in the next step)
  int shift = 0;      // shift_state() bits that go with the key
  std::string shot;   // non-empty: write a screenshot to this file (.png picture, .txt text)
};
// Parses key-script text; false with `error` ("line N: ...") on an unknown token or a shot name
// that ends in neither .png nor .txt.
bool parse_key_script(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// Reads a key script token by token from a stream, so that a script of any length takes no
// more memory than its longest token.
class KeyScriptReader {
 public:
  explicit KeyScriptReader(std::istream& in) : in_(in) {}
  // Appends the steps of the next token; false at the end of the script, or with `error` set
  // ("line N: ...") for a bad token.
  bool next(std::vector<ScriptStep>& steps, std::string& error);

 private:
  int get();
  void unget_text(const std::string& text);
  std::istream& in_;
  std::string pushed_;  // characters read ahead and given back, in reading order
  size_t pushed_at_ = 0;
  int line_ = 1;
};

// A key script that cannot go on: a shot that cannot be written, or a bad token met while
// playing a script that could not be checked first (a FIFO). The run ends with the message and
// exit code 1.
struct KeyScriptError {
  std::string message;
};

// Keys from a script; screenshot steps are taken from `screen` as they are reached. Never
// reports a key as waiting: scripted keys go only to reads that wait for a key.
class ScriptKeyboard : public Keyboard {
 public:
  explicit ScriptKeyboard(std::vector<ScriptStep> steps) : steps_(steps.begin(), steps.end()) {}
  // The steps of the script in `in`, read as they are played; `name` names it in messages.
  ScriptKeyboard(std::unique_ptr<std::istream> in, std::string name);
  void set_screen(const VirtualScreen* screen) { screen_ = screen; }
  // Shots never replace these files (the run's inputs).
  void set_inputs(const RunInputs* inputs) { inputs_ = inputs; }
  const std::string& name() const { return name_; }
  int get_key() override;  // throws KeyScriptError
  bool key_waiting() override { return false; }
  int shift_state() override { return shift_; }
  // Shots that could not be written. Kept for callers: such a shot now ends the run with
  // KeyScriptError, so the list stays empty.
  const std::vector<std::string>& shot_errors() const { return shot_errors_; }

 private:
  bool fill();
  void take_shots();
  std::deque<ScriptStep> steps_;
  std::unique_ptr<std::istream> in_;
  std::unique_ptr<KeyScriptReader> reader_;
  std::string name_;
  const VirtualScreen* screen_ = nullptr;
  const RunInputs* inputs_ = nullptr;
  int shift_ = 0;
  std::vector<std::string> shot_errors_;
};

// A backend: shows the virtual screen and delivers its own keys.
class Display {
 public:
  virtual ~Display() = default;
  // Opens the window or terminal; false with the reason when it cannot start.
  virtual bool open(std::string& error) = 0;
  // Closes the window or gives the terminal back as it was; safe to call twice.
  virtual void close() = 0;
  // Shows the picture if it changed; unless `now`, at most once a frame.
  virtual void present(bool now) = 0;
  // The keys the backend itself delivers (window or terminal keys).
  virtual Keyboard& keys() = 0;
  virtual const char* name() const = 0;
  // True once the user closed the window: no key will come any more.
  virtual bool closed() const { return false; }
};

// The backend name from the option, else VELNA_DISPLAY, else sdl when DISPLAY or
// WAYLAND_DISPLAY is set, tty when standard input is a terminal and there is a controlling
// terminal to draw on (standard output may be redirected), headless otherwise.
std::string choose_display(const std::string& option);
// The second choice when the window that choose_display picked by itself cannot open: the
// terminal or headless, by the same rules; empty when the option or VELNA_DISPLAY named the
// backend, or the first choice was no window.
std::string fallback_display(const std::string& option);
// Where a window would open, for messages: "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", both
// joined by "or", or empty when neither is set.
std::string window_system_text();
// Where the 640 x 480 picture goes in an output of width x height pixels: scaled up by whole
// numbers and centred when it fits, else scaled down whole into the output (same aspect,
// centred), never cut.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};
PictureRect picture_rect(int width, int height);
// A backend by name for `screen`; null with `error` for an unknown name or one not built in.
std::unique_ptr<Display> make_display(const std::string& name, VirtualScreen& screen, std::string& error);
// The terminal backend on terminal `device` (the controlling terminal unless a test names another).
std::unique_ptr<Display> make_tty_display(VirtualScreen& screen, const std::string& device = "/dev/tty");

// The keyboard every part of the run reads. Before attach(): the script, else standard input.
// After attach(display): the script if there is one, else the display's keys; every key read
// first presents the picture, and key_waiting lets the display show progress once a frame.
class RunKeyboard : public Keyboard {
 public:
  int get_key() override;
  bool key_waiting() override;
  int shift_state() override;
  void attach(Display* display, const VirtualScreen* screen);
  bool scripted() const { return script_ != nullptr; }
  ScriptKeyboard* script() { return script_.get(); }

 private:
  friend std::unique_ptr<RunKeyboard> make_run_keyboard(const std::string&, std::string&);
  std::unique_ptr<ScriptKeyboard> script_;
  StdinKeyboard stdin_;
  Display* display_ = nullptr;
  Keyboard* source_ = &stdin_;
};

// A key sequence a terminal sends, as terminfo lists it: a byte key, or 0 and a scan code.
struct TerminalKey {
  std::string bytes;
  int byte = 0;
  int scan = 0;
  int shift = 0;
};
// Terminal input bytes into keys (byte, shift state): the sequences of `known` (the terminal's
// own, from terminfo) first, then the common escape sequences of arrows, F1..F12,
// PgUp/PgDn/Ins/Del/Home/End with Shift and Ctrl; DEL as backspace, UTF-8 as Shift-JIS bytes.
// Complete keys are taken from the front of `pending`; an incomplete sequence stays unless
// `flush`, which takes a lone ESC as the Esc key.
void decode_terminal_keys(std::string& pending, bool flush, std::deque<std::pair<int, int>>& out,
                          const std::vector<TerminalKey>& known = {});

// The run's keyboard from --keys (else VELNA_KEYS); null with `error` (one line naming the file)
// when the script cannot be read, is a directory, or, being a regular file, does not parse. The
// script is read again as it is played.
std::unique_ptr<RunKeyboard> make_run_keyboard(const std::string& keys_option, std::string& error);

}  // namespace velna
