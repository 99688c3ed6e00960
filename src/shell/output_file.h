// Output files of batch runs: written under a temporary name beside the file they replace and
// renamed over it when complete; devices and FIFOs written directly; symbolic links kept; and
// the temporary files removed when SIGINT, SIGTERM or SIGHUP end the program.
#pragma once
#include <string>

namespace velna {

// The name a chain of symbolic links ends at (a missing file, a file, or the last name reached
// after 40 links).
std::string link_target(std::string path);

// One output file. A regular file (or a new one) is written under "<name>.tmp<pid>" beside it
// and renamed over it by commit, removed otherwise; a symbolic link keeps pointing where it did,
// and the file it points to is the one replaced. What is not a regular file (a character device,
// a FIFO) is written directly and never replaced. A directory is refused: error() says so.
class OutputFile {
 public:
  explicit OutputFile(std::string final_name);
  ~OutputFile() { abort(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& error() const { return error_; }  // "" when the file can be written
  const std::string& path() const { return direct_ ? target_ : temp_; }  // where to write
  const std::string& final_name() const { return final_; }
  // Gives the complete file its name; false (errno set) when the rename fails.
  bool commit();
  // Removes what was written under the temporary name.
  void abort();

 private:
  void release();
  std::string final_, target_, temp_, error_;
  bool direct_ = false;
  bool done_ = false;
  int slot_ = -1;  // in the table the signal handler reads
};

// While one exists, SIGINT, SIGTERM and SIGHUP first remove every OutputFile's temporary file,
// then end the program as they would have; signals the program ignores stay ignored.
class CleanupOnSignal {
 public:
  CleanupOnSignal();
  ~CleanupOnSignal();
  CleanupOnSignal(const CleanupOnSignal&) = delete;
  CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;
};

}  // namespace velna
