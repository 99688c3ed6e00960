// Stimulus reader (stub).
#include "sim/stimulus.h"

namespace velna {
void read_stimulus_file(Core&, const Design&) {}
StimulusResult read_stimulus_vectors(Core&, const Design&, TextFile&, uint32_t, bool) { return {}; }
}  // namespace velna
