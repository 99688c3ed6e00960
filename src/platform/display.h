// Display backends (sdl window, tty terminal, headless) behind one interface, key scripts, and
// the run's keyboard: it exists before graphics start (script or standard input, for the key
// wait after "__Ok__" and for fatal stops) and later reads from the display as well.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace velna {

// One step of a key script: a key (byte, or 0 then scan code as two steps) or a screenshot.
struct ScriptStep {
  int key = 0;        // a byte 0..255 (0 announces an extended key's scan code in the next step)
  int shift = 0;      // shift_state() bits that go with the key
  std::string shot;   // non-empty: write a screenshot to this file (.png picture, .txt text)
};
// Parses key-script text; false with `error` ("line N: ...") on an unknown token.
bool parse_key_script(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// Keys from a parsed script; screenshot steps are taken from `screen` as they are reached.
// Never reports a key as waiting: scripted keys go only to reads that wait for a key.
class ScriptKeyboard : public Keyboard {
 public:
  explicit ScriptKeyboard(std::vector<ScriptStep> steps) : steps_(steps.begin(), steps.end()) {}
  void set_screen(const VirtualScreen* screen) { screen_ = screen; }
  int get_key() override;
  bool key_waiting() override { return false; }
  int shift_state() override { return shift_; }
  // Screenshot steps that could not be written (one message each).
  const std::vector<std::string>& shot_errors() const { return shot_errors_; }

 private:
  void take_shots();
  std::deque<ScriptStep> steps_;
  const VirtualScreen* screen_ = nullptr;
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
// WAYLAND_DISPLAY is set, tty when standard output is a terminal, headless otherwise.
std::string choose_display(const std::string& option);
// A backend by name for `screen`; null with `error` for an unknown name or one not built in.
std::unique_ptr<Display> make_display(const std::string& name, VirtualScreen& screen, std::string& error);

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

// Terminal input bytes into keys (byte, shift state): escape sequences of arrows, F1..F12,
// PgUp/PgDn/Ins/Del/Home/End with Shift and Ctrl, DEL as backspace, UTF-8 as Shift-JIS bytes.
// Complete keys are taken from the front of `pending`; an incomplete sequence stays unless
// `flush`, which takes a lone ESC as the Esc key.
void decode_terminal_keys(std::string& pending, bool flush, std::deque<std::pair<int, int>>& out);

// The run's keyboard from --keys (else VELNA_KEYS); null with `error` when the script cannot be
// read or parsed.
std::unique_ptr<RunKeyboard> make_run_keyboard(const std::string& keys_option, std::string& error);

}  // namespace velna
