// The terminal while the program holds it in raw mode (a key wait on standard input, the
// terminal display): given back as it was on every way out, that is release, exit, SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGABRT (then the signal's own action), std::terminate; Ctrl-Z gives it back while the
// program is stopped and takes it again after fg. And what terminfo knows about a terminal: its
// key sequences and colours.
#pragma once
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace velna {

// Puts terminal `fd` into `raw`; `restore` is what it gets back, `leave` the bytes written before
// it is given back (the display's way out of its screen) and `enter` the bytes written after it
// is taken again. False, with nothing changed, when a terminal is held already.
bool hold_terminal(int fd, const termios& restore, const termios& raw, std::string_view enter, std::string_view leave);
// Gives the held terminal back: the leave bytes, then its attributes. Safe to call when none is held.
void release_terminal();
// Replaces the leave bytes of the held terminal (a display that learnt more about it).
void set_terminal_leave(std::string_view leave);
// True once for each time the terminal was taken again after a stop, or resized, since the last call.
bool terminal_redraw_requested();
// Readable when a redraw has been requested (poll it beside the terminal); drain it after a wakeup.
int terminal_wakeup_fd();
void drain_terminal_wakeups();

// Writes `text` to the controlling terminal when standard input is a terminal and standard
// output goes elsewhere: a key wait's prompt then shows where the key is typed.
void echo_to_terminal_when_redirected(std::string_view text);

// What terminfo says about terminal type `term` (empty: $TERM).
struct TerminalTraits {
  bool known = false;          // terminfo has an entry
  int colours = 0;             // the colors capability
  bool direct_colour = false;  // the RGB or Tc flag: 24-bit colour
  std::string keypad_on, keypad_off;        // smkx, rmkx: the keys as the sequences below
  std::string dim;                          // the dim (faint) attribute, when the terminal has one
  std::vector<std::string> foreground, background;  // setaf, setab for colours 0..min(colours, 256)-1
  std::vector<TerminalKey> keys;            // key sequences that start with ESC
};
TerminalTraits read_terminfo(const std::string& term);

}  // namespace velna
