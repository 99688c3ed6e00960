// Reading a one-line set-up file the way formatted input reads it: blank-separated words and
// numbers with a field width.
#pragma once
#include <cstddef>
#include <string>

namespace velna::setup {

class WordReader {
 public:
  explicit WordReader(std::string text) : text_(std::move(text)) {}
  // The next blank-separated word; false at the end of the text.
  bool word(std::string& out);
  // A decimal number of at most `width` characters (sign included) after blanks; false, with
  // nothing but the blanks consumed, when no digit comes (every later read then fails too).
  bool number(int width, int& out);

 private:
  void skip_blanks();
  std::string text_;
  size_t pos_ = 0;
};

}  // namespace velna::setup
