#pragma once
#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

void write_listing(Core& core, Design& design, TextOut& out);
void write_pin_file(Core& core, Design& design, TextOut& out);

}  // namespace velna
