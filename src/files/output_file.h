// Every file the program writes: under a temporary name beside the file it replaces and renamed
// over it when complete; never over an input of the run; devices and FIFOs written directly
// (or, where only a regular file will do, refused); symbolic links kept; and the temporary
// files removed when SIGINT, SIGTERM or SIGHUP end the program.
#pragma once
#include <optional>
#include <string>

#include "files/input_files.h"

namespace velna {

// The name a chain of symbolic links ends at (a missing file, a file, or the last name reached
// after 40 links).
std::string link_target(std::string path);

// What an output may not be.
struct OutputRules {
  const RunInputs* inputs = nullptr;   // a file of these is refused ...
  std::optional<InputKind> own;        // ... unless it is of this kind (a table saved back)
  bool regular_only = false;           // a FIFO or a device is refused instead of written directly
};

// One output file. A regular file (or a new one) is written under "<name>.tmp<pid>" beside it
// and renamed over it by commit, removed otherwise; a symbolic link keeps pointing where it did,
// and the file it points to is the one replaced. What is not a regular file (a character device,
// a FIFO) is written directly and never replaced, unless the rules refuse it. A directory and
// an input of the run are refused: error() says so.
class OutputFile {
 public:
  explicit OutputFile(std::string final_name, const OutputRules& rules = {});
  ~OutputFile() { abort(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& error() const { return error_; }  // "" when the file can be written
  // Why it cannot, short, for a line of a screen ("an input file of this run").
  const std::string& brief_error() const { return brief_; }
  const std::string& path() const { return direct_ ? target_ : temp_; }  // where to write
  const std::string& final_name() const { return final_; }
  // Gives the complete file its name; false (errno set) when the rename fails.
  bool commit();
  // Removes what was written under the temporary name.
  void abort();

 private:
  void release();
  std::string final_, target_, temp_, error_, brief_;
  bool direct_ = false;
  bool done_ = false;
  int slot_ = -1;  // in the table the signal handler reads
};

// While one exists, SIGINT, SIGTERM and SIGHUP first remove every OutputFile's temporary file,
// then end the program as they would have (the handler found before runs next); signals the
// program ignores stay ignored. They nest: the outermost one installs and removes the handler.
class CleanupOnSignal {
 public:
  CleanupOnSignal();
  ~CleanupOnSignal();
  CleanupOnSignal(const CleanupOnSignal&) = delete;
  CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;
};

}  // namespace velna
