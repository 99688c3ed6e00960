// The program on a terminal of its own (a pseudo-terminal as its controlling terminal): every
// key wait gives the terminal back as it was when the run is ended by Ctrl-C, SIGTERM or SIGHUP;
// Ctrl-Z gives it back while stopped and fg takes it again with the screens redrawn; with
// standard output redirected the screens still show on the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "../support/pty.h"
#include "../support/temp_folder.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using velna::testing::Pty;
using velna::testing::same_settings;
using velna::testing::wait_for_canonical;

// A folder with the example design, and the environment the program runs in.
struct Terminal : testing::FolderTest {
  Terminal() : FolderTest("terminal") {}
  std::vector<std::string> env_text;
  std::string program = std::string(VELNA_BINARY_DIR) + "/zuvurud";

  void SetUp() override {
    for (const char* f : {"counter.abl", "std.lib"}) fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
    env_text = {"TERM=xterm-256color", "VELNA_TTY_WIDE=0", "PATH=/usr/bin:/bin"};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_text.push_back(std::string("ASAN_OPTIONS=") + asan);
  }
  // One more variable for the runs started from now on.
  void add_env(const std::string& entry) { env_text.push_back(entry); }

  // Starts the program with the pty as its controlling terminal (standard output to `log` when
  // given).
  pid_t start(Pty& pty, std::vector<std::string> args, const std::string& log = "") {
    args.insert(args.begin(), program);
    return testing::start_on_terminal(pty, dir.string(), args, env_text, log);
  }

  // The exit status, killing the program when it does not end within `seconds`.
  static int finish(pid_t pid, double seconds = 10) { return testing::finish_within(pid, seconds); }
};

// At "__Ok__", at the screens and at "PUSH any key" the run ended by a signal leaves the
// terminal's settings as they were.
TEST_F(Terminal, SignalsAtEveryKeyWaitGiveTheTerminalBack) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* before;  // keys that lead to the wait
    const char* wait;    // what the wait shows
    const char* keys;    // the key that ends the run, or none
    int signal;          // else the signal sent
    const char* env = nullptr;  // one more environment variable
  } cases[] = {
      {"Ctrl-C at __Ok__", {"counter.abl"}, "", "__Ok__", "\x03", SIGINT},
      {"Ctrl-C at the screens", {"counter.abl"}, "\r", "TOP MENU", "\x03", SIGINT},
      {"SIGTERM at the screens", {"counter.abl"}, "\r", "TOP MENU", nullptr, SIGTERM},
      {"SIGHUP at __Ok__", {"counter.abl"}, "", "__Ok__", nullptr, SIGHUP},
      // A font that cannot be read stops the graphics start through the fatal path.
      {"SIGTERM at PUSH any key", {"counter.abl"}, "\r", "PUSH any key", nullptr, SIGTERM,
       "VELNA_FONT=/nonexistent/font.pcf"},
  };
  const std::vector<std::string> plain_env = env_text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_text = plain_env;
    add_env(c.env ? c.env : "VELNA_UNUSED=1");
    Pty pty(100, 35);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    termios before = pty.attributes();
    pid_t pid = start(pty, c.args);
    pty.start_reading();
    ASSERT_TRUE(pty.wait_for("__Ok__"));
    ASSERT_TRUE(wait_for_canonical(pty, false));
    if (*c.before) {
      pty.write_keys(c.before);
      ASSERT_TRUE(pty.wait_for(c.wait));
      ASSERT_TRUE(wait_for_canonical(pty, false));
    }
    if (c.keys)
      pty.write_keys(c.keys);
    else
      kill(pid, c.signal);
    int status = finish(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_TRUE(same_settings(pty.attributes(), before));
  }
}

// A window chosen because DISPLAY is set, with no server there: one line says so, and the
// screens show on the terminal instead.
TEST_F(Terminal, AWindowThatCannotOpenGivesWayToTheTerminal) {
  add_env("DISPLAY=:987");
  add_env("LSAN_OPTIONS=suppressions=" + (fs::path(VELNA_SOURCE_DIR) / "tests/support/lsan-window.supp").string() + ":print_suppressions=0");
  Pty pty(100, 35);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  pid_t pid = start(pty, {"counter.abl"});
  pty.start_reading();
  ASSERT_TRUE(pty.wait_for("__Ok__"));
  ASSERT_TRUE(wait_for_canonical(pty, false));
  pty.write_keys("\r");
  ASSERT_TRUE(pty.wait_for("TOP MENU"));
  pty.write_keys("Q");
  int status = finish(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string shown = pty.output();
  EXPECT_NE(shown.find("zuvurud: no window on DISPLAY=:987"), std::string::npos) << shown;
  EXPECT_NE(shown.find("; using the terminal"), std::string::npos);
  EXPECT_EQ(shown.find("Graphics error"), std::string::npos);
  EXPECT_EQ(shown.find("XDG_RUNTIME_DIR"), std::string::npos);
}

TEST_F(Terminal, WithOutputRedirectedTheScreensShowOnTheTerminal) {
  Pty pty(100, 35);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  termios before = pty.attributes();
  std::string log = (dir / "log").string();
  pid_t pid = start(pty, {"counter.abl"}, log);
  pty.start_reading();
  ASSERT_TRUE(wait_for_canonical(pty, false));  // the key wait after "__Ok__", which went to the log
  pty.write_keys("\r");
  ASSERT_TRUE(pty.wait_for("TOP MENU"));
  pty.write_keys("Q");
  int status = finish(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(same_settings(pty.attributes(), before));
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("SGALL"), std::string::npos);
  EXPECT_NE(text.find("__Ok__"), std::string::npos);
  EXPECT_EQ(text.find("TOP MENU"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// The program as a shell's foreground job: Ctrl-Z stops it with the terminal as it was, and
// SIGCONT (what fg sends) takes the terminal again and redraws the screens.
TEST_F(Terminal, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  Pty pty(100, 35);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  termios before = pty.attributes();
  std::vector<std::string> args = {program, "counter.abl"};
  std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
  const std::vector<char*> env = testing::exec_list(env_text);
  std::string where = dir.string();
  int pid_pipe[2], go[2];
  ASSERT_EQ(pipe(pid_pipe), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t shell = fork();
  if (shell == 0) {  // the session leader plays the shell
    setsid();
    ioctl(pty.slave(), TIOCSCTTY, 0);
    dup2(pty.slave(), 0);
    dup2(pty.slave(), 1);
    dup2(pty.slave(), 2);
    signal(SIGTTOU, SIG_IGN);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      char ready;
      if (read(go[0], &ready, 1) != 1) _exit(125);
      signal(SIGTTOU, SIG_DFL);
      if (chdir(where.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), env.data());
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);  // the job in the foreground
    ssize_t ignored = write(go[1], "g", 1);
    ignored = write(pid_pipe[1], &job, sizeof job);
    (void)ignored;
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
  }
  pid_t job = 0;
  ASSERT_EQ(read(pid_pipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
  pty.start_reading();
  auto stopped = [&](bool want) {
    for (int i = 0; i < 1000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t paren = text.rfind(')');
      if (paren != std::string::npos && paren + 2 < text.size() && (text[paren + 2] == 'T') == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(pty.wait_for("__Ok__"));
  ASSERT_TRUE(wait_for_canonical(pty, false));
  pty.write_keys("\r");
  ASSERT_TRUE(pty.wait_for("TOP MENU"));
  pty.write_keys("\x1a");
  ASSERT_TRUE(stopped(true));
  EXPECT_TRUE(same_settings(pty.attributes(), before));
  size_t mark = pty.size();
  kill(job, SIGCONT);
  ASSERT_TRUE(stopped(false));
  EXPECT_TRUE(wait_for_canonical(pty, false));
  EXPECT_TRUE(pty.wait_for("TOP MENU", mark));  // drawn again
  pty.write_keys("Q");
  int status = finish(shell);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(same_settings(pty.attributes(), before));
  for (int fd : {pid_pipe[0], pid_pipe[1], go[0], go[1]}) close(fd);
}

}  // namespace
}  // namespace velna
