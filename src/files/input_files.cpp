// The run's input files and the opening of a file for reading.
#include "files/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace velna {

void RunInputs::add(const std::string& path, InputKind kind) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  // The same file under another path gets an entry of its own, since replaced_by looks each path
  // up again later.
  for (const Entry& e : entries_)
    if (e.kind == kind && e.dev == st.st_dev && e.ino == st.st_ino && e.path == path) return;
  entries_.push_back({path, kind, st.st_dev, st.st_ino});
}

std::string RunInputs::replaced_by(const std::string& path, std::optional<InputKind> own) const {
  struct stat out {};
  if (path.empty() || ::stat(path.c_str(), &out) != 0) return {};  // a new file replaces nothing
  for (const Entry& e : entries_) {
    // Only entries of the own kind are passed over: a file registered both as kProbe and as
    // kStimulus is still reported when own is kProbe, through its kStimulus entry.
    if (own && e.kind == *own) continue;
    // The file as it was read, or what its name holds now (a table saved over since).
    struct stat now {};
    const bool same = (e.dev == out.st_dev && e.ino == out.st_ino) ||
                      (::stat(e.path.c_str(), &now) == 0 && now.st_dev == out.st_dev && now.st_ino == out.st_ino);
    if (same) return e.path;
  }
  return {};
}

int open_for_reading(const std::string& path, bool regular_only, int& error) {
  error = 0;
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once, so the type check below
  // gets its turn.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  // Asking the descriptor, not the path, judges the very file that was opened, even if the name
  // has changed hands since.
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (regular_only && !S_ISREG(st.st_mode)) {
    error = kNotRegularFile;
  }
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  // Clears only O_NONBLOCK and keeps the other status flags, so that later reads wait for data.
  if (regular_only) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string error_text(int error) {
  // Tested first because -1 is no errno value and strerror has no text for it.
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

std::string brief_error_text(int error) {
  switch (error) {
    case kNotRegularFile: return "not a regular file";
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "a directory";
    case ENOTDIR: return "a folder in the name is not a folder";
    case ENAMETOOLONG: return "name too long";
    case ELOOP: return "too many symbolic links";
    case EFBIG: return "file too large";
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "disk quota exceeded";
    case EROFS: return "read-only file system";
    case EIO: return "input/output error";
    default: break;
  }
  std::string text = std::strerror(error);
  // tolower needs a value in unsigned char's range, hence the inner cast; "Invalid argument"
  // becomes "invalid argument".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace velna
