// The probe table file: one line of SGALL space-terminated words, each a probe_name or "*".
#pragma once
#include <string>

#include "compiler/design.h"
#include "store/store.h"

namespace velna {

// The '<' load: reads up to SGALL words into probe_name ('*' = empty row; rows the file does not
// reach become empty) and matches every row's name to a signal number (last match wins,
// SGALL-1 when none). False, with nothing changed, when the file cannot be opened.
bool load_probe_table(Core& core, const Design& design, const std::string& path);
// The '>' save: every probe_name followed by a blank, "*" for an empty row. False when the
// file cannot be created or written.
bool save_probe_table(Core& core, const Design& design, const std::string& path);

}  // namespace velna
