// The start-up tables read from the design's pin declaration lines: the default probe table and
// the signal kinds.
#pragma once

#include "compiler/design.h"
#include "screens/setup/screen_state.h"
#include "store/store.h"

namespace velna {

// Resets the result-screen start values, empties the probe table and fills it in pin-line
// order. A design given as one single name (design.source_count below 2) is read from the
// design file in core.stimulus_file_name, any other from design.ls_file_name. An unreadable
// file is fatal.
void build_default_probe_table(Core& core, const Design& design, ResultState& state);
// Sets signal_kind (3 registered, 1 combinational) for the outputs with a pin line in the
// listing. An unreadable listing is fatal.
void set_signal_kinds(Core& core, const Design& design);

}  // namespace velna
