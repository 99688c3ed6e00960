// The LaTeX layout settings: start-up defaults, the one check every new value goes through (the
// menu, settings files and the command line), and the settings file.
#include "export/tex_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velna {

namespace {

// One less than the ten bytes of the fields, so that the last byte stays NUL.
constexpr size_t kTextMax = 9;             // characters items 7 and 8 hold
constexpr int16_t kSizeMax = INT16_MAX;    // items 1 to 6 are 16-bit fields
constexpr size_t kSettingsFileMax = 65536;  // a settings file is a few lines

// Gives the 16-bit field behind keys '1' to '6', and null for the other keys, which is how callers
// tell number items from the rest. The return type follows the constness of the settings, so one
// table serves both the setter and tex_item_value.
template <typename Settings>
auto number_field(Settings& t, char key) -> decltype(&t.tex_page_vectors) {
  switch (key) {
    case '1': return &t.tex_page_vectors;
    case '2': return &t.tex_page_signals;
    case '3': return &t.tex_name_width;
    case '4': return &t.tex_vector_width;
    case '5': return &t.tex_signal_height;
    case '6': return &t.tex_scale_height;
    default: return nullptr;
  }
}

// The length is bounded by the array, so a field without a NUL is read to its tenth byte and no
// further.
std::string_view text_field(const std::array<char, 10>& text) { return {text.data(), strnlen(text.data(), text.size())}; }

// Copies without a length check: the caller must have held `value` to kTextMax bytes. Clearing
// first removes the tail of a longer old value and supplies the NUL.
void set_text(std::array<char, 10>& field, std::string_view value) {
  field.fill(0);
  std::memcpy(field.data(), value.data(), value.size());
}

// True for an empty text, so callers must refuse that case themselves.
bool all_of(std::string_view text, bool (*pred)(char)) {
  for (char c : text)
    if (!pred(c)) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value as the message shows it: quoted, and cut when long.
std::string shown(std::string_view value) {
  std::string text(value.substr(0, 24));
  if (value.size() > 24) text += "...";
  // Control bytes would break the one-line message. The cast matters where char is signed: bytes
  // from 0x80 up, as in two-byte characters, would compare as negative and be replaced too.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "'" + text + "'";
}

// Digits with at most one point, at least one digit, not all zeros.
bool positive_decimal(std::string_view text) {
  // "0.25", ".5" and "5." pass; ".", "0.00", "1.2.3", "-1" and "1e3" do not.
  bool point = false, digit = false, nonzero = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (is_digit(c)) {
      digit = true;
      nonzero = nonzero || c != '0';
    } else {
      return false;
    }
  }
  return digit && nonzero;
}

// Dropping '\r' lets files with CR LF line ends load; blanks inside the text stay.
std::string trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
  return std::string(text.substr(b, e - b));
}

const TexItem* item_named(std::string_view name) {
  for (const TexItem& item : kTexItems)
    if (name == item.name) return &item;
  return nullptr;
}

// One "NAME=VALUE" entry into the settings.
std::string apply_entry(TexSettings& tex, std::string_view entry) {
  const size_t eq = entry.find('=');
  // Without a '=', `eq` is npos and the whole entry becomes the name, so an unknown name is
  // reported before a missing value.
  const std::string name = trimmed(entry.substr(0, eq));
  const TexItem* item = item_named(name);
  if (item == nullptr) return shown(name) + " is not a TeX setting (see zuvurud --help)";
  if (eq == std::string_view::npos) return std::string(item->name) + " needs a value: " + item->name + "=" + item->values;
  // Only the first '=' splits. An empty value is passed on and refused by set_tex_item with "no
  // value".
  const std::string problem = set_tex_item(tex, item->key, trimmed(entry.substr(eq + 1)));
  return problem.empty() ? problem : std::string(item->name) + ": " + problem;
}

}  // namespace

// The order here is the line order of a written settings file, and the names are what item_named
// matches exactly, case included: renaming one makes files saved under the old name fail to load.
// The keys must agree with number_field and the switches below.
const std::array<TexItem, 10> kTexItems = {{
    {'1', "vectors-per-page", "1..32767"},
    {'2', "signals-per-page", "1..32767"},
    {'3', "name-width", "1..32767"},
    {'4', "vector-width", "1..32767"},
    {'5', "signal-height", "1..32767"},
    {'6', "scale-height", "1..32767"},
    {'7', "magnification", "mm per picture unit, e.g. 0.25"},
    {'8', "font-size", "tiny, small, ..."},
    {'9', "orientation", "portrait|landscape"},
    {'A', "numbers-from", "0|1"},
}};

// With these values a page is 20 * 30 + 40 = 640 units wide and 20 * 50 + 10 = 1010 high, which is
// 160 mm by 252.5 mm at 0.25 mm a unit. The fields export_kind and value_buffer are left alone.
void set_tex_defaults(TexSettings& tex) {
  tex.tex_name_width = 40;
  tex.tex_vector_width = 20;
  tex.tex_page_vectors = 30;
  tex.tex_signal_height = 20;
  tex.tex_scale_height = 10;
  tex.tex_page_signals = 50;
  tex.tex_landscape = 0;
  set_text(tex.tex_magnification, "0.25");
  set_text(tex.tex_char_size, "tiny");
  tex.tex_number_from_one = 0;
}

std::string set_tex_item(TexSettings& tex, char key, std::string_view value) {
  if (value.empty()) return "no value";
  if (int16_t* field = number_field(tex, key)) {
    const std::string range = " is not a number from 1 to " + std::to_string(kSizeMax);
    // The sign is set aside so that "-5" counts as a number out of range and is shown unquoted,
    // while "-x" is shown quoted as no number.
    const std::string_view digits = value.substr(value[0] == '-' ? 1 : 0);
    if (digits.empty() || !all_of(digits, is_digit)) return shown(value) + range;
    long long v = 0;
    // At most nine digits, leading zeros included, reach the conversion, so it cannot overflow.
    if (value[0] == '-' || digits.size() > 9) return std::string(value.substr(0, 24)) + range;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (v < 1 || v > kSizeMax) return std::string(value) + range;
    *field = static_cast<int16_t>(v);
    return {};
  }
  switch (key) {
    case '7':
    case '8': {
      // Counted in bytes, and needed before either set_text call below, which relies on it.
      if (value.size() > kTextMax) return shown(value) + " is longer than " + std::to_string(kTextMax) + " characters";
      if (key == '7') {
        if (!positive_decimal(value)) return shown(value) + " is not a decimal number above 0 (such as 0.25)";
        set_text(tex.tex_magnification, value);
      } else {
        // The document writer puts this text straight after a backslash, so a brace, blank or
        // digit would change the LaTeX around it.
        if (!all_of(value, is_letter)) return shown(value) + " is not a LaTeX size name (letters only, such as tiny)";
        set_text(tex.tex_char_size, value);
      }
      return {};
    }
    case '9':
      if (value != "portrait" && value != "landscape") return shown(value) + " is neither portrait nor landscape";
      tex.tex_landscape = value == "landscape" ? 1 : 0;
      return {};
    case 'A':
      if (value != "0" && value != "1") return shown(value) + " is neither 0 nor 1";
      tex.tex_number_from_one = value == "1" ? 1 : 0;
      return {};
    default:
      return "no such item";
  }
}

// An unknown key gives an empty text, which set_tex_item refuses in turn.
std::string tex_item_value(const TexSettings& tex, char key) {
  if (const int16_t* field = number_field(tex, key)) return std::to_string(*field);
  switch (key) {
    case '7': return std::string(text_field(tex.tex_magnification));
    case '8': return std::string(text_field(tex.tex_char_size));
    case '9': return tex.tex_landscape ? "landscape" : "portrait";
    case 'A': return tex.tex_number_from_one ? "1" : "0";
    default: return {};
  }
}

std::string apply_tex_assignments(TexSettings& tex, std::string_view list, uint32_t fit_signals) {
  // Entries go into a copy, from left to right, so a later one wins: "fit,signals-per-page=10"
  // ends with 10. An empty list or a trailing comma yields an empty entry, which is refused.
  TexSettings next = tex;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string_view entry = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Tested ahead of the names because it takes no value. The sum is made in 64 bits, so the
    // largest count cannot wrap to 0 before the cap: 12 signals give 13, 40000 give 32767.
    if (trimmed(entry) == "fit") {
      // One band more than the signals: the page break that follows a page's last band would
      // otherwise leave a page of scale and grid only after every group.
      next.tex_page_signals = static_cast<int16_t>(std::min<uint64_t>(uint64_t{fit_signals} + 1, kSizeMax));
    } else if (std::string problem = apply_entry(next, entry); !problem.empty()) {
      return problem;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  tex = next;
  return {};
}

std::string tex_settings_text(const TexSettings& tex) {
  std::string text;
  for (const TexItem& item : kTexItems) text += std::string(item.name) + "=" + tex_item_value(tex, item.key) + "\n";
  return text;
}

std::string load_tex_settings(TexSettings& tex, const std::string& path) {
  // Opened without blocking (a FIFO does not hold the run up), then looked at before it is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  struct stat st {};
  std::string text;
  std::string error;
  // The open descriptor is examined, not the path, so the file checked is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
  } else {
    // One byte over the limit tells a file of exactly 65536 bytes, which is accepted, from a
    // longer one.
    text.resize(kSettingsFileMax + 1);
    size_t got = 0;
    // A read may return less than asked for, so it repeats until the end of the file or a full
    // buffer.
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // The message is built before the close below, which could change errno.
        error = "cannot read " + path + ": " + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    if (error.empty() && got > kSettingsFileMax) error = path + ": longer than a settings file can be (64 KB)";
  }
  ::close(fd);
  if (!error.empty()) return error;
  TexSettings next = tex;
  size_t start = 0;
  // Skipped lines are counted as well, so the number in a message matches the file.
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts; `start` then passes the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string entry = trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // The entry is already trimmed, so an indented "#" also starts a comment. Each line is one
    // entry: commas do not split it, and "fit" is not known here.
    if (entry.empty() || entry[0] == '#') continue;
    if (std::string problem = apply_entry(next, entry); !problem.empty())
      return path + " line " + std::to_string(line) + ": " + problem;
  }
  tex = next;
  return {};
}

std::string tex_size_mm(const TexSettings& tex, int units) {
  const std::string_view unit = text_field(tex.tex_magnification);
  // Guards the conversion below, which would quietly turn a text that is no number into 0.
  if (!positive_decimal(unit)) return {};
  const double mm = std::strtod(std::string(unit).c_str(), nullptr) * units;
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", mm);
  // Trailing zeros go first, then a bare point: "160.00" becomes "160." and then "160", while
  // "252.50" stops at "252.5".
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace velna
