#pragma once
#include "compiler/design.h"
#include "store/store.h"

namespace velna {

void write_fuse_pattern(Core& core, Design& design);

}  // namespace velna
