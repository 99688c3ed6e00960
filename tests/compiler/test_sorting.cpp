// Output sorting: terms packed in the new order, columns renumbered in every term, the
// per-output tables and names rewritten.
#include <gtest/gtest.h>

#include "compiler/sorting.h"

#include "compiler/nesting.h"
#include "table_fixture.h"

namespace velna::testing {
namespace {

TEST(SortOutputs, UsedOutputMovesFirst) {
  // y1 = y2 ; y2 = a ;   columns a y1 y2
  TableFixture f;
  f.build({"a"}, {}, {"y1", "y2"}, {{0, {"xx1"}}, {3, {"1xx"}}});
  compute_nest_levels(f.core, f.design);
  f.out.text.clear();
  sort_outputs(f.core, f.design);
  EXPECT_EQ(f.out.text, "\noutput sorting no.1 - level. 1 0\noutput sorting no.2 - level. 1 0\n");
  EXPECT_EQ(read_name(f.core, kUoutNames, 0), "y2");
  EXPECT_EQ(read_name(f.core, kUoutNames, 1), "y1");
  EXPECT_EQ(read_u32(f.core, kFirstFuseBit, 0), 0u);
  EXPECT_EQ(read_u32(f.core, kFirstFuseBit, 1), 6u);
  EXPECT_EQ(read_word(f.core, kOutputKind, 0), 3);
  EXPECT_EQ(read_word(f.core, kOutputKind, 1), 0);
  EXPECT_EQ(f.cells(0, 0), "1xx");
  EXPECT_EQ(f.cells(1, 0), "x1x");  // y1 now uses combinational output 0
}

TEST(SortOutputs, EqualLevelsKeepTheirOrder) {
  // A registered output first (base 10 bits in), then u0 u1 u2 with levels 1 0 1 and 2, 1 and 3
  // terms: the new order is u0 u2 u1. Columns: a q u0 u1 u2 (W 5).
  TableFixture f;
  f.build({"a"}, {"q"}, {"u0", "u1", "u2"},
          {{1, {"xx1xx"}},
           {0, {"1xxxx", "0xxxx"}},
           {3, {"x1x0x"}},
           {0, {"d1xxx", "xxxx1", "x0xxx"}}});
  write_word(f.core, kNestLevel, 0, 1);
  write_word(f.core, kNestLevel, 2, 1);
  f.design.max_nest_level = 1;
  sort_outputs(f.core, f.design);
  EXPECT_EQ(read_name(f.core, kUoutNames, 0), "u0");
  EXPECT_EQ(read_name(f.core, kUoutNames, 1), "u2");
  EXPECT_EQ(read_name(f.core, kUoutNames, 2), "u1");
  const uint32_t expected_first[] = {10, 30, 60};
  const uint16_t expected_terms[] = {2, 3, 1}, expected_kind[] = {0, 0, 3};
  for (uint32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(read_u32(f.core, kFirstFuseBit, 1 + m), expected_first[m]) << m;
    EXPECT_EQ(read_word(f.core, kTermCount, 1 + m), expected_terms[m]) << m;
    EXPECT_EQ(read_word(f.core, kOutputKind, 1 + m), expected_kind[m]) << m;
  }
  // Column moves: old u0 u1 u2 (columns 2 3 4) are now columns 2 4 3.
  EXPECT_EQ(f.cells(0, 0), "xx1xx");  // q := u0 ; still column 2
  EXPECT_EQ(f.cells(1, 0), "1xxxx");
  EXPECT_EQ(f.cells(1, 1), "0xxxx");
  EXPECT_EQ(f.cells(2, 0), "d1xxx");
  EXPECT_EQ(f.cells(2, 1), "xxx1x");
  EXPECT_EQ(f.cells(2, 2), "x0xxx");
  EXPECT_EQ(f.cells(3, 0), "x1xx0");
  EXPECT_EQ(read_word(f.core, kNestLevel, 1), 0);  // table 18 keeps the old numbering
}

TEST(SortOutputs, RegisteredTermFollowsTheColumn) {
  // q := y2 ; y1 = y2 ; y2 = a ;   columns a q y1 y2
  TableFixture f;
  f.build({"a"}, {"q"}, {"y1", "y2"}, {{2, {"xxx0"}}, {0, {"xxx1"}}, {0, {"1xxx"}}});
  compute_nest_levels(f.core, f.design);
  sort_outputs(f.core, f.design);
  EXPECT_EQ(f.cells(0, 0), "xx0x");
  EXPECT_EQ(f.cells(1, 0), "1xxx");
  EXPECT_EQ(f.cells(2, 0), "xx1x");
}

TEST(SortOutputs, LevelZeroChangesNothing) {
  TableFixture f;
  f.build({"a"}, {}, {"y1", "y2"}, {{0, {"1xx"}}, {0, {"0xx"}}});
  const auto before = f.table_bytes(kFuseMap);
  sort_outputs(f.core, f.design);
  EXPECT_EQ(f.out.text, "\n");
  EXPECT_EQ(f.table_bytes(kFuseMap), before);
  EXPECT_EQ(read_name(f.core, kUoutNames, 0), "y1");
}

TEST(SortOutputs, TermPastTheMapRequestsRestart) {
  TableFixture f(1);
  f.build({"a"}, {}, {"y1", "y2"}, {{0, {"xx1"}}, {0, {"1xx"}}});
  write_u32(f.core, kFirstFuseBit, 1, 8190);
  write_word(f.core, kNestLevel, 1, 1);
  f.design.max_nest_level = 1;
  sort_outputs(f.core, f.design);
  EXPECT_EQ(f.core.compile_restart, 1);
  EXPECT_EQ(f.out.text.rfind("\noutput sorting no.1 - level. 1" + SJ("\n<error> ﾋｭ-ｽﾞﾊﾟﾀ-ﾝが容量をこえました\n") +
                                 "@@ 1 @@\n", 0),
            0u);
  EXPECT_EQ(f.out.text.find("no.2"), std::string::npos);
}

}  // namespace
}  // namespace velna::testing
