// Formatted-input style word and number reading over a file's text.
#include "screens/setup/word_reader.h"

#include <cctype>

namespace velna::setup {

void WordReader::skip_blanks() {
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

bool WordReader::word(std::string& out) {
  skip_blanks();
  if (pos_ >= text_.size()) return false;
  size_t start = pos_;
  while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  out.assign(text_, start, pos_ - start);
  return true;
}

bool WordReader::number(int width, int& out) {
  skip_blanks();
  size_t p = pos_;
  bool negative = false;
  int used = 0;
  if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) {
    negative = text_[p] == '-';
    ++p;
    ++used;
  }
  long value = 0;
  int digits = 0;
  while (used < width && p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
    value = value * 10 + (text_[p] - '0');
    ++p;
    ++used;
    ++digits;
  }
  if (digits == 0) return false;
  pos_ = p;
  out = static_cast<int>(negative ? -value : value);
  return true;
}

}  // namespace velna::setup
