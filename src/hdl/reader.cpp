// Reads an ABEL-HDL module into the model: declarations into signals and constants, every
// equation, WHEN branch, truth-table row and state-diagram transition into bit assignments under
// their conditions, the test vectors into rows of values; then checks what only the whole module
// shows (kinds, the clock, loops through combinational outputs, names the subset cannot take).
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "hdl/lexer.h"
#include "hdl/model.h"

namespace velna::hdl {

// Joins the parts with colons, so a caller that wants a warning puts "warning: " at the front of
// the message, as name_for_subset does.
std::string diagnostic_text(std::string_view file_name, const Diagnostic& d) {
  return std::string(file_name) + ":" + std::to_string(d.pos.line) + ":" + std::to_string(d.pos.column) + ": " +
         d.message;
}

namespace {

// make() enforces this for every node it builds. Later passes such as the walk in find_clock and
// collect in check_loops recurse once per level of a tree, so the limit also bounds how much call
// stack they take.
constexpr int kMaxDepth = 1000;  // of one expression tree
constexpr int kMaxName = 32;     // characters of a name (the subset takes 34, with room to rename)

// A number fits w bits when it is a w-bit value or the complement of one (!1 in one bit is 0).
bool fits(int64_t n, int width) {
  // From 62 bits up every number is let through, which keeps the shift below from reaching the
  // sign bit of int64_t. Below that the range is -2^width to 2^width - 1: one bit takes -2 to 1,
  // so !1 (-2) and !0 (-1) both fit, and four bits take -16 to 15.
  if (width >= 62) return true;
  const int64_t top = (int64_t{1} << width) - 1;
  return n >= -top - 1 && n <= top;
}

// Text from the design as a message shows it: on one line, at most 40 characters.
std::string shown(std::string_view text) {
  // Bytes outside printable ASCII become '?', so a character encoded in several bytes shows as
  // several marks. The casts to unsigned char matter where char is signed: there bytes from 0x80
  // up would otherwise compare as negative.
  std::string r;
  for (char c : text.substr(0, 40)) r.push_back(static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ? '?' : c);
  if (text.size() > 40) r += "...";
  return r;
}

// A section keyword ends the statements of the section before it.
bool section_keyword(const Token& t) {
  // The end of the file counts as a section keyword, so loops that read statements or rows until
  // the next section also stop there and cannot run on at the last token.
  if (t.kind == Tok::end) return true;
  if (t.kind != Tok::keyword) return false;
  // STATE is not in this list because it divides a state diagram instead of ending it. Loops
  // inside a diagram that must stop at the next state test for STATE themselves.
  static const char* kSections[] = {"DECLARATIONS", "EQUATIONS", "TRUTH_TABLE", "STATE_DIAGRAM", "TEST_VECTORS", "END",
                                    "MODULE"};
  return std::any_of(std::begin(kSections), std::end(kSections), [&](const char* k) { return t.text == k; });
}

// Keywords of the language that this reader refuses by name.
bool refused_keyword(const std::string& k) {
  // These words get a message with their own name in it through refuse_unread, instead of a
  // general "expected ..." message.
  static const char* kRefused[] = {"WITH",  "ENDWITH",        "MACRO",      "LIBRARY",     "INTERFACE", "FUNCTIONAL_BLOCK",
                                   "FUSES", "STATE_REGISTER", "SYNC_RESET", "ASYNC_RESET", "PROPERTY"};
  return std::any_of(std::begin(kRefused), std::end(kRefused), [&](const char* r) { return k == r; });
}

// One way out of a state, recorded by leaf() while the diagram is being read. It becomes
// assignments only once all the states are known, because the next state may be one that is
// written further down.
struct Transition {
  const Expr* path;         // the state's condition and every IF/CASE condition on the way
  const Expr* value;        // the next state: a set of number bits
  std::string value_bits;   // the same as '0'/'1', most significant first
  Pos pos;
};

// What state_diagram gathers about one state before it writes the assignments for the diagram.
// `covered` and `assigned` are there for @DCSET: what the paths leave out and which outputs the
// state does not mention become don't-cares.
struct StateInfo {
  std::string bits;  // the state's value, most significant first
  std::string name;  // as written
  Pos pos;
  const Expr* in_state = nullptr;
  std::vector<Transition> transitions;
  bool has_transition = false;
  std::vector<const Expr*> covered;   // the paths that lead somewhere
  std::unordered_set<int> assigned;  // outputs the state assigns
};

// One TEST_VECTORS section as written, kept until merge_vectors can check its columns against the
// final kinds. The positions run parallel to the signals, so a header element that stands for
// three signals has its position stored three times.
struct VectorSection {
  std::vector<int> inputs, outputs;
  std::vector<Pos> input_pos, output_pos;
  std::vector<std::string> in_rows, out_rows;
  std::vector<Pos> row_pos;
};

struct PendingExtension {  // .AR .SP .OE .CLK: checked against the kinds once they are known
  int target;
  std::string ext;
  Pos pos;
};

// Depth-first from each combinational output in signal order along `uses` (per signal, the
// combinational outputs its equations read, in the order they are to be followed): `back(stack,
// w)` for a step to w on the current path (stack holds the path, each entry with how many of its
// uses were followed), `done(v)` once everything v reads is finished.
template <class Back, class Done>
void walk_combinational(const Module& m, const std::vector<std::vector<int>>& uses, Back&& back, Done&& done) {
  // The path is kept in a vector and not in recursive calls, so a long chain of outputs reading
  // one another takes no call stack. The three states give the usual depth-first colouring:
  // meeting a signal in state 1 closes a loop, meeting one in state 2 needs no work.
  const size_t n = m.signals.size();
  std::vector<int> state(n, 0);  // 0 unseen, 1 on the path, 2 done
  for (size_t root = 0; root < n; ++root) {
    if (state[root] != 0 || m.signals[root].kind != Kind::combinational) continue;
    std::vector<std::pair<int, size_t>> stack{{static_cast<int>(root), 0}};
    state[root] = 1;
    while (!stack.empty()) {
      auto& [v, k] = stack.back();
      const auto& u = uses[static_cast<size_t>(v)];
      if (k < u.size()) {
        // `k` is advanced and `w` copied before emplace_back, because the push may move the
        // stack's storage and leave the references v and k dangling. Neither is used after the
        // push.
        const int w = u[k++];
        // A signal on the current path is reported but not pushed again, so the walk ends even
        // when `back` returns instead of throwing.
        if (state[static_cast<size_t>(w)] == 1) back(stack, w);
        if (state[static_cast<size_t>(w)] == 0) {
          state[static_cast<size_t>(w)] = 1;
          stack.emplace_back(w, 0);
        }
      } else {
        state[static_cast<size_t>(v)] = 2;
        // Everything v reads has been finished by now, so the calls to `done` come in dependency
        // order. The call stands before pop_back because v refers into the entry being removed.
        done(v);
        stack.pop_back();
      }
    }
  }
}

// A recursive-descent parser that goes over the tokens once and writes into the model as it goes.
// Names are looked up when they are met, so a signal or constant must be declared before the text
// that uses it. Checks that depend on what a signal finally is wait for finish(), which runs after
// END. An error leaves by an exception, with the model partly filled.
class Reader {
 public:
  Reader(Module& m, std::vector<Token> tokens, const Options& options)
      : m_(m), t_(std::move(tokens)), options_(options) {}

  // The loop takes one section or one declaration per turn. A declaration is what remains when no
  // keyword or directive matches, so declarations may stand between truth tables without a
  // heading. After EQUATIONS they need DECLARATIONS first, since the equation loop runs on until a
  // section keyword.
  void run() {
    module_header();
    for (;;) {
      const Token& t = peek();
      if (t.kind == Tok::end) fail(t.pos, "the file ends before END");
      if (t.kind == Tok::directive) {
        directive();
      } else if (is_kw(t, "TITLE")) {
        next();
        if (peek().kind != Tok::string) fail(peek().pos, "expected a string after TITLE, not " + describe(peek()));
        m_.title = next().text;
        accept_punct(";");
      } else if (is_kw(t, "DECLARATIONS")) {
        // The keyword is just passed over: the following turns of the loop read declarations
        // anyway. Its real use is to end an EQUATIONS section.
        next();
      } else if (is_kw(t, "EQUATIONS")) {
        next();
        while (!section_keyword(peek())) statement(nullptr, nullptr);
      } else if (is_kw(t, "TRUTH_TABLE")) {
        truth_table();
      } else if (is_kw(t, "STATE_DIAGRAM")) {
        state_diagram();
      } else if (is_kw(t, "TEST_VECTORS")) {
        test_vectors();
      } else if (is_kw(t, "END")) {
        next();
        // The name after END is optional and is not compared with the module's name.
        if (peek().kind == Tok::name) next();
        accept_punct(";");
        if (is_kw(peek(), "MODULE")) fail(peek().pos, "a second MODULE in one file is not read yet");
        if (peek().kind != Tok::end) fail(peek().pos, "expected the end of the file after END, not " + describe(peek()));
        break;
      } else if (is_kw(t, "MODULE")) {
        fail(t.pos, "a MODULE inside a module is not read yet");
      } else {
        declaration();
      }
    }
    // Reached only through END, so the checks on the whole module see every section.
    finish();
  }

 private:
  // ---- tokens ---------------------------------------------------------------------------
  const Token& peek(size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  // The cursor stops on the last token, so reading past the end gives that token again. The
  // reference stays valid for the Reader's life because the token list is not changed after
  // construction; callers rely on this when they use a token's position after moving on.
  const Token& next() {
    const Token& t = t_[i_];
    if (i_ + 1 < t_.size()) ++i_;
    return t;
  }
  static bool is_punct(const Token& t, std::string_view p) { return t.kind == Tok::punct && t.text == p; }
  static bool is_kw(const Token& t, std::string_view k) { return t.kind == Tok::keyword && t.text == k; }
  // Moves on only when the token matches. Callers use the result both for optional marks, such as
  // the ';' after a title, and to choose between forms of the syntax.
  bool accept_punct(std::string_view p) {
    if (!is_punct(peek(), p)) return false;
    next();
    return true;
  }
  bool accept_kw(std::string_view k) {
    if (!is_kw(peek(), k)) return false;
    next();
    return true;
  }
  void expect_punct(std::string_view p, std::string_view where) {
    if (!accept_punct(p)) fail(peek().pos, "expected '" + std::string(p) + "' " + std::string(where) + ", not " + describe(peek()));
  }
  // Every error of the parser goes through here. Being [[noreturn]], it lets functions such as
  // primary() and name_ref() end in a failure without a return value.
  [[noreturn]] static void fail(Pos p, std::string message) { throw Diagnostic{p, std::move(message)}; }

  static std::string describe(const Token& t) {
    switch (t.kind) {
      case Tok::end: return "the end of the file";
      case Tok::name: return "'" + shown(t.text) + "'";
      case Tok::keyword: return t.text;
      case Tok::number: return "the number " + std::to_string(t.number);
      case Tok::string: return "a string";
      case Tok::special: return "." + t.text + ".";
      case Tok::directive: return "@" + t.text;
      case Tok::punct: return "'" + t.text + "'";
    }
    return "?";
  }

  // Refuses what the language has but this reader does not take, by name.
  void refuse_unread(const Token& t) {
    if (t.kind == Tok::keyword && refused_keyword(t.text)) fail(t.pos, t.text + " is not read yet");
    if (t.kind == Tok::punct && (t.text == "?=" || t.text == "?:="))
      fail(t.pos, "the don't-care assignment " + t.text + " is not read yet");
    // level() calls this on the token after every operand, so "a * b" is refused with the name of
    // the operator and not as a missing ';'.
    if (t.kind == Tok::punct && (t.text == "*" || t.text == "/" || t.text == "%" || t.text == "<<" || t.text == ">>" ||
                                 t.text == ":+:" || t.text == ":*:"))
      fail(t.pos, "the operator " + t.text + " is not read yet");
  }

  // ---- module, directives -----------------------------------------------------------------
  void module_header() {
    const Token& t = peek();
    if (!is_kw(t, "MODULE")) fail(t.pos, "expected MODULE at the beginning, not " + describe(t));
    next();
    if (peek().kind != Tok::name) fail(peek().pos, "expected the module's name after MODULE, not " + describe(peek()));
    m_.name = next().text;
    if (is_punct(peek(), "(")) fail(peek().pos, "module parameters are not read yet");
    accept_punct(";");
  }

  void directive() {
    const Token& t = next();
    // The directive holds from here to the end of the module; nothing clears the flag. It is
    // tested after a table or diagram has been read, and a directive ends the one before it, so
    // @DCSET affects just the tables and diagrams that follow.
    if (t.text == "DCSET") {
      dcset_ = true;
      accept_punct(";");
      return;
    }
    fail(t.pos, "@" + t.text + " is not read yet");
  }

  // ---- declarations -----------------------------------------------------------------------
  void declaration() {
    const Token& t = peek();
    refuse_unread(t);
    if (is_punct(t, "!")) fail(t.pos, "active-low declarations (!name PIN) are not read yet: write the inversion in the equations");
    if (t.kind != Tok::name) fail(t.pos, "expected a declaration, EQUATIONS, TRUTH_TABLE, STATE_DIAGRAM, TEST_VECTORS or END, not " + describe(t));
    // After the first name of a declaration come ',', '..', '=' or a keyword. A second name, a
    // number, a string or '(' therefore means that one of the two words was meant as a keyword,
    // and the code below works out which one to report.
    const Token& after = peek(1);
    if (after.kind == Tok::name || after.kind == Tok::number || after.kind == Tok::string || is_punct(after, "(")) {
      if (after.kind == Tok::string && (t.text == "flag" || t.text == "FLAG" || t.text == "Flag"))
        fail(t.pos, "FLAG is not read yet");
      // "EQUATION y = ..." or "q0 PINS 14": the word that is no keyword.
      const Token& third = peek(2);
      // In "EQUATION y = a" the third token is '=', so y starts an equation and the first word is
      // the unknown one. In "q0 PINS 14" the third token is a number, so the second word, PINS, is
      // named.
      const bool first_is_it = after.kind == Tok::name &&
                               (is_punct(third, "=") || is_punct(third, ",") || is_punct(third, ":=") ||
                                is_kw(third, "PIN") || is_kw(third, "NODE") || is_kw(third, "ISTYPE"));
      const Token& word = first_is_it || after.kind != Tok::name ? t : after;
      fail(word.pos, "unknown keyword '" + shown(word.text) + "'");
    }
    // A list of names (with ranges), then what they are.
    std::vector<std::pair<std::string, Pos>> names;
    for (;;) {
      names_with_range(names);
      if (!accept_punct(",")) break;
    }
    const Token& what = peek();
    refuse_unread(what);
    if (is_kw(what, "PIN") || is_kw(what, "NODE")) {
      // next() consumes PIN or NODE and its text tells pins() which of the two it was.
      pins(names, next().text == "NODE");
    } else if (is_kw(what, "ISTYPE")) {
      next();
      // All the names are looked up before any attribute is set, so the at() below cannot fail and
      // an unknown name is reported at its own place.
      for (auto& [name, pos] : names) {
        auto it = signals_.find(name);
        if (it == signals_.end()) fail(pos, name + " is not declared");
      }
      std::vector<int> targets;
      for (auto& n : names) targets.push_back(signals_.at(n.first));
      attributes(targets);
      expect_punct(";", "after the attributes");
    } else if (is_punct(what, "=")) {
      next();
      // The values are read in full before any of the names is entered, so "a, b = 1, a" does not
      // see the new a: it fails as not declared unless a is known from before, and then a is
      // declared twice.
      std::vector<const Expr*> values;
      for (;;) {
        values.push_back(expr());
        if (!accept_punct(",")) break;
      }
      if (values.size() != names.size())
        fail(what.pos, std::to_string(names.size()) + " names take " + std::to_string(names.size()) + " values, not " +
                           std::to_string(values.size()));
      for (size_t k = 0; k < names.size(); ++k) {
        check_new_name(names[k].first, names[k].second);
        // The constant is the expression node itself, and every use of the name gets that same
        // node. A constant can therefore stand for signals, as in count = [q3..q0], and work on
        // the left of an equation. Its position stays that of the declaration. Entering each name
        // before the next is checked also catches a name given twice in one list.
        constants_[names[k].first] = values[k];
      }
      expect_punct(";", "after the constant");
    } else if (is_kw(what, "DEVICE")) {
      next();
      if (peek().kind != Tok::string) fail(peek().pos, "expected the device's name in quotes after DEVICE");
      m_.device = next().text;
      expect_punct(";", "after the device");
    } else if (is_kw(what, "STATE")) {
      fail(what.pos, "symbolic STATE declarations are not read yet: give each state a value (S0 = ^b00;)");
    } else {
      fail(what.pos, "expected PIN, NODE, ISTYPE or = after the names, not " + describe(what));
    }
  }

  void check_new_name(const std::string& name, Pos pos) {
    // Signals and constants share one set of names, so name_ref never has to choose between two
    // meanings.
    if (signals_.count(name) || constants_.count(name)) fail(pos, name + " is declared twice");
    if (name.size() > static_cast<size_t>(kMaxName)) fail(pos, "a name has at most " + std::to_string(kMaxName) + " characters");
  }

  // A name, or a range such as q3..q0 (the same letters, counting up or down).
  void names_with_range(std::vector<std::pair<std::string, Pos>>& names) {
    const Token& a = peek();
    if (a.kind != Tok::name) {
      refuse_unread(a);
      fail(a.pos, "expected a name, not " + describe(a));
    }
    next();
    if (!accept_punct("..")) {
      names.emplace_back(a.text, a.pos);
      return;
    }
    const Token& b = peek();
    if (b.kind != Tok::name) fail(b.pos, "expected a name after '..', not " + describe(b));
    next();
    // Splits off the digits at the end: q12 gives the letters q and the number 12. A name without
    // final digits is refused, and so is one with more than six, which keeps std::stol within its
    // range.
    auto split = [](const std::string& s, std::string& stem, long& n) {
      size_t k = s.size();
      while (k > 0 && s[k - 1] >= '0' && s[k - 1] <= '9') --k;
      if (k == s.size() || s.size() - k > 6) return false;
      stem = s.substr(0, k);
      n = std::stol(s.substr(k));
      return true;
    };
    std::string sa, sb;
    long na = 0, nb = 0;
    if (!split(a.text, sa, na) || !split(b.text, sb, nb) || sa != sb)
      fail(a.pos, "a range names the same letters with two numbers (q3..q0), not " + a.text + ".." + b.text);
    // The limit is tested before the loop makes any name, so a range such as q0..q999999 costs
    // nothing.
    if (std::labs(na - nb) + 1 > kMaxSetWidth) fail(a.pos, "a range of more than " + std::to_string(kMaxSetWidth) + " names");
    // The test for the end stands inside the loop because both ends belong to the range: q3..q0
    // gives q3, q2, q1, q0, and q2..q2 gives one name. Names are rebuilt from the numbers, so
    // leading zeros are dropped: q03..q00 also begins with q3. They all carry the position of the
    // range's first name.
    for (long k = na;; k += na < nb ? 1 : -1) {
      names.emplace_back(sa + std::to_string(k), a.pos);
      if (k == nb) break;
    }
  }

  void pins(const std::vector<std::pair<std::string, Pos>>& names, bool node) {
    std::vector<int> numbers;
    // Numbers are optional, and single numbers and ranges can be mixed: "14, 17..15" gives 14, 17,
    // 16, 15. They are gathered first and matched to the names by position afterwards.
    while (peek().kind == Tok::number) {
      const Token& a = next();
      if (accept_punct("..")) {
        if (peek().kind != Tok::number) fail(peek().pos, "expected a pin number after '..', not " + describe(peek()));
        const Token& b = next();
        if (std::llabs(a.number - b.number) + 1 > kMaxSignals) fail(a.pos, "a range of too many pins");
        for (int64_t k = a.number;; k += a.number < b.number ? 1 : -1) {
          numbers.push_back(static_cast<int>(k));
          if (k == b.number) break;
        }
      } else {
        if (a.number > 100000) fail(a.pos, "pin " + std::to_string(a.number) + " is not a pin number");
        numbers.push_back(static_cast<int>(a.number));
      }
      if (!accept_punct(",")) break;
    }
    // Either no number is given, and the signals keep pin 0, or there is exactly one for each
    // name.
    if (!numbers.empty() && numbers.size() != names.size())
      fail(peek().pos, std::to_string(names.size()) + (names.size() == 1 ? " name takes " : " names take ") +
                           std::to_string(names.size()) + " pin numbers, not " + std::to_string(numbers.size()));
    std::vector<int> targets;
    for (size_t k = 0; k < names.size(); ++k) {
      // Checked name by name while the signals are being added, so the same name twice in one
      // declaration is caught too.
      check_new_name(names[k].first, names[k].second);
      if (m_.signals.size() >= static_cast<size_t>(kMaxSignals)) fail(names[k].second, "more than " + std::to_string(kMaxSignals) + " signals");
      Signal s;
      s.name = names[k].first;
      s.pos = names[k].second;
      s.node = node;
      if (!numbers.empty()) {
        s.pin = numbers[k];
        if (s.pin <= 0) fail(names[k].second, "pin numbers begin at 1");
        // Pins and nodes share one range of numbers: a node may not take the number of a pin.
        // Signals without a number hold 0 and cannot match here, since s.pin is at least 1.
        for (const Signal& o : m_.signals)
          if (o.pin == s.pin) fail(names[k].second, (node ? "node " : "pin ") + std::to_string(s.pin) + " is given to " + o.name + " and " + s.name);
      }
      // The index is the size before the push below. Signals are only ever appended, so an index
      // stays good for the whole reading; expressions, assignments and vectors all refer to
      // signals by it.
      signals_[s.name] = static_cast<int>(m_.signals.size());
      targets.push_back(static_cast<int>(m_.signals.size()));
      m_.signals.push_back(std::move(s));
    }
    // Attributes given in the declaration apply to all of its names.
    if (accept_kw("ISTYPE")) attributes(targets);
    expect_punct(";", node ? "after the node declaration" : "after the pin declaration");
  }

  void attributes(const std::vector<int>& targets) {
    const Token& t = peek();
    if (t.kind != Tok::string) fail(t.pos, "expected the attributes in quotes after ISTYPE ('reg'), not " + describe(t));
    next();
    std::string text = t.text;
    size_t b = 0;
    for (;;) {
      size_t e = text.find(',', b);
      std::string a = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
      // A piece made of blanks is handled without a special case: the first search gives npos, so
      // erase removes everything, and in the second npos + 1 wraps to 0. The empty attribute that
      // is left is then refused below.
      a.erase(0, a.find_first_not_of(" \t\n"));
      a.erase(a.find_last_not_of(" \t\n") + 1);
      for (char& c : a)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      for (int s : targets) {
        Signal& sig = m_.signals[static_cast<size_t>(s)];
        // Flags add up over several ISTYPE declarations of one signal, so 'reg' in one and 'com'
        // in another are still found to conflict by the tests below. KEEP and RETAIN are accepted
        // and leave no trace in the model.
        if (a == "REG" || a == "REG_D") sig.attr_reg = true;
        else if (a == "COM") sig.attr_com = true;
        else if (a == "BUFFER") sig.attr_buffer = true;
        else if (a == "INVERT") sig.attr_invert = true;
        else if (a == "KEEP" || a == "RETAIN") {
        } else fail(t.pos, "ISTYPE '" + shown(a) + "' is not read yet");
        if (sig.attr_reg && sig.attr_com) fail(t.pos, sig.name + " cannot be both 'REG' and 'COM'");
        if (sig.attr_buffer && sig.attr_invert) fail(t.pos, sig.name + " cannot be both 'BUFFER' and 'INVERT'");
      }
      if (e == std::string::npos) break;
      b = e + 1;
    }
  }

  // ---- expressions --------------------------------------------------------------------------
  Expr* make(Op op, int width, Pos pos, std::vector<const Expr*> args = {}) {
    // The single place where expression nodes are made. The arguments must not be null, since
    // their depths are read, and the width is taken from the caller without a check. Nodes live in
    // a deque that is only appended to, so the pointers handed out stay valid and `id` stays equal
    // to the node's index.
    int depth = 0;
    for (const Expr* a : args) depth = std::max(depth, a->depth);
    if (depth + 1 > kMaxDepth) fail(pos, "the expression is nested too deeply");
    Expr& e = m_.exprs.emplace_back();
    e.id = static_cast<int>(m_.exprs.size() - 1);
    e.op = op;
    e.width = width;
    e.pos = pos;
    e.args = std::move(args);
    e.depth = depth + 1;
    return &e;
  }
  // Without a width the number stays open and takes the width of what it meets; with width 1 it is
  // a definite bit, as the elements of sets and the conditions need.
  const Expr* number(int64_t n, Pos pos, int width = 0) {
    Expr* e = make(Op::number, width, pos);
    e->number = n;
    return e;
  }
  const Expr* signal_ref(int s, Pos pos) {
    Expr* e = make(Op::signal, 1, pos);
    e->signal = s;
    return e;
  }
  // The constant 1 that table and don't-care assignments use as their value. It is made on first
  // use and then shared, so large tables do not add a node for every entry.
  const Expr* one() {
    if (!one_) one_ = number(1, Pos{}, 1);
    return one_;
  }

  // level() may regroup these three. The other operators are applied strictly from left to right,
  // which subtraction depends on: a - b - c must be (a - b) - c.
  static bool associative(Op op) { return op == Op::bit_and || op == Op::bit_or || op == Op::bit_xor; }

  const Expr* unary(Op op, const Expr* a, Pos pos) {
    // A number without a width is computed at once and stays without a width: !5 becomes -6, whose
    // low four bits are 1010, the complement of 0101. Negating through uint64_t makes the lowest
    // int64_t wrap around instead of overflowing.
    if (a->width == 0) return number(op == Op::bit_not ? ~a->number : static_cast<int64_t>(0 - static_cast<uint64_t>(a->number)), pos);
    return make(op, a->width, pos, {a});
  }

  const Expr* binary(Op op, const Expr* a, const Expr* b, Pos pos) {
    // Depends on the order of Op: eq and everything listed after it are the comparisons. A new
    // operator put at the end of the enum would be taken for one and get width 1.
    const bool relation = op >= Op::eq;
    // Two numbers without a width fold into a third, so a tree holds a widthless number only next
    // to an operand that has a width. Comparisons here are between signed values and give 0 or 1,
    // again without a width.
    if (a->width == 0 && b->width == 0) {
      const int64_t x = a->number, y = b->number;
      const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
      int64_t r = 0;
      switch (op) {
        case Op::bit_and: r = x & y; break;
        case Op::bit_or: r = x | y; break;
        case Op::bit_xor: r = x ^ y; break;
        case Op::bit_xnor: r = ~(x ^ y); break;
        // Sums and differences go through uint64_t so that they wrap around; overflow in int64_t
        // would be undefined.
        case Op::add: r = static_cast<int64_t>(ux + uy); break;
        case Op::subtract: r = static_cast<int64_t>(ux - uy); break;
        case Op::eq: r = x == y; break;
        case Op::ne: r = x != y; break;
        case Op::lt: r = x < y; break;
        case Op::le: r = x <= y; break;
        case Op::gt: r = x > y; break;
        case Op::ge: r = x >= y; break;
        default: break;
      }
      return number(r, pos);
    }
    int w;
    // The number takes the width of the other side, but its own node keeps width 0. Whoever
    // evaluates the tree has to take the width from the other operand. Beside four signals 15 and
    // -16 are accepted and 16 is refused.
    if (a->width == 0 || b->width == 0) {
      const Expr* n = a->width == 0 ? a : b;
      w = a->width == 0 ? b->width : a->width;
      if (!fits(n->number, w)) fail(n->pos, "the number " + std::to_string(n->number) + " does not fit " + std::to_string(w) + (w == 1 ? " bit" : " bits"));
    } else if (a->width == b->width || a->width == 1 || b->width == 1) {
      w = std::max(a->width, b->width);
    } else {
      fail(pos, "set width mismatch: " + std::to_string(a->width) + " and " + std::to_string(b->width) + " signals");
    }
    // A comparison is one bit whatever its operands were, so the compared width has to be found
    // again from the arguments.
    return make(op, relation ? 1 : w, pos, {a, b});
  }

  // Chains of one associative operator over operands of one width become balanced trees, so
  // that long sums of products stay shallow.
  const Expr* chain(Op op, const std::vector<const Expr*>& xs, const std::vector<Pos>& ps, size_t b, size_t e) {
    // Works on the half-open range from b to e, which must not be empty. Four operands become (a #
    // b) # (c # d), three levels of nodes where a left-to-right chain has four; a thousand take
    // about eleven, far from kMaxDepth.
    if (e - b == 1) return xs[b];
    size_t mid = b + (e - b) / 2;
    const Expr* l = chain(op, xs, ps, b, mid);
    const Expr* r = chain(op, xs, ps, mid, e);
    // ps[mid] is the position of the operator in front of xs[mid]. As mid is greater than b here,
    // the entry at index 0, which is the place of the first operand and not of an operator, is not
    // used.
    return binary(op, l, r, ps[mid]);
  }

  // Reads one level of priority: an operand through `sub`, then operators that `op_of` knows, each
  // with another operand. Operands of an associative operator are gathered in `run` and joined by
  // flush() when another kind of operator or the end arrives. In a # b + c # d, b is flushed at
  // the '+', giving ((a # b) + c) # d, so operators of one level still apply from left to right.
  template <typename OpOf, typename Sub>
  const Expr* level(OpOf op_of, Sub sub) {
    const Expr* acc = sub();
    std::vector<const Expr*> run;
    std::vector<Pos> run_pos;
    Op run_op = Op::number;
    auto flush = [&]() {
      if (run.empty()) return;
      run.insert(run.begin(), acc);
      run_pos.insert(run_pos.begin(), acc->pos);
      // Regrouping is limited to operands of one known width. With mixed widths the grouping
      // decides which operand a number or a single bit meets first, and so which width it is
      // checked against; those runs are joined strictly from left to right.
      const bool same_width = std::all_of(run.begin(), run.end(), [&](const Expr* x) { return x->width == run[0]->width && x->width != 0; });
      if (same_width) {
        acc = chain(run_op, run, run_pos, 0, run.size());
      } else {
        for (size_t k = 1; k < run.size(); ++k) acc = binary(run_op, acc, run[k], run_pos[k]);
      }
      run.clear();
      run_pos.clear();
    };
    for (;;) {
      refuse_unread(peek());
      std::optional<Op> op = op_of(peek());
      if (!op) break;
      const Pos p = next().pos;
      const Expr* rhs = sub();
      if (associative(*op)) {
        if (!run.empty() && run_op != *op) flush();
        run_op = *op;
        run.push_back(rhs);
        run_pos.push_back(p);
      } else {
        // The gathered run belongs to the left operand, so it has to be joined before this
        // operator is applied.
        flush();
        acc = binary(*op, acc, rhs, p);
      }
    }
    flush();
    return acc;
  }

  // Priorities, loosest first: $ !$; == != < <= > >=; + - #; &; unary ! and -.
  const Expr* expr() {
    // Parentheses and the elements of sets come back through here, so counting at this point
    // bounds the recursion of the whole chain of priority levels. Since comparisons bind looser
    // than '&', a & b == c is read as (a & b) == c.
    Nest nest(*this, peek().pos);
    return level(
        [](const Token& t) -> std::optional<Op> {
          if (is_punct(t, "$")) return Op::bit_xor;
          if (is_punct(t, "!$")) return Op::bit_xnor;
          return std::nullopt;
        },
        [this] { return relation(); });
  }
  const Expr* relation() {
    // Comparisons can follow one another and apply from left to right: a == b == c compares the
    // one-bit result of a == b with c.
    return level(
        [](const Token& t) -> std::optional<Op> {
          if (t.kind != Tok::punct) return std::nullopt;
          if (t.text == "==") return Op::eq;
          if (t.text == "!=") return Op::ne;
          if (t.text == "<") return Op::lt;
          if (t.text == "<=") return Op::le;
          if (t.text == ">") return Op::gt;
          if (t.text == ">=") return Op::ge;
          return std::nullopt;
        },
        [this] { return sum(); });
  }
  const Expr* sum() {
    // '#' stands on the same level as '+' and '-', so a # b + c is (a # b) + c and not a # (b +
    // c).
    return level(
        [](const Token& t) -> std::optional<Op> {
          if (is_punct(t, "+")) return Op::add;
          if (is_punct(t, "-")) return Op::subtract;
          if (is_punct(t, "#")) return Op::bit_or;
          return std::nullopt;
        },
        [this] { return product(); });
  }
  const Expr* product() {
    return level([](const Token& t) -> std::optional<Op> {
      if (is_punct(t, "&")) return Op::bit_and;
      return std::nullopt;
    }, [this] { return prefix(); });
  }
  // Calls itself for the operand, so !!a and !-a are read, and !a & b inverts a alone. These calls
  // do not pass through expr(), so each sign counts towards the nesting limit by itself.
  const Expr* prefix() {
    const Token& t = peek();
    if (is_punct(t, "!")) {
      Nest nest(*this, t.pos);
      next();
      return unary(Op::bit_not, prefix(), t.pos);
    }
    if (is_punct(t, "-")) {
      Nest nest(*this, t.pos);
      next();
      return unary(Op::negate, prefix(), t.pos);
    }
    return primary();
  }

  const Expr* special_value(const Token& t) {
    if (t.text == "X") return make(Op::dc, 1, t.pos);
    // The four pulses become the same node; which letter was written is not kept.
    if (t.text == "C" || t.text == "K" || t.text == "U" || t.text == "D") return make(Op::clock, 1, t.pos);
    fail(t.pos, "." + t.text + ". is not read yet");
  }

  const Expr* primary() {
    const Token& t = peek();
    refuse_unread(t);
    if (t.kind == Tok::number) {
      next();
      return number(t.number, t.pos);
    }
    if (t.kind == Tok::special) {
      next();
      return special_value(t);
    }
    if (is_punct(t, "(")) {
      next();
      const Expr* e = expr();
      expect_punct(")", "to close the '(' of line " + std::to_string(t.pos.line) + " column " + std::to_string(t.pos.column));
      return e;
    }
    if (is_punct(t, "[")) return set();
    if (t.kind == Tok::name) {
      next();
      // A dot extension can follow a name but not a parenthesis or a set in brackets. The second
      // token is examined too, so a '.' that no name follows is left for the caller to report.
      const Expr* e = name_ref(t);
      if (is_punct(peek(), ".") && peek(1).kind == Tok::name) e = read_extension(e, t);
      return e;
    }
    fail(t.pos, "expected a signal, a number, '(' or '[' here, not " + describe(t));
  }

  const Expr* name_ref(const Token& t) {
    // A signal gets a new node with the place of this use. A constant returns the node of its
    // declaration, so messages about that node point to the declaration.
    if (auto it = signals_.find(t.text); it != signals_.end()) return signal_ref(it->second, t.pos);
    if (auto it = constants_.find(t.text); it != constants_.end()) return it->second;
    fail(t.pos, shown(t.text) + " is not declared");
  }

  // A range such as q3..q0 where a set's elements stand: `use` takes each name's reference and
  // place in turn, before the next name is looked up.
  template <class Use>
  void range_refs(Use&& use) {
    std::vector<std::pair<std::string, Pos>> names;
    names_with_range(names);
    for (auto& [n, p] : names) {
      // Each name of the range goes through name_ref as if it had been written out, so a gap is
      // reported by its own name: in q3..q0 without a q2 the message says q2. A name in the range
      // may be a constant as well as a signal.
      Token fake;
      fake.kind = Tok::name;
      fake.text = n;
      fake.pos = p;
      use(name_ref(fake), p);
    }
  }

  // name.FB, name.Q, name.PIN read the signal itself.
  const Expr* read_extension(const Expr* e, const Token& name) {
    next();
    const Token& x = next();
    std::string u = x.text;
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (u != "FB" && u != "Q" && u != "PIN") {
      if (u == "CLK" || u == "OE" || u == "AR" || u == "SP" || u == "D")
        fail(x.pos, name.text + "." + u + " is set with an equation, not read in one");
      fail(x.pos, "the dot extension ." + u + " is not read yet");
    }
    auto check = [&](const Expr* s) {
      if (s->op != Op::signal) fail(x.pos, "." + u + " needs a signal, and " + name.text + " is not one");
    };
    // A constant can stand for several signals, so count.FB is accepted when every element of
    // count is a plain signal. The expression is returned as it is, since these three extensions
    // add nothing to the value.
    if (e->op == Op::set) {
      for (const Expr* a : e->args) check(a);
    } else {
      check(e);
    }
    return e;
  }

  const Expr* set() {
    const Token& open = next();
    Nest nest(*this, open.pos);
    std::vector<const Expr*> bits;
    // Nested sets are flattened in the order written, most significant first: [a, [b, c], 1] has
    // four bits, with a as bit 3 and the number as bit 0. The limit is tested after each element,
    // so the list cannot grow far past it.
    auto add = [&](const Expr* e, Pos p) {
      if (e->op == Op::set) {
        bits.insert(bits.end(), e->args.begin(), e->args.end());
      } else if (e->width == 1) {
        // An element may be an expression of one bit, not just a name, as in [a & b, c]. Places
        // that need plain signals, such as the left of an equation, check for that themselves.
        bits.push_back(e);
      } else if (e->width == 0) {
        if (e->number != 0 && e->number != 1) fail(p, "a number in a set is one bit, 0 or 1, not " + std::to_string(e->number));
        bits.push_back(number(e->number, p, 1));
      } else {
        fail(p, "an element of a set is one bit or a set, not an expression of " + std::to_string(e->width) + " bits");
      }
      if (bits.size() > static_cast<size_t>(kMaxSetWidth)) fail(p, "a set of more than " + std::to_string(kMaxSetWidth) + " bits");
    };
    if (!is_punct(peek(), "]")) {
      for (;;) {
        const Token& t = peek();
        // Looks two tokens ahead because '..' is no operator of the expressions: expr() would read
        // q3 and stop in front of it.
        if (t.kind == Tok::name && is_punct(peek(1), "..")) {
          range_refs(add);
        } else {
          add(expr(), t.pos);
        }
        if (!accept_punct(",")) break;
      }
    }
    expect_punct("]", "to close the '[' of line " + std::to_string(open.pos.line) + " column " + std::to_string(open.pos.column));
    if (bits.empty()) fail(open.pos, "an empty set");
    // [a] is the same node as a, so callers need not handle sets of one signal. A set holding just
    // one number stays a set of width 1.
    if (bits.size() == 1 && bits[0]->op != Op::number) return bits[0];
    const int width = static_cast<int>(bits.size());
    return make(Op::set, width, open.pos, std::move(bits));
  }

  // A condition is one bit wide.
  const Expr* condition(const Expr* e, Pos pos) {
    if (e->width == 0) {
      // Numbers without a width arrive here from constants and folded comparisons. One bit accepts
      // -2 to 1, and the low bit decides: !1 is -2 and gives 0, !0 is -1 and gives 1.
      if (!fits(e->number, 1)) fail(pos, "a condition is one bit, not the number " + std::to_string(e->number));
      return number(e->number & 1, pos, 1);
    }
    if (e->width != 1) fail(pos, "a condition is one bit, not a set of " + std::to_string(e->width));
    if (e->op == Op::dc || e->op == Op::clock) fail(pos, "a condition cannot be a special value");
    return e;
  }
  const Expr* and_cond(const Expr* a, const Expr* b) {
    // A null condition means "always", so it drops out of the AND. The result is null only when
    // both are.
    if (!a) return b;
    if (!b) return a;
    // Built with make() and not binary(), because conditions have already been brought to one bit
    // by condition() or built that way.
    return make(Op::bit_and, 1, b->pos, {a, b});
  }
  const Expr* not_cond(const Expr* a) { return make(Op::bit_not, 1, a->pos, {a}); }
  // The OR of conditions as a balanced tree; nullptr when there are none.
  const Expr* or_all(const std::vector<const Expr*>& xs, size_t b, size_t e) {
    if (b >= e) return nullptr;
    if (e - b == 1) return xs[b];
    size_t mid = b + (e - b) / 2;
    return make(Op::bit_or, 1, xs[b]->pos, {or_all(xs, b, mid), or_all(xs, mid, e)});
  }
  // The AND counterpart of or_all, also balanced. An empty list gives nullptr here too, but the
  // two differ in meaning: an empty AND holds always, an empty OR never. Callers therefore handle
  // the empty case themselves.
  const Expr* and_all(const std::vector<const Expr*>& xs, size_t b, size_t e) {
    if (b >= e) return nullptr;
    if (e - b == 1) return xs[b];
    size_t mid = b + (e - b) / 2;
    return make(Op::bit_and, 1, xs[b]->pos, {and_all(xs, b, mid), and_all(xs, mid, e)});
  }

  // Guards the depth of nested parentheses, sets, blocks and branches.
  struct Nest {
    Reader& r;
    // Counts up for the lifetime of the object, so every way out of a function, exceptions
    // included, counts down again. When the limit itself is hit the constructor throws and the
    // destructor does not run; the reading is over then, so the count no longer matters.
    Nest(Reader& reader, Pos p) : r(reader) {
      if (++r.nesting_ > kMaxNesting) fail(p, "nested more than " + std::to_string(kMaxNesting) + " deep");
    }
    ~Nest() { --r.nesting_; }
  };

  // The values of a constant as '0' '1' 'x' 'c', most significant first, `width` wide.
  std::string constant_bits(const Expr* e, int width, Pos pos, const std::string& what, bool allow_clock) {
    // Elements must already be constants: an expression such as a & 1 is refused even where its
    // value could be known.
    auto bit = [&](const Expr* b) -> char {
      if (b->op == Op::number) return b->number ? '1' : '0';
      if (b->op == Op::dc) return 'x';
      if (b->op == Op::clock) {
        if (!allow_clock) fail(b->pos, ".C. (a clock pulse) cannot stand here");
        return 'c';
      }
      fail(b->pos, "expected a number, a set of numbers, .X. or .C. here");
    };
    std::string out;
    if (e->width == 0) {
      if (!fits(e->number, width)) fail(pos, "the value " + std::to_string(e->number) + " does not fit " + std::to_string(width) + (width == 1 ? " column" : " columns"));
      // Writes the number in two's complement from the top bit down: 5 in four columns is 0101 and
      // -2 is 1110. From bit 63 up the sign is repeated, since shifting a 64-bit value by 64 or
      // more is undefined.
      for (int k = width - 1; k >= 0; --k) out.push_back(k < 63 && ((static_cast<uint64_t>(e->number) >> k) & 1) ? '1' : (k >= 63 && e->number < 0 ? '1' : '0'));
      return out;
    }
    if (e->op == Op::set) {
      for (const Expr* b : e->args) out.push_back(bit(b));
    } else if (e->width == 1) {
      out.push_back(bit(e));
      // A lone .X. or .C. stands for all the columns, so .X. for four columns is xxxx. A one-bit
      // number does not spread in this way and fails the width test below.
      if (width > 1 && (e->op == Op::dc || e->op == Op::clock)) out.assign(static_cast<size_t>(width), out[0]);
    } else {
      fail(pos, "expected a number, a set of numbers, .X. or .C. here");
    }
    if (static_cast<int>(out.size()) != width)
      fail(pos, what + " of " + std::to_string(out.size()) + (out.size() == 1 ? " value" : " values") + " for " +
                    std::to_string(width) + (width == 1 ? " column" : " columns"));
    return out;
  }

  // ---- equations ------------------------------------------------------------------------------
  // One statement of an EQUATIONS section (or of a state, with `state` the state's record).
  void statement(const Expr* cond, StateInfo* state) {
    const Token& t = peek();
    refuse_unread(t);
    // The branches get the outer condition ANDed with c or with !c. An ELSE goes to the nearest
    // WHEN, because the inner statement() looks for it first. In an ELSE WHEN chain each further
    // WHEN is read inside the one before, so the length of a chain counts against the nesting
    // limit.
    if (is_kw(t, "WHEN")) {
      Nest nest(*this, t.pos);
      next();
      const Expr* c = condition(expr(), t.pos);
      if (!accept_kw("THEN")) fail(peek().pos, "expected THEN after the WHEN condition, not " + describe(peek()));
      statement(and_cond(cond, c), state);
      if (accept_kw("ELSE")) statement(and_cond(cond, not_cond(c)), state);
      return;
    }
    if (is_punct(t, "{")) {
      // A block adds no condition of its own; its statements are read under the one it was given.
      // The test in the loop makes a forgotten '}' fail at the next section keyword, with the line
      // of the '{' in the message.
      Nest nest(*this, t.pos);
      next();
      while (!is_punct(peek(), "}")) {
        if (section_keyword(peek())) fail(peek().pos, "expected '}' to close the '{' of line " + std::to_string(t.pos.line) + ", not " + describe(peek()));
        statement(cond, state);
      }
      next();
      return;
    }
    if (is_kw(t, "ELSE")) fail(t.pos, "ELSE without WHEN");
    if (t.kind == Tok::keyword) fail(t.pos, "expected an equation, not " + t.text);
    equation(cond, state);
  }

  void equation(const Expr* cond, StateInfo* state) {
    const Token& first = peek();
    // A '!' in front of the left side inverts the right side: !y = a is stored as y = !a. It
    // applies to all the targets when there are several.
    const bool inverted = accept_punct("!");
    std::vector<int> targets;
    const Token& t = peek();
    if (t.kind == Tok::name) {
      const Token& after = peek(1);
      if (!signals_.count(t.text) && !constants_.count(t.text) &&
          (after.kind == Tok::name || after.kind == Tok::number || after.kind == Tok::string || is_punct(after, "(")))
        fail(t.pos, "unknown keyword '" + shown(t.text) + "'");
      next();
      // The left side may be a constant that stands for signals. With count = [q3..q0], "count :=
      // 0" assigns the four registers.
      lhs_elements(name_ref(t), t.pos, targets);
    } else if (is_punct(t, "[")) {
      lhs_elements(set(), t.pos, targets);
    } else {
      fail(t.pos, "expected an equation, not " + describe(t));
    }
    std::string ext;
    Pos ext_pos;
    if (is_punct(peek(), ".") && peek(1).kind == Tok::name) {
      next();
      ext_pos = peek().pos;
      ext = next().text;
      for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const Token& op = peek();
    refuse_unread(op);
    if (!is_punct(op, "=") && !is_punct(op, ":="))
      fail(op.pos, "expected = or := after the left-hand side, not " + describe(op));
    next();
    bool registered = op.text == ":=";
    const Expr* value = expr();
    if (!accept_punct(";")) fail(peek().pos, "expected ';' at the end of the equation, not " + describe(peek()));
    const int w = static_cast<int>(targets.size());
    // The number is tested as written, before a '!' on the left is applied. Complementing keeps it
    // in range: in three bits 5 becomes -6, still between -8 and 7.
    if (value->width == 0 && !fits(value->number, w))
      fail(value->pos, "the number " + std::to_string(value->number) + " does not fit the " + std::to_string(w) +
                           (w == 1 ? " signal" : " signals") + " on the left");
    // A one-bit value passes for any number of targets. Any other width must match the left side
    // exactly; nothing is cut or extended.
    if (value->width > 1 && value->width != w)
      fail(op.pos, "set width mismatch: " + std::to_string(w) + (w == 1 ? " signal" : " signals") + " on the left, " +
                       std::to_string(value->width) + " on the right");
    if (value->op == Op::clock) fail(value->pos, ".C. (a clock pulse) cannot stand in an equation");
    if (inverted) value = unary(Op::bit_not, value, first.pos);

    if (!ext.empty()) {
      if (ext == "D") {
        if (registered) fail(op.pos, ".D is set with =, not :=");
        // q.D = a means the same as q := a, so from here on it is handled as a registered
        // assignment.
        registered = true;
      } else if (ext == "CLK" || ext == "OE" || ext == "AR" || ext == "SP") {
        extension(ext, ext_pos, targets, value, cond, registered);
        // These extensions describe how a register or output is driven and leave no assignment, so
        // they do not make the signal an output by themselves. finish() checks that something else
        // did.
        return;
      } else {
        fail(ext_pos, "the dot extension ." + ext + " is not read yet");
      }
    }
    for (int b = 0; b < w; ++b) {
      Assignment a;
      // Targets are listed most significant first while bits are counted from the least
      // significant, hence the reversed index. For [q3..q0], bit 0 goes to targets[3], which is
      // q0, and bit 3 to targets[0]. The w assignments share one value node and differ in `bit`.
      a.target = targets[static_cast<size_t>(w - 1 - b)];
      a.registered = registered;
      a.cond = cond;
      a.value = value;
      a.width = w;
      a.bit = b;
      a.dont_care = false;
      a.pos = first.pos;
      add_assignment(a);
      // Recorded even when the equation stands under a WHEN, so under @DCSET an output that a
      // state assigns for some inputs is not opened up for the others.
      if (state) state->assigned.insert(a.target);
    }
  }

  // Appends to `targets` in the order of the set, most significant first; equation() depends on
  // that order. A constant is accepted as long as it consists of plain signals.
  void lhs_elements(const Expr* e, Pos pos, std::vector<int>& targets) {
    auto one = [&](const Expr* s) {
      if (s->op != Op::signal) fail(pos, "the left-hand side names signals only");
      targets.push_back(s->signal);
    };
    if (e->op == Op::set) {
      for (const Expr* a : e->args) one(a);
    } else {
      one(e);
    }
  }

  void add_assignment(const Assignment& a) {
    Signal& s = m_.signals[static_cast<size_t>(a.target)];
    // The kind starts as input and the first assignment settles it, so the position is stored
    // while the kind is still input and later assignments leave it alone. Several assignments to
    // one signal are all kept, each with its own condition.
    if (s.kind == Kind::input) s.first_assignment = a.pos;
    if (s.kind != Kind::input && (s.kind == Kind::registered) != a.registered)
      fail(a.pos, s.name + " is assigned with both := and =");
    s.kind = a.registered ? Kind::registered : Kind::combinational;
    m_.assignments.push_back(a);
  }

  // .CLK names the clock; .OE, .AR and .SP are read in the forms that change nothing: outputs
  // always enabled, no asynchronous reset, no preset.
  void extension(const std::string& ext, Pos pos, const std::vector<int>& targets, const Expr* value, const Expr* cond,
                 bool registered) {
    const std::string name = m_.signals[static_cast<size_t>(targets.front())].name;
    if (registered) fail(pos, "." + ext + " is set with =, not :=");
    if (ext == "CLK") {
      if (cond) fail(pos, name + ".CLK cannot be set under a condition");
      if (value->op != Op::signal)
        fail(value->pos, name + ".CLK names the clock input (" + name + ".CLK = clk), not an expression");
      // The first .CLK fixes the clock for the module. Repeating the same signal for other
      // registers is fine; a different one is refused.
      if (clock_signal_ >= 0 && clock_signal_ != value->signal)
        fail(value->pos, name + ".CLK = " + m_.signals[static_cast<size_t>(value->signal)].name + ", but " +
                             m_.signals[static_cast<size_t>(clock_signal_)].name +
                             " clocks the other registers: every register takes one clock, the vector's");
      clock_signal_ = value->signal;
      clock_pos_ = value->pos;
    } else {
      const bool oe = ext == "OE";
      // True for a number or a set made up of numbers. The width test comes first because a number
      // written without brackets has no width yet.
      bool constant = value->width == 0 || (value->op == Op::number) ||
                      (value->op == Op::set && std::all_of(value->args.begin(), value->args.end(), [](const Expr* b) { return b->op == Op::number; }));
      std::string bits;
      if (constant) bits = constant_bits(value, static_cast<int>(targets.size()), value->pos, "a value", false);
      const char want = oe ? '1' : '0';
      // The value is compared target by target: .AR = 0 on two registers gives 00 and passes,
      // while a 1 in either place is refused. A condition is refused even when the value would
      // have been right.
      if (cond || !constant || bits.find_first_not_of(want) != std::string::npos) {
        if (oe)
          fail(pos, name + ".OE with an enable is not read yet: outputs are always enabled (" + name + ".OE = 1)");
        fail(pos, name + "." + ext + (ext == "AR" ? " (asynchronous reset)" : " (preset)") +
                      " is not read yet: write it into the equation (" + name + " := !rst & ...) or leave it never on (" +
                      name + "." + ext + " = 0)");
      }
    }
    // Whether a target is a register may not be settled yet, since the equation that assigns it
    // can come later. The check waits for finish().
    for (int s : targets) pending_.push_back({s, ext, pos});
  }

  // ---- truth tables ------------------------------------------------------------------------
  // The columns of a table or test-vector header: its elements (a signal, or a set of them),
  // each given one value in a row.
  struct Header {
    // The columns with all sets opened up. `widths` says how many of the signals each element
    // covers and adds up to their number; `pos` holds one place per element.
    std::vector<int> signals;
    std::vector<int> widths;
    std::vector<Pos> pos;
  };

  Header header(const std::string& where) {
    Header h;
    // An element is one unit of the header, to which a row gives one value. The header [a, [b1,
    // b0]] yields the signals a, b1, b0 with the widths 1 and 2.
    auto element = [&](const Expr* e, Pos p) {
      auto one = [&](const Expr* s) {
        if (s->op != Op::signal) fail(p, "expected signals " + where);
        h.signals.push_back(s->signal);
      };
      int before = static_cast<int>(h.signals.size());
      if (e->op == Op::set) {
        for (const Expr* x : e->args) one(x);
      } else {
        one(e);
      }
      h.widths.push_back(static_cast<int>(h.signals.size()) - before);
      h.pos.push_back(p);
    };
    const Token& t = peek();
    if (is_punct(t, "[")) {
      next();
      for (;;) {
        const Token& x = peek();
        if (x.kind == Tok::name && is_punct(peek(1), "..")) {
          // Each name of a range becomes an element of its own: [q1..q0] takes two values in a
          // row, while [[q1..q0]] is one element and takes one value such as 2.
          range_refs(element);
        } else if (is_punct(x, "[")) {
          element(set(), x.pos);
        } else if (x.kind == Tok::name) {
          next();
          element(name_ref(x), x.pos);
        } else {
          fail(x.pos, "expected signals " + where + ", not " + describe(x));
        }
        if (!accept_punct(",")) break;
      }
      expect_punct("]", "to close the header's list");
    } else if (t.kind == Tok::name) {
      next();
      element(name_ref(t), t.pos);
    } else {
      fail(t.pos, "expected a signal or a set of signals " + where + ", not " + describe(t));
    }
    if (h.signals.size() > static_cast<size_t>(kMaxSetWidth)) fail(t.pos, "more than " + std::to_string(kMaxSetWidth) + " columns");
    return h;
  }

  // A row's values for the header's columns, as '0' '1' 'x' 'c', one per signal: a list of one
  // value per element, or one value for them all.
  std::string row_bits(const Header& h, const std::string& what, bool allow_clock) {
    const Pos p = peek().pos;
    const int total = static_cast<int>(h.signals.size());
    // Without brackets one value covers the whole row: 5 for four columns is 0101. It is read by
    // prefix(), so an operator between two values needs parentheses here.
    if (!is_punct(peek(), "[")) return constant_bits(prefix(), total, p, what, allow_clock);
    next();
    std::vector<std::pair<const Expr*, Pos>> items;
    if (!is_punct(peek(), "]")) {
      for (;;) {
        const Pos ip = peek().pos;
        items.emplace_back(expr(), ip);
        if (items.size() > static_cast<size_t>(kMaxSetWidth)) fail(ip, "more than " + std::to_string(kMaxSetWidth) + " values");
        if (!accept_punct(",")) break;
      }
    }
    expect_punct("]", "to close the row's values");
    std::string bits;
    // First reading: one value per element, each spread over the element's width. With the header
    // [a, [b1, b0]] the row [1, 2] gives 1 and 10, together 110.
    if (items.size() == h.widths.size()) {
      for (size_t k = 0; k < items.size(); ++k)
        bits += constant_bits(items[k].first, h.widths[k], items[k].second, "a value", allow_clock);
      return bits;
    }
    // Second reading: one bit per signal, whatever the grouping in the header, so [1, 1, 0] fits
    // the same header and also gives 110. It is tried second, so when the counts match the
    // elements the first reading holds.
    const bool one_bit_each = std::all_of(items.begin(), items.end(), [](const auto& it) {
      return it.first->width == 1 || (it.first->width == 0 && (it.first->number == 0 || it.first->number == 1));
    });
    if (one_bit_each && static_cast<int>(items.size()) == total) {
      for (const auto& [e, ip] : items) bits += constant_bits(e, 1, ip, "a value", allow_clock);
      return bits;
    }
    fail(p, what + " of " + std::to_string(items.size()) + (items.size() == 1 ? " value" : " values") + " for " +
                std::to_string(h.widths.size()) + (h.widths.size() == 1 ? " column" : " columns"));
  }

  void truth_table() {
    const Token& kw = next();
    expect_punct("(", "after TRUTH_TABLE");
    Header in = header("as the table's inputs");
    Header regs, outs;
    bool has_reg = false, has_out = false;
    // A table can have registered outputs, combinational ones, or both. With both, ':>' has to
    // come before '->' in the header and in the rows.
    if (accept_punct(":>")) {
      has_reg = true;
      regs = header("after ':>'");
    }
    if (accept_punct("->")) {
      has_out = true;
      outs = header("after '->'");
    }
    if (!has_reg && !has_out) fail(peek().pos, "expected '->' or ':>' in the truth table's header, not " + describe(peek()));
    expect_punct(")", "to close the truth table's header");
    std::vector<const Expr*> rows;
    // Rows need no end mark: they run until a section keyword, the end of the file or a directive.
    // Leaving a directive to run() lets @DCSET stand between two tables.
    while (!section_keyword(peek()) && peek().kind != Tok::directive) {
      const Pos row_pos = peek().pos;
      std::string in_bits = row_bits(in, "a truth-table row", false);
      std::string reg_bits, out_bits;
      if (has_reg) {
        if (!accept_punct(":>")) fail(peek().pos, "expected ':>' in the row, not " + describe(peek()));
        reg_bits = row_bits(regs, "a truth-table row", false);
      }
      if (has_out) {
        if (!accept_punct("->")) fail(peek().pos, "expected '->' in the row, not " + describe(peek()));
        out_bits = row_bits(outs, "a truth-table row", false);
      }
      if (!accept_punct(";")) fail(peek().pos, "expected ';' at the end of the truth-table row, not " + describe(peek()));
      std::vector<const Expr*> lits;
      for (size_t k = 0; k < in.signals.size(); ++k) {
        // An x leaves its input out of the condition. For the inputs a, b, c the row 1x0 becomes a
        // & !c.
        if (in_bits[k] == 'x') continue;
        const Expr* s = signal_ref(in.signals[k], row_pos);
        lits.push_back(in_bits[k] == '1' ? s : not_cond(s));
      }
      // A row of nothing but x holds always. It gets an explicit 1 instead of a null condition,
      // because its condition also goes into `rows` and make() cannot take null arguments.
      const Expr* cond = lits.empty() ? number(1, row_pos, 1) : and_all(lits, 0, lits.size());
      rows.push_back(cond);
      auto assign = [&](const std::vector<int>& cols, const std::string& bits, bool registered) {
        for (size_t k = 0; k < cols.size(); ++k) {
          // A 0 adds no assignment; just the entries with 1 or x leave one.
          if (bits[k] == '0') continue;
          Assignment a;
          a.target = cols[k];
          a.registered = registered;
          a.cond = cond;
          a.value = one();
          a.dont_care = bits[k] == 'x';
          a.pos = row_pos;
          add_assignment(a);
        }
      };
      assign(regs.signals, reg_bits, true);
      assign(outs.signals, out_bits, false);
    }
    if (rows.empty()) fail(kw.pos, "a TRUTH_TABLE without rows");
    if (dcset_) {
      // The combinations of inputs that no row lists, for which every output of the table is left
      // open. The OR is not null here because a table without rows was refused just above.
      const Expr* unlisted = not_cond(or_all(rows, 0, rows.size()));
      for (int s : regs.signals) add_dont_care(s, true, unlisted, kw.pos);
      for (int s : outs.signals) add_dont_care(s, false, unlisted, kw.pos);
    }
  }

  // Marks the target as free where `cond` holds. The value is a mere filler, since `dont_care` is
  // what counts. Going through add_assignment means that this too settles the signal's kind and
  // refuses a mix of := and =.
  void add_dont_care(int target, bool registered, const Expr* cond, Pos pos) {
    Assignment a;
    a.target = target;
    a.registered = registered;
    a.cond = cond;
    a.value = one();
    a.dont_care = true;
    a.pos = pos;
    add_assignment(a);
  }

  // ---- state diagrams ------------------------------------------------------------------------
  void state_diagram() {
    const Token& kw = next();
    std::vector<int> reg = header("after STATE_DIAGRAM").signals;
    accept_punct(";");
    const int w = static_cast<int>(reg.size());
    std::vector<const Expr*> reg_bits;
    for (int s : reg) reg_bits.push_back(signal_ref(s, kw.pos));
    // The state register as one value, built once and shared by the comparisons of all the states.
    // A single register needs no set around it.
    const Expr* reg_set = w == 1 ? reg_bits[0] : make(Op::set, w, kw.pos, reg_bits);
    std::vector<StateInfo> states;
    while (is_kw(peek(), "STATE")) {
      const Token& st = next();
      StateInfo info;
      info.pos = st.pos;
      // Taken before prefix() consumes the token. The name is kept for messages only; states are
      // told apart by their bits.
      info.name = peek().kind == Tok::name ? peek().text : describe(peek());
      const Expr* v = prefix();
      info.bits = constant_bits(v, w, st.pos, "a state value", false);
      if (info.bits.find('x') != std::string::npos) fail(st.pos, "a state value is a number, not .X.");
      // Compares values and not names: two names for one value would make both states active at
      // the same time.
      for (const StateInfo& o : states)
        if (o.bits == info.bits) fail(st.pos, "state " + info.name + " has the value of state " + o.name);
      if (!accept_punct(":")) fail(peek().pos, "expected ':' after the state's value, not " + describe(peek()));
      // The condition for being in this state. For the registers [q1, q0] and the value 2 it is
      // [q1, q0] == [1, 0]. Everything read inside the state is guarded by it.
      info.in_state = make(Op::eq, 1, st.pos, {reg_set, bits_expr(info.bits, st.pos)});
      while (!is_kw(peek(), "STATE") && !section_keyword(peek()) && peek().kind != Tok::directive) {
        const Token& t = peek();
        if (is_kw(t, "GOTO") || is_kw(t, "IF") || is_kw(t, "CASE")) {
          transition(info, info.in_state, true);
        } else {
          // Ordinary equations in a state are read as in an EQUATIONS section, but under the
          // state's condition, and their targets are noted in `info`.
          statement(info.in_state, &info);
        }
      }
      // Asks for at least one transition statement, not that the conditions cover every case.
      if (!info.has_transition) fail(st.pos, "state " + info.name + " has no transition (GOTO, IF or CASE)");
      states.push_back(std::move(info));
    }
    if (states.empty()) fail(peek().pos, "expected STATE after STATE_DIAGRAM, not " + describe(peek()));

    std::unordered_set<int> reg_set_members(reg.begin(), reg.end());
    std::vector<int> outputs;  // assigned in some state, beside the state register
    std::unordered_map<int, bool> output_registered;
    for (const StateInfo& s : states)
      for (int o : s.assigned)
        if (!reg_set_members.count(o) && !output_registered.count(o)) {
          // The equations have been read by now, so the kind is final and can be passed on to
          // add_dont_care, which refuses a mismatch.
          output_registered[o] = m_.signals[static_cast<size_t>(o)].kind == Kind::registered;
          outputs.push_back(o);
        }
    // The order in which an unordered_set is visited is not fixed, so sorting by signal index
    // keeps the order of the assignments the same from run to run.
    std::sort(outputs.begin(), outputs.end());
    for (StateInfo& s : states) {
      for (const Transition& tr : s.transitions) {
        // This can be tested only now, with every state read, since a transition may lead to a
        // state further down.
        if (std::none_of(states.begin(), states.end(), [&](const StateInfo& o) { return o.bits == tr.value_bits; }))
          fail(tr.pos, "the next state " + tr.value_bits + " is not a state of this diagram");
        for (int b = 0; b < w; ++b) {
          // As in truth tables a 0 leaves no assignment. With the registers [q1, q0] and the next
          // state 2, bit 0 is skipped and bit 1 goes to reg[0], which is q1.
          if (tr.value_bits[static_cast<size_t>(w - 1 - b)] == '0') continue;
          Assignment a;
          a.target = reg[static_cast<size_t>(w - 1 - b)];
          a.registered = true;
          a.cond = tr.path;
          a.value = tr.value;
          a.width = w;
          a.bit = b;
          a.pos = tr.pos;
          add_assignment(a);
        }
        // A register bit that only ever goes to 0 is still registered.
        for (int r : reg) mark_registered(r, tr.pos);
      }
      if (dcset_) {
        // The paths already contain the state's own condition, so ANDing in_state with the
        // complement of their OR leaves the inputs for which this state goes nowhere. An empty
        // CASE gives no path at all; then the whole state is open.
        const Expr* covered = or_all(s.covered, 0, s.covered.size());
        const Expr* open = covered ? and_cond(s.in_state, not_cond(covered)) : s.in_state;
        for (int r : reg) add_dont_care(r, true, open, s.pos);
        for (int o : outputs)
          if (!s.assigned.count(o)) add_dont_care(o, output_registered[o], s.in_state, s.pos);
      }
    }
    if (dcset_) {
      std::vector<const Expr*> ins;
      for (const StateInfo& s : states) ins.push_back(s.in_state);
      // The register values that belong to no state. With three states in two registers this is
      // the fourth value; there the next state and the diagram's outputs are left open.
      const Expr* none = not_cond(or_all(ins, 0, ins.size()));
      for (int r : reg) add_dont_care(r, true, none, kw.pos);
      for (int o : outputs) add_dont_care(o, output_registered[o], none, kw.pos);
    }
  }

  // Settles the kind as add_assignment does, but without an assignment. Without it a register that
  // is 0 in every next state would still count as an input.
  void mark_registered(int s, Pos pos) {
    Signal& sig = m_.signals[static_cast<size_t>(s)];
    if (sig.kind == Kind::combinational) fail(pos, sig.name + " is assigned with both := and =");
    if (sig.kind == Kind::input) sig.first_assignment = pos;
    sig.kind = Kind::registered;
  }

  const Expr* bits_expr(const std::string& bits, Pos pos) {
    // The characters run most significant first, the same order as the arguments of a set, so they
    // can be copied across one by one.
    std::vector<const Expr*> b;
    for (char c : bits) b.push_back(number(c == '1', pos, 1));
    const int width = static_cast<int>(b.size());
    return width == 1 ? b[0] : make(Op::set, width, pos, std::move(b));
  }

  // GOTO, IF or CASE at the level of a state's statements; `top` when a ';' ends it.
  void transition(StateInfo& s, const Expr* path, bool top) {
    const Token& t = peek();
    Nest nest(*this, t.pos);
    s.has_transition = true;
    if (accept_kw("GOTO")) {
      leaf(s, path);
      if (top) expect_punct(";", "after the GOTO");
      return;
    }
    if (is_kw(t, "IF")) {
      if_chain(s, path);
      // The ';' may be left out when the last branch was a block in braces. last_was_block_ holds
      // what the most recent target() ended with, so it must be read before anything else is
      // parsed.
      if (top && !accept_punct(";") && !last_was_block_) fail(peek().pos, "expected ';' after the IF, not " + describe(peek()));
      return;
    }
    if (accept_kw("CASE")) {
      while (!accept_kw("ENDCASE")) {
        if (section_keyword(peek()) || is_kw(peek(), "STATE")) fail(peek().pos, "expected ENDCASE to close the CASE of line " + std::to_string(t.pos.line) + ", not " + describe(peek()));
        const Pos cp = peek().pos;
        const Expr* c = condition(expr(), cp);
        if (!accept_punct(":")) fail(peek().pos, "expected ':' after the CASE condition, not " + describe(peek()));
        // The branches are independent of one another: a condition is used as written, without
        // excluding the ones above it, so where two of them hold both transitions apply.
        target(s, and_cond(path, c));
        if (!accept_punct(";") && !last_was_block_) fail(peek().pos, "expected ';' after the CASE branch, not " + describe(peek()));
      }
      accept_punct(";");
      return;
    }
    fail(t.pos, "expected GOTO, IF or CASE, not " + describe(t));
  }

  void if_chain(StateInfo& s, const Expr* path) {
    const Token& t = next();
    const Expr* c = condition(expr(), t.pos);
    if (!accept_kw("THEN")) fail(peek().pos, "expected THEN after the IF condition, not " + describe(peek()));
    target(s, and_cond(path, c));
    // Both "THEN S1 ELSE S2" and "THEN S1; ELSE S2" are read. The ';' is consumed only if ELSE
    // follows; otherwise it is the end of the statement and belongs to the caller.
    if (is_punct(peek(), ";") && is_kw(peek(1), "ELSE")) next();
    if (accept_kw("ELSE")) {
      last_was_block_ = false;
      // The second branch runs under the path and !c, so with ELSE IF the complements pile up: the
      // third branch of a chain has !c1 & !c2. Without an ELSE the case where c is false gets no
      // transition.
      target(s, and_cond(path, not_cond(c)));
    }
  }

  // What follows THEN, ELSE or a CASE condition: a state, another IF, or a block of them.
  void target(StateInfo& s, const Expr* path) {
    const Token& t = peek();
    Nest nest(*this, t.pos);
    // Cleared before the branch is read and set only after a block has been closed. Branches
    // inside the block change it on their way, which is why the assignment below comes after the
    // loop.
    last_was_block_ = false;
    if (is_kw(t, "IF")) {
      if_chain(s, path);
      return;
    }
    if (is_punct(t, "{")) {
      next();
      while (!accept_punct("}")) {
        if (section_keyword(peek()) || is_kw(peek(), "STATE")) fail(peek().pos, "expected '}' to close the '{' of line " + std::to_string(t.pos.line) + ", not " + describe(peek()));
        transition(s, path, true);
      }
      last_was_block_ = true;
      return;
    }
    // GOTO is optional after THEN, ELSE or a CASE condition; at the level of the state's
    // statements it is required.
    accept_kw("GOTO");
    leaf(s, path);
  }

  void leaf(StateInfo& s, const Expr* path) {
    const Pos p = peek().pos;
    const int w = static_cast<int>(s.bits.size());
    const Expr* v = prefix();
    Transition tr;
    // The next state is brought to the width of the current one, so the two can be compared as
    // strings. It must be a constant.
    tr.value_bits = constant_bits(v, w, p, "a state value", false);
    if (tr.value_bits.find('x') != std::string::npos) fail(p, "the next state is a number, not .X.");
    tr.value = bits_expr(tr.value_bits, p);
    tr.path = path;
    tr.pos = p;
    s.transitions.push_back(tr);
    // Kept beside the transition because under @DCSET the complement of these paths is what the
    // state leaves open.
    s.covered.push_back(path);
  }

  // ---- test vectors -------------------------------------------------------------------------
  void test_vectors() {
    next();
    // A title for the vectors is allowed and dropped.
    if (peek().kind == Tok::string) next();
    expect_punct("(", "after TEST_VECTORS");
    VectorSection sec;
    Header in = header("as the inputs of the test vectors");
    if (!accept_punct("->")) fail(peek().pos, "expected '->' in the test vectors' header, not " + describe(peek()));
    Header out = header("as the outputs of the test vectors");
    expect_punct(")", "to close the test vectors' header");
    sec.inputs = in.signals;
    sec.outputs = out.signals;
    // Repeats an element's position for each signal it covers, so that merge_vectors can use one
    // index for both lists.
    for (size_t k = 0; k < in.widths.size(); ++k) sec.input_pos.insert(sec.input_pos.end(), static_cast<size_t>(in.widths[k]), in.pos[k]);
    for (size_t k = 0; k < out.widths.size(); ++k) sec.output_pos.insert(sec.output_pos.end(), static_cast<size_t>(out.widths[k]), out.pos[k]);
    while (!section_keyword(peek()) && peek().kind != Tok::directive) {
      const Pos row_pos = peek().pos;
      // A clock pulse is allowed among the inputs but not among the outputs. In the outputs an x
      // becomes the capital X that the model uses there, while an input keeps the small one.
      std::string in_bits = row_bits(in, "a test vector", true);
      if (!accept_punct("->")) fail(peek().pos, "expected '->' in the test vector, not " + describe(peek()));
      std::string out_bits = row_bits(out, "a test vector", false);
      for (char& c : out_bits)
        if (c == 'x') c = 'X';
      if (!accept_punct(";")) fail(peek().pos, "expected ';' at the end of the test vector, not " + describe(peek()));
      sec.in_rows.push_back(std::move(in_bits));
      sec.out_rows.push_back(std::move(out_bits));
      sec.row_pos.push_back(row_pos);
    }
    sections_.push_back(std::move(sec));
  }

  // ---- the whole module ----------------------------------------------------------------------
  void finish() {
    // The kinds are final at this point. A signal that nothing assigned is an input, which
    // contradicts NODE or an ISTYPE of 'reg' or 'com'.
    for (Signal& s : m_.signals) {
      if (s.kind == Kind::combinational && s.attr_reg) fail(s.first_assignment, s.name + " is ISTYPE 'REG': assign it with :=");
      if (s.kind == Kind::registered && s.attr_com) fail(s.first_assignment, s.name + " is ISTYPE 'COM': assign it with =");
      if (s.kind == Kind::input && s.node) fail(s.pos, "node " + s.name + " is never assigned");
      if (s.kind == Kind::input && (s.attr_reg || s.attr_com))
        fail(s.pos, s.name + " is declared " + (s.attr_reg ? "'REG'" : "'COM'") + " but never assigned");
    }
    for (const PendingExtension& p : pending_) {
      const Signal& s = m_.signals[static_cast<size_t>(p.target)];
      if (p.ext == "OE" && s.kind == Kind::input) fail(p.pos, s.name + ".OE: " + s.name + " is not an output");
      if (p.ext != "OE" && s.kind != Kind::registered) fail(p.pos, s.name + "." + p.ext + ": " + s.name + " is not a registered output");
    }
    // The order matters: find_clock searches the merged columns for pulses, so the vectors have to
    // be merged first.
    merge_vectors();
    find_clock();
    check_loops();
    name_for_subset();
  }

  void merge_vectors() {
    TestVectors& tv = m_.vectors;
    // This first pass checks the columns and collects them in the order of their first appearance.
    // The rows wait for a second pass because each row needs a value for the columns of all
    // sections.
    for (const VectorSection& sec : sections_) {
      for (size_t k = 0; k < sec.inputs.size(); ++k) {
        const Signal& s = m_.signals[static_cast<size_t>(sec.inputs[k])];
        if (s.kind != Kind::input) fail(sec.input_pos[k], s.name + " is an output: a test vector cannot drive it");
        if (std::count(sec.inputs.begin(), sec.inputs.end(), sec.inputs[k]) > 1) fail(sec.input_pos[k], s.name + " is named twice");
        if (std::find(tv.inputs.begin(), tv.inputs.end(), sec.inputs[k]) == tv.inputs.end()) tv.inputs.push_back(sec.inputs[k]);
      }
      for (size_t k = 0; k < sec.outputs.size(); ++k) {
        const Signal& s = m_.signals[static_cast<size_t>(sec.outputs[k])];
        if (s.kind == Kind::input) fail(sec.output_pos[k], s.name + " is an input: it has no value to check");
        if (std::count(sec.outputs.begin(), sec.outputs.end(), sec.outputs[k]) > 1) fail(sec.output_pos[k], s.name + " is named twice");
        if (std::find(tv.outputs.begin(), tv.outputs.end(), sec.outputs[k]) == tv.outputs.end()) tv.outputs.push_back(sec.outputs[k]);
      }
    }
    // A column a section does not name keeps its last input value (0 at first), and its
    // outputs are not checked there.
    std::string last(tv.inputs.size(), '0');
    // `last` is carried from row to row and across sections. The clock behaves like any other
    // column: once a row has set it to c, a later section that does not name it is still pulsed.
    for (const VectorSection& sec : sections_) {
      // For each merged column its place in this section, or -1 when the section does not name it.
      std::vector<int> in_col(tv.inputs.size(), -1), out_col(tv.outputs.size(), -1);
      for (size_t k = 0; k < tv.inputs.size(); ++k) {
        auto it = std::find(sec.inputs.begin(), sec.inputs.end(), tv.inputs[k]);
        if (it != sec.inputs.end()) in_col[k] = static_cast<int>(it - sec.inputs.begin());
      }
      for (size_t k = 0; k < tv.outputs.size(); ++k) {
        auto it = std::find(sec.outputs.begin(), sec.outputs.end(), tv.outputs[k]);
        if (it != sec.outputs.end()) out_col[k] = static_cast<int>(it - sec.outputs.begin());
      }
      for (size_t r = 0; r < sec.in_rows.size(); ++r) {
        std::string in(tv.inputs.size(), '0'), out(tv.outputs.size(), 'X');
        for (size_t k = 0; k < tv.inputs.size(); ++k) {
          if (in_col[k] >= 0) last[k] = sec.in_rows[r][static_cast<size_t>(in_col[k])];
          in[k] = last[k];
        }
        for (size_t k = 0; k < tv.outputs.size(); ++k)
          if (out_col[k] >= 0) out[k] = sec.out_rows[r][static_cast<size_t>(out_col[k])];
        tv.input_rows.push_back(std::move(in));
        tv.output_rows.push_back(std::move(out));
        tv.row_pos.push_back(sec.row_pos[r]);
      }
    }
  }

  // The clock: named by .CLK, or the test vectors' column pulsed with .C.; one for the module.
  void find_clock() {
    // Starts from the clock that .CLK named, if any, and lets the vectors confirm it or supply it.
    // A second pulsed column, or a pulse on a signal other than the named clock, is refused.
    TestVectors& tv = m_.vectors;
    int clock = clock_signal_;
    Pos clock_pos = clock_pos_;
    for (size_t k = 0; k < tv.inputs.size(); ++k) {
      bool pulsed = false;
      size_t first = 0;
      for (size_t r = 0; r < tv.input_rows.size() && !pulsed; ++r)
        if (tv.input_rows[r][k] == 'c') pulsed = true, first = r;
      if (!pulsed) continue;
      if (clock >= 0 && clock != tv.inputs[k])
        fail(tv.row_pos[first], m_.signals[static_cast<size_t>(tv.inputs[k])].name + " is pulsed with .C., but " +
                                    m_.signals[static_cast<size_t>(clock)].name + " is the clock: the module has one clock");
      if (clock < 0) clock = tv.inputs[k], clock_pos = tv.row_pos[first];
    }
    // A module without .CLK and without a pulse is accepted here, and Module::clock stays -1.
    if (clock < 0) return;
    Signal& c = m_.signals[static_cast<size_t>(clock)];
    if (c.kind != Kind::input) fail(clock_pos, c.name + " is the clock, so it cannot be an output");
    // A clock_pin of 0 in the options means that the device asks for no particular pin.
    if (options_.clock_pin != 0 && c.pin != options_.clock_pin)
      fail(clock_pos, c.name + " is the clock and must be on pin " + std::to_string(options_.clock_pin) +
                          " of the device, not " + (c.pin == 0 ? std::string("without a pin number") : "on pin " + std::to_string(c.pin)));
    c.clock = true;
    m_.clock = clock;
    // The clock is no signal of the logic: every vector is one clock pulse.
    std::function<void(const Expr*)> walk = [&](const Expr* e) {
      if (!e) return;
      if (e->op == Op::signal && e->signal == clock)
        fail(e->pos, c.name + " is the clock: it cannot be read in an equation (every vector is one clock)");
      for (const Expr* a : e->args) walk(a);
    };
    // The bits of one equation share their condition and value nodes, so remembering the roots
    // avoids walking the same tree once per bit. The null condition is entered like any other and
    // walk() returns at once.
    std::unordered_set<const Expr*> seen;
    for (const Assignment& a : m_.assignments) {
      if (seen.insert(a.cond).second) walk(a.cond);
      if (seen.insert(a.value).second) walk(a.value);
    }
    // A registered design needs a pulse in every row, including rows filled in by the merge: a
    // section placed before the clock's first column gets 0 there and is refused. When no section
    // names the clock, there is nothing to test.
    if (m_.has_registers()) {
      auto it = std::find(tv.inputs.begin(), tv.inputs.end(), clock);
      if (it != tv.inputs.end()) {
        const size_t k = static_cast<size_t>(it - tv.inputs.begin());
        for (size_t r = 0; r < tv.input_rows.size(); ++r)
          if (tv.input_rows[r][k] != 'c')
            fail(tv.row_pos[r], "every vector of a registered design is one clock: write .C. for " + c.name + " here");
      }
    }
  }

  // A combinational output may not depend on itself.
  void check_loops() {
    const size_t n = m_.signals.size();
    std::vector<std::vector<int>> uses(n);
    std::unordered_set<const Expr*> seen;
    std::function<void(const Expr*, std::vector<int>&)> collect = [&](const Expr* e, std::vector<int>& out) {
      if (!e) return;
      if (e->op == Op::signal && m_.signals[static_cast<size_t>(e->signal)].kind == Kind::combinational) out.push_back(e->signal);
      for (const Expr* a : e->args) collect(a, out);
    };
    // Holds the combinational signals read by each root expression. The bits of an equation share
    // their trees, so each tree is collected once. References to entries of an unordered_map
    // survive later insertions, which lets refs() return one.
    std::unordered_map<const Expr*, std::vector<int>> memo;
    auto refs = [&](const Expr* e) -> const std::vector<int>& {
      auto it = memo.find(e);
      if (it != memo.end()) return it->second;
      std::vector<int> out;
      collect(e, out);
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return memo.emplace(e, std::move(out)).first->second;
    };
    for (const Assignment& a : m_.assignments) {
      // A register breaks a loop, because what it reads takes effect after the clock. Its
      // equations are left out, and collect() passes over registers that are read.
      if (a.registered) continue;
      for (const Expr* e : {a.cond, a.value}) {
        if (!e) continue;
        const std::vector<int>& r = refs(e);
        uses[static_cast<size_t>(a.target)].insert(uses[static_cast<size_t>(a.target)].end(), r.begin(), r.end());
      }
    }
    for (auto& u : uses) {
      // Duplicates would only repeat steps of the walk. With the lists in index order a module
      // with several loops reports the same one each time.
      std::sort(u.begin(), u.end());
      u.erase(std::unique(u.begin(), u.end()), u.end());
    }
    walk_combinational(
        m_, uses,
        [&](const std::vector<std::pair<int, size_t>>& stack, int w) {
          // The stack may begin with signals that merely lead to the loop, so names are added only
          // after w has been found on it. If a reads b, b reads c and c reads a, the text is a ->
          // b -> c -> a.
          std::string path = m_.signals[static_cast<size_t>(w)].name;
          bool on = false;
          for (auto& [x, unused] : stack) {
            (void)unused;
            if (x == w) on = true;
            else if (on) path += " -> " + m_.signals[static_cast<size_t>(x)].name;
          }
          path += " -> " + m_.signals[static_cast<size_t>(w)].name;
          fail(m_.signals[static_cast<size_t>(w)].first_assignment,
               "combinational loop: " + m_.signals[static_cast<size_t>(w)].name + " depends on itself (" + path + ")");
        },
        [](int) {});
  }

  // The subset reads a word beginning with pin, end, equations or test_vectors as that keyword,
  // and the word macrolib as the choice of a macro library: such names get a prefix.
  static bool subset_safe(const std::string& name) {
    // A match at the beginning is enough, so "pinion" and "ending" are unsuitable as well. The
    // comparison distinguishes upper and lower case.
    for (const char* k : {"pin", "end", "equations", "test_vectors"})
      if (name.rfind(k, 0) == 0) return false;
    // The name is cut at the underscores and the parts are compared whole: use_macrolib_2 is
    // refused, macrolibs is not.
    size_t b = 0;
    while (b < name.size()) {
      size_t e = name.find('_', b);
      if (e == std::string::npos) e = name.size();
      if (name.substr(b, e - b) == "macrolib") return false;
      b = e + 1;
    }
    return true;
  }

  void name_for_subset() {
    // Filled with all the declared names before any is changed, so a new name cannot meet one that
    // is declared further down.
    std::unordered_set<std::string> taken;
    for (const Signal& s : m_.signals) taken.insert(s.name);
    for (Signal& s : m_.signals) {
      if (subset_safe(s.name)) {
        s.subset_name = s.name;
        continue;
      }
      // pin_a becomes s_pin_a. If that is taken, s2_pin_a and s3_pin_a follow until a free one is
      // found, which is then reserved as well.
      std::string n = "s_" + s.name;
      for (int k = 2; taken.count(n); ++k) n = "s" + std::to_string(k) + "_" + s.name;
      taken.insert(n);
      s.subset_name = n;
      // A folded node has no pin in the lowered design, so the new name is recorded without a
      // warning.
      if (!s.folded())
        m_.warnings.push_back(diagnostic_text(m_.file_name, Diagnostic{s.pos, "warning: " + s.name + " is written " + n +
                                                                                   " in the lowered design (the subset reads a name beginning with pin, end, equations or test_vectors as that keyword)"}));
    }
  }

  // The model and the options are held by reference and must outlive the Reader.
  Module& m_;
  std::vector<Token> t_;
  size_t i_ = 0;
  const Options& options_;
  // Name to index in Module::signals. Together with constants_ this is everything that name_ref
  // knows.
  std::unordered_map<std::string, int> signals_;
  std::unordered_map<std::string, const Expr*> constants_;
  const Expr* one_ = nullptr;
  bool dcset_ = false;
  bool last_was_block_ = false;
  int nesting_ = 0;
  // -1 until a .CLK equation names the clock. find_clock may still take the clock from the test
  // vectors and writes the result to the module, not here.
  int clock_signal_ = -1;
  Pos clock_pos_;
  std::vector<PendingExtension> pending_;
  std::vector<VectorSection> sections_;
};

}  // namespace

// The pointers refer into m.assignments, so the result is good only while that vector is left
// unchanged. The assignments of a signal keep the order in which they were read, and a signal
// without any has an empty list.
std::vector<std::vector<const Assignment*>> assignments_by_target(const Module& m) {
  std::vector<std::vector<const Assignment*>> by(m.signals.size());
  for (const Assignment& a : m.assignments) by[static_cast<size_t>(a.target)].push_back(&a);
  return by;
}

// Gathers what each combinational signal reads and returns the order in which walk_combinational
// finishes them: if y reads n, then n comes before y. Evaluating in this order finds every value
// ready when it is needed.
std::vector<int> combinational_order(const Module& m) {
  const size_t n = m.signals.size();
  std::vector<std::vector<int>> uses(n);
  for (const Assignment& a : m.assignments) {
    if (a.registered) continue;
    std::vector<const Expr*> stack;
    for (const Expr* e : {a.cond, a.value})
      if (e) stack.push_back(e);
    // Expressions can share nodes, for instance through constants, so each node is visited once
    // per assignment. Signals may still enter `uses` more than once, which the walk tolerates
    // because it skips finished ones.
    std::unordered_set<const Expr*> local;
    while (!stack.empty()) {
      const Expr* e = stack.back();
      stack.pop_back();
      if (!local.insert(e).second) continue;
      if (e->op == Op::signal && m.signals[static_cast<size_t>(e->signal)].kind == Kind::combinational)
        uses[static_cast<size_t>(a.target)].push_back(e->signal);
      for (const Expr* x : e->args) stack.push_back(x);
    }
  }
  std::vector<int> order;
  // Loops need no answer here; they were refused when the module was read.
  walk_combinational(m, uses, [](const std::vector<std::pair<int, size_t>>&, int) {}, [&](int v) { order.push_back(v); });
  return order;
}

// Expects an empty Module: the Reader appends to it and begins with empty name tables, so signals
// already present would not be recognised. The file name is set first because the warnings written
// at the end use it. If a Diagnostic is thrown, the module is left partly filled.
void read_module(Module& m, std::string_view file_name, std::string_view text, const Options& options) {
  m.file_name = std::string(file_name);
  Reader(m, tokenize(text), options).run();
}

}  // namespace velna::hdl
