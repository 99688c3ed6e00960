// Shift-JIS text cut to a number of bytes: never inside a two-byte character.
#include <gtest/gtest.h>

#include "platform/encoding.h"

namespace velna {
namespace {

TEST(SjisCut, NeverEndsInsideATwoByteCharacter) {
  const std::string kanji = "\x8a\xbf";  // one two-byte character
  const std::string kana = "\xb1";       // a half-width katakana: one byte
  struct Case {
    std::string text;
    size_t max;
    std::string want;
  } cases[] = {
      {"abcdef", 4, "abcd"},
      {"ab", 10, "ab"},
      {"ab", 0, ""},
      {"a" + kanji + "b", 2, "a"},  // the character would end past the cut
      {"a" + kanji + "b", 3, "a" + kanji},
      {kana + kana + kanji, 3, kana + kana},
      {kanji + kanji, 4, kanji + kanji},
      {"a\x8a", 5, "a\x8a"},  // a lead byte at the end stays: the cut is what ends early
  };
  for (const Case& c : cases) EXPECT_EQ(sjis_cut(c.text, c.max), c.want) << c.text << " " << c.max;
}

}  // namespace
}  // namespace velna
