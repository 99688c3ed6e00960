// Reading a one-line set-up file word by word: blank-separated words, and words that are
// numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace velna::setup {

class WordReader {
 public:
  explicit WordReader(std::string text) : text_(std::move(text)) {}
  // The next blank-separated word; false at the end of the text.
  bool word(std::string& out);
  // The next blank-separated word as a number: its leading sign and digits, the rest of the
  // word skipped; values beyond the 16-bit range are held at its ends. False, with nothing but
  // the blanks consumed, when the word does not begin with a number (or no word is left).
  bool word_number(int16_t& out);

 private:
  void skip_blanks();
  std::string text_;
  size_t pos_ = 0;
};

}  // namespace velna::setup
