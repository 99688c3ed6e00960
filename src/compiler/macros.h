// Macro calls: the library lookup that adds the outputs a call defines to the name tables
// (reading pass 1), and the expansion that feeds the bound statements to the term recorder.
#pragma once
#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

// Reading pass 1: finds "macrolib", then every call, and adds each call's outputs.
void scan_macro_outputs(Core& core, Design& design, TextFile& file);
// Analysis passes 0 and 2: expands every call's registered (or combinational) statements.
void expand_macros(Core& core, Design& design, TextFile& file, bool registered);

}  // namespace velna
