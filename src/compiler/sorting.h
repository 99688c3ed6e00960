#pragma once
#include "compiler/design.h"
#include "store/store.h"

namespace velna {

void sort_outputs(Core& core, Design& design);

}  // namespace velna
