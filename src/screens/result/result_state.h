// The result screens' shared state and the preparation that precedes every simulation run.
#pragma once

#include "compiler/design.h"
#include "screens/setup/screen_state.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna {

// Resets the eight hit counters and clears the history bits a run recomputes: input rows keep
// value code, fault and marker bits; every other row up to SGALL keeps fault and marker bits.
void prepare_run(Core& core, const Design& design, MarkTable& marks);

}  // namespace velna
