// The mark table (90 named rows, 100 rows of words, pass and hit counts of the eight mark
// conditions) and the per-vector check that marks the vectors at which a condition holds.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "compiler/design.h"
#include "store/store.h"

namespace velna {

constexpr int kMarkNames = 90;       // named mark rows; only these take part in the check
constexpr int kMarkRows = 100;       // rows of words (90..99 are editable but never tested)
constexpr int kMarkWords = 10;       // words per row
constexpr int kMarkConditions = 8;   // BP1..BP8
constexpr int kMarkSignal = 0, kMarkMask = 1, kMarkLevel = 2;  // word indexes in a row

struct MarkTable {
  std::array<std::string, kMarkNames> mark_name;                    // empty = row not used
  std::array<std::array<int16_t, kMarkWords>, kMarkRows> mark_row{};  // signal, mask, level, spare
  std::array<int16_t, kMarkConditions> pass_count{}, hit_count{};
  std::array<int16_t, 4> reserved{};
  // Everything back to its start-up value: names empty, all words and counters 0.
  void clear();
};

// Tests the eight mark conditions at vector v (0..399) and sets the mark bit of the
// participating signals' history bytes where a condition holds beyond its pass count.
void check_hook(Core& core, const Design& design, MarkTable& marks, int v);

// One past the highest history row the check can mark (0 when it marks none): the signals below
// sgall of the named rows that take part in any condition.
uint32_t marked_rows_end(const MarkTable& marks, uint32_t sgall);

}  // namespace velna
