// Outside tools and whole commands run by the shell from a test.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velna::testing {

// True when the shell finds `tool` on the path.
inline bool have_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// `command` run by the shell in `dir` with standard input from /dev/null and what it prints, both
// outputs, in `log` there: its exit code, or -1 when a signal ended it.
inline int shell_in(const std::filesystem::path& dir, const std::string& command, const std::string& log) {
  const int status =
      std::system(("cd '" + dir.string() + "' && { " + command + "; } >'" + log + "' 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velna::testing
