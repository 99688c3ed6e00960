// The LaTeX timing diagram: a pLaTeX document (jarticle, epic and eepic) whose pictures draw
// the probed signals of the current block, written line by line as the drawing is walked.
#include "export/tex_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "export/timing_pictures.h"
#include "platform/encoding.h"

namespace velna {

namespace {

// A file or signal name as LaTeX text: the characters LaTeX would take as commands are escaped,
// the trail bytes of two-byte characters pass unchanged.
std::string latex_text(std::string_view name) {
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (sjis_lead_byte(c) && i + 1 < name.size()) {
      text.append(name.substr(i, 2));
      ++i;
      continue;
    }
    switch (c) {
      case '#': case '$': case '%': case '&': case '_': case '{': case '}':
        text += '\\';
        text += static_cast<char>(c);
        break;
      case '~': text += "\\textasciitilde{}"; break;
      case '^': text += "\\textasciicircum{}"; break;
      case '\\': text += "\\textbackslash{}"; break;
      default: text += static_cast<char>(c);
    }
  }
  return text;
}

// The pictures as LaTeX picture commands, written to a file or only counted. A path is written
// once a second point follows its first: the walk opens a path that the next step replaces at
// once (after an x, before a clock), and a one-point \path draws nothing with a sound driver but
// makes dvipdfmx join its point to the next drawing command, a stray line across the band.
class TexSink : public PictureSink {
 public:
  // Writes to `out`; without one, counts the bytes the file would take (line ends as CR LF) and
  // is full past `limit`.
  explicit TexSink(TextOut* out, uint64_t limit = UINT64_MAX) : out_(out), limit_(limit) {}

  void text(std::string_view s) {
    if (out_ != nullptr) {
      out_->write(s);
      return;
    }
    bytes_ += s.size();
    for (char c : s) bytes_ += c == '\n';
  }
  void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n > 0) text(std::string_view(small, std::min<size_t>(static_cast<size_t>(n), sizeof small - 1)));
  }
  bool full() const override { return bytes_ > limit_; }

  void open_picture(int width, int height, bool landscape) override {
    text("\\vspace*{-25mm}\n");
    if (landscape) text("\\rotatebox{90}{\n");
    put("\\begin{picture}(%d,%d)\n", width, height);
  }
  void close_picture(bool landscape) override {
    drop_lone_path();
    text("\\end{picture}\n");
    if (landscape) text("}\n");
  }
  void new_page() override { text("\n\n\\newpage\n"); }
  void name_frame(int y, int width, int height, std::string_view name) override {
    drop_lone_path();
    put("\\put(0,%d){\\framebox(%d,%d){", y, width, height);
    text(latex_text(name));
    text("}}\n");
  }
  void path(int x, int y) override {
    drop_lone_path();
    char s[48];
    std::snprintf(s, sizeof s, "\\path(%d,%d)", x, y);
    lone_path_ = s;
  }
  void point(int x, int y) override {
    if (!lone_path_.empty()) text(lone_path_);
    lone_path_.clear();
    put("(%d,%d)", x, y);
  }
  void line_end() override {
    if (lone_path_.empty())
      text("\n");
    else
      lone_path_ += '\n';
  }
  void hatching(int x, int y_low, int y_high) override {
    drop_lone_path();
    put("\n\\multiput(%d,%d)(4,0){5}{\\line(4,10){4}}\n", x, y_low);
    put("\\multiput(%d,%d)(4,0){5}{\\line(4,-10){4}}\n", x, y_high);
  }
  void number(int x, int y, int64_t value) override {
    drop_lone_path();
    put("\\put(%d,%d){%lld}\n", x, y, static_cast<long long>(value));
  }
  void ticks(int x, int y, int step, int count, double length) override {
    drop_lone_path();
    put("\\multiput(%d,%d)(%d,0){%d}{\\line(0,1){%g}}\n", x, y, step, count, length);
  }
  // The grid is drawn from the picture's own origin, as the ticks are: no space or shift may
  // stand before it, or the dotted lines leave the scale they mark.
  void grid_style(std::string_view thickness_mm) override {
    drop_lone_path();
    text("\\allinethickness{");
    text(thickness_mm);
    text("}\n");
  }
  void dotted_line(int gap, int x1, int y1, int x2, int y2) override {
    drop_lone_path();
    put("\\dottedline{%d}(%d,%d)(%d,%d)\n", gap, x1, y1, x2, y2);
  }

 private:
  void drop_lone_path() { lone_path_.clear(); }
  TextOut* out_;
  uint64_t limit_;
  uint64_t bytes_ = 0;
  std::string lone_path_;  // "\path(x,y)" and the line breaks after it, not yet written
};

// A 10-byte text field up to its NUL.
std::string_view field(const std::array<char, 10>& text) { return {text.data(), strnlen(text.data(), text.size())}; }

}  // namespace

std::string tex_settings_problem(const TexSettings& tex) {
  // Each item as the menu would take it.
  for (const TexItem& item : kTexItems) {
    TexSettings check = tex;
    const std::string problem = set_tex_item(check, item.key, tex_item_value(tex, item.key));
    if (!problem.empty()) return std::string("TeX setting [") + item.key + "] " + item.name + ": " + problem;
  }
  return {};
}

namespace {

// The whole document into the sink; it stops early once the sink is full.
void write_document(TexSink& sink, int16_t count, Core& core, const Design& design, TexSettings& tex,
                    const DrawingPlace& place) {
  sink.text("\\documentclass[a4j]{jarticle}\n");
  // The graphics driver is the one that turns the DVI file into a PDF here: the rotation of
  // landscape pages needs it, and TeX Live knows no driver named after a DOS previewer.
  sink.text("\\usepackage[dvipdfmx]{graphicx,color}\n");
  sink.text("\\usepackage{epic,eepic}\n");
  sink.text("\\title{VELN simulation\\\\{\\small in} \\textsf{" + latex_text(core.stimulus_file_name) + "}");
  if (place.block != 0) sink.text("\\\\{\\small block} \\textsf{" + block_text(place.block, count) + "}");
  sink.text("\\\\{\\small out} \\textsf{" + latex_text(core.vector_file_name) + "}}\n");
  sink.text("\\begin{document}\n");
  sink.text("\\setlength{\\oddsidemargin}{0mm}\n");
  sink.text("\\setlength{\\evensidemargin}{0mm}\n");
  sink.text("\\setlength{\\hoffset}{0mm}\n");
  sink.text("\\maketitle\n");
  sink.text("\\" + std::string(field(tex.tex_char_size)) + "\n");
  sink.text("\\setlength{\\unitlength}{" + std::string(field(tex.tex_magnification)) + "mm}\n");
  sink.text("\\newpage\n");
  draw_timing_pictures(core, design, tex, count, sink, place.first_number);
  if (!sink.full()) sink.text("\\end{document}\n");
}

}  // namespace

std::string block_text(uint64_t block, int vectors) {
  const uint64_t first = block * kBlockVectors;
  if (vectors <= 0) return std::to_string(block) + " (no vectors)";
  return std::to_string(block) + " (vectors " + std::to_string(first) + ".." +
         std::to_string(first + static_cast<uint64_t>(std::min(vectors, kBlockVectors)) - 1) + ")";
}

std::string tex_document_problem(const TexSettings& tex, int16_t count, Core& core, const Design& design,
                                 const DrawingPlace& place) {
  std::string problem = tex_settings_problem(tex);
  if (!problem.empty()) return problem;
  TexSettings walked = tex;  // the walk writes the page size and its working buffer
  TexSink counter(nullptr, kDocumentMax);
  write_document(counter, count, core, design, walked, place);
  if (counter.full()) return "the LaTeX document would be larger than 64 MB: nothing is written";
  return {};
}

void write_tex_document(TextOut& out, int16_t count, Core& core, const Design& design, TexSettings& tex,
                        const DrawingPlace& place) {
  if (!tex_document_problem(tex, count, core, design, place).empty()) return;
  TexSink sink(&out);
  write_document(sink, count, core, design, tex, place);
  core.out().write("\a");
}

}  // namespace velna
