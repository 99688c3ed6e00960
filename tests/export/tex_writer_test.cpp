// The LaTeX timing diagram: a whole small document against text worked out by hand, the
// worked example of the default layout, the layout cases that catch faults, and the refusal
// of settings that cannot be drawn.
#include <gtest/gtest.h>

#include <cstring>


#include "tex_fixture.h"

namespace velna {
namespace {

using testing::crlf;
using testing::TexFixture;

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char* const kHeader =
    "\\documentclass[a4j]{jarticle}\n"
    "\\usepackage[dvipdfmx]{graphicx,color}\n"
    "\\usepackage{epic,eepic}\n"
    "\\title{VELN simulation\\\\{\\small in} \\textsf{in.tv}\\\\{\\small out} \\textsf{out.tex}}\n"
    "\\begin{document}\n"
    "\\setlength{\\oddsidemargin}{0mm}\n"
    "\\setlength{\\evensidemargin}{0mm}\n"
    "\\setlength{\\hoffset}{0mm}\n"
    "\\maketitle\n"
    "\\tiny\n"
    "\\setlength{\\unitlength}{0.25mm}\n"
    "\\newpage\n";

// Three vectors of 20 units a page, two bands of 20: W = 100, H = 50. An input (low, clock,
// high, x, low) and a registered output (0 1 1 0), four vectors: two groups, the second cut
// short by the count and drawn full, and each ending with a page of scale and grid only, as
// the two signals fill the first page. A path whose first point is followed by no second one
// (the start before a clock or an x, the point after an x) is not written.
TEST(TexDocument, SmallLayoutWholeDocument) {
  TexFixture f({"a"}, {"q"}, {});
  f.tex.tex_page_vectors = 3;
  f.tex.tex_page_signals = 2;
  f.probe({"a", "q"});
  f.values(0, "0c1x0");
  f.values(1, "0110");
  auto closing = [](int first) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += "\\put(" + std::to_string(42 + 20 * i) + ",45){" + std::to_string(first + i) + "}\n";
    return s +
           "\\multiput(40,40)(20,0){4}{\\line(0,1){5}}\n"
           "\\multiput(50,40)(20,0){3}{\\line(0,1){2.5}}\n"
           "\\path(40,40)(100,40)\n"
           "\\path(100,40)(100,0)\n"
           "\\path(100,0)(40,0)\n"
           "\\allinethickness{0.08mm}\n"
           "\\dottedline{4}(60,40)(60,0)\n"
           "\\dottedline{4}(80,40)(80,0)\n"
           "\\allinethickness{0.03mm}\n"
           "\\dottedline{1}(40,20)(100,20)\n"
           "\\end{picture}\n";
  };
  const std::string open = "\\vspace*{-25mm}\n\\begin{picture}(100,50)\n";
  const std::string page_end = "\n\n\\newpage\n";
  const std::string frames_a = "\\put(0,20){\\framebox(39,19){a}}\n", frames_q = "\\put(0,0){\\framebox(39,19){q}}\n";
  std::string expected = std::string(kHeader) +
      // vectors 0..2
      open + frames_a +
      "\\path(60,25)(63,35)(70,35)(73,25)(80,25)\n(100,35)\n" + frames_q +
      "\\path(40,5)(60,5)(63,15)(80,15)(100,15)\n" + closing(0) + page_end + open + closing(0) + page_end +
      // vectors 3..5
      open + frames_a +
      "\n"
      "\\multiput(40,25)(4,0){5}{\\line(4,10){4}}\n"
      "\\multiput(40,35)(4,0){5}{\\line(4,-10){4}}\n"
      "\\path(60,25)\n(100,25)\n" +
      frames_q + "\\path(40,5)(100,5)\n" + closing(3) + page_end + open + closing(3) + page_end + "\\end{document}\n";
  EXPECT_EQ(f.tex_document(4), crlf(expected));
  EXPECT_EQ(f.out.text, "\a");
  EXPECT_EQ(f.tex.tex_page_width, 100);
  EXPECT_EQ(f.tex.tex_page_height, 50);
}

// The default layout: an input 0 1 1 0 then 0 is one path through the worked example's points,
// its frame 39 by 19 at y 980, and the scale numbers stand at y 1005 from x 42 on.
TEST(TexDocument, WorkedExampleOfTheDefaultLayout) {
  TexFixture f({"in"}, {}, {});
  f.probe({"in"});
  f.values(0, "0110");
  const std::string doc = f.tex_document(30);
  EXPECT_NE(doc.find("\\begin{picture}(640,1010)\r\n\\put(0,980){\\framebox(39,19){in}}\r\n"
                     "\\path(40,985)(60,985)(60,995)(100,995)(100,985)(640,985)\r\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("\\put(42,1005){0}\r\n\\put(62,1005){1}\r\n\\put(82,1005){2}\r\n"), std::string::npos);
  EXPECT_NE(doc.find("\\put(622,1005){29}\r\n\\multiput(40,1000)(20,0){31}{\\line(0,1){5}}\r\n"
                     "\\multiput(50,1000)(20,0){30}{\\line(0,1){2.5}}\r\n"),
            std::string::npos);
  EXPECT_EQ(occurrences(doc, "\\begin{picture}"), 1u);
  EXPECT_EQ(occurrences(doc, "\\dottedline{4}"), 29u);
  EXPECT_EQ(occurrences(doc, "\\dottedline{1}"), 49u);
}

// The last group of a full block runs to vector 404: the values beyond 399 are drawn low
// whatever the history row holds there, and its scale runs on to 419.
TEST(TexDocument, TheLastGroupOfABlockEndsLowAtVector405) {
  TexFixture f({"in"}, {"q"}, {"y"});
  f.probe({"in", "q", "y"});
  f.values(0, std::string(405, '1'));
  set_history_byte(f.core, 1, 399, 0x21);  // a fault bit beside the level
  set_history_byte(f.core, 2, 399, 0x41);  // a marker beside the level
  for (uint32_t v = 400; v < 405; ++v) set_history_byte(f.core, 1, v, 1);
  const std::string doc = f.tex_document(400);
  EXPECT_EQ(occurrences(doc, "\\begin{picture}"), 14u);
  const size_t last = doc.rfind("\\begin{picture}");
  const std::string tail = doc.substr(last);
  EXPECT_NE(tail.find("\\path(40,995)(240,995)(240,985)(340,985)\r\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\\path(40,965)(220,965)(223,975)(240,975)(240,975)(243,965)(260,965)(340,965)\r\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\\path(40,945)(220,945)(226,955)(240,955)(240,955)(246,945)(260,945)(340,945)\r\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\\put(622,1005){419}\r\n"), std::string::npos);
  // A count beyond the block draws the block.
  EXPECT_EQ(f.tex_document(1000, "long.tex"), doc);
}

// Signal names are LaTeX text, escaped as the file names of the title are.
TEST(TexDocument, SignalNamesAreEscaped) {
  TexFixture f({"q_0", "a#b"}, {"x^2"}, {"c\\d"});
  f.probe({"q_0", "a#b", "x^2", "c\\d"});
  const std::string doc = f.tex_document(30);
  for (const char* frame : {"{\\framebox(39,19){q\\_0}}", "{\\framebox(39,19){a\\#b}}",
                            "{\\framebox(39,19){x\\textasciicircum{}2}}", "{\\framebox(39,19){c\\textbackslash{}d}}"})
    EXPECT_NE(doc.find(frame), std::string::npos) << frame;
}

TEST(TexDocument, LayoutCases) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    int16_t count;
    bool landscape, from_one;
    std::vector<std::string> present;
    std::vector<std::pair<std::string, size_t>> counted;
  };
  const Case cases[] = {
      {"an empty probe table: one page of scale and grid per group", {}, 400, false, false, {}, {{"\\begin{picture}", 14}, {"\\framebox", 0}, {"\\newpage", 15}}},
      {"rows that name nothing are skipped, a name in two rows is drawn twice",
       {"in", "", "nothing", "in"}, 30, false, false,
       {"\\put(0,980){\\framebox(39,19){in}}", "\\put(0,960){\\framebox(39,19){in}}"}, {{"\\framebox", 2}}},
      {"numbering from one", {"in"}, 60, false, true, {"\\put(42,1005){1}\r\n", "\\put(42,1005){31}\r\n"}, {{"\\put(42,1005){0}", 0}}},
      {"numbering from zero", {"in"}, 60, false, false, {"\\put(42,1005){0}\r\n", "\\put(42,1005){30}\r\n"}, {}},
      {"landscape", {"in"}, 60, true, false,
       {"\\vspace*{-25mm}\r\n\\rotatebox{90}{\r\n\\begin{picture}(640,1010)\r\n", "\\end{picture}\r\n}\r\n\r\n\r\n\\newpage\r\n"},
       {{"\\rotatebox{90}{", 2}, {"\\end{picture}\r\n}\r\n", 2}}},
      {"no vectors: the header and the end only", {"in"}, 0, false, false, {"\\newpage\r\n\\end{document}\r\n"}, {{"\\begin{picture}", 0}}},
      {"a negative count draws nothing", {"in"}, -5, false, false, {}, {{"\\begin{picture}", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TexFixture f({"in"}, {}, {});
    f.probe(c.rows);
    f.tex.tex_landscape = c.landscape;
    f.tex.tex_number_from_one = c.from_one;
    const std::string doc = f.tex_document(c.count);
    EXPECT_EQ(doc.rfind("\\end{document}\r\n"), doc.size() - 16);
    for (const std::string& p : c.present) EXPECT_NE(doc.find(p), std::string::npos) << p;
    for (const auto& [what, n] : c.counted) EXPECT_EQ(occurrences(doc, what), n) << what;
  }
}

// The combinational slope, the edges after an x, and a clock at the start of a group.
TEST(TexDocument, WaveformSteps) {
  TexFixture f({"in"}, {}, {"y"});
  f.probe({"in", "y"});
  f.values(0, "cx1x0");
  f.values(1, "10");
  f.tex.tex_page_vectors = 5;
  const std::string doc = f.tex_document(5);
  // The clock opens its own path in place of the start point; x after a clock hatches at once;
  // the path after an x starts where the next value is drawn.
  EXPECT_NE(doc.find("{in}}\r\n\\path(40,985)(43,995)(50,995)(53,985)(60,985)\r\n"
                     "\r\n\\multiput(60,985)(4,0){5}{\\line(4,10){4}}\r\n"
                     "\\multiput(60,995)(4,0){5}{\\line(4,-10){4}}\r\n"
                     "\\path(80,995)\r\n(100,995)\r\n"
                     "\\multiput(100,985)(4,0){5}{\\line(4,10){4}}\r\n"
                     "\\multiput(100,995)(4,0){5}{\\line(4,-10){4}}\r\n"
                     "\\path(120,985)\r\n(140,985)\r\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("\\path(40,975)(60,975)(66,965)(80,965)(140,965)\r\n"), std::string::npos) << doc;
}

TEST(TexDocument, FileNamesInTheTitleAreEscaped) {
  TexFixture f({"in"}, {}, {});
  f.core.stimulus_file_name = "run_1&2.tv";
  f.core.vector_file_name = "a%b~.tex";
  const std::string doc = f.tex_document(0);
  EXPECT_NE(doc.find("\\textsf{run\\_1\\&2.tv}\\\\{\\small out} \\textsf{a\\%b\\textasciitilde{}.tex}}"), std::string::npos)
      << doc;
}

TEST(TexSettings, MeaninglessSettingsAreRefusedAndNothingIsWritten) {
  struct Case {
    int16_t TexSettings::*field;
    int16_t value;
    const char* names;
  };
  const Case cases[] = {
      {&TexSettings::tex_vector_width, 0, "[4]"},  {&TexSettings::tex_vector_width, -20, "[4]"},
      {&TexSettings::tex_page_vectors, 0, "[1]"},  {&TexSettings::tex_page_vectors, -1, "[1]"},
      {&TexSettings::tex_page_signals, 0, "[2]"},  {&TexSettings::tex_page_signals, -50, "[2]"},
  };
  for (const Case& c : cases) {
    TexFixture f({"in"}, {}, {});
    f.probe({"in"});
    f.tex.*c.field = c.value;
    const std::string problem = tex_settings_problem(f.tex);
    EXPECT_NE(problem.find(c.names), std::string::npos) << problem;
    EXPECT_NE(problem.find(std::to_string(c.value)), std::string::npos) << problem;
    EXPECT_EQ(f.tex_document(400), "");
    EXPECT_EQ(svg_document(400, f.core, f.design, f.tex), "");
    EXPECT_EQ(f.out.text, "");
  }
  TexSettings ok;
  set_tex_defaults(ok);
  EXPECT_EQ(tex_settings_problem(ok), "");
  ok.tex_signal_height = 1;  // odd but drawable
  EXPECT_EQ(tex_settings_problem(ok), "");
  ok.tex_name_width = 0;
  EXPECT_EQ(tex_settings_problem(ok), "TeX setting [3] name-width: 0 is not a number from 1 to 32767");
  set_tex_defaults(ok);
  std::memcpy(ok.tex_magnification.data(), "}\\in", 5);  // set where the menu's check is not
  EXPECT_EQ(tex_settings_problem(ok), "TeX setting [7] magnification: '}\\in' is not a decimal number above 0 (such as 0.25)");
}

// A document above 64 MB is refused before a byte is written: one vector a page and 32767
// bands a page would take about 500 MB for two signals.
TEST(TexSettings, DocumentsAbove64MbAreRefused) {
  TexFixture f({"in"}, {"q"}, {});
  f.probe({"in", "q"});
  f.tex.tex_page_vectors = 1;
  f.tex.tex_page_signals = 32767;
  EXPECT_EQ(tex_document_problem(f.tex, 400, f.core, f.design), "the LaTeX document would be larger than 64 MB: nothing is written");
  EXPECT_EQ(f.tex_document(400), "");
  EXPECT_EQ(f.out.text, "");  // no bell
  EXPECT_EQ(svg_document_problem(f.tex, 400, f.core, f.design), "the SVG drawing would be larger than 64 MB: nothing is written");
  // Four vectors of the same layout, about 5 MB, are written whole.
  EXPECT_EQ(tex_document_problem(f.tex, 4, f.core, f.design), "");
  const std::string doc = f.tex_document(4);
  EXPECT_GT(doc.size(), 4u << 20);
  EXPECT_EQ(doc.rfind("\\end{document}\r\n"), doc.size() - 16);
  EXPECT_EQ(svg_document_problem(f.tex, 4, f.core, f.design), "");
}

}  // namespace
}  // namespace velna
