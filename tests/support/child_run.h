// The whole program in a child process of the test, for what only a process shows: its exit
// code, the signal that ends it, the files it leaves. The child works in a folder of its own,
// reads nothing from standard input and writes its standard output and error to files there.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace velna::testing {

struct ChildRun {
  std::string out = "out.txt";  // standard output, a name in the folder or a path ("/dev/null")
  std::string err = "err.txt";  // standard error, likewise
  std::vector<std::pair<std::string, std::string>> env;  // variables set in the child
  long file_limit = 0;  // the largest file the child may write, in bytes, when above 0
};

// Starts the program ("zuvurud" and `args`) in `dir`; the child's process id.
inline pid_t start_program(const std::filesystem::path& dir, const std::vector<std::string>& args,
                           const ChildRun& how = {}) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int out = ::open(how.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(how.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(none, 0);
    for (const auto& [name, value] : how.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (how.file_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(how.file_limit), static_cast<rlim_t>(how.file_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<const char*> argv{"zuvurud"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int code = velna::run_program(static_cast<int>(argv.size()), argv.data());
    std::fflush(nullptr);
    ::_exit(code);
  }
  return pid;
}

// Waits for the child: its exit code, or minus the signal that ended it.
inline int wait_program(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The program in `dir` to its end: its exit code, or minus the signal that ended it.
inline int run_in_child(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const ChildRun& how = {}) {
  return wait_program(start_program(dir, args, how));
}

}  // namespace velna::testing
