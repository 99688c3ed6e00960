// Key waits and the two simple key sources: standard input and a queue.
#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace velna {

int wait_key(Keyboard& kb) { return kb.get_key(); }

int read_key(Keyboard& kb) {
  int k = kb.get_key();
  if (k == kEndOfInput) throw EndOfInput{};
  return k;
}

int StdinKeyboard::get_key() {
  unsigned char c = 0;
  if (isatty(STDIN_FILENO)) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      ssize_t n = read(STDIN_FILENO, &c, 1);
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      if (n != 1) return kEndOfInput;
      return c == '\n' ? '\r' : c;
    }
  }
  ssize_t n = read(STDIN_FILENO, &c, 1);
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
