// The terminal held in raw mode is given back as it was when the program ends the hard way: an
// exception that nobody catches (std::terminate) or abort().
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <exception>

#include "../support/pty.h"
#include "platform/terminal.h"

namespace velna {
namespace {

using velna::testing::Pty;
using velna::testing::same_settings;

TEST(TerminalHold, TerminateAndAbortGiveTheTerminalBack) {
  for (bool terminate : {true, false}) {
    SCOPED_TRACE(terminate ? "std::terminate" : "abort");
    Pty pty(80, 30);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    const termios before = pty.attributes();
    const pid_t pid = fork();
    if (pid == 0) {
      termios raw = before;
      cfmakeraw(&raw);
      hold_terminal(pty.slave(), before, raw, "", "");
      if (terminate) std::terminate();  // as an uncaught std::bad_alloc ends the program
      std::abort();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_TRUE(same_settings(pty.attributes(), before));
  }
}

}  // namespace
}  // namespace velna
