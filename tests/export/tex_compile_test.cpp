// The documents where they are read: the LaTeX document compiled by platex and turned into a
// PDF by dvipdfmx, and the SVG parsed as XML and rendered by rsvg-convert, with the levels of a
// known input found at the pixel rows its coordinates give. Each test runs when its tools are
// installed (tools/install-deps installs them).
#include <gtest/gtest.h>

#include "../support/page_raster.h"
#include "../support/shell_command.h"
#include "tex_fixture.h"

namespace velna {
namespace {

using testing::have_tool;
using testing::TexFixture;

int run_in(const std::filesystem::path& dir, const std::string& command) { return testing::shell_in(dir, command, "run.log"); }

// A block with every kind of value: a clock, an input with x, registered and combinational
// outputs, two pages of signals per group (NS 4), and a name LaTeX would read as a subscript.
struct Block : TexFixture {
  Block() : TexFixture({"clk", "en", "d_0"}, {"q0", "q1"}, {"full"}) {
    probe({"clk", "en", "d_0", "q0", "q1", "full"});
    for (uint32_t v = 0; v < 400; ++v) {
      set_history_byte(core, 0, v, 2);
      set_history_byte(core, 1, v, (v / 7) % 2);
      set_history_byte(core, 2, v, v % 11 == 5 ? 3 : (v / 3) % 2);
      set_history_byte(core, 3, v, (v / 2) % 2);
      set_history_byte(core, 4, v, (v / 4) % 2);
      set_history_byte(core, 5, v, (v / 4) % 2 & (v / 2) % 2);
    }
    tex.tex_page_signals = 4;
  }
};

TEST(TexTools, PlatexAndDvipdfmxMakeAPdf) {
  if (!have_tool("platex") || !have_tool("dvipdfmx")) GTEST_SKIP() << "platex or dvipdfmx is not installed";
  for (int landscape = 0; landscape < 2; ++landscape) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    Block f;
    f.tex.tex_landscape = static_cast<int16_t>(landscape);
    ASSERT_FALSE(f.tex_document(400, "doc.tex").empty());
    ASSERT_EQ(run_in(f.dir, "platex -interaction=nonstopmode -halt-on-error doc.tex"), 0)
        << testing::read_bytes(f.dir / "run.log");
    ASSERT_EQ(run_in(f.dir, "dvipdfmx doc.dvi"), 0) << testing::read_bytes(f.dir / "run.log");
    // Paths of one point would be joined to the next drawing command, a stray line.
    EXPECT_EQ(testing::read_bytes(f.dir / "run.log").find("warning"), std::string::npos)
        << testing::read_bytes(f.dir / "run.log");
    const std::string pdf = testing::read_bytes(f.dir / "doc.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // The title page and two pages for each of the 14 groups.
    EXPECT_NE(testing::read_bytes(f.dir / "doc.log").find("(29 pages"), std::string::npos)
        << testing::read_bytes(f.dir / "doc.log");
  }
}

// The first group at the default layout on page 2, rendered at 300 dpi: every dotted vertical
// line stands on its long tick, and every dotted horizontal line starts at the first tick and
// lies on its band boundary, each within one pixel.
TEST(TexTools, TheGridStandsOnTheTicksAt300Dpi) {
  if (!have_tool("platex") || !have_tool("dvipdfmx") || !have_tool("pdftoppm")) GTEST_SKIP() << "platex, dvipdfmx or pdftoppm is not installed";
  Block f;
  f.tex.tex_page_signals = 50;
  ASSERT_FALSE(f.tex_document(30, "doc.tex").empty());
  ASSERT_EQ(run_in(f.dir, "platex -interaction=nonstopmode -halt-on-error doc.tex && dvipdfmx doc.dvi && "
                          "pdftoppm -f 2 -l 2 -r 300 -png -singlefile doc.pdf page"),
            0)
      << testing::read_bytes(f.dir / "run.log");
  testing::DarkImage page;
  ASSERT_TRUE(page.load((f.dir / "page.png").string()));
  const double px = 0.25 / 25.4 * 300;  // pixels per picture unit
  const int right = page.right_edge();
  const int bottom = page.bottom_edge(right, static_cast<int>(500 * px));
  ASSERT_GT(bottom, 0);
  const int scale = static_cast<int>(bottom - 1000 * px + 0.5);  // the scale line, y 1000
  // Long ticks only, 3.5 units above the scale line: 31 of them, 20 units apart.
  const int tick_row = static_cast<int>(scale - 3.5 * px);
  std::vector<int> tick_columns;
  for (int x = 0; x < right + 3; ++x)
    if (page.at(x, tick_row)) tick_columns.push_back(x);
  const std::vector<double> ticks = testing::run_centres(tick_columns);
  ASSERT_EQ(ticks.size(), 31u);
  EXPECT_NEAR(ticks[30], right, 1.0);
  // Below the six signals only the grid and the right edge are drawn.
  const int rows_from = static_cast<int>(scale + 200 * px), rows_to = static_cast<int>(bottom - 30 * px);
  std::vector<int> dotted_columns;
  for (int x = 0; x < right - 3; ++x) {
    const int n = page.column_count(x, rows_from, rows_to);
    if (n > (rows_to - rows_from) / 20 && n < (rows_to - rows_from) * 9 / 10) dotted_columns.push_back(x);
  }
  const std::vector<double> verticals = testing::run_centres(dotted_columns);
  ASSERT_EQ(verticals.size(), 29u);
  for (size_t i = 0; i < verticals.size(); ++i) EXPECT_NEAR(verticals[i], ticks[i + 1], 1.0) << "vertical " << i + 1;
  std::vector<int> dotted_rows;
  for (int y = rows_from; y < rows_to; ++y)
    if (page.row_count(y, static_cast<int>(ticks[0]) - 60, right - 3) > (right - ticks[0]) / 4) dotted_rows.push_back(y);
  const std::vector<double> horizontals = testing::run_centres(dotted_rows);
  ASSERT_GE(horizontals.size(), 30u);
  for (double row : horizontals) {
    const int y = static_cast<int>(row + 0.5);
    const double units = (bottom - row) / px;  // 1000 - 20 i
    EXPECT_NEAR(row, bottom - 20 * static_cast<int>(units / 20 + 0.5) * px, 1.0) << "row " << row;
    int left = -1;  // the first dot, left of the first dotted vertical
    for (int x = 0; x < ticks[1] - 5 && left < 0; ++x)
      for (int dy = -1; dy <= 1; ++dy)
        if (page.at(x, y + dy)) left = x;
    EXPECT_NEAR(left, ticks[0], 1.5) << "the dotted line of row " << row << " starts at " << left;
  }
}

TEST(SvgTools, ParsesAsXmlAndRendersTheLevelsWhereTheyBelong) {
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  Block f;
  const std::string svg = svg_document(60, f.core, f.design, f.tex);
  testing::write_bytes(f.dir / "doc.svg", svg);
  if (have_tool("xmllint")) {
    EXPECT_EQ(run_in(f.dir, "xmllint --noout doc.svg"), 0) << testing::read_bytes(f.dir / "run.log");
  }
  // Two groups of two pages, each 640 by 4 x 20 + 10 units, 40 units apart: 480 units down.
  EXPECT_NE(svg.find("width=\"160mm\" height=\"120mm\" viewBox=\"0 0 640 480\""), std::string::npos)
      << svg.substr(0, 300);
  // Four pixels a unit, so that a line of 0.4 pt covers whole pixel rows.
  ASSERT_EQ(run_in(f.dir, "rsvg-convert -w 2560 -o doc.png doc.svg"), 0) << testing::read_bytes(f.dir / "run.log");
  testing::RgbImage png;
  ASSERT_TRUE(png.load((f.dir / "doc.png").string()));
  ASSERT_EQ(png.height, 4 * 480);
  auto dark = [&](int x_units, int y_units) {
    const uint32_t rgb = png.pixel(4 * x_units, 4 * y_units);
    return ((rgb >> 16) & 0xFF) < 128 && ((rgb >> 8) & 0xFF) < 128 && (rgb & 0xFF) < 128;
  };
  // en, in slot 2, is high in vectors 7..13, 21..27, ...: its high level (y 55 of the picture)
  // lies 35 units below the page's top, its low level 45.
  for (int group = 0; group < 2; ++group) {
    const int top = 2 * group * (90 + 40);
    for (int v = 30 * group; v < 30 * group + 30; ++v) {
      const int x = 40 + (v - 30 * group) * 20 + 10;
      const bool high = (v / 7) % 2 == 1;
      SCOPED_TRACE("vector " + std::to_string(v));
      EXPECT_EQ(dark(x, top + 35), high);
      EXPECT_EQ(dark(x, top + 45), !high);
    }
  }
}

}  // namespace
}  // namespace velna
