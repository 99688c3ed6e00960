// The F10 dialogue: "[a]" all 400 vectors, "[c]" up to the cursor, "[n]" a typed count (0..400);
// on the wave screen "[v]" test vectors or "[t]" the LaTeX document; then the file name.
#include "screens/result/file_out.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/text/text.h"
#include "export/tex_writer.h"
#include "platform/encoding.h"
#include "screens/result/block_files.h"
#include "screens/result/result_state.h"
#include "screens/result/screen_keys.h"
#include "screens/result/vector_files.h"

namespace velna {

namespace {

constexpr int kBinaryBackground[3] = {40, 40, 53};
const char* const kBlanks29 = "                             ";

// Reads keys until one of `choices` (extended keys are no choice).
char choose(Keyboard& kb, const char* choices) {
  for (;;) {
    ScreenKey k = read_screen_key(kb);
    if (k.extended) continue;
    for (const char* c = choices; *c; ++c)
      if (k.code == static_cast<unsigned char>(*c)) return *c;
  }
}

int typed_count(const std::string& word) {
  char* end = nullptr;
  long n = std::strtol(word.c_str(), &end, 10);
  if (end == word.c_str()) n = 0;  // no digits: nothing to write
  return static_cast<int>(n < 0 ? 0 : n > kBlockVectors ? kBlockVectors : n);
}

}  // namespace

bool file_out(ScreenContext& ctx, FileOutScreen screen, int cursor_vector) {
  const bool binary = screen == FileOutScreen::kBinary;
  const int col = binary ? 20 : 1, row = binary ? 27 : 29;
  Console& out = ctx.console;

  out.text_at(col, row, 15, "[a]:all [c]:cursol [n]:no ");
  int n = kBlockVectors;
  switch (choose(ctx.keyboard, "aAcCnN")) {
    case 'c':
    case 'C':
      n = cursor_vector < 0 ? 0 : cursor_vector > kBlockVectors ? kBlockVectors : cursor_vector;
      break;
    case 'n':
    case 'N':
      n = typed_count(prompt_word(out, ctx.keyboard, col, row, "save length "));
      break;
    default:
      break;
  }

  bool tex = false;
  if (!binary) {
    out.text_at(col, row, 15, "[v]:vector [t]:TeX        ");
    const char c = choose(ctx.keyboard, "vVtT");
    tex = c == 't' || c == 'T';
    ctx.tex.export_kind = tex ? 1 : 0;
    if (tex) {
      const std::string problem = tex_document_problem(ctx.tex, static_cast<int16_t>(n), ctx.core, ctx.design);
      if (!problem.empty()) {  // settings that cannot be drawn, or too large a document: nothing is written
        out.text_at(col, row, 15, kBlanks29);
        out.text_at(col, row, 15, problem);
        pause_key(ctx.keyboard);
        out.text_at(col, row, 0, std::string(std::max<size_t>(29, problem.size()), ' '));
        return false;
      }
    }
  }

  if (binary) ctx.screen.set_rgb_palette(0, 0, 12, 0);
  ctx.core.vector_file_name = prompt_word(out, ctx.keyboard, col, row, "file name ");
  if (binary) ctx.screen.set_rgb_palette(0, kBinaryBackground[0], kBinaryBackground[1], kBinaryBackground[2]);

  // The name as typed (Shift-JIS) stays in vector_file_name for the document's title.
  const std::string& typed = ctx.core.vector_file_name;
  const FileWrite w = write_text_file(sjis_file_name(typed), {&ctx.core.inputs, std::nullopt, true}, [&](TextOut& file) {
    if (tex) {
      write_tex_document(file, static_cast<int16_t>(n), ctx.core, ctx.design, ctx.tex);
    } else {
      write_vector_header(ctx.core, ctx.design, file);
      write_vector_lines(ctx.core, ctx.design, file, n);
      file.write("\nend\n");
    }
  });
  const bool failed = !w.ok();
  if (failed) show_write_error(ctx, w, typed);
  out.text_at(col, row, 0, kBlanks29);
  return failed;
}

}  // namespace velna
