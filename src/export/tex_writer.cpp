// The LaTeX timing diagram: a pLaTeX document (jarticle, epic and eepic) whose pictures draw
// the probed signals of the current block, written line by line as the drawing is walked.
#include "export/tex_writer.h"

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

// The pictures as LaTeX picture commands. A path is written once a second point follows its
// first: the walk opens a path that the next step replaces at once (after an x, before a clock),
// and a one-point \path draws nothing with a sound driver but makes dvipdfmx join its point to
// the next drawing command, a stray line across the band.
class TexSink : public PictureSink {
 public:
  explicit TexSink(TextOut& out) : out_(out) {}
  void open_picture(int width, int height, bool landscape) override {
    out_.write("\\vspace*{-25mm}\n");
    if (landscape) out_.write("\\rotatebox{90}{\n");
    out_.printf("\\begin{picture}(%d,%d)\n", width, height);
  }
  void close_picture(bool landscape) override {
    drop_lone_path();
    out_.write("\\end{picture}\n");
    if (landscape) out_.write("}\n");
  }
  void new_page() override { out_.write("\n\n\\newpage\n"); }
  void name_frame(int y, int width, int height, std::string_view name) override {
    drop_lone_path();
    out_.printf("\\put(0,%d){\\framebox(%d,%d){%s}}\n", y, width, height, latex_text(name).c_str());
  }
  void path(int x, int y) override {
    drop_lone_path();
    char text[48];
    std::snprintf(text, sizeof text, "\\path(%d,%d)", x, y);
    lone_path_ = text;
  }
  void point(int x, int y) override {
    if (!lone_path_.empty()) out_.write(lone_path_);
    lone_path_.clear();
    out_.printf("(%d,%d)", x, y);
  }
  void line_end() override {
    if (lone_path_.empty())
      out_.write("\n");
    else
      lone_path_ += '\n';
  }
  void hatching(int x, int y_low, int y_high) override {
    drop_lone_path();
    out_.printf("\n\\multiput(%d,%d)(4,0){5}{\\line(4,10){4}}\n", x, y_low);
    out_.printf("\\multiput(%d,%d)(4,0){5}{\\line(4,-10){4}}\n", x, y_high);
  }
  void number(int x, int y, int value) override {
    drop_lone_path();
    out_.printf("\\put(%d,%d){%d}\n", x, y, value);
  }
  void ticks(int x, int y, int step, int count, double length) override {
    drop_lone_path();
    out_.printf("\\multiput(%d,%d)(%d,0){%d}{\\line(0,1){%g}}\n", x, y, step, count, length);
  }
  // The grid is drawn from the picture's own origin, as the ticks are: no space or shift may
  // stand before it, or the dotted lines leave the scale they mark.
  void grid_style(std::string_view thickness_mm) override {
    drop_lone_path();
    out_.printf("\\allinethickness{%.*s}\n", static_cast<int>(thickness_mm.size()), thickness_mm.data());
  }
  void dotted_line(int gap, int x1, int y1, int x2, int y2) override {
    drop_lone_path();
    out_.printf("\\dottedline{%d}(%d,%d)(%d,%d)\n", gap, x1, y1, x2, y2);
  }

 private:
  void drop_lone_path() { lone_path_.clear(); }
  TextOut& out_;
  std::string lone_path_;  // "\path(x,y)" and the line breaks after it, not yet written
};

// A 10-byte text field up to its NUL.
std::string_view field(const std::array<char, 10>& text) { return {text.data(), strnlen(text.data(), text.size())}; }

}  // namespace

std::string tex_settings_problem(const TexSettings& tex) {
  struct Check {
    int16_t value;
    const char* what;
  };
  const Check checks[] = {{tex.tex_page_vectors, "[1] vectors per page"},
                          {tex.tex_page_signals, "[2] signals per page"},
                          {tex.tex_vector_width, "[4] vector width"}};
  for (const Check& c : checks)
    if (c.value <= 0)
      return std::string("TeX setting ") + c.what + " is " + std::to_string(c.value) + ": it must be 1 or more";
  return {};
}

void write_tex_document(TextOut& out, int16_t count, Core& core, const Design& design, TexSettings& tex) {
  if (!tex_settings_problem(tex).empty()) return;
  out.write("\\documentclass[a4j]{jarticle}\n");
  // The graphics driver is the one that turns the DVI file into a PDF here: the rotation of
  // landscape pages needs it, and TeX Live knows no driver named after a DOS previewer.
  out.write("\\usepackage[dvipdfmx]{graphicx,color}\n");
  out.write("\\usepackage{epic,eepic}\n");
  out.printf("\\title{VELN simulation\\\\{\\small in} \\textsf{%s}\\\\{\\small out} \\textsf{%s}}\n",
             latex_text(core.stimulus_file_name).c_str(), latex_text(core.vector_file_name).c_str());
  out.write("\\begin{document}\n");
  out.write("\\setlength{\\oddsidemargin}{0mm}\n");
  out.write("\\setlength{\\evensidemargin}{0mm}\n");
  out.write("\\setlength{\\hoffset}{0mm}\n");
  out.write("\\maketitle\n");
  const std::string_view size = field(tex.tex_char_size), unit = field(tex.tex_magnification);
  out.printf("\\%.*s\n", static_cast<int>(size.size()), size.data());
  out.printf("\\setlength{\\unitlength}{%.*smm}\n", static_cast<int>(unit.size()), unit.data());
  out.write("\\newpage\n");
  TexSink sink(out);
  draw_timing_pictures(core, design, tex, count, sink);
  out.write("\\end{document}\n");
  core.out().write("\a");
}

}  // namespace velna
