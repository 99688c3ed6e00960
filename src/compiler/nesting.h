#pragma once
#include "compiler/design.h"
#include "store/store.h"

namespace velna {

void compute_nest_levels(Core& core, Design& design);

}  // namespace velna
