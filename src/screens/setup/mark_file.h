// The mark table file: 90 name words, then 900 row words and 20 counter words as "%3d ", on one
// line.
#pragma once
#include <string>

#include "compiler/design.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna {

// The '<' load, every number a whole blank-separated word; mark_signal of rows 0..89 matched
// by name (last match wins, SGALL-1 when none). Names the file does not reach become empty,
// numbers it does not reach keep their values. False, nothing changed, when the file cannot be
// opened.
bool load_mark_table(MarkTable& marks, Core& core, const Design& design, const std::string& path);
// The '>' save. False when the file cannot be created or written.
bool save_mark_table(const MarkTable& marks, const std::string& path);

}  // namespace velna
