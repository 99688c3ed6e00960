// Output sorting: renumbers the combinational outputs by decreasing nesting level, moving their
// product terms, their per-output entries and names, and their columns in every product term.
#pragma once
#include "compiler/design.h"
#include "store/store.h"

namespace velna {

// Sorts the combinational outputs by nest_level (table 18), highest first, equal levels in their
// old order; uses tables 3, 4 and 21 as working space. Does nothing when max_nest_level is 0.
void sort_outputs(Core& core, Design& design);

}  // namespace velna
