// Word and number reading over a set-up file's stream.
#include "screens/setup/word_reader.h"

#include <algorithm>
#include <cctype>

namespace velna::setup {

namespace {
bool blank(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

bool WordReader::word(std::string& out) {
  out.clear();
  number_digits_ = 0;
  if (too_long_) return false;
  int c = file_.get();
  while (c != EOF && blank(c)) c = file_.get();
  if (c == EOF) return false;
  // The number the word begins with, read as the word goes by: a sign, then its digits.
  bool negative = false, in_number = true;
  long value = 0;
  size_t length = 0;
  for (; c != EOF && !blank(c); c = file_.get()) {
    if (++length > kLongestWord) {
      too_long_ = true;
      return false;
    }
    if (out.size() < kKeptBytes) out.push_back(static_cast<char>(c));
    if (!in_number) continue;
    if (length == 1 && (c == '-' || c == '+')) {
      negative = c == '-';
    } else if (std::isdigit(c)) {
      value = std::min<long>(value * 10 + (c - '0'), 1L << 20);
      ++number_digits_;
    } else {
      in_number = false;
    }
  }
  number_ = static_cast<int16_t>(std::clamp<long>(negative ? -value : value, INT16_MIN, INT16_MAX));
  return true;
}

bool WordReader::word_number(int16_t& out) {
  std::string w;
  if (!word(w) || number_digits_ == 0) return false;
  out = number_;
  return true;
}

}  // namespace velna::setup
