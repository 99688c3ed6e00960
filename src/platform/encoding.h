// Shift-JIS is the program's own text encoding: every string the program shows or writes
// is Shift-JIS bytes. Source literals are UTF-8 and are converted once (CP932), through SJ().
#pragma once
#include <string>
#include <string_view>

namespace velna {

// UTF-8 text to Shift-JIS (CP932) bytes; characters CP932 lacks become "?".
std::string utf8_to_sjis(std::string_view utf8);
// Shift-JIS (CP932) bytes to UTF-8; bytes that are not valid Shift-JIS become U+FFFD.
std::string sjis_to_utf8(std::string_view sjis);
// Shift-JIS bytes to the encoding of the current locale (UTF-8 when the locale is plain ASCII).
std::string sjis_to_locale(std::string_view sjis);

// A file name typed on a screen (Shift-JIS) as the file system spells it: in the locale's
// encoding (UTF-8 when the locale is plain ASCII); bytes that are not Shift-JIS, or that the
// locale cannot spell, stay as they are.
std::string sjis_file_name(std::string_view sjis);

// True when byte c starts a two-byte Shift-JIS character.
constexpr bool sjis_lead_byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The longest start of `sjis` of at most max_bytes bytes that does not end inside a two-byte
// character.
std::string_view sjis_cut(std::string_view sjis, size_t max_bytes);

}  // namespace velna

// A UTF-8 literal as Shift-JIS, converted once per call site.
#define SJ(utf8_literal)                                                       \
  ([]() -> const std::string& {                                                \
    static const std::string converted = ::velna::utf8_to_sjis(utf8_literal); \
    return converted;                                                          \
  }())
