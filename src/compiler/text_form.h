// Forming text in place: small routines that write at a pointer into a buffer the caller has
// made large enough and return the end. Numbers come from a digit loop (as printf's "%d" with a
// width gives them), fixed text and names are bulk copies, padding is one memset, and line ends
// are written as CR LF directly, so that no second pass over the bytes is needed.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/text/text.h"

namespace velna {

// Pieces of a file formed in place in its output buffer: begin gives room for n bytes, end keeps
// what was written there up to p.
class Lines {
 public:
  explicit Lines(TextOut& f) : f_(f) {}
  char* begin(size_t n) { return start_ = f_.room(n); }
  void end(char* p) { f_.commit(static_cast<size_t>(p - start_)); }

 private:
  TextOut& f_;
  char* start_ = nullptr;
};

// Copies s.
inline char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A line end: CR LF.
inline char* crlf(char* p) {
  p[0] = '\r';
  p[1] = '\n';
  return p + 2;
}

// n blanks.
inline char* put_blanks(char* p, size_t n) {
  std::memset(p, ' ', n);
  return p + n;
}

// v as printf's "%*d" (left false) or "%-*d" (left true) gives it with this width: at least
// `width` characters, blanks before or after. Writes at most max(width, 11) bytes.
inline char* put_int(char* p, int32_t v, int width, bool left) {
  char digits[12];
  int n = 0;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do digits[n++] = static_cast<char>('0' + u % 10);
  while ((u /= 10) != 0);
  if (v < 0) digits[n++] = '-';
  const size_t pad = width > n ? static_cast<size_t>(width - n) : 0;
  if (!left) p = put_blanks(p, pad);
  while (n > 0) *p++ = digits[--n];
  if (left) p = put_blanks(p, pad);
  return p;
}

// s as printf's "%-*s" gives it with this width: s, then blanks up to `width` characters.
inline char* put_left(char* p, std::string_view s, size_t width) {
  p = put(p, s);
  return s.size() < width ? put_blanks(p, width - s.size()) : p;
}

}  // namespace velna
