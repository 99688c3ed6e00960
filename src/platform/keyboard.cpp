// Key waits and the two simple key sources: standard input and a queue.
#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"

namespace velna {

int wait_key(Keyboard& kb) { return kb.get_key(); }

int read_key(Keyboard& kb) {
  int k = kb.get_key();
  if (k == kEndOfInput) throw EndOfInput{};
  return k;
}

// On a terminal the key is read without echo or line editing, the terminal held so that Ctrl-C,
// SIGTERM, SIGHUP and Ctrl-Z give it back as it was.
int StdinKeyboard::get_key() {
  unsigned char c = 0;
  bool held = false;
  termios saved{};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    held = hold_terminal(STDIN_FILENO, saved, raw, "", "");
  }
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (held) release_terminal();
  if (n != 1) return kEndOfInput;
  return c == '\n' ? '\r' : c;
}

bool StdinKeyboard::key_waiting() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int QueueKeyboard::get_key() {
  if (keys_.empty()) return kEndOfInput;
  Entry e = keys_.front();
  keys_.pop_front();
  shift_ = e.shift;
  return e.key;
}

}  // namespace velna
