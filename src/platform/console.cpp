// Formatted console output and the standard-output console.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/encoding.h"
#include "platform/keyboard.h"

namespace velna {

void Console::vprintf(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // The first vsnprintf uses up the list it is given, and a long text needs a second pass, so the
  // first one works on a copy.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  // n leaves out the closing zero: 511 characters still fit in the buffer, while 512 take the
  // second pass with n + 1 bytes.
  if (static_cast<size_t>(n) < sizeof small) {
    write(std::string_view(small, static_cast<size_t>(n)));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  write(std::string_view(big.data(), static_cast<size_t>(n)));
}

void Console::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void Console::text_at(int column, int row, int colour, std::string_view sjis) {
  gotoxy(column, row);
  set_color(colour);
  write(sjis);
}

std::string Console::read_word(Keyboard& kb, size_t max_chars) {
  std::string word;
  for (;;) {
    int k = read_key(kb);
    // 0 announces an extended key; its second code is read and dropped, or it would be taken for a
    // typed character.
    if (k == 0) {
      read_key(kb);
      continue;
    }
    // Blanks before the word are skipped and one after it ends it. Enter also ends an empty word,
    // so the result can be empty.
    if (k == '\r' || k == '\n' || k == ' ' || k == '\t') {
      if (word.empty() && k == ' ') continue;
      if (!word.empty() || k == '\r' || k == '\n') break;
      continue;
    }
    if (k == 8) {  // backspace
      if (!word.empty()) {
        word.pop_back();
        write("\b \b");
      }
      continue;
    }
    if (k < 0x20) continue;
    // Characters beyond the limit are dropped without an echo, which keeps the display equal to
    // the word.
    if (word.size() < max_chars) {
      word.push_back(static_cast<char>(k));
      write(std::string_view(&word.back(), 1));
    }
  }
  return word;
}

long Console::read_number(Keyboard& kb, long fallback) {
  std::string w = read_word(kb, 40);
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  // No digits were converted, as with an empty word or "abc". "12ab" gives 12.
  if (end == w.c_str()) return fallback;
  return v;
}

StdoutConsole::StdoutConsole() {
  const char* mode = std::getenv("VELNA_CONSOLE");
  // An unset variable or another value selects conversion to the locale.
  raw_sjis_ = mode && std::strcmp(mode, "sjis") == 0;
}

void StdoutConsole::write(std::string_view sjis) {
  if (raw_sjis_) {
    std::fwrite(sjis.data(), 1, sjis.size(), stdout);
    return;
  }
  std::string text = pending_;
  pending_.clear();
  text.append(sjis);
  // Keep a trailing lead byte until its trail byte comes with the next write.
  size_t i = 0;
  // Walks from the start because a trail byte can have the value of a lead byte or an ASCII
  // character; looking at the last byte alone would not tell whether a character is cut.
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (sjis_lead_byte(c)) {
      if (i + 1 >= text.size()) {
        pending_ = text.substr(i);
        text.resize(i);
        break;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  std::string out = sjis_to_locale(text);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void StdoutConsole::flush() { std::fflush(stdout); }

}  // namespace velna
