// The preparation before every simulation run: hit counters reset, recomputed history bits
// cleared, whole rows at a time.
#include "screens/result/result_state.h"

namespace velna {

void prepare_run(Core& core, const Design& design, MarkTable& marks) {
  marks.hit_count.fill(0);
  std::span<uint8_t> hist = core.xms.block(core.handle(kHistory));
  const uint32_t rows = std::min<uint32_t>(core.cap.SGALL, static_cast<uint32_t>(hist.size() / kHistoryRow));
  const uint32_t inputs = std::min<uint32_t>(design.input_count, rows);
  for (uint32_t s = 0; s < rows; ++s) {
    const uint8_t keep = s < inputs ? 0x63 : 0x60;  // inputs keep their value code
    uint8_t* row = hist.data() + size_t{kHistoryRow} * s;
    for (uint32_t v = 0; v < kHistoryRow; ++v) row[v] &= keep;
  }
}

}  // namespace velna
