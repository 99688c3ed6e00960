// Pin declarations, output names and the merged signal lists, through whole compiles.
#include <gtest/gtest.h>

#include "compile_support.h"

namespace velna::testing {
namespace {

std::vector<std::string> names(Core& core, int table, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(read_name(core, table, static_cast<uint32_t>(i)));
  return v;
}

TEST(Signals, InputsFollowPinOrderAndRepeatedPinsMerge) {
  CompileRun r;
  r.file("d.abl",
         "c pin 1 ;\nq pin 2 ;\na pin 3 ;\nc pin 4 ;\nb pin 5 ;\n"
         "equations\nq := b & a & c ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.pin_count, 4);
  EXPECT_EQ(r.design.term_width, 4);
  EXPECT_EQ(names(r.core, kInputNames, 3), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(names(r.core, kSoutNames, 1), (std::vector<std::string>{"q"}));
  EXPECT_EQ(names(r.core, kPinNames, 4), (std::vector<std::string>{"c", "q", "a", "b"}));
}

TEST(Signals, KeywordPrefixesAndOperatorSpacing) {
  // "pinout" declares the word before it; "!q" records q; "r:=" (no blank) records nothing;
  // "endstate" ends every character pass, so neither z's pin nor its equation is seen.
  CompileRun r;
  r.file("d.abl",
         "a pinout\nq pin\nr pin\nequations\n!q := a ;\nr:= a ;\nend\n");
  ASSERT_EQ(r.run({"d.abl"}), 0) << r.out.text;
  EXPECT_EQ(r.design.sout_count, 1);
  EXPECT_EQ(read_name(r.core, kSoutNames, 0), "q");
  EXPECT_EQ(read_word(r.core, kOutputKind, 0), 2);
  EXPECT_EQ(r.design.input_count, 2);  // a and r: r has no recognised equation

  CompileRun e;
  e.file("d.abl", "a pin\nendstate\nz pin\nequations\nz = a ;\nend\n");
  EXPECT_EQ(e.run({"d.abl"}), 0) << e.out.text;
  EXPECT_EQ(e.design.pin_count, 1);
  EXPECT_EQ(e.design.uout_count, 0);
}

struct ErrorCase {
  const char* design;
  const char* message;  // UTF-8, the whole tail of the console from the message on
};

TEST(Signals, RejectionsEndInFatalStop) {
  const std::string long_name(35, 'n');
  const ErrorCase cases[] = {
      {"a pin\nq pin\nequations\nq := a ;\nq := !a ;\nend\n",
       "\n<error> q ラッチ信号名が重複しています\n"},
      {"a pin\nq pin\nequations\nq := a ;\nq = !a ;\nend\n",
       "\n<error> q ラッチ信号名と出力信号名が重複しています\n"},
      {"a pin\ny pin\nequations\ny = a ;\ny = !a ;\nend\n",
       "\n<error> y 出力信号名が重複しています\n"},
      {"a pin\nequations\ny = a ;\nend\n", "\n\n<error> y はピン定義がありません\n\n"},
      {"a pin\nequations\nq := a ;\nend\n", "\n\n<error> q はピン定義がありません\n\n"},
  };
  for (const ErrorCase& c : cases) {
    CompileRun r;
    r.file("d.abl", c.design);
    EXPECT_EQ(r.run({"d.abl"}), 1) << c.design;
    std::string tail = utf8_to_sjis(std::string(c.message) + "\nPUSH any key\n");
    ASSERT_GE(r.out.text.size(), tail.size());
    EXPECT_EQ(r.out.text.substr(r.out.text.size() - tail.size()), tail) << c.design;
  }
  CompileRun r;
  r.file("d.abl", "a pin\n" + long_name + " pin\nequations\nend\n");
  EXPECT_EQ(r.run({"d.abl"}), 1);
  EXPECT_TRUE(r.console_has("\n<error> " + long_name + " 信号名が34文字を越えています\n\nPUSH any key\n"));
  CompileRun ok;  // 34 characters still fit a record
  ok.file("d.abl", "a pin\n" + long_name.substr(1) + " pin\nequations\n" + long_name.substr(1) +
                       " = a ;\nend\n");
  EXPECT_EQ(ok.run({"d.abl"}), 0) << ok.out.text;
  EXPECT_EQ(read_name(ok.core, kUoutNames, 0), long_name.substr(1));
}

TEST(Signals, NamesBeyond160CharactersAreRefusedNotCut) {
  // The scanner starts a word of more than 160 characters again from empty; what is left of it
  // (20 characters here, "a" at the end of the literal) must not pass for a name.
  const std::string over = std::string(161, 'n') + std::string(20, 'z');
  struct Case {
    std::string design;
    std::string message;
  } cases[] = {
      {"a pin\n" + over + " pin\nequations\nend\n", "\n<error> " + over.substr(161) + " 信号名が34文字を越えています\n"},
      {"a pin\n" + std::string(161, 'n') + " pin\nequations\nend\n", "\n<error>  信号名が34文字を越えています\n"},
      {"a pin\ny pin\nequations\n" + over + " = a ;\nend\n", "\n<error> " + over.substr(161) + " 信号名が34文字を越えています\n"},
      {"a pin\ny pin\nequations\ny = " + std::string(161, 'n') + "a ;\nend\n", "\n\n<error> a はピン定義がありません\n\n"},
  };
  for (const Case& c : cases) {
    CompileRun r;
    r.file("d.abl", c.design);
    EXPECT_EQ(r.run({"d.abl"}), 1) << c.message;
    EXPECT_TRUE(r.console_has(c.message + "\nPUSH any key\n")) << c.message << r.out.text.substr(r.out.text.size() - 80);
  }
}

}  // namespace
}  // namespace velna::testing
