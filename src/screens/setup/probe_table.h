// The probe table file: one line of SGALL space-terminated words, each a probe_name or "*".
#pragma once
#include <string>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

// How a table file load ended.
struct TableLoad {
  // An error code of files/input_files.h (errno, kNotRegularFile), or kNotATableFile; 0 loaded.
  int error = 0;
  explicit operator bool() const { return error == 0; }
  // Why not: strerror's text, or brief (for a line of a screen).
  std::string reason(bool brief) const;
};
// A word longer than any table file holds: the file is some other file (or a device).
constexpr int kNotATableFile = -100;

// The '<' load: reads up to SGALL words into probe_name ('*' = empty row; rows the file does not
// reach become empty) and matches every row's name to a signal number (last match wins,
// SGALL-1 when none). Only the words are read, through a fixed buffer. regular_only: a FIFO or
// device is refused without waiting for it (the screens); else a pipe is read too. A loaded
// file becomes an input of the run. Nothing changes when the load fails.
TableLoad load_probe_table(Core& core, const Design& design, const std::string& path, bool regular_only = true);
// The '>' save: every probe_name followed by a blank, "*" for an empty row, through the output
// rules of the screens (never over an input of the run but a probe table file; a regular file).
FileWrite save_probe_table(Core& core, const Design& design, const std::string& path);

}  // namespace velna
