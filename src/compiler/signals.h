// Signal declarations: the pin pass, the output passes and the merge that turns pins and outputs
// into the three signal lists (inputs, registered outputs, combinational outputs).
#pragma once
#include <string>
#include <string_view>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

// Reading pass 0: appends the word before every "pin" to pin_names, and it with the text after
// "pin" to pin_declarations (the file is read whole); sets term_width.
void scan_pins(Core& core, Design& design, TextFile& file);
// Reading passes 2 and 3: appends the name before every ":=" (registered) or "=" to its list.
void scan_equation_outputs(Core& core, Design& design, TextFile& file, bool registered);
// After the reading passes: merges repeated pins, builds the input list, rejects names used
// twice and outputs without a pin, and builds the name lookup used by the term recorder.
void finish_signal_tables(Core& core, Design& design);
// Appends a registered (or combinational) output name to its list and table; a name longer than
// a record holds is rejected.
void append_output_name(Core& core, Design& design, std::string_view name, bool registered);
// Prints sjis_format with its one "%s" replaced by name, then fatal_stop.
[[noreturn]] void design_error(Core& core, const std::string& sjis_format, std::string_view name);

}  // namespace velna
