// Output files and the signal handler that removes their temporary names.
#include "files/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace velna {

namespace {

// The temporary files, for the handler of SIGINT, SIGTERM and SIGHUP to remove before the
// signal ends the program: a fixed table of paths, as a handler may use only what is there
// already (no allocation, no locks). The program's one mutable global, because a signal handler
// has no other way to its data.
struct TempFiles {
  static constexpr int kSlots = 8;
  static constexpr size_t kPathBytes = 4096;
  char path[kSlots][kPathBytes];
  volatile sig_atomic_t used[kSlots];
  struct sigaction before[3];
  bool installed[3];
};
TempFiles g_temp_files{};
constexpr int kCleanupSignals[3] = {SIGINT, SIGTERM, SIGHUP};
int g_cleanup_depth = 0;  // CleanupOnSignal objects alive

extern "C" void remove_temp_files_and_end(int sig) {
  for (int i = 0; i < TempFiles::kSlots; ++i)
    if (g_temp_files.used[i]) ::unlink(g_temp_files.path[i]);
  for (int k = 0; k < 3; ++k)
    if (kCleanupSignals[k] == sig && g_temp_files.installed[k]) ::sigaction(sig, &g_temp_files.before[k], nullptr);
  ::raise(sig);  // as it would have ended the program without the handler
}

}  // namespace

std::string link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) break;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
  return path;
}

OutputFile::OutputFile(std::string final_name, const OutputRules& rules) : final_(std::move(final_name)) {
  target_ = link_target(final_);
  auto refuse = [&](std::string error, std::string brief) {
    error_ = std::move(error);
    brief_ = std::move(brief);
    done_ = true;
  };
  if (final_.empty()) {
    refuse("cannot create a file without a name", brief_error_text(ENOENT));
    return;
  }
  if (rules.inputs != nullptr) {
    const std::string input = rules.inputs->replaced_by(final_, rules.own);
    if (!input.empty()) {
      refuse(final_ + " would replace the input file " + input,
             input == final_ ? "an input file of this run" : "the input file " + input);
      return;
    }
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      refuse("cannot create " + final_ + ": " + std::strerror(EISDIR), brief_error_text(EISDIR));
      return;
    }
    direct_ = !S_ISREG(st.st_mode);
    if (direct_ && rules.regular_only) {
      refuse("cannot create " + final_ + ": " + error_text(kNotRegularFile), brief_error_text(kNotRegularFile));
      return;
    }
  }
  if (direct_) return;
  temp_ = target_ + ".tmp" + std::to_string(::getpid());
  for (slot_ = 0; slot_ < TempFiles::kSlots && g_temp_files.used[slot_]; ++slot_) {
  }
  if (slot_ < TempFiles::kSlots && temp_.size() < TempFiles::kPathBytes) {
    std::memcpy(g_temp_files.path[slot_], temp_.c_str(), temp_.size() + 1);
    g_temp_files.used[slot_] = 1;
  } else {
    slot_ = -1;  // (a ninth output file, or a name beyond 4 KB: not removed on a signal)
  }
}

bool OutputFile::commit() {
  if (done_) return error_.empty();
  done_ = true;
  if (direct_) return true;
  const bool ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  const int saved = errno;
  if (!ok) std::remove(temp_.c_str());
  release();
  errno = saved;
  return ok;
}

void OutputFile::abort() {
  if (done_) return;
  done_ = true;
  if (!direct_) std::remove(temp_.c_str());
  release();
}

void OutputFile::release() {
  if (slot_ >= 0) g_temp_files.used[slot_] = 0;
  slot_ = -1;
}

CleanupOnSignal::CleanupOnSignal() {
  if (g_cleanup_depth++ > 0) return;
  for (int k = 0; k < 3; ++k) {
    struct sigaction now {};
    now.sa_handler = remove_temp_files_and_end;
    sigemptyset(&now.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&now.sa_mask, s);
    g_temp_files.installed[k] = false;
    if (::sigaction(kCleanupSignals[k], nullptr, &g_temp_files.before[k]) != 0) continue;
    if (g_temp_files.before[k].sa_handler == SIG_IGN) continue;
    g_temp_files.installed[k] = ::sigaction(kCleanupSignals[k], &now, nullptr) == 0;
  }
}

CleanupOnSignal::~CleanupOnSignal() {
  if (--g_cleanup_depth > 0) return;
  for (int k = 0; k < 3; ++k)
    if (g_temp_files.installed[k]) ::sigaction(kCleanupSignals[k], &g_temp_files.before[k], nullptr);
}

}  // namespace velna
