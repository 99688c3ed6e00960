// Nesting levels of combinational outputs: chains, longest paths, loops and the fuse-map limit.
#include <gtest/gtest.h>

#include "compiler/nesting.h"

#include "table_fixture.h"

namespace velna::testing {
namespace {

std::vector<uint16_t> levels(TableFixture& f) {
  std::vector<uint16_t> v;
  for (uint32_t u = 0; u < f.design.uout_count; ++u) v.push_back(read_word(f.core, kNestLevel, u));
  return v;
}

TEST(NestLevels, NoCombinationalOutput) {
  TableFixture f;
  f.build({"a"}, {"q"}, {}, {{1, {"1x"}}});
  compute_nest_levels(f.core, f.design);
  EXPECT_EQ(f.out.text, "output nesting level.\nnest level.0\n");
  EXPECT_EQ(f.design.max_nest_level, 0);
}

TEST(NestLevels, ChainGivesDecreasingLevels) {
  // y1 = a ; y2 = y1 ; y3 = y2 ;   columns a y1 y2 y3
  TableFixture f;
  f.build({"a"}, {}, {"y1", "y2", "y3"}, {{0, {"1xxx"}}, {0, {"x1xx"}}, {0, {"xx1x"}}});
  compute_nest_levels(f.core, f.design);
  EXPECT_EQ(f.out.text, "output nesting level.2>1>0>\nnest level.2\n");
  EXPECT_EQ(levels(f), (std::vector<uint16_t>{2, 1, 0}));
  EXPECT_EQ(f.design.max_nest_level, 2);
}

TEST(NestLevels, LongestChainWinsAndComplementCounts) {
  // u feeds p (level 0) and q (level 3 through r1 r2 r3); q uses u complemented.
  // columns: a u p q r1 r2 r3
  TableFixture f;
  f.build({"a"}, {}, {"u", "p", "q", "r1", "r2", "r3"},
          {{0, {"1xxxxxx"}}, {0, {"x1xxxxx"}}, {0, {"xxxxxxx", "x0xxxxx"}},
           {0, {"xxx1xxx"}}, {0, {"xxxx1xx"}}, {0, {"xxxxxdx"}}});
  compute_nest_levels(f.core, f.design);
  EXPECT_EQ(levels(f), (std::vector<uint16_t>{4, 0, 3, 2, 1, 0}));
  EXPECT_EQ(f.out.text, "output nesting level.4>0>3>2>1>0>\nnest level.4\n");
}

TEST(NestLevels, RegisteredUseDoesNotRaise) {
  // q := y ; y = a ;   columns a q y
  TableFixture f;
  f.build({"a"}, {"q"}, {"y"}, {{1, {"xx1"}}, {0, {"1xx"}}});
  compute_nest_levels(f.core, f.design);
  EXPECT_EQ(levels(f), (std::vector<uint16_t>{0}));
  EXPECT_EQ(f.out.text, "output nesting level.0>\nnest level.0\n");
}

TEST(NestLevels, LoopIsFatal) {
  // y = y # a ;   and a two-output loop
  for (int two : {0, 1}) {
    TableFixture f;
    if (two)
      f.build({"a"}, {}, {"y", "z"}, {{0, {"1xx", "xx1"}}, {0, {"x0x"}}});
    else
      f.build({"a"}, {}, {"y"}, {{0, {"x1", "1x"}}});
    EXPECT_THROW(compute_nest_levels(f.core, f.design), FatalStop);
    EXPECT_EQ(f.out.text, "output nesting level." + SJ("\n<error>組み合わせ段数解析不能\n") + "\nPUSH any key\n");
    EXPECT_EQ(f.core.table_handle[kFuseMap], 0);
  }
}

TEST(NestLevels, TermPastTheMapRequestsRestart) {
  // The last term of y2 ends beyond BITMAPRANGE (8192 with 1 KB).
  TableFixture f(1);
  f.build({"a"}, {}, {"y1", "y2"}, {{0, {"xx1"}}, {0, {"1xx"}}});
  write_u32(f.core, kFirstFuseBit, 1, 8190);
  compute_nest_levels(f.core, f.design);
  EXPECT_EQ(f.core.compile_restart, 1);
  EXPECT_EQ(f.core.cap.bitmap_kb, 2);
  const std::string msg = SJ("\n<error> ﾋｭ-ｽﾞﾊﾟﾀ-ﾝが容量をこえました\n") + "@@ 1 @@\n";
  ASSERT_EQ(f.out.text.rfind("output nesting level." + msg, 0), 0u);
  EXPECT_NE(f.out.text.find("BITMAPRANGE 16384 bit\n"), std::string::npos);
  EXPECT_EQ(f.out.text.find("nest level."), std::string::npos);
}

}  // namespace
}  // namespace velna::testing
