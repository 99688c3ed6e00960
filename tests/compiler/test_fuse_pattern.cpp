// The fuse section of the documentation file and the fuse pattern file.
#include <gtest/gtest.h>

#include "compiler/fuse_pattern.h"

#include <filesystem>

#include "table_fixture.h"

namespace velna::testing {
namespace {

// Inputs a b, q := a & b ; y = !a # q ;   columns a b q y
void build_q_y(TableFixture& f) {
  f.build({"a", "b"}, {"q"}, {"y"}, {{1, {"11xx"}}, {0, {"0xxx", "xx1x"}}});
}

TEST(FusePattern, FuseFileOfTheQYDesign) {
  TableFixture f;
  build_q_y(f);
  f.name_files("fp_qy");
  write_fuse_pattern(f.core, f.design);
  EXPECT_EQ(file_bytes(f.design.fz_file_name),
            crlf("fuse_pattern\n\ninput (a,b)\n\nlatch (q)\n\nout   (y)\n\n@[11xx] ;\n*[0xxx] ;\n+[xx1x] ;\nend\n\n"));
  EXPECT_EQ(f.design.fuse_bits_used, 23u);  // complement bit of the last column of term 2
  EXPECT_EQ(f.out.text, "");
  // The cell codes of the last term stay in the scratch.
  EXPECT_EQ(f.table_bytes(kSimWork)[2], 1);
  EXPECT_EQ(f.table_bytes(kSimWork)[0], 0);
}

TEST(FusePattern, DocumentationSectionOfTheQYDesign) {
  TableFixture f;
  build_q_y(f);
  f.name_files("fp_qy_txt");
  {
    TextOut pre;
    ASSERT_TRUE(pre.create(f.design.txt_file_name));
    pre.write("records\n");
    pre.close();
  }
  write_fuse_pattern(f.core, f.design);
  const std::string expected =
      "records\n\n\n" + SJ("入力数       =   2\n同期出力数   =   1\n非同期出力数 =   1\n要素数       =   4\n") +
      "\n$[A] 8   \n\n"
      "<q>\n           abqy\n           ....\n @ 0   0   11xx\n\n$[B] 1   [C] 8   \n\n"
      "<y>\n           abqy\n           ....\n * 1   0   0xxx\n + 1   1   xx1x\n\n$[B] 2   [C] 16  \n\n";
  EXPECT_EQ(file_bytes(f.design.txt_file_name), crlf(expected));
}

TEST(FusePattern, KindMarksEmptyOutputsAndNoCombinationalList) {
  // #!q with one term, @r with none, and no combinational outputs.
  TableFixture f;
  f.build({"a"}, {"q", "r"}, {}, {{2, {"0dx"}}, {1, {}}});
  f.name_files("fp_marks");
  write_fuse_pattern(f.core, f.design);
  EXPECT_EQ(file_bytes(f.design.fz_file_name),
            crlf("fuse_pattern\n\ninput (a)\n\nlatch (q,r)\n\n#[0dx] ;\n@end\n\n"));
  const std::string txt = file_bytes(f.design.txt_file_name);
  EXPECT_NE(txt.find(crlf(" # 0   0   0dx\n")), std::string::npos);
  EXPECT_NE(txt.find(crlf("<r>\n           aqr\n           ...\n\n$[B] 0   [C] 0   \n\n")), std::string::npos);
}

TEST(FusePattern, NameGridRows) {
  // A 34-character name gives 35 rows, the last all dots; bytes from 0x80 up and "/" show as ".".
  const std::string long_name = "abcdefghijklmnopqrstuvwxyzABCDEFGH";
  ASSERT_EQ(long_name.size(), 34u);
  TableFixture f;
  f.build({long_name, "p/\x8a" "z"}, {}, {"y"}, {{0, {"1xx"}}});
  f.name_files("fp_grid");
  write_fuse_pattern(f.core, f.design);
  const std::string txt = file_bytes(f.design.txt_file_name);
  const size_t head = txt.find("<y>\r\n");
  ASSERT_NE(head, std::string::npos);
  std::istringstream rows(txt.substr(head + 5));
  std::vector<std::string> grid;
  std::string line;
  while (std::getline(rows, line) && line.rfind("           ", 0) == 0) grid.push_back(line);
  ASSERT_EQ(grid.size(), 35u);
  EXPECT_EQ(grid[0], "           apy\r");
  EXPECT_EQ(grid[1], "           b..\r");
  EXPECT_EQ(grid[3], "           dz.\r");
  EXPECT_EQ(grid[33], "           H..\r");
  EXPECT_EQ(grid[34], "           ...\r");
}

TEST(FusePattern, TermPastTheMapStopsAfterTheCell) {
  TableFixture f(1);
  f.build({"a", "b"}, {}, {"y"}, {{0, {"1xx"}}});
  write_u32(f.core, kFirstFuseBit, 0, 8190);  // complement bit of column 0 is 8193
  f.name_files("fp_restart");
  write_fuse_pattern(f.core, f.design);
  EXPECT_EQ(f.core.compile_restart, 1);
  EXPECT_FALSE(std::filesystem::exists(f.design.fz_file_name));
  const std::string txt = file_bytes(f.design.txt_file_name);
  EXPECT_EQ(txt.substr(txt.size() - 12), " * 0   0   x");  // bit 8190 is clear
  EXPECT_EQ(f.out.text.rfind(SJ("\n<error> ﾋｭ-ｽﾞﾊﾟﾀ-ﾝが容量をこえました\n") + "@@ 1 @@\n", 0), 0u);
}

TEST(FusePattern, UnwritableFileIsFatal) {
  TableFixture f;
  build_q_y(f);
  f.design.txt_file_name = ::testing::TempDir() + "no/such/dir/x.txt";
  EXPECT_THROW(write_fuse_pattern(f.core, f.design), FatalStop);
  EXPECT_EQ(f.out.text, "write open err !!\n\nPUSH any key\n");
}

}  // namespace
}  // namespace velna::testing
