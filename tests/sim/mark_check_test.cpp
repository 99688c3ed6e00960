// The per-vector mark check: participants, pass counts, hit counters and the mark bits.
#include <gtest/gtest.h>

#include "sim/mark_table.h"
#include "sim_fixture.h"

namespace velna::testing {
namespace {

struct Marks : SimFixture {
  Marks() : SimFixture(2, 0, 0) {
    for (int v = 0; v < 10; ++v) h(0, v) = 1;  // a high at 0..9, b low
  }
  void row(int m, int16_t signal, int16_t mask, int16_t level) {
    marks.mark_row[m][kMarkSignal] = signal;
    marks.mark_row[m][kMarkMask] = mask;
    marks.mark_row[m][kMarkLevel] = level;
  }
  void check(int vectors) {
    for (int v = 0; v < vectors; ++v) check_hook(core, design, marks, v);
  }
};

TEST(MarkCheck, PassCountLetsTheFirstOccurrencesGoUnmarked) {
  for (int pass : {0, 3}) {
    Marks f;
    f.row(0, 0, 0x01, 0x01);  // condition 1: a high and b low
    f.row(1, 1, 0x01, 0x00);
    f.marks.pass_count[0] = static_cast<int16_t>(pass);
    f.check(12);
    for (int v = 0; v < 12; ++v) {
      const bool marked = v < 10 && v >= pass;
      EXPECT_EQ(f.h(0, v) & kMarkHitBit, marked ? kMarkHitBit : 0) << "pass " << pass << " v " << v;
      EXPECT_EQ(f.h(1, v) & kMarkHitBit, marked ? kMarkHitBit : 0);
    }
    EXPECT_EQ(f.marks.hit_count[0], 10);
    EXPECT_EQ(f.h(0, 0) & 1, 1);  // the level stays
  }
}

TEST(MarkCheck, ConditionsThatNeverHold) {
  Marks f;
  f.row(0, 0, 0x02, 0x02);  // condition 2: a high and a low
  f.row(1, 0, 0x02, 0x00);
  f.row(90, 0, 0x04, 0x04);  // row 90 never takes part: condition 3 has no participants
  f.check(10);
  EXPECT_EQ(f.marks.hit_count[1], 0);
  EXPECT_EQ(f.marks.hit_count[2], 0);
  for (int v = 0; v < 10; ++v) EXPECT_EQ(f.h(0, v) & kMarkHitBit, 0);
}

TEST(MarkCheck, NegativePassCountMarksFromTheStartAndConditionsAreIndependent) {
  Marks f;
  f.row(0, 0, 0x81, 0x81);  // conditions 1 and 8: a high
  f.marks.pass_count[0] = -5;
  f.marks.pass_count[7] = 100;
  f.check(3);
  EXPECT_EQ(f.h(0, 0) & kMarkHitBit, kMarkHitBit);
  EXPECT_EQ(f.marks.hit_count[0], 3);
  EXPECT_EQ(f.marks.hit_count[7], 3);
}

TEST(MarkCheck, SignalOutsideTheHistoryReadsLowAndIsNeverMarked) {
  Marks f;
  f.row(0, -3, 0x01, 0x00);
  f.row(1, 9999, 0x01, 0x00);
  f.check(1);
  EXPECT_EQ(f.marks.hit_count[0], 1);
}

TEST(MarkCheck, MarkedRowsEndAtTheHighestSignalThatTakesPart) {
  Marks f;
  EXPECT_EQ(marked_rows_end(f.marks, 16), 0u);
  f.row(0, 3, 0x01, 0);
  f.row(1, 9, 0x80, 0);
  f.row(2, 12, 0x00, 0);                  // takes part in no condition
  f.row(3, -1, 0x01, 0);                  // outside the history
  f.row(4, 16, 0x01, 0);                  // at sgall: outside the history
  f.row(kMarkNames, 14, 0x01, 0);         // an unnamed row is never tested
  EXPECT_EQ(marked_rows_end(f.marks, 16), 10u);
}

TEST(MarkCheck, ClearRestoresTheStartValues) {
  MarkTable t;
  t.mark_name[3] = "x";
  t.mark_row[99][9] = 7;
  t.pass_count[1] = t.hit_count[2] = t.reserved[3] = 4;
  t.clear();
  EXPECT_TRUE(t.mark_name[3].empty());
  EXPECT_EQ(t.mark_row[99][9], 0);
  EXPECT_EQ(t.pass_count[1] + t.hit_count[2] + t.reserved[3], 0);
}

}  // namespace
}  // namespace velna::testing
