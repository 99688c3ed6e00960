// Turns direct equations into product terms of the fuse map: the recorder lays the terms out,
// stores output_kind, term_count and first_fuse_bit, and writes one documentation record per
// output; set_literal finds the column by a hashed name lookup and sets the bit directly.
#include "compiler/equations.h"

#include <cstring>
#include <string>

#include "compiler/fuse.h"
#include "compiler/signals.h"
#include "platform/encoding.h"

namespace velna {
namespace {

// An output's terms must span fewer than 65,536 bits: the readers step through them in 16 bits.
void check_span(Core& core, const Design& design) {
  uint64_t span = (uint64_t{design.term_index} + 1) * 2u * design.term_width;
  if (span >= 65536u)
    design_error(core, SJ("\n<error> %s の積項が多すぎます (65536ビット以上)\n"), design.open_output);
}

// Documentation records are formed in place in the file's buffer, line ends as CR LF.
char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// v right-aligned in `width` characters, as "%5ld" and the like print it.
char* put_number(char* p, uint32_t v, int width) {
  char digits[10];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + v % 10);
  while ((v /= 10) != 0);
  for (int k = n; k < width; ++k) *p++ = ' ';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// "%5ld %3ld %2ld" with the term start, the term count and the term index.
char* put_counters(char* p, const Design& d) {
  p = put_number(p, d.term_start, 5);
  *p++ = ' ';
  p = put_number(p, d.total_terms, 3);
  *p++ = ' ';
  return put_number(p, d.term_index, 2);
}

// A record of `name` with up to 48 more bytes: form(p) writes it and returns the end.
template <typename Form>
void doc_record(Design& design, std::string_view name, Form form) {
  if (!design.doc) return;
  char* start = design.doc->room(name.size() + 48);
  design.doc->commit(static_cast<size_t>(form(start) - start));
}

// Sets fuse-map bit n with set_fuse's capacity rule, writing the byte directly.
void set_fuse_bit(Core& core, uint32_t n) {
  if (n > core.cap.BITMAPRANGE) fuse_capacity_rule(core, n);
  std::span<uint8_t> map = core.xms.block(core.handle(kFuseMap));
  if (n / 8 < map.size()) map[n / 8] = static_cast<uint8_t>(map[n / 8] | (1u << (n % 8)));
}

// The keyword test of the word scanner. The pass's word characters are all printable ASCII, so
// "the line holds exactly this one word" is plain equality.
bool is(const WordScanner& ws, std::string_view keyword) { return ws.current_word == keyword; }

bool equation_word_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '!' || c == '#' || c == '&' || c == ':' || c == ';' || c == '=' || c == '_';
}

[[noreturn]] void unterminated(Core& core, const Design& design) {
  design_error(core, SJ("\n<error> %s の論理式が ; で終わっていません\n"), design.open_output);
}

}  // namespace

void begin_output(Core& core, Design& design, std::string_view name, bool registered,
                  bool inverted, HeaderPrefix prefix) {
  design.open_output = std::string(name);
  design.output_open = true;
  // Output index o must be the o-th name the reading passes listed, of the same kind, or the
  // per-output tables would describe another signal than the name tables.
  const uint32_t o = design.output_count;
  const bool listed =
      o < design.sout_count
          ? registered && o < design.sout_names.size() && design.sout_names[o] == name
          : !registered && o - design.sout_count < design.uout_names.size() &&
                design.uout_names[o - design.sout_count] == name;
  if (!listed) design_error(core, SJ("\n<error> %s の出力が信号表と一致しません\n"), name);
  design.term_index = 0;
  design.term_start = design.total_terms * 2u * design.term_width;
  check_span(core, design);
  write_u32(core, kFirstFuseBit, design.output_count, design.term_start);
  // "\n@%s\n%5ld %3ld %2ld " and the like; "mac " before the mark for a macro's output.
  static const std::string_view kMarks[4] = {"@", "#!", "*", "$!"};
  const int which = (registered ? 0 : 2) + (inverted ? 1 : 0);
  doc_record(design, name, [&](char* p) {
    p = put_text(p, prefix == HeaderPrefix::kMacro ? "\r\nmac " : "\r\n");
    p = put_text(put_text(p, kMarks[which]), name);
    p = put_text(p, "\r\n");
    p = put_counters(p, design);
    *p++ = ' ';
    return p;
  });
  uint16_t kind = registered ? (inverted ? 2 : 1) : (inverted ? 3 : 0);
  write_word(core, kOutputKind, design.output_count, kind);
  design.total_terms += 1;
}

void add_literal(Core& core, Design& design, std::string_view name, bool inverted, char follower) {
  const std::string_view bang = inverted ? "!" : "";
  if (follower == '&') {
    doc_record(design, name, [&](char* p) { return put_text(put_text(put_text(p, bang), name), "&"); });
    set_literal(core, design, name, inverted);
  } else if (follower == '#') {
    set_literal(core, design, name, inverted);
    design.term_start = design.total_terms * 2u * design.term_width;
    design.term_index += 1;
    check_span(core, design);
    doc_record(design, name, [&](char* p) {
      p = put_text(put_text(put_text(p, bang), name), "\r\n");
      return put_text(put_counters(p, design), " #");
    });
    design.total_terms += 1;
  } else {
    doc_record(design, name, [&](char* p) { return put_text(put_text(put_text(p, bang), name), " ;\r\n"); });
    set_literal(core, design, name, inverted);
    write_word(core, kTermCount, design.output_count, static_cast<uint16_t>(design.term_index + 1));
    design.output_count += 1;
    design.output_open = false;
  }
}

void set_literal(Core& core, Design& design, std::string_view name, bool inverted) {
  CompileRecord* const record = design.record && design.record->noting ? design.record.get() : nullptr;
  // A pending restart re-allocated (and so cleared) the name tables: no name matches any more,
  // and no further fuse bit is set in this compile. A recording analysis still notes the bit.
  if (core.compile_restart == 1 && record == nullptr) return;
  // Names are unique once finish_signal_tables has run, so the first match is the only one.
  auto it = name.empty() ? design.signal_number.end()
                         : design.signal_number.find(std::string(name));
  if (core.compile_restart == 1) {
    if (it == design.signal_number.end())
      record->unknown_name = true;
    else
      record->note_bit(design, design.term_start + (inverted ? design.term_width : 0u) + it->second);
    return;
  }
  if (it == design.signal_number.end())
    design_error(core, SJ("\n\n<error> %s はピン定義がありません\n\n"), name);
  const uint32_t n = design.term_start + (inverted ? design.term_width : 0u) + it->second;
  if (record) record->note_bit(design, n);
  set_fuse_bit(core, n);
}

void analyse_equations(Core& core, Design& design, TextFile& file, bool registered) {
  file.rewind();
  enum class Action { kNone, kBegin, kAnd, kOr, kEnd } action = Action::kNone;
  bool in_equations = false;
  bool in_equation = false;
  bool inverted = false;
  WordScanner ws;
  const char* op = registered ? ":=" : "=";
  for (int c = file.get();; c = file.get()) {
    if (action != Action::kNone) {
      switch (action) {
        case Action::kBegin:
          begin_output(core, design, ws.previous_word, registered, inverted, HeaderPrefix::kDirect);
          break;
        case Action::kAnd:
        case Action::kOr:
        case Action::kEnd:
          // What is left of a word beyond 160 characters names nothing that can be declared.
          if (ws.previous_cut) design_error(core, SJ("\n\n<error> %s はピン定義がありません\n\n"), ws.previous_word);
          add_literal(core, design, ws.previous_word, inverted,
                      action == Action::kAnd ? '&' : action == Action::kOr ? '#' : ';');
          break;
        case Action::kNone: break;
      }
      action = Action::kNone;
      ws.clear_word();
    }
    if (c == EOF) break;
    // A double quote comment runs to the line end and counts as that line end; the section
    // goes on after it.
    if (c == '"' && (c = file.skip_line()) == EOF) break;
    ws.collect(c, equation_word_char(c));
    if (is(ws, "equations")) {
      in_equations = true;
      ws.clear_word();
    }
    if (!in_equation && is(ws, ";")) ws.clear_word();
    if (is(ws, "test_vectors") || is(ws, "end")) break;
    if (in_equations && is(ws, op)) {
      if (in_equation) unterminated(core, design);
      in_equation = true;
      action = Action::kBegin;
    } else if (in_equation) {
      if (is(ws, "&")) action = Action::kAnd;
      else if (is(ws, "#")) action = Action::kOr;
      else if (is(ws, ";")) {
        in_equation = false;
        action = Action::kEnd;
      }
    }
    if (WordScanner::separator(c)) {
      if (ws.cut) {
        ws.previous_word = ws.current_word;
        ws.previous_cut = true;
      } else if (!ws.current_word.empty()) {
        // A word that holds ";" without being ";" would leave the equation open.
        if (in_equation && action == Action::kNone &&
            ws.current_word.find(';') != std::string::npos)
          unterminated(core, design);
        inverted = ws.current_word[0] == '!';
        std::string word = ws.current_word;
        remove_chars(word, ";!");
        ws.previous_word = word;
        ws.previous_cut = false;
      }
      ws.clear_word();
    }
    ws.limit();
  }
  if (in_equation) unterminated(core, design);
}

}  // namespace velna
