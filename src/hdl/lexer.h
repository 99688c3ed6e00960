// Splits ABEL-HDL text into tokens: names, keywords (any case), numbers in ^b ^o ^d ^h, strings,
// the special values .X. .C. and the like, directives (@DCSET), and operators, which need no
// blanks around them. Comments ("..." to the next quote or the line end, // to the line end) and
// blanks are dropped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hdl/model.h"

namespace velna::hdl {

enum class Tok : uint8_t { end, name, keyword, number, string, special, directive, punct };

struct Token {
  Tok kind = Tok::end;
  std::string text;    // a name as written; a keyword, special value or directive in upper case
  int64_t number = 0;  // a number's value
  Pos pos;
};

// The whole text as tokens, ending with one Tok::end; throws Diagnostic.
std::vector<Token> tokenize(std::string_view text);

// True for the words the reader takes as keywords, in upper case.
bool is_keyword(std::string_view upper);

}  // namespace velna::hdl
