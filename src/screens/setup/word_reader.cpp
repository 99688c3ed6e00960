// Word and number reading over a set-up file's text.
#include "screens/setup/word_reader.h"

#include <algorithm>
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

bool WordReader::word_number(int16_t& out) {
  skip_blanks();
  size_t p = pos_;
  const bool negative = p < text_.size() && text_[p] == '-';
  if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
  long value = 0;
  int digits = 0;
  for (; p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p])); ++p, ++digits)
    value = std::min<long>(value * 10 + (text_[p] - '0'), 1L << 20);
  if (digits == 0) return false;
  std::string rest;
  word(rest);
  out = static_cast<int16_t>(std::clamp<long>(negative ? -value : value, INT16_MIN, INT16_MAX));
  return true;
}

}  // namespace velna::setup
