// Converts between the program's Shift-JIS bytes and UTF-8 (or the locale's encoding) with iconv.
#include "platform/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>

namespace velna {
namespace {

// Converts `in` with iconv from `from` to `to`. An invalid or unconvertible input sequence
// skips one byte (for UTF-8 the whole character) and emits `replacement`; without a
// replacement it fails the conversion (nothing). A pair iconv cannot convert gives `in` as it is.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   std::optional<std::string_view> replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[1024];
  bool ok = true;
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (!replacement) {
        ok = false;
        break;
      }
      // EILSEQ or EINVAL: skip the offending byte (for UTF-8 the whole character).
      size_t skip = 1;
      if (std::strcmp(from, "UTF-8") == 0) {
        unsigned char c = static_cast<unsigned char>(*src);
        skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (skip > src_left) skip = src_left;
      }
      src += skip;
      src_left -= skip;
      out.append(*replacement);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (ok) {  // ends a shift state, for encodings that have one
    char* dst = buf;
    size_t dst_left = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

bool all_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string utf8_to_sjis(std::string_view utf8) {
  if (all_ascii(utf8)) return std::string(utf8);
  return *convert("CP932", "UTF-8", utf8, "?");
}

std::string sjis_to_utf8(std::string_view sjis) {
  if (all_ascii(sjis)) return std::string(sjis);
  return *convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD");
}

namespace {

// The locale's encoding (UTF-8 for a plain ASCII locale).
const std::string& locale_codeset() {
  static const std::string codeset = [] {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_CTYPE, "");
    std::string cs = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    if (cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII") cs = "UTF-8";
    return cs;
  }();
  return codeset;
}

}  // namespace

std::string sjis_to_locale(std::string_view sjis) {
  if (all_ascii(sjis)) return std::string(sjis);
  const std::string& codeset = locale_codeset();
  if (codeset == "UTF-8") return sjis_to_utf8(sjis);
  return *convert(codeset.c_str(), "CP932", sjis, "?");
}

std::string sjis_file_name(std::string_view sjis) {
  if (all_ascii(sjis)) return std::string(sjis);
  return convert(locale_codeset().c_str(), "CP932", sjis, std::nullopt).value_or(std::string(sjis));
}

std::string_view sjis_cut(std::string_view sjis, size_t max_bytes) {
  size_t keep = 0;
  while (keep < sjis.size()) {
    const size_t step = sjis_lead_byte(static_cast<unsigned char>(sjis[keep])) ? 2 : 1;
    if (keep + step > max_bytes) break;
    keep += step;
  }
  return sjis.substr(0, std::min(keep, sjis.size()));
}

}  // namespace velna
