// The SVG twin of the timing diagram: the same paths as the LaTeX document, page by page with y
// flipped; the page placement, portrait and landscape; the size from the picture unit; the text
// as UTF-8; and the settings it cannot draw.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "platform/encoding.h"
#include "tex_fixture.h"

namespace velna {
namespace {

using testing::TexFixture;
using Points = std::vector<std::pair<int, int>>;
using Pages = std::vector<std::vector<Points>>;  // per picture, its paths

// The \path point lists of each picture: a path runs over its points and the line breaks
// between them, up to the next command.
Pages tex_paths(const std::string& doc) {
  Pages pages;
  Points* open = nullptr;
  static const std::regex point(R"(^\((-?\d+),(-?\d+)\))");
  for (size_t i = 0; i < doc.size();) {
    if (doc.compare(i, 15, "\\begin{picture}") == 0) {
      pages.emplace_back();
      open = nullptr;
      i += 15;
    } else if (doc.compare(i, 5, "\\path") == 0 && !pages.empty()) {
      open = &pages.back().emplace_back();
      i += 5;
    } else if (doc[i] == '\\') {
      open = nullptr;
      ++i;
    } else if (std::smatch m; open != nullptr && doc[i] == '(' &&
               std::regex_search(doc.cbegin() + static_cast<std::ptrdiff_t>(i), doc.cend(), m, point)) {
      open->emplace_back(std::stoi(m[1]), std::stoi(m[2]));
      i += static_cast<size_t>(m.length(0));
    } else {
      if (doc[i] != '\r' && doc[i] != '\n') open = nullptr;
      ++i;
    }
  }
  return pages;
}

// The polylines of each page group, y turned back upwards with the page height.
Pages svg_paths(const std::string& svg, int height) {
  Pages pages;
  static const std::regex element(R"(<g transform=|<polyline points="([^"]*)\")");
  static const std::regex point(R"((-?\d+),(-?\d+))");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    if (!(*it)[1].matched) {
      pages.emplace_back();
      continue;
    }
    Points& p = pages.back().emplace_back();
    const std::string list = (*it)[1];
    for (auto q = std::sregex_iterator(list.begin(), list.end(), point); q != std::sregex_iterator(); ++q)
      p.emplace_back(std::stoi((*q)[1]), height - std::stoi((*q)[2]));
  }
  return pages;
}

struct Mixed : TexFixture {
  Mixed() : TexFixture({"clk", "d"}, {"q"}, {"y"}) {
    probe({"clk", "d", "q", "y", "d"});
    for (uint32_t v = 0; v < 400; ++v) {
      set_history_byte(core, 0, v, v % 9 == 4 ? 1 : 2);
      set_history_byte(core, 1, v, "0123012110332"[v % 13] - '0');
      set_history_byte(core, 2, v, (v / 3) % 2);
      set_history_byte(core, 3, v, (v / 5) % 2);
    }
    tex.tex_page_signals = 3;
  }
};

TEST(SvgDocument, DrawsTheSamePathsAsTheLatexDocument) {
  for (int landscape = 0; landscape < 2; ++landscape) {
    Mixed f;
    f.tex.tex_landscape = static_cast<int16_t>(landscape);
    const std::string doc = f.tex_document(400);
    const std::string svg = svg_document(400, f.core, f.design, f.tex);
    const Pages tex = tex_paths(doc), drawn = svg_paths(svg, 70);
    ASSERT_EQ(tex.size(), 28u);  // five signals, three to a page: two pages for each of 14 groups
    ASSERT_EQ(drawn.size(), tex.size());
    ASSERT_GE(tex[0].size(), 3u + 3u + 20u);  // waveforms, the edges, the clock pulses
    for (size_t p = 0; p < tex.size(); ++p) EXPECT_EQ(drawn[p], tex[p]) << "page " << p;
    // One group of ten strokes for every x, as the LaTeX document's pairs of \multiput.
    const std::regex hatching("<path d=\"M[0-9 ML]*\"/>");
    const auto hatched = std::distance(std::sregex_iterator(svg.begin(), svg.end(), hatching), std::sregex_iterator());
    size_t multiputs = 0;
    for (size_t at = doc.find("{\\line(4,10){4}}"); at != std::string::npos; at = doc.find("{\\line(4,10){4}}", at + 1))
      ++multiputs;
    EXPECT_GT(multiputs, 0u);
    EXPECT_EQ(static_cast<size_t>(hatched), multiputs);
  }
}

TEST(SvgDocument, PagesFollowOneAnotherDownTheFile) {
  Mixed f;
  std::string svg = svg_document(60, f.core, f.design, f.tex);
  // Four pages of 640 x 70 units, 40 apart, at 0.25 mm a unit.
  EXPECT_NE(svg.find("width=\"160mm\" height=\"100mm\" viewBox=\"0 0 640 400\""), std::string::npos) << svg.substr(0, 400);
  for (int p = 0; p < 4; ++p)
    EXPECT_NE(svg.find("<g transform=\"translate(0," + std::to_string(p * 110) + ")\">"), std::string::npos) << p;
  // The scale numbers 2 units into each vector, 5 units below the top; the hatching of d's
  // x at vector 3, band 2: levels at y 25 and 35 of the picture.
  EXPECT_NE(svg.find("<text x=\"42\" y=\"5\">0</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"622\" y=\"5\">29</text>"), std::string::npos);
  EXPECT_NE(svg.find("<path d=\"M100 45L104 35M100 35L104 45M104 45L108 35"), std::string::npos);

  f.tex.tex_landscape = 1;
  std::memcpy(f.tex.tex_magnification.data(), "0.5\0", 4);
  svg = svg_document(60, f.core, f.design, f.tex);
  // Each page turned a quarter to the left: 70 wide, 640 high.
  EXPECT_NE(svg.find("width=\"35mm\" height=\"1340mm\" viewBox=\"0 0 70 2680\""), std::string::npos) << svg.substr(0, 400);
  EXPECT_NE(svg.find("<g transform=\"translate(0,640) rotate(-90)\">"), std::string::npos);
  EXPECT_NE(svg.find("<g transform=\"translate(0,1320) rotate(-90)\">"), std::string::npos);
}

TEST(SvgDocument, TextIsUtf8AndEscaped) {
  TexFixture f({"a"}, {}, {});
  f.probe({"a"});
  f.core.stimulus_file_name = utf8_to_sjis("試験<1>.tv");
  f.core.vector_file_name = "a&b.svg";
  const std::string svg = svg_document(30, f.core, f.design, f.tex);
  EXPECT_NE(svg.find("<title>VELN simulation: in 試験&lt;1&gt;.tv, out a&amp;b.svg</title>"), std::string::npos);
  EXPECT_NE(svg.find(">a</text>"), std::string::npos);
}

TEST(SvgDocument, SettingsItCannotDraw) {
  struct Case {
    const char* magnification;
    int16_t name_width;
    const char* says;
  };
  const Case cases[] = {{"0.25", 40, nullptr}, {"1", 40, nullptr},     {"abc", 40, "[7]"}, {"0", 40, "[7]"},
                        {"-1", 40, "[7]"},     {"0.25mm", 40, "[7]"}, {"", 40, "[7]"},    {"0.25", -700, "[3]"}};
  for (const Case& c : cases) {
    TexSettings tex;
    set_tex_defaults(tex);
    tex.tex_magnification.fill(0);
    std::memcpy(tex.tex_magnification.data(), c.magnification, std::strlen(c.magnification));
    tex.tex_name_width = c.name_width;
    const std::string problem = tex_settings_problem(tex);
    if (c.says == nullptr)
      EXPECT_EQ(problem, "") << c.magnification;
    else
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.magnification << ": " << problem;
  }
}

}  // namespace
}  // namespace velna
