// The stimulus reader of FILE SIM: a test-vector text (header of input names, one bracketed
// value list per vector) into the input rows of the vector history.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

struct StimulusResult {
  // Vector lists begun (the last may be partial); above first_vector + 406 when reading stopped
  // because the file goes on.
  uint32_t vectors_seen = 0;
  std::vector<std::string> unknown_columns;  // header columns that name no input, in order
  bool header_found = false;                 // both bracketed header lists were read
};

// Reads core.stimulus_file_name into the history for FILE SIM; sets core.file_sim_failed (1 when
// the file cannot be opened) and shows the messages and key waits on the console.
void read_stimulus_file(Core& core, const Design& design);

// The reader's state machine on an open file: file vector v goes to history byte v - first_vector
// for first_vector <= v <= first_vector + 405; reading stops after that. quiet: no console
// messages or key waits (unknown columns are reported in the result only).
StimulusResult read_stimulus_vectors(Core& core, const Design& design, TextFile& file,
                                     uint32_t first_vector, bool quiet);

}  // namespace velna
