// Reading a one-line set-up file word by word: blank-separated words, and words that are
// numbers, from a stream that holds only what is being read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/text/text.h"

namespace velna::setup {

class WordReader {
 public:
  // The longest word a table file holds: a longer one means the file is no table file.
  static constexpr size_t kLongestWord = 4096;
  // The first bytes of a word that are kept (a name record holds 34, a number fewer).
  static constexpr size_t kKeptBytes = 64;

  explicit WordReader(TextFile& file) : file_(file) {}
  // The next blank-separated word (its first kKeptBytes bytes); false at the end of the file,
  // or at a word longer than kLongestWord (too_long() then says so).
  bool word(std::string& out);
  // The next blank-separated word as a number: its leading sign and digits, the rest of the
  // word skipped; values beyond the 16-bit range are held at its ends. False when the word does
  // not begin with a number (the word is then used up) or no word is left.
  bool word_number(int16_t& out);
  bool too_long() const { return too_long_; }

 private:
  TextFile& file_;
  bool too_long_ = false;
  int number_digits_ = 0;  // of the last word: the digits of the number it begins with
  int16_t number_ = 0;     // and that number
};

}  // namespace velna::setup
