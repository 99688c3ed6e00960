// The files a run reads, kept so that no file the run writes replaces one of them, and the one
// way the program opens a file for reading: where only a regular file will do, a FIFO or a
// device is refused without waiting for it.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velna {

// What an input is to the run. A source (design file, response file, macro library, key script)
// and a stimulus are never replaced; a block, probe or mark file only by the save of its own
// kind, which writes the same table back.
enum class InputKind { kSource, kStimulus, kBlock, kProbe, kMark };

// The input files of one run, registered as they are opened.
class RunInputs {
 public:
  // Registers the file `path` names now (a name that names nothing is not kept).
  void add(const std::string& path, InputKind kind);
  // The registered name that writing `path` would replace, "" when none: links and other
  // spellings of the same file count. `own`: the kind a save may replace.
  std::string replaced_by(const std::string& path, std::optional<InputKind> own = std::nullopt) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string path;
    InputKind kind;
    dev_t dev;
    ino_t ino;
  };
  std::vector<Entry> entries_;
};

// The error code, beside errno's, of a file that is not a regular one where only such will do.
constexpr int kNotRegularFile = -1;

// Opens `path` for reading. regular_only: anything but a regular file is refused
// (kNotRegularFile), and the open itself never blocks on a FIFO; otherwise only a directory is
// refused (EISDIR). Returns the descriptor (blocking reads), or -1 with `error` set.
int open_for_reading(const std::string& path, bool regular_only, int& error);

// The text of an error code: strerror's, and "not a regular file" for kNotRegularFile.
std::string error_text(int error);
// The same, short and in lower case, for a line of a screen: "no such file", "file too large".
std::string brief_error_text(int error);

}  // namespace velna
