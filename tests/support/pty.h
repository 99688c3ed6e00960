// A pseudo-terminal for tests of terminal programs: the master side is read into a buffer by a
// thread, so the program never blocks on a full terminal; keys are written to it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velna::testing {

class Pty {
 public:
  // Opens the pair with the given size (and cells of that many pixels, where given); ok() is
  // false when the system has no pseudo-terminals.
  Pty(int columns, int rows, int cell_width = 0, int cell_height = 0) {
    winsize ws = window_size(columns, rows, cell_width, cell_height);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) master_ = slave_ = -1;
    slave_name_ = name;
  }
  ~Pty() {
    stop_reading();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& slave_name() const { return slave_name_; }

  // Starts reading the master; `answer` may reply to what the program wrote so far.
  void start_reading(std::function<std::string(const std::string&)> answer = nullptr) {
    answer_ = std::move(answer);
    reader_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;  // EIO once every slave is closed
        std::lock_guard<std::mutex> lock(mutex_);
        out_.append(buf, static_cast<size_t>(n));
        if (answer_) {
          std::string reply = answer_(out_);
          if (!reply.empty()) write_keys(reply);
        }
        changed_.notify_all();
      }
    });
  }
  void stop_reading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  void write_keys(const std::string& keys) {
    ssize_t ignored = write(master_, keys.data(), keys.size());
    (void)ignored;
  }
  void resize(int columns, int rows, int cell_width = 0, int cell_height = 0) {
    winsize ws = window_size(columns, rows, cell_width, cell_height);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Everything read so far, and from position `from` on.
  std::string output(size_t from = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return from < out_.size() ? out_.substr(from) : std::string();
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_.size();
  }
  // Waits until `text` shows up after position `from`; false after `seconds`.
  bool wait_for(const std::string& text, size_t from = 0, double seconds = 10) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      return out_.size() > from && out_.find(text, from) != std::string::npos;
    });
  }
  // The terminal's settings as the program sees them.
  termios attributes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  static winsize window_size(int columns, int rows, int cell_width, int cell_height) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(columns * cell_width);
    ws.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
    return ws;
  }

  int master_ = -1, slave_ = -1;
  std::string slave_name_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  std::function<std::string(const std::string&)> answer_;
};

inline bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Waits until the terminal's line editing is off (raw) or on again; false after `seconds`.
inline bool wait_for_canonical(const Pty& pty, bool canonical, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (((pty.attributes().c_lflag & ICANON) != 0) == canonical) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The null-ended pointers into `strings` that execve takes; `strings` must outlive them.
inline std::vector<char*> exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// Starts the program `argv[0]` in `dir` with the environment `env` and the pty as its
// controlling terminal (standard output to `log` when given). Only async-signal-safe calls
// between fork and exec.
inline pid_t start_on_terminal(Pty& pty, const std::string& dir, std::vector<std::string> argv,
                               std::vector<std::string> env, const std::string& log = "") {
  const std::vector<char*> args = exec_list(argv), environment = exec_list(env);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(pty.slave(), TIOCSCTTY, 0);
    dup2(pty.slave(), 0);
    dup2(pty.slave(), 1);
    dup2(pty.slave(), 2);
    if (!log.empty()) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), environment.data());
    _exit(127);
  }
  return pid;
}

// The wait status of `pid`, killing it when it does not end within `seconds` (then -1).
inline int finish_within(pid_t pid, double seconds) {
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

}  // namespace velna::testing
