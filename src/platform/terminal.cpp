// Terminal hold and restore, written for signal handlers: fixed buffers, write(2) and
// tcsetattr(3) only. And terminfo's key sequences and colour capabilities, read once.
#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>
#undef lines
#undef columns

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/keyboard.h"

namespace velna {
namespace {

// The one terminal held; a signal handler reads it, so it is a plain global.
struct Hold {
  // Set last when a hold begins and checked first by give_back and take_again, so the rest of the
  // record is used only while it describes a held terminal.
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t redraw = 0;
  int fd = -1;
  termios restore{}, raw{};
  char enter[256] = {};
  size_t enter_length = 0;
  char leave[256] = {};
  size_t leave_length = 0;
  // Pipe from the handlers to the main loop: [0] is polled and drained, [1] is written by wake_up.
  // Both stay -1 without a pipe.
  int wake[2] = {-1, -1};
  bool hooked = false;
};
Hold g_hold;

// SIGABRT: abort(), an uncaught exception, a failed assertion.
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
// Indexed by signal number. install fills a slot before it sets a handler, so on_fatal can put the
// earlier action back.
struct sigaction g_previous[NSIG];
std::terminate_handler g_previous_terminate = nullptr;

// Carries on after short writes and EINTR; on another error the remaining bytes are dropped, since
// a handler has nobody to report to.
void put(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Leaves `active` set, because on_stop needs take_again to work afterwards; release_terminal and
// on_fatal clear it themselves. TCSADRAIN lets the leave bytes go out before the attributes
// change.
void give_back() {
  if (!g_hold.active) return;
  put(g_hold.fd, g_hold.leave, g_hold.leave_length);
  tcsetattr(g_hold.fd, TCSADRAIN, &g_hold.restore);
}

// Mirror of give_back: raw attributes first, then the enter bytes.
void take_again() {
  if (!g_hold.active) return;
  tcsetattr(g_hold.fd, TCSADRAIN, &g_hold.raw);
  put(g_hold.fd, g_hold.enter, g_hold.enter_length);
}

void wake_up() {
  g_hold.redraw = 1;
  if (g_hold.wake[1] >= 0) {
    char one = 1;
    // The write end is non-blocking, so a full pipe cannot hang the handler. The lost byte does
    // not matter: the pipe is already readable and `redraw` is set.
    ssize_t ignored = write(g_hold.wake[1], &one, 1);
    (void)ignored;
  }
}

void on_fatal(int sig) {
  int saved = errno;
  give_back();
  // If the earlier action ends in exit(), the atexit call to release_terminal then finds nothing
  // to give back.
  g_hold.active = 0;
  // The signal's own action: the one before ours (the default ends the program on return).
  sigaction(sig, &g_previous[sig], nullptr);
  // `sig` is blocked while its own handler runs, so this one stays pending and is delivered under
  // the restored action once the handler returns.
  raise(sig);
  errno = saved;
}

void on_stop(int) {
  int saved = errno;
  give_back();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  // The default action has to be in place for the raise below to stop the process; `ours` keeps
  // this handler for reinstalling after the stop.
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // SIGTSTP is blocked inside its own handler; without this the raise would only leave it pending
  // and the program would run on.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  take_again();
  wake_up();
  errno = saved;
}

// std::terminate (an exception nobody catches, std::bad_alloc among them): the terminal first,
// then what terminate would have done (its message, then abort).
[[noreturn]] void on_terminate() {
  // Clears `active` too, so the SIGABRT that follows does not write the leave bytes a second time.
  release_terminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_wake(int) {
  int saved = errno;
  wake_up();
  errno = saved;
}

// The old action is read first, and a signal that was ignored gets no handler at all.
void install(int sig, void (*handler)(int)) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  g_previous[sig] = old;
  if (old.sa_handler == SIG_IGN) return;  // nohup and the like keep their choice
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a key wait wakes up and redraws
  sigaction(sig, &sa, nullptr);
}

// Runs at the first hold only. The hooks then stay for the life of the process and do nothing to
// the terminal while none is held.
void hook_once() {
  if (g_hold.hooked) return;
  g_hold.hooked = true;
  if (pipe(g_hold.wake) == 0) {
    for (int fd : g_hold.wake) {
      // Non-blocking at both ends: wake_up must not wait on a full pipe, and
      // drain_terminal_wakeups relies on read failing once it is empty.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_hold.wake[0] = g_hold.wake[1] = -1;
  }
  std::atexit(release_terminal);
  g_previous_terminate = std::set_terminate(on_terminate);
  for (int sig : kFatalSignals) install(sig, on_fatal);
  install(SIGTSTP, on_stop);
  install(SIGWINCH, on_wake);
  install(SIGCONT, on_wake);
}

// Every signal held back while it lives, so a handler never sees half a change of the record.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  // Restores the earlier mask instead of unblocking everything, so signals the caller had blocked
  // stay blocked. Those that arrived meanwhile are delivered now.
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Adds no terminating zero; the returned length is what counts. With room for 256, a 300-byte
// string returns 256.
size_t copy_bytes(char* to, size_t room, std::string_view from) {
  size_t n = std::min(room, from.size());
  std::memcpy(to, from.data(), n);
  return n;
}

}  // namespace

bool hold_terminal(int fd, const termios& restore, const termios& raw, std::string_view enter, std::string_view leave) {
  if (g_hold.active) return false;
  hook_once();
  SignalsBlocked blocked;
  g_hold.fd = fd;
  g_hold.restore = restore;
  g_hold.raw = raw;
  g_hold.enter_length = copy_bytes(g_hold.enter, sizeof g_hold.enter, enter);
  g_hold.leave_length = copy_bytes(g_hold.leave, sizeof g_hold.leave, leave);
  // Signals are still blocked here, so a handler runs only after both the record and the raw
  // attributes are in place.
  g_hold.active = 1;
  tcsetattr(fd, TCSADRAIN, &raw);
  return true;
}

void release_terminal() {
  SignalsBlocked blocked;
  give_back();
  g_hold.active = 0;
}

void set_terminal_leave(std::string_view leave) {
  SignalsBlocked blocked;
  g_hold.leave_length = copy_bytes(g_hold.leave, sizeof g_hold.leave, leave);
}

bool terminal_redraw_requested() {
  if (!g_hold.redraw) return false;
  // Cleared before the caller redraws, so a signal during the drawing asks for another one.
  // Several signals between two calls merge into one true.
  g_hold.redraw = 0;
  return true;
}

int terminal_wakeup_fd() { return g_hold.wake[0]; }

void drain_terminal_wakeups() {
  if (g_hold.wake[0] < 0) return;
  char buf[64];
  while (read(g_hold.wake[0], buf, sizeof buf) > 0) {
  }
}

void echo_to_terminal_when_redirected(std::string_view text) {
  if (!isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) return;
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  put(fd, text.data(), text.size());
  close(fd);
}

namespace {

std::string string_cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  // tigetstr returns null for an absent capability and -1 for a name that is not a string
  // capability; both become an empty string.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

// An entry sets either `byte` or `scan` and leaves the other 0; `shift` holds the modifier that
// goes with the sequence.
struct KeyCap {
  const char* name;
  int byte, scan, shift;
};

constexpr KeyCap kKeyCaps[] = {
    {"kcuu1", 0, 72, 0},         {"kcud1", 0, 80, 0},         {"kcub1", 0, 75, 0},        {"kcuf1", 0, 77, 0},
    {"kpp", 0, 73, 0},           {"knp", 0, 81, 0},           {"kich1", 0, 82, 0},        {"kdch1", 0, 83, 0},
    {"khome", 0, 71, 0},         {"kend", 0, 79, 0},          {"kcbt", 9, 0, kShiftLeft}, {"kent", 13, 0, 0},
    {"kLFT", 0, 75, kShiftLeft}, {"kRIT", 0, 77, kShiftLeft}, {"kri", 0, 72, kShiftLeft}, {"kind", 0, 80, kShiftLeft},
    {"kUP", 0, 72, kShiftLeft},  {"kDN", 0, 80, kShiftLeft},  {"kHOM", 0, 71, kShiftLeft}, {"kEND", 0, 79, kShiftLeft},
    {"kPRV", 0, 73, kShiftLeft}, {"kNXT", 0, 81, kShiftLeft}, {"kIC", 0, 82, kShiftLeft}, {"kDC", 0, 83, kShiftLeft},
    {"kLFT5", 0, 75, kCtrl},     {"kRIT5", 0, 77, kCtrl},     {"kUP5", 0, 72, kCtrl},     {"kDN5", 0, 80, kCtrl},
    {"kHOM5", 0, 71, kCtrl},     {"kEND5", 0, 79, kCtrl},     {"kPRV5", 0, 73, kCtrl},    {"kNXT5", 0, 81, kCtrl},
    {"kIC5", 0, 82, kCtrl},      {"kDC5", 0, 83, kCtrl},
};

// Indexed by function key number minus 1; the last two do not continue the run, hence a table.
constexpr int kFunctionScans[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};

}  // namespace

TerminalTraits read_terminfo(const std::string& term) {
  TerminalTraits t;
  int err = 0;
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (setupterm(term.empty() ? nullptr : term.c_str(), fd >= 0 ? fd : STDERR_FILENO, &err) != 0) {
    if (fd >= 0) close(fd);
    return t;
  }
  if (fd >= 0) close(fd);
  t.known = true;
  // tigetnum gives a negative number when the capability is absent, which becomes 0 and leaves the
  // colour lists empty.
  t.colours = std::max(tigetnum(const_cast<char*>("colors")), 0);
  t.direct_colour = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  t.keypad_on = string_cap("smkx");
  t.keypad_off = string_cap("rmkx");
  t.dim = string_cap("dim");
  std::string setaf = string_cap("setaf"), setab = string_cap("setab");
  // Both or neither, so the two lists have the same length. A terminal reporting 16777216 colours
  // still gets only 256 entries.
  if (!setaf.empty() && !setab.empty()) {
    for (int n = 0; n < std::min(t.colours, 256); ++n) {
      t.foreground.push_back(tiparm(setaf.c_str(), n));
      t.background.push_back(tiparm(setab.c_str(), n));
    }
  }
  auto add = [&](const std::string& bytes, int byte, int scan, int shift) {
    // Drops absent capabilities, a lone ESC and plain bytes such as a carriage return for kent,
    // which could not be told from ordinary input.
    if (bytes.size() > 1 && bytes[0] == '\x1b') t.keys.push_back({bytes, byte, scan, shift});
  };
  for (const KeyCap& k : kKeyCaps) add(string_cap(k.name), k.byte, k.scan, k.shift);
  for (int i = 0; i < 36; ++i) {  // kf13..kf24 are Shift with F1..F12, kf25..kf36 Ctrl
    std::string name = "kf" + std::to_string(i + 1);
    // For i = 13 the name is kf14: 13 % 12 = 1 picks scan 60, and 13 < 24 gives kShiftLeft.
    add(string_cap(name.c_str()), 0, kFunctionScans[i % 12], i < 12 ? 0 : i < 24 ? kShiftLeft : kCtrl);
  }
  // Frees the entry setupterm loaded; `t` holds its own string copies by now.
  del_curterm(cur_term);
  return t;
}

}  // namespace velna
