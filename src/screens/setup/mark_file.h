// The mark table file: 90 name words, then 900 row words and 20 counter words as "%3d ", on one
// line.
#pragma once
#include <string>

#include "compiler/design.h"
#include "screens/setup/probe_table.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna {

// The '<' load, every number a whole blank-separated word; mark_signal of rows 0..89 matched
// by name (last match wins, SGALL-1 when none). Names the file does not reach become empty,
// numbers it does not reach keep their values. Only the words are read, through a fixed
// buffer; regular_only as for the probe table file. A loaded file becomes an input of the run.
// Nothing changes when the load fails.
TableLoad load_mark_table(MarkTable& marks, Core& core, const Design& design, const std::string& path,
                          bool regular_only = true);
// The '>' save, never over an input of `inputs` but a mark table file, and only as a regular file
// when `inputs` is given (the screens).
FileWrite save_mark_table(const MarkTable& marks, const std::string& path, const RunInputs* inputs = nullptr);

}  // namespace velna
