// ABEL-HDL tokens.
#include "hdl/lexer.h"

#include <algorithm>
#include <array>

namespace velna::hdl {
namespace {

// Spelled in upper case because is_keyword() compares exactly; run() folds a word with upper()
// before looking it up. The array size has to grow with each added word.
constexpr std::array<std::string_view, 31> kKeywords = {
    "MODULE",   "TITLE",     "DECLARATIONS", "EQUATIONS",     "TEST_VECTORS",     "END",
    "PIN",      "NODE",      "ISTYPE",       "WHEN",          "THEN",             "ELSE",
    "TRUTH_TABLE", "STATE_DIAGRAM", "STATE", "IF",            "GOTO",             "CASE",
    "ENDCASE",  "DEVICE",    "WITH",         "ENDWITH",       "MACRO",            "LIBRARY",
    "INTERFACE", "FUNCTIONAL_BLOCK", "FUSES", "STATE_REGISTER", "SYNC_RESET",     "ASYNC_RESET",
    "PROPERTY",
};

// The underscore counts as a letter, so it may start a name, and it may not directly follow a
// number's digits.
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// One forward pass over the text. i_, line_ and line_start_ describe the same spot and move
// together in advance(), so nothing else should change them. The view s_ must outlive the object,
// while tokens hold their own copies of the text.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      skip_blanks();
      Token t;
      // Taken after the blanks are skipped, so errors point at the token's first character.
      t.pos = pos();
      if (i_ >= s_.size()) {
        // The token still has its default kind, Tok::end, and carries the position of the end of
        // the text.
        out.push_back(t);
        return out;
      }
      const char c = s_[i_];
      if (letter(c)) {
        size_t b = i_;
        while (i_ < s_.size() && (letter(s_[i_]) || digit(s_[i_]))) advance();
        t.text = std::string(s_.substr(b, i_ - b));
        std::string u = upper(t.text);
        if (is_keyword(u)) t.kind = Tok::keyword, t.text = u;
        else t.kind = Tok::name;
      } else if (digit(c)) {
        t.kind = Tok::number;
        t.number = read_digits(10, t.pos);
      } else if (c == '^') {
        advance();
        if (i_ >= s_.size()) fail(t.pos, "a number base (^b, ^o, ^d or ^h) is cut off by the end of the file");
        // Setting bit 0x20 folds an upper-case letter to lower case, so ^H and ^h both give base
        // 16.
        const char b = static_cast<char>(s_[i_] | 0x20);
        int base = b == 'b' ? 2 : b == 'o' ? 8 : b == 'd' ? 10 : b == 'h' ? 16 : 0;
        if (base == 0) fail(t.pos, "expected b, o, d or h after ^");
        advance();
        t.kind = Tok::number;
        t.number = read_digits(base, t.pos);
      } else if (c == '\'') {
        advance();
        // There is no escape character, and a string may run over line ends, which advance()
        // counts. A missing quote is reported where the string opened.
        size_t b = i_;
        while (i_ < s_.size() && s_[i_] != '\'') advance();
        if (i_ >= s_.size()) fail(t.pos, "a string has no closing '");
        t.kind = Tok::string;
        t.text = std::string(s_.substr(b, i_ - b));
        advance();
      } else if (c == '@') {
        advance();
        size_t b = i_;
        while (i_ < s_.size() && (letter(s_[i_]) || digit(s_[i_]))) advance();
        if (b == i_) fail(t.pos, "expected a directive name after @");
        t.kind = Tok::directive;
        t.text = upper(s_.substr(b, i_ - b));
      } else if (c == '.' && special(t)) {
        // .X. and its kind, read by special()
      } else {
        punct(t);
      }
      out.push_back(std::move(t));
    }
  }

 private:
  [[noreturn]] static void fail(Pos p, std::string message) { throw Diagnostic{p, std::move(message)}; }

  // Columns count bytes from 1, so a tab is one column.
  Pos pos() const { return Pos{line_, static_cast<int>(i_ - line_start_) + 1}; }
  void advance() {
    if (s_[i_] == '\n') ++line_, line_start_ = i_ + 1;
    ++i_;
  }
  // substr() clips at the end of the text, so a longer word there compares unequal instead of
  // reading past it.
  bool at(std::string_view w) const { return s_.substr(i_, w.size()) == w; }

  // An unclosed quote comment stops before the newline, which the next turn consumes as a blank so
  // that the line is counted.
  void skip_blanks() {
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        advance();
      } else if (c == '"') {
        // To the next double quote or the line end.
        advance();
        while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') advance();
        if (i_ < s_.size() && s_[i_] == '"') advance();
      } else if (at("//")) {
        while (i_ < s_.size() && s_[i_] != '\n') advance();
      } else {
        return;
      }
    }
  }

  int64_t read_digits(int base, Pos p) {
    uint64_t v = 0;
    int n = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      int d = digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0 || d >= base) {
        // A letter or digit touching the number is an error rather than a new token: 12ab fails at
        // the a, and ^b102 at the 2.
        if (letter(c) || digit(c)) fail(pos(), std::string("'") + c + "' is not a digit of a base " + std::to_string(base) + " number");
        break;
      }
      // The first test keeps the product from wrapping in 64 bits, and only then is the second,
      // against INT64_MAX, meaningful. With v = 922337203685477580 in base 10, a next digit 7 is
      // accepted and 8 is refused.
      if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base) || v * base + d > uint64_t{INT64_MAX})
        fail(p, "the number is too large (at most 63 bits)");
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      ++n;
      advance();
    }
    if (n == 0) fail(p, "expected the digits of a number");
    return static_cast<int64_t>(v);
  }

  // .X. .C. .K. .U. .D. .Z. .P. .F. .SVn. : the value's letters between two dots.
  bool special(Token& t) {
    // Looks ahead with j alone; i_ moves only once the value is known. On false the caller hands
    // the same dot to punct(), so .CLK without a closing dot becomes a dot and a name.
    size_t j = i_ + 1;
    while (j < s_.size() && (letter(s_[j]) || digit(s_[j]))) ++j;
    if (j == i_ + 1 || j >= s_.size() || s_[j] != '.') return false;
    std::string u = upper(s_.substr(i_ + 1, j - i_ - 1));
    static constexpr std::string_view kValues[] = {"X", "C", "K", "U", "D", "Z", "P", "F"};
    // SV needs at least one digit after it: .SV1. is accepted, .SV. is not.
    bool known = std::find(std::begin(kValues), std::end(kValues), u) != std::end(kValues) ||
                 (u.size() > 2 && u.compare(0, 2, "SV") == 0 && std::all_of(u.begin() + 2, u.end(), digit));
    if (!known) return false;
    while (i_ <= j) advance();
    t.kind = Tok::special;
    t.text = u;
    return true;
  }

  void punct(Token& t) {
    // The first match wins and these are tried before single characters, so <= is one token. An
    // entry that begins another must come after it.
    static constexpr std::string_view kLong[] = {"?:=", ":+:", ":*:", "!$", "!=", ":=", ":>", "->", "..", "==",
                                                 "<=", ">=", "<<", ">>", "?="};
    for (std::string_view p : kLong)
      if (at(p)) {
        t.kind = Tok::punct;
        t.text = std::string(p);
        for (size_t k = 0; k < p.size(); ++k) advance();
        return;
      }
    static constexpr std::string_view kShort = "!&#$+-*/%<>=()[]{},;:.?";
    const char c = s_[i_];
    if (kShort.find(c) == std::string_view::npos) {
      // Unsigned, so that a byte such as 0xC3 gives the indexes 12 and 3 into the hex digits
      // instead of a negative one.
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x7F) {
        static const char* hex = "0123456789ABCDEF";
        fail(t.pos, std::string("unexpected byte 0x") + hex[u >> 4] + hex[u & 15] + " outside a comment");
      }
      fail(t.pos, std::string("unexpected character '") + c + "'");
    }
    t.kind = Tok::punct;
    t.text = std::string(1, c);
    advance();
  }

  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1;
  size_t line_start_ = 0;
};

}  // namespace

bool is_keyword(std::string_view u) {
  return std::find(kKeywords.begin(), kKeywords.end(), u) != kKeywords.end();
}

std::vector<Token> tokenize(std::string_view text) { return Lexer(text).run(); }

}  // namespace velna::hdl
