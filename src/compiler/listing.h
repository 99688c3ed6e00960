// The equation listing (".ls", the design as one flat module) and the pin file (".pin").
#pragma once
#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

// Writes the equation listing into the open file; stops early when a restart is requested.
void write_listing(Core& core, Design& design, TextOut& out);
// Writes the three numbered signal lists into the open file.
void write_pin_file(Core& core, Design& design, TextOut& out);

}  // namespace velna
