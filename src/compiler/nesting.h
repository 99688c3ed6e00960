// Combinational nesting levels: how many combinational stages lie downstream of each
// combinational output (store table 18), and the highest of them.
#pragma once
#include "compiler/design.h"
#include "store/store.h"

namespace velna {

// Fills nest_level (table 18) and design.max_nest_level from the fuse map, printing the levels;
// a combinational loop ends in the fatal stop, a fuse bit beyond the map in a restart request.
void compute_nest_levels(Core& core, Design& design);

}  // namespace velna
