// The state the result screens share between visits. Declared here, below the result screens,
// because the start-up tables give it its start values; the result screens include it through
// screens/result/result_state.h.
#pragma once
#include <cstdint>

namespace velna {

struct ResultState {
  int16_t first_vector = 0;     // vector in the wave screen's first column
  int16_t first_probe_row = 0;  // first probe row the result screens show
  char input_enable = 'A';      // 'B' = INPUT ON
  char mark_display = 'A';      // 'B' = draw mark hits
  int16_t fault_count = 0;      // number shown after FAULT on the wave screen
};

}  // namespace velna
