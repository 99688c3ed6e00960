// String, word and line routines and the token reader, at their limits.
#include <gtest/gtest.h>

#include "compiler/text/text.h"
#include "platform/encoding.h"
#include "store/store.h"

namespace velna {
namespace {

// Drives the string, word, line and token routines with inputs placed on either side of their
// length limits, mostly from tables of input and expected result. The line tests load bytes into a
// TextFile, which read_text_line copies line by line into a LineBuffer that normalize_blanks then
// rewrites in place. The token tests add a Core wired to a captured console, so the text of a
// fatal stop can be compared, and one TokenReader carries the word and its delimiter out of each
// call. The last test writes a real file and checks its raw bytes.
TEST(Strings, SameStringLimits) {
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {
      {"", "", 0},
      {"a", "a", 1},
      {"a", "b", 0},
      {"ab", "a", 0},
      {std::string(95, 'x'), std::string(95, 'x'), 1},
      {std::string(96, 'x'), std::string(96, 'x'), 0},
  };
  // Two empty strings count as different, and so do identical ones of 96 characters; 95 is the
  // longest that can match.
  for (const Case& c : cases) EXPECT_EQ(same_string(c.a, c.b), c.want) << c.a.size();
}

TEST(Strings, CopyAppendAndFriends) {
  std::string d;
  copy_string(d, std::string(200, 'a'));
  EXPECT_EQ(d.size(), 129u);
  append_string(d, std::string(200, 'b'));
  // The 129 limit applies to what each call takes from its source, not to the result, which grows
  // to 258.
  EXPECT_EQ(d, std::string(129, 'a') + std::string(129, 'b'));
  append_string(d, "");
  EXPECT_EQ(d.size(), 258u);  // nothing happens with an empty source
  EXPECT_EQ(starts_with("pin", "pinout"), 1);
  EXPECT_EQ(starts_with("", "pinout"), 0);
  EXPECT_EQ(starts_with("pin", ""), 0);
  EXPECT_EQ(starts_with("pins", "pin"), 0);
  std::string s = "!a!b";
  EXPECT_EQ(remove_chars(s, "!"), 2);
  EXPECT_EQ(s, "ab");
  // Two '!' in the text times two in the set gives 4.
  EXPECT_EQ(count_chars("!!a", "!!"), 4);  // each character counted once per equal set character
}

TEST(Words, CountNthAndIndex) {
  EXPECT_EQ(word_count("  a bb\tc \n"), 3);
  EXPECT_EQ(word_count(std::string(196, 'a')), 0);
  EXPECT_EQ(word_count(std::string(195, 'a')), 1);
  // The literal is split because a hex escape would otherwise take in the 'b'.
  EXPECT_EQ(word_count("a\x82\xa0" "b"), 2);  // bytes from 0x80 up are blanks
  std::string w;
  EXPECT_EQ(nth_word("x yy z", 2, w), 0);
  EXPECT_EQ(w, "yy");
  // Asking past the last word also clears `w`, which still held "yy".
  EXPECT_EQ(nth_word("x yy z", 4, w), -1);
  EXPECT_EQ(w, "");
  EXPECT_EQ(nth_word(std::string(94, ' ') + "ab", 1, w), -1);  // the word reaches index 95
  EXPECT_EQ(nth_word(std::string(93, ' ') + "ab", 1, w), 0);
  struct Case {
    const char* line;
    const char* word;
    int want;
  } cases[] = {{"pin", "pin", 1}, {"pins", "pin", 0}, {"a b a", "a", 3}, {"", "a", 0}, {"a", "", 0}};
  // Positions start at 1 and the last match wins, so "a b a" gives 3; 0 means no whole word
  // matched.
  for (const Case& c : cases) EXPECT_EQ(word_index(c.line, c.word), c.want) << c.line;
}

struct FileFixture : ::testing::Test {
  TextFile file;
  LineBuffer buf;
};

TEST_F(FileFixture, ReadTextLine) {
  file.open_bytes("ab\r\ncd\nlast");
  EXPECT_EQ(read_text_line(buf, file), 0);
  EXPECT_EQ(line_text(buf), "ab\n");
  EXPECT_EQ(read_text_line(buf, file), 0);
  EXPECT_EQ(read_text_line(buf, file), -1);  // a last line without line feed
  EXPECT_EQ(line_text(buf), "last");
  // "last" fills 0 to 3 and the zero sits at 4; normalize_blanks needs this line feed to find the
  // end of such a line.
  EXPECT_EQ(buf[5], '\n');  // a line feed after the zero
  file.open_bytes(std::string(300, 'x') + "\n");
  EXPECT_EQ(read_text_line(buf, file), 1);
  EXPECT_EQ(line_text(buf).size(), 196u);
}

TEST_F(FileFixture, NormalizeBlanks) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  a   b  \n", "a b \n"},
      {"a\tb\n", "a b\n"},
      {"   \n", "\n"},
      {"a\x81\xfc" "b\n", "a b\n"},
      {"last", "last \n"},  // the zero after the text is a blank before the line feed
  };
  for (const Case& c : cases) {
    file.open_bytes(c.in);
    // The result is ignored because "last" gives -1 yet still fills the buffer.
    read_text_line(buf, file);
    normalize_blanks(buf);
    EXPECT_EQ(line_text(buf), c.want) << c.in;
  }
  file.open_bytes(std::string(300, 'x'));
  read_text_line(buf, file);
  normalize_blanks(buf);
  EXPECT_EQ(line_text(buf), "");  // no line feed within 196 bytes
}

struct TokenFixture : ::testing::Test {
  Core core{1024};
  CaptureConsole out;
  QueueKeyboard keys;
  TextFile file;
  TokenReader tr;
  void SetUp() override {
    core.console = &out;
    core.keyboard = &keys;
  }
};

TEST_F(TokenFixture, BraceCommentsNestAndEndWords) {
  // The closing blank matters: a word that runs into the end of the file is fatal.
  file.open_bytes("ab{x{y}z}cd ");
  EXPECT_EQ(next_token(core, tr, file), 1);
  EXPECT_EQ(tr.token, "ab");
  // The delimiter is the brace that closes the outer comment, not the blank or letter around it.
  EXPECT_EQ(tr.delimiter, '}');
  EXPECT_EQ(next_token(core, tr, file), 1);
  EXPECT_EQ(tr.token, "cd");
}

TEST_F(TokenFixture, LoneDelimitersAndSkipToAny) {
  file.open_bytes("  !q := a;");
  // 2 reports a delimiter with no word before it, 1 a word.
  EXPECT_EQ(next_token(core, tr, file), 2);
  EXPECT_EQ(tr.delimiter, '!');
  EXPECT_EQ(next_token(core, tr, file), 1);
  EXPECT_EQ(tr.token, "q");
  EXPECT_EQ(tr.delimiter, ' ');
  // The last argument is a set of characters, so the skip stops at ':' alone.
  EXPECT_EQ(skip_to_any(core, tr, file, ":="), 1);
  EXPECT_EQ(tr.delimiter, ':');
  file.open_bytes("test_vectors");
  EXPECT_EQ(next_token(core, tr, file), 1);
  EXPECT_EQ(tr.token, "test");
  EXPECT_EQ(tr.delimiter, '_');
}

TEST_F(TokenFixture, EndOfFileAndOverlongWordsAreFatal) {
  struct Case {
    std::string text;
    bool skip;
    std::string message;
  } cases[] = {
      {"abc", false, "\n<error>文字解析中にﾌｧｲﾙ終了検知．\n"},
      {"{ never closed", false, "\n<error>文字解析中にﾌｧｲﾙ終了検知．\n"},
      {std::string(1001, 'w') + " ", false, "\n<error>文字解析不能\n"},
      {"abc", true, "\n<error>解析不能\n"},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that the comparison sees one message only.
    out.text.clear();
    file.open_bytes(c.text);
    EXPECT_THROW(c.skip ? skip_to_any(core, tr, file, ";") : next_token(core, tr, file), FatalStop);
    EXPECT_EQ(out.text, utf8_to_sjis(c.message) + "\nPUSH any key\n");
  }
  file.open_bytes(std::string(1000, 'w') + " ");
  EXPECT_EQ(next_token(core, tr, file), 1);  // exactly 1000 characters still read
}

TEST(TextOut, LineFeedsBecomeCrLf) {
  std::string path = ::testing::TempDir() + "/textout_crlf.txt";
  {
    // The writer's scope ends before the file is read back.
    TextOut out;
    ASSERT_TRUE(out.create(path));
    out.printf("a%d\nb\n\n", 1);
    EXPECT_TRUE(out.close());
  }
  TextFile in;
  ASSERT_TRUE(in.open(path));
  std::string raw;
  // Binary reading keeps the carriage returns visible; the nine bytes expected fit well within the
  // buffer.
  FILE* f = std::fopen(path.c_str(), "rb");
  char buf[64];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  raw.assign(buf, n);
  EXPECT_EQ(raw, "a1\r\nb\r\n\r\n");
}

}  // namespace
}  // namespace velna
