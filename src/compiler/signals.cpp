// Reads pin declarations and equation outputs from the design text (character passes) and
// turns them into the input, registered-output and combinational-output lists and tables.
#include "compiler/signals.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/encoding.h"

namespace velna {
namespace {

// The keyword test of the word scanner. The pass's word characters are all printable ASCII, so
// "the line holds exactly this one word" is plain equality.
bool is(const WordScanner& ws, std::string_view keyword) { return ws.current_word == keyword; }

bool pin_word_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool output_word_char(int c) { return pin_word_char(c) || c == ':' || c == '='; }

// A completed word moves to previous_word; an empty one leaves it as it was (unless it was
// emptied for its length).
void complete_word(WordScanner& ws) {
  if (!ws.current_word.empty() || ws.cut) {
    ws.previous_word = ws.current_word;
    ws.previous_cut = ws.cut;
  }
  ws.clear_word();
}

// A name of 35 characters or more, also one the scanner cut beyond 160, is refused.
void check_name_length(Core& core, std::string_view name, bool cut) {
  if (cut || name.size() > kNameMax)
    design_error(core, SJ("\n<error> %s 信号名が34文字を越えています\n"), name);
}

// The text after "pin" that holds a declaration's pin number, from its first character c and
// the rest of the file: the digits, blanks and commas that follow, and the one character that
// ends them unless it is a ";", a line end or a comment. Each character after a "pin" is looked
// at once: the next "pin" ends the text before it.
std::string pin_number_text(int c, std::string_view rest) {
  std::string text;
  auto take = [&text](char ch) {
    if (ch == ';' || ch == '\n' || ch == '"') return false;
    text.push_back(ch);
    return (ch >= '0' && ch <= '9') || ch == ' ' || ch == '\t' || ch == ',';
  };
  if (take(static_cast<char>(c)))
    for (char ch : rest)
      if (!take(ch)) break;
  return text;
}

}  // namespace

void design_error(Core& core, const std::string& sjis_format, std::string_view name) {
  std::string text = sjis_format;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  core.out().write(text);
  fatal_stop(core);
}

void scan_pins(Core& core, Design& design, TextFile& file) {
  enum { kNormal, kPinFound, kComment } state = kNormal;
  WordScanner ws;
  for (int c = file.get(); c != EOF; c = file.get()) {
    if (state == kPinFound) {
      check_name_length(core, ws.previous_word, ws.previous_cut);
      write_name(core, kPinNames, design.pin_count, ws.previous_word);
      design.pin_names.push_back(ws.previous_word);
      design.pin_declarations.push_back({ws.previous_word, pin_number_text(c, file.unread())});
      ++design.pin_count;
      state = kNormal;
      ws.clear_word();
    }
    if (state == kNormal && c == '"') {
      state = kComment;
    } else if (state == kComment && c == '\n') {
      ws.clear_word();
      state = kNormal;
    }
    ws.collect(c, pin_word_char(c));
    if (state != kComment) {
      if (is(ws, "pin")) state = kPinFound;
      if (is(ws, "test_vectors") || is(ws, "end")) break;
    }
    if (WordScanner::separator(c)) complete_word(ws);
    ws.limit();
  }
  design.term_width = design.pin_count;
}

void scan_equation_outputs(Core& core, Design& design, TextFile& file, bool registered) {
  file.rewind();
  bool in_equations = false;
  bool pending = false;
  WordScanner ws;
  const char* op = registered ? ":=" : "=";
  for (int c = file.get(); c != EOF; c = file.get()) {
    if (pending) {
      check_name_length(core, ws.previous_word, ws.previous_cut);
      append_output_name(core, design, ws.previous_word, registered);
      pending = false;
      ws.clear_word();
    }
    // A double quote comment runs to the line end and counts as that line end, in either state.
    if (c == '"' && (c = file.skip_line()) == EOF) break;
    ws.collect(c, output_word_char(c));
    if (is(ws, "equations")) {
      in_equations = true;
      ws.clear_word();
    }
    if (is(ws, "test_vectors") || is(ws, "end")) break;
    if (in_equations && is(ws, op)) pending = true;
    if (WordScanner::separator(c)) complete_word(ws);
    ws.limit();
  }
}

void append_output_name(Core& core, Design& design, std::string_view name, bool registered) {
  check_name_length(core, name, false);
  if (registered) {
    write_name(core, kSoutNames, design.sout_count, name);
    design.sout_names.emplace_back(name);
    ++design.sout_count;
  } else {
    write_name(core, kUoutNames, design.uout_count, name);
    design.uout_names.emplace_back(name);
    ++design.uout_count;
  }
}

void finish_signal_tables(Core& core, Design& design) {
  // Repeated pin declarations: the first of each name survives. same_string never matches an
  // empty name, and empty records are dropped by the compaction anyway.
  std::vector<std::string> pins;
  std::unordered_set<std::string> seen;
  for (const std::string& p : design.pin_names)
    if (!p.empty() && seen.insert(p).second) pins.push_back(p);
  const uint32_t sgall = core.cap.SGALL;
  clear_table_bytes(core, kPinScratch, kNameRecord * sgall);
  for (uint32_t i = 0; i < pins.size(); ++i) write_name(core, kPinScratch, i, pins[i]);
  clear_table_bytes(core, kPinNames, kNameRecord * sgall);
  for (uint32_t i = 0; i < pins.size(); ++i) write_name(core, kPinNames, i, pins[i]);
  design.pin_names = pins;
  design.pin_count = static_cast<uint16_t>(pins.size());
  design.term_width = design.pin_count;

  // Counts of each output name per kind (empty names never compare equal).
  std::unordered_map<std::string, int> sout_uses, uout_uses;
  for (const std::string& s : design.sout_names)
    if (!s.empty()) ++sout_uses[s];
  for (const std::string& u : design.uout_names)
    if (!u.empty()) ++uout_uses[u];

  for (const std::string& p : pins) {
    if (sout_uses.count(p) || uout_uses.count(p)) continue;
    write_name(core, kInputNames, design.input_count, p);
    design.input_names.push_back(p);
    ++design.input_count;
  }

  // Names used twice, in the order inputs, registered outputs, combinational outputs. Inputs are
  // distinct pins that are no outputs, so only the output checks can fire.
  for (const std::string& s : design.sout_names) {
    if (s.empty()) continue;
    if (sout_uses[s] > 1) design_error(core, SJ("\n<error> %s ラッチ信号名が重複しています\n"), s);
    if (uout_uses.count(s))
      design_error(core, SJ("\n<error> %s ラッチ信号名と出力信号名が重複しています\n"), s);
  }
  for (const std::string& u : design.uout_names)
    if (!u.empty() && uout_uses[u] > 1)
      design_error(core, SJ("\n<error> %s 出力信号名が重複しています\n"), u);

  // Every output needs a pin: without one it has no fuse-map column of its own.
  for (const auto* list : {&design.sout_names, &design.uout_names})
    for (const std::string& o : *list)
      if (o.empty() || !seen.count(o))
        design_error(core, SJ("\n\n<error> %s はピン定義がありません\n\n"), o);

  design.signal_number.clear();
  design.signal_number.reserve(design.signal_count() * 2u);
  uint32_t s = 0;
  for (const auto* list : {&design.input_names, &design.sout_names, &design.uout_names})
    for (const std::string& name : *list) design.signal_number.emplace(name, s++);
}

}  // namespace velna
