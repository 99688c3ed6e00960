// A readable dump of a compiled design: the signal tables and every output's product terms.
#pragma once
#include "compiler/design.h"
#include "platform/console.h"
#include "store/store.h"

namespace velna {

// Prints the signal lists with their numbers, then each output (kind, first fuse bit, terms as
// literals joined by "&"), reading the store tables as the compile left them.
void dump_design(Core& core, const Design& design, Console& out);

}  // namespace velna
