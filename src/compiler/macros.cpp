// Reads macro calls from the equations section with the token reader, looks each macro up in
// the library, binds its formal parameters to the call's actual ones ("!" on call, definition
// and body cancel in pairs) and records the bound outputs and product terms.
#include "compiler/macros.h"

#include <cerrno>
#include <string>
#include <vector>

#include "compiler/equations.h"
#include "compiler/signals.h"
#include "platform/encoding.h"

namespace velna {
namespace {

constexpr size_t kParameterMax = 200;

bool is_word(const TokenReader& tr, std::string_view word) { return same_string(tr.token, word); }

std::string without_bangs(std::string s) {
  remove_chars(s, "!");
  return s;
}

// A word, or "!" and the word after it when the token ended at "!".
std::string bang_word(Core& core, TokenReader& tr, TextFile& file) {
  if (tr.delimiter == '!') {
    int r = next_token(core, tr, file);
    return r == 1 ? "!" + tr.token : tr.token;
  }
  return tr.token;
}

// Reads "a, !b, c )" into params. With report set, prints each and enforces the 200 limit.
void read_parameters(Core& core, TokenReader& tr, TextFile& file, std::vector<std::string>& params,
                     bool report) {
  params.clear();
  for (;;) {
    next_token(core, tr, file);
    std::string p = bang_word(core, tr, file);
    if (report) {
      if (params.size() >= kParameterMax) {
        core.out().printf(SJ("\n<error> 信号名が %d を越えました\n").c_str(),
                          static_cast<int>(params.size()));
        fatal_stop(core);
      }
      core.out().printf(" %s", p.c_str());
    }
    params.push_back(p);
    if (tr.delimiter != ',' && tr.delimiter != ')') skip_to_any(core, tr, file, ",)");
    if (tr.delimiter == ')') return;
  }
}

// The macro library, read once per compile; false when it cannot be opened. A library name
// without a folder that is not in the current folder is also looked for beside the design file
// being read, so that "zuvurud examples/decoder.abl" finds examples/std.lib.
bool open_library(Core& core, Design& design, TextFile& lib) {
  if (!design.library_cached || design.library_cache_name != design.macro_library_name) {
    const std::string& name = design.macro_library_name;
    design.library_cache_name = name;
    std::string opened = name;
    design.library_cached = design.library_cache.open(name);
    int error = design.library_cache.error();
    size_t slash = core.stimulus_file_name.rfind('/');
    if (!design.library_cached && error == ENOENT && name.find('/') == std::string::npos && slash != std::string::npos) {
      opened = core.stimulus_file_name.substr(0, slash + 1) + name;
      design.library_cached = design.library_cache.open(opened);
      if (!design.library_cached && design.library_cache.error() != ENOENT) error = design.library_cache.error();
    }
    if (!design.library_cached) {
      report_unreadable(core, name, error);
      return false;
    }
    core.inputs.add(opened, InputKind::kSource);
  }
  lib = design.library_cache;
  lib.rewind();
  return true;
}

// Pass 1: finds the definition of `name` and adds the outputs it defines through the call.
void lookup_macro(Core& core, Design& design, TokenReader& tr, const std::string& name,
                  const std::vector<std::string>& actuals) {
  TextFile lib;
  if (!open_library(core, design, lib)) {
    core.out().printf(SJ("\n<error> ﾏｸﾛﾗｲﾌﾞﾗﾘ %s がありません\n").c_str(),
                      design.macro_library_name.c_str());
    fatal_stop(core);
  }
  bool found = false;
  for (;;) {
    next_token(core, tr, lib);
    if (is_word(tr, "end")) break;
    if (is_word(tr, name)) {
      found = true;
      break;
    }
  }
  if (!found) {
    core.out().printf(SJ("\n<error> [%s] %s ﾏｸﾛがありません\n").c_str(),
                      design.macro_library_name.c_str(), name.c_str());
    fatal_stop(core);
  }
  core.out().write(SJ("▽ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ﾗｲﾌﾞﾗﾘ)"));
  if (tr.delimiter != '(') skip_to_any(core, tr, lib, "(");
  std::vector<std::string> formals;
  read_parameters(core, tr, lib, formals, true);
  core.out().write("\n");
  if (tr.delimiter != '[') skip_to_any(core, tr, lib, "[");
  for (;;) {
    next_token(core, tr, lib);
    if (tr.delimiter == ']') {
      core.out().write("\n");
      break;
    }
    std::string word = bang_word(core, tr, lib);
    if (tr.delimiter != ':' && tr.delimiter != '=') skip_to_any(core, tr, lib, ":=");
    bool registered = tr.delimiter == ':';
    if (registered) skip_to_any(core, tr, lib, "=");
    remove_chars(word, "!");
    core.out().printf(registered ? "@%s" : "*%s", word.c_str());
    for (size_t j = 0; j < formals.size() && j < actuals.size(); ++j)
      // The formal is compared without its "!", as the expansion binds it.
      if (same_string(without_bangs(formals[j]), word))
        append_output_name(core, design, actuals[j], registered);
    if (tr.delimiter != ';') skip_to_any(core, tr, lib, ";");
  }
}

struct Bound {
  std::string name;
  bool inverted = false;
};

// The actual signal a body word stands for; a word that is no formal parameter is rejected.
Bound bind(Core& core, const std::string& macro, const std::vector<std::string>& formals,
           const std::vector<std::string>& actuals, const std::string& word) {
  std::string plain = without_bangs(word);
  size_t n = std::min(formals.size(), actuals.size());
  for (size_t i = 0; i < n; ++i) {
    if (!same_string(without_bangs(formals[i]), plain)) continue;
    int bangs = count_chars(actuals[i], "!") + count_chars(formals[i], "!") + count_chars(word, "!");
    return {without_bangs(actuals[i]), (bangs & 1) != 0};
  }
  design_error(core, SJ("\n<error> %s ﾏｸﾛの信号 ") + plain + SJ(" はﾊﾟﾗﾒ-ﾀにありません\n"),
               macro);
}

// Analysis: records the statements of one call that are of the pass's kind.
void expand_call(Core& core, Design& design, TokenReader& tr, const std::string& name,
                 const std::vector<std::string>& actuals, bool registered) {
  TextFile lib;
  if (!open_library(core, design, lib))
    core.out().printf(SJ("\nﾏｸﾛﾗｲﾌﾞﾗﾘ %s がありません\n").c_str(), design.macro_library_name.c_str());
  for (;;) {
    next_token(core, tr, lib);
    if (is_word(tr, name)) break;
  }
  if (tr.delimiter != '(') skip_to_any(core, tr, lib, "(");
  std::vector<std::string> formals;
  read_parameters(core, tr, lib, formals, false);
  skip_to_any(core, tr, lib, "[");
  for (;;) {
    next_token(core, tr, lib);
    if (is_word(tr, "end") || tr.delimiter == ']') return;
    std::string word = bang_word(core, tr, lib);
    if (tr.delimiter != ':' && tr.delimiter != '=') skip_to_any(core, tr, lib, ":=");
    bool emitting = false;
    if (tr.delimiter == '=' && !registered) {
      Bound out = bind(core, name, formals, actuals, word);
      begin_output(core, design, out.name, false, out.inverted, HeaderPrefix::kMacro);
      emitting = true;
    } else if (tr.delimiter == ':') {
      skip_to_any(core, tr, lib, "=");
      if (registered) {
        Bound out = bind(core, name, formals, actuals, word);
        begin_output(core, design, out.name, true, out.inverted, HeaderPrefix::kMacro);
        emitting = true;
      }
    }
    for (;;) {
      if (next_token(core, tr, lib) == 1 || tr.delimiter == '!') word = bang_word(core, tr, lib);
      int d = tr.delimiter;
      if (d != '&' && d != '#' && d != ']' && d != ';') skip_to_any(core, tr, lib, "&#;]");
      d = tr.delimiter;
      if (emitting) {
        // A statement must close with ";" before "]", or its output stays open.
        if (d == ']') design_error(core, SJ("\n<error> %s の論理式が ; で終わっていません\n"),
                                   design.open_output);
        Bound lit = bind(core, name, formals, actuals, word);
        add_literal(core, design, lit.name, lit.inverted, static_cast<char>(d));
      }
      if (d == ']') return;
      if (d == ';') break;
    }
  }
}

}  // namespace

void scan_macro_outputs(Core& core, Design& design, TextFile& file) {
  TokenReader tr;
  tr.quote_comments = true;
  file.rewind();
  for (;;) {
    next_token(core, tr, file);
    if (is_word(tr, "end") || is_word(tr, "test")) break;
    if (is_word(tr, "macrolib")) {
      if (next_token(core, tr, file) == 1) {
        design.macro_library_name = tr.token + ".lib";
        core.out().printf(SJ("★ macro library - %s ★\n").c_str(), design.macro_library_name.c_str());
        break;
      }
    }
  }
  file.rewind();
  do next_token(core, tr, file);
  while (!is_word(tr, "equations"));

  std::vector<std::string>& calls = design.macro_calls[static_cast<size_t>(design.current_file)];
  calls.clear();
  std::vector<std::string> actuals;
  for (;;) {
    next_token(core, tr, file);
    if (is_word(tr, "end") || is_word(tr, "test")) return;
    std::string word = tr.token;
    int d = tr.delimiter;
    if (d != ':' && d != '=' && d != ';' && d != '(') skip_to_any(core, tr, file, ";:=(");
    if (tr.delimiter != '(') continue;
    core.out().printf(SJ("\n☆macro name no.%d - %s\n").c_str(), static_cast<int>(calls.size()),
                      word.c_str());
    core.out().write(SJ("▼ﾏｸﾛ ﾊﾟﾗﾒ-ﾀ (ｿ-ｽ   )"));
    calls.push_back(word);
    read_parameters(core, tr, file, actuals, true);
    skip_to_any(core, tr, file, ";");
    core.out().write("\n");
    // The library is read with the design file's reader state, as one reader serves both.
    tr.quote_comments = false;
    lookup_macro(core, design, tr, word, actuals);
    tr.quote_comments = true;
  }
}

void expand_macros(Core& core, Design& design, TextFile& file, bool registered) {
  TokenReader tr;
  tr.quote_comments = true;
  file.rewind();
  do next_token(core, tr, file);
  while (!is_word(tr, "equations"));
  const std::vector<std::string>& calls =
      design.macro_calls[static_cast<size_t>(design.current_file)];
  size_t n = 0;
  std::vector<std::string> actuals;
  for (;;) {
    next_token(core, tr, file);
    std::string word = tr.token;
    if (is_word(tr, "end") || is_word(tr, "test")) return;
    int d = tr.delimiter;
    if (d != '(' && d != ':' && d != '=') skip_to_any(core, tr, file, "(:=");
    if (tr.delimiter == '(') {
      read_parameters(core, tr, file, actuals, false);
      // Each call expands the macro that pass 1 found for it in this very file.
      const std::string& name = n < calls.size() ? calls[n] : word;
      tr.quote_comments = false;
      expand_call(core, design, tr, name, actuals, registered);
      tr.quote_comments = true;
      ++n;
    }
    if (tr.delimiter != ';') skip_to_any(core, tr, file, ";");
  }
}

}  // namespace velna
