// The design compiler's entry point: design files in, store tables and the four derived files out.
#pragma once
#include <string>
#include <vector>

#include "compiler/design.h"
#include "store/store.h"

namespace velna {

// Compiles the design named by args (the original's arguments after the program name). On return
// the compile is complete, or core.compile_restart is 1 and every table was allocated afresh with
// a larger capacity. Errors in the design end in fatal_stop.
void compile_design(Core& core, Design& design, const std::vector<std::string>& args);

// compile_design again for as long as it asks for a restart: on return the compile is complete
// (errors end in fatal_stop, as there).
void compile_until_complete(Core& core, Design& design, const std::vector<std::string>& args);

// Reads the names of a response file (letters, digits and "." make a name; a blank, a line end
// or the end of the file ends it), printing each.
std::vector<std::string> read_response_file(Core& core, const std::string& name);

// Whether the design's signal counts fit the capacities and the tables as allocated, so that
// the simulator, the screens and the batch runs may index the tables directly: checked once at
// the start of a run.
bool design_fits_tables(Core& core, const Design& design);

}  // namespace velna
