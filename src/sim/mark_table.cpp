// The mark table record and the per-vector mark check through the store: conditions over the
// levels of one vector into mark bits in the history and the hit counters.
#include "sim/mark_table.h"

#include <algorithm>

namespace velna {

void MarkTable::clear() {
  for (auto& n : mark_name) n.clear();
  for (auto& r : mark_row) r.fill(0);
  pass_count.fill(0);
  hit_count.fill(0);
  reserved.fill(0);
}

void check_hook(Core& core, const Design&, MarkTable& marks, int v) {
  const int32_t sgall = core.cap.SGALL;
  // A row whose signal lies outside the history reads as level 0 and is never marked.
  auto level = [&](int32_t s) -> int { return s >= 0 && s < sgall ? history_byte(core, s, v) & 1 : 0; };
  for (int c = 0; c < kMarkConditions; ++c) {
    int participants = 0, matches = 0;
    for (int e = 0; e < kMarkNames; ++e) {
      const auto& row = marks.mark_row[e];
      if (!((row[kMarkMask] >> c) & 1)) continue;
      ++participants;
      if (level(row[kMarkSignal]) == ((row[kMarkLevel] >> c) & 1)) ++matches;
    }
    if (participants == 0 || matches < participants) continue;
    if (marks.hit_count[c] >= marks.pass_count[c]) {
      for (int e = 0; e < kMarkNames; ++e) {
        const auto& row = marks.mark_row[e];
        const int32_t s = row[kMarkSignal];
        if (!((row[kMarkMask] >> c) & 1) || s < 0 || s >= sgall) continue;
        const uint8_t b = history_byte(core, s, v);
        if ((b & 1) == ((row[kMarkLevel] >> c) & 1)) set_history_byte(core, s, v, b | kMarkHitBit);
      }
    }
    marks.hit_count[c] = static_cast<int16_t>(marks.hit_count[c] + 1);
  }
}

uint32_t marked_rows_end(const MarkTable& marks, uint32_t sgall) {
  uint32_t end = 0;
  for (int e = 0; e < kMarkNames; ++e) {
    const auto& row = marks.mark_row[e];
    const int32_t s = row[kMarkSignal];
    const bool takes_part = (row[kMarkMask] & ((1 << kMarkConditions) - 1)) != 0;
    if (takes_part && s >= 0 && static_cast<uint32_t>(s) < sgall) end = std::max(end, static_cast<uint32_t>(s) + 1);
  }
  return end;
}

}  // namespace velna
