// The timing diagrams of batch runs as a report takes them, from whole program runs on the
// bundled examples: where a block stands (title, numbering), the TeX settings from the command
// line and from a file, the refusals that leave no file, the WaveJSON against the block file and
// as WaveDrom draws it, and the LaTeX PDF laid over the SVG at 300 dpi.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "../support/files.h"
#include "../support/page_raster.h"
#include "../support/shell_command.h"
#include "../support/temp_folder.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::have_tool;
using testing::read_bytes;
using testing::write_bytes;

const char* const kExamples[] = {"chain", "counter", "decoder", "fsm"};

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct ReportRun : testing::FolderTest {
  ReportRun() : FolderTest("report") {}

  void SetUp() override {
    for (const auto& e : fs::directory_iterator(fs::path(VELNA_SOURCE_DIR) / "examples"))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  }

  // The whole program in a child process in `where` (default dir), its standard output and
  // error in out.txt and err.txt there; returns the exit code.
  int run(const std::vector<std::string>& args, const fs::path& where = {}) {
    return testing::run_in_child(where.empty() ? dir : where, args);
  }
  std::string err(const fs::path& where = {}) const { return read_bytes((where.empty() ? dir : where) / "err.txt"); }
  int shell(const std::string& command) const { return testing::shell_in(dir, command, "tools.log"); }
  std::string tools_log() const { return read_bytes(dir / "tools.log"); }
};

// Block 0 drawn by a batch run is the document the wave screen's F10 [t] writes after FILE SIM
// of the same stimulus, byte for byte, whatever the numbering option.
TEST_F(ReportRun, BlockZeroIsTheWaveScreensDocument) {
  for (const char* sub : {"screen", "batch", "absolute"}) {
    fs::create_directories(dir / sub);
    for (const char* f : {"counter.abl", "counter.tv", "std.lib"}) fs::copy_file(dir / f, dir / sub / f);
  }
  write_bytes(dir / "screen" / "k.keys", "Enter 4 F9 \"counter.tv\" Enter F10 a t \"c.tex\" Enter . Q\n");
  ASSERT_EQ(run({"counter.abl", "--display=headless", "--keys=k.keys"}, dir / "screen"), 0) << err(dir / "screen");
  ASSERT_EQ(run({"counter.abl", "--sim=counter.tv", "--tex=c.tex"}, dir / "batch"), 0) << err(dir / "batch");
  ASSERT_EQ(run({"counter.abl", "--sim=counter.tv", "--tex=c.tex", "--block=0", "--tex-first=absolute"}, dir / "absolute"), 0);
  const std::string screen = read_bytes(dir / "screen" / "c.tex");
  ASSERT_NE(screen.find("\\end{document}"), std::string::npos);
  EXPECT_EQ(read_bytes(dir / "batch" / "c.tex"), screen);
  EXPECT_EQ(read_bytes(dir / "absolute" / "c.tex"), screen);
}

// --block=K names the block and its vectors in every document; --tex-first=absolute numbers the
// scale by the stimulus's own vectors, and numbering from 1 adds one to that.
TEST_F(ReportRun, DocumentsOfALaterBlockSayWhereTheyAre) {
  struct Case {
    std::vector<std::string> options;
    const char* first;
  };
  const Case cases[] = {{{"--tex-first=absolute"}, "800"},
                        {{}, "0"},
                        {{"--tex-first=absolute", "--tex-set=numbers-from=1"}, "801"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<std::string> args{"fsm.abl", "--sim=fsm.tv", "--block=2", "--tex=f.tex", "--svg=f.svg", "--wavejson=f.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(args), 0) << err();
    const std::string tex = read_bytes(dir / "f.tex"), svg = read_bytes(dir / "f.svg"), json = read_bytes(dir / "f.json");
    EXPECT_NE(tex.find("\\title{VELN simulation\\\\{\\small in} \\textsf{fsm.tv}\\\\{\\small block} "
                       "\\textsf{2 (vectors 800..1199)}\\\\{\\small out} \\textsf{f.tex}}\r\n"),
              std::string::npos);
    EXPECT_NE(tex.find("\\begin{picture}(640,1010)\r\n"), std::string::npos);
    EXPECT_NE(tex.find(std::string("\\put(42,1005){") + c.first + "}\r\n"), std::string::npos);
    EXPECT_NE(svg.find("<title>VELN simulation: in fsm.tv, block 2 (vectors 800..1199), out f.tex</title>"), std::string::npos);
    EXPECT_NE(svg.find(std::string("\" y=\"5\">") + c.first + "</text>"), std::string::npos);
    EXPECT_NE(json.find(std::string("\"tick\": ") + c.first + "}"), std::string::npos) << json.substr(json.size() - 200);
    EXPECT_NE(json.find("\"foot\": {\"text\": \"block 2 (vectors 800..1199), in fsm.tv\"}"), std::string::npos);
    EXPECT_NE(read_bytes(dir / "out.txt").find("WaveJSON of block 2 (vectors 800..1199): f.json\n"), std::string::npos);
  }
}

// fit: every example's block is one page per 30 vectors, each picture as tall as its signals.
TEST_F(ReportRun, FitGivesOnePagePerThirtyVectors) {
  for (const char* example : kExamples) {
    SCOPED_TRACE(example);
    const std::string name = example;
    ASSERT_EQ(run({name + ".abl", "-b40", "--sim=" + name + ".tv", "--tex-set=fit", "--tex=" + name + ".tex"}), 0) << err();
    const std::string tex = read_bytes(dir / (name + ".tex"));
    const size_t signals = occurrences(tex, "\\framebox") / 14;
    EXPECT_EQ(occurrences(tex, "\\begin{picture}(640," + std::to_string(20 * (signals + 1) + 10) + ")"), 14u);
    EXPECT_EQ(occurrences(tex, "\\begin{picture}"), 14u);
    if (name == "fsm" && have_tool("platex") && have_tool("dvipdfmx")) {
      ASSERT_EQ(shell("platex -interaction=nonstopmode -halt-on-error fsm.tex && dvipdfmx fsm.dvi"), 0) << tools_log();
      EXPECT_NE(read_bytes(dir / "fsm.log").find("(15 pages"), std::string::npos);  // the title and 14 groups
    }
  }
}

TEST_F(ReportRun, SettingsFromAFileThenTheCommandLine) {
  write_bytes(dir / "wide.tset", "# wide vectors\r\nvector-width=25\r\nsignals-per-page=3\r\n");
  ASSERT_EQ(run({"fsm.abl", "--sim=fsm.tv", "--tex=f.tex", "--tex-settings=wide.tset", "--tex-set=signal-height=30"}), 0) << err();
  const std::string tex = read_bytes(dir / "f.tex");
  EXPECT_NE(tex.find("\\begin{picture}(790,100)\r\n"), std::string::npos);  // 25 * 30 + 40, 30 * 3 + 10
  // The settings file is an input of the run: no output may replace it.
  EXPECT_EQ(run({"fsm.abl", "--sim=fsm.tv", "--tex=wide.tset", "--tex-settings=wide.tset"}), 1);
  EXPECT_EQ(err(), "zuvurud: --tex=wide.tset would replace the input file wide.tset\n");
}

// Each bad item, value, option or file: one message, exit 1, and no drawing written (nor a
// temporary file left).
TEST_F(ReportRun, BadSettingsGiveOneMessageAndNoFile) {
  write_bytes(dir / "bad.tset", "vector-width=25\nfont-size=\\input\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* option;
    const char* message;
  };
  const Case cases[] = {
      {"--tex-set=width=3", "--tex-set: 'width' is not a TeX setting (see zuvurud --help)"},
      {"--tex-set=vector-width=0", "--tex-set: vector-width: 0 is not a number from 1 to 32767"},
      {"--tex-set=signals-per-page=70000", "--tex-set: signals-per-page: 70000 is not a number from 1 to 32767"},
      {"--tex-set=magnification=}\\input{/", "--tex-set: magnification: '}\\input{/' is not a decimal number above 0 (such as 0.25)"},
      {"--tex-set=orientation=up", "--tex-set: orientation: 'up' is neither portrait nor landscape"},
      {"--tex-set=fit,name-width", "--tex-set: name-width needs a value: name-width=1..32767"},
      {"--tex-first=relative", "--tex-first takes absolute (the stimulus's vector numbers) or block (from 0 in each block), not relative"},
      {"--tex-settings=none.tset", "--tex-settings: cannot read none.tset: No such file or directory"},
      {"--tex-settings=bad.tset", "--tex-settings: bad.tset line 2: font-size: '\\input' is not a LaTeX size name (letters only, such as tiny)"},
      {"--tex-settings=fifo", "--tex-settings: cannot read fifo: not a regular file"},
      {"--tex-set=vectors-per-page=1,signals-per-page=32767", "the LaTeX document would be larger than 64 MB: nothing is written"},
      {"--wavejson=f.tex", "--tex and --wavejson name the same file f.tex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(run({"fsm.abl", "--sim=fsm.tv", "--tex=f.tex", "--svg=f.svg", c.option}), 1);
    EXPECT_EQ(err(), std::string("zuvurud: ") + c.message + "\n");
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string f = e.path().filename().string();
      EXPECT_TRUE(f.rfind("f.", 0) != 0 && f.find(".tmp") == std::string::npos) << f;
    }
  }
}

// ---- WaveJSON --------------------------------------------------------------------------------

// The signal entries of our own WaveJSON: name and wave, in order.
std::vector<std::pair<std::string, std::string>> wave_entries(const std::string& json) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::regex entry(R"re(\{"name": "([^"]*)", "wave": "([^"]*)"\})re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it)
    entries.emplace_back((*it)[1], (*it)[2]);
  return entries;
}

// Each vector's own character: '.' repeats the one before.
std::string expanded(const std::string& wave) {
  std::string out;
  for (char c : wave) out += c == '.' && !out.empty() ? out.back() : c;
  return out;
}

// A block file's columns by signal name, each a string of one character a vector (0 1 c x as
// written; outputs 0 1).
std::map<std::string, std::string> block_columns(const std::string& file) {
  std::map<std::string, std::string> columns;
  std::vector<std::string> names;
  const std::regex header(R"(\(\[([^\]]*)\] -> \[([^\]]*)\]\))"), vector(R"(^\[([^\]]*)\] -> \[([^\]]*)\] ;)");
  std::smatch m;
  auto split = [](const std::string& list) {
    std::vector<std::string> items;
    std::string item;
    for (char c : list + ",") {
      if (c == ',') {
        items.push_back(item);
        item.clear();
      } else if (c != ' ') {
        item += c;
      }
    }
    return items;
  };
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (names.empty() && std::regex_search(line, m, header)) {
      for (const std::string& n : split(m[1].str() + "," + m[2].str())) names.push_back(n);
    } else if (!names.empty() && std::regex_search(line, m, vector)) {
      const std::vector<std::string> values = split(m[1].str() + "," + m[2].str());
      for (size_t i = 0; i < names.size() && i < values.size(); ++i) columns[names[i]] += values[i];
    }
  }
  return columns;
}

// Every block of every example as WaveJSON: one entry per probed signal, each wave the block
// file's column for those 400 vectors (a clock value as p).
TEST_F(ReportRun, WaveStringsAreTheBlockFilesVectors) {
  for (const char* example : kExamples) {
    const std::string name = example;
    ASSERT_EQ(run({name + ".abl", "-b40", "--sim=" + name + ".tv", "--out=all.blk"}), 0) << err();
    const std::map<std::string, std::string> columns = block_columns(read_bytes(dir / "all.blk"));
    ASSERT_FALSE(columns.empty());
    const size_t vectors = columns.begin()->second.size();
    for (uint64_t block = 0; block * 400 < vectors; ++block) {
      SCOPED_TRACE(name + " block " + std::to_string(block));
      ASSERT_EQ(run({name + ".abl", "-b40", "--sim=" + name + ".tv", "--wavejson=w.json", "--block=" + std::to_string(block)}), 0)
          << err();
      const auto entries = wave_entries(read_bytes(dir / "w.json"));
      EXPECT_EQ(entries.size(), columns.size());  // the listing's probe table names every signal
      for (const auto& [signal, wave] : entries) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(columns.count(signal), 1u);
        std::string want = columns.at(signal).substr(block * 400, 400);
        for (char& c : want) c = c == 'c' ? 'p' : c;
        EXPECT_EQ(expanded(wave), want);
        EXPECT_NE(wave[0], '.');
      }
    }
  }
}

// A clock-styled input is a 'p' clock; x stays x; repeats are dots.
TEST_F(ReportRun, ClocksAndUnknownsInTheWave) {
  write_bytes(dir / "clk.tv", "test_vectors\n([rst,go] -> [s1,s0,busy,done])\n[c,0] -> [.X.,.X.,.X.,.X.] ;\n"
                              "[c,x] -> [.X.,.X.,.X.,.X.] ;\n[c,1] -> [.X.,.X.,.X.,.X.] ;\n[1,1] -> [.X.,.X.,.X.,.X.] ;\n");
  ASSERT_EQ(run({"fsm.abl", "-b40", "--sim=clk.tv", "--wavejson=w.json"}), 0) << err();
  const auto entries = wave_entries(read_bytes(dir / "w.json"));
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "rst");
  EXPECT_EQ(entries[0].second, "p..1");
  EXPECT_EQ(entries[1].second, "0x1.");
}

// WaveDrom itself (the npm package tools/install-deps puts under build/npm when node is there)
// draws every example's WaveJSON: an SVG with a lane per signal that rsvg-convert turns into a
// picture.
TEST_F(ReportRun, WaveDromDrawsTheWaveJson) {
  const fs::path cli = fs::path(VELNA_SOURCE_DIR) / "build" / "npm" / "node_modules" / "wavedrom" / "bin" / "cli.js";
  if (!have_tool("node") || !fs::exists(cli)) GTEST_SKIP() << "node or the wavedrom package (build/npm) is not installed";
  for (const char* example : kExamples) {
    SCOPED_TRACE(example);
    const std::string name = example;
    ASSERT_EQ(run({name + ".abl", "-b40", "--sim=" + name + ".tv", "--wavejson=" + name + ".json"}), 0) << err();
    ASSERT_EQ(shell("node '" + cli.string() + "' --input " + name + ".json > " + name + "-wd.svg"), 0) << tools_log();
    const std::string svg = read_bytes(dir / (name + "-wd.svg"));
    EXPECT_EQ(svg.rfind("<svg", 0), 0u) << svg.substr(0, 200);
    for (const auto& [signal, wave] : wave_entries(read_bytes(dir / (name + ".json"))))
      EXPECT_NE(svg.find(">" + signal + "<"), std::string::npos) << signal;
    EXPECT_NE(svg.find("VELN simulation of " + name + ".abl"), std::string::npos);
    if (have_tool("rsvg-convert")) {
      EXPECT_EQ(shell("rsvg-convert -o " + name + "-wd.png " + name + "-wd.svg"), 0) << tools_log();
    }
  }
}

// ---- the LaTeX PDF over the SVG ----------------------------------------------------------------

// Dark pixels of `a` in the rectangle (picture coordinates of `a`) that `b`, moved by (dx, dy),
// has no dark pixel for within one pixel.
int unmatched(const testing::DarkImage& a, const testing::DarkImage& b, int dx, int dy, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (!a.at(x, y)) continue;
      bool found = false;
      for (int j = -1; j <= 1 && !found; ++j)
        for (int i = -1; i <= 1 && !found; ++i) found = b.at(x + dx + i, y + dy + j);
      n += !found;
    }
  return n;
}

// The fsm example's first, second and last groups: the PDF page (platex, dvipdfmx, pdftoppm)
// and the SVG's picture (rsvg-convert), both at 300 dpi, laid one over the other by the
// picture's right and bottom edges: every dark pixel of the grid, ticks and waveforms has one in
// the other within one pixel. Names and numbers are left out: their fonts differ.
TEST_F(ReportRun, TheLatexPdfAndTheSvgOverlayAt300Dpi) {
  for (const char* tool : {"platex", "dvipdfmx", "pdftoppm", "rsvg-convert"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  ASSERT_EQ(run({"fsm.abl", "-b40", "--sim=fsm.tv", "--tex-set=fit", "--tex=f.tex", "--svg=f.svg"}), 0) << err();
  ASSERT_EQ(shell("platex -interaction=nonstopmode -halt-on-error f.tex && dvipdfmx f.dvi"), 0) << tools_log();
  const std::string tex = read_bytes(dir / "f.tex");
  const size_t at = tex.find("\\begin{picture}(640,");
  ASSERT_NE(at, std::string::npos);
  const int H = std::stoi(tex.substr(at + 20));  // signals + 1 bands of 20, the scale band of 10
  const double px = 0.25 / 25.4 * 300;
  for (int group : {0, 1, 13}) {
    SCOPED_TRACE("group " + std::to_string(group));
    // The SVG's picture with 2 mm round it, so that no edge line is cut.
    const std::string page = std::to_string(group + 2), svg_top = std::to_string(2 - 0.25 * group * (H + 40));
    ASSERT_EQ(shell("pdftoppm -f " + page + " -l " + page + " -r 300 -png -singlefile f.pdf pdf && "
                    "rsvg-convert -d 300 -p 300 -b white --page-width=164mm --left=2mm --page-height=" +
                    std::to_string(0.25 * H + 4) + "mm --top=" + svg_top + "mm -o svg.png f.svg"),
              0)
        << tools_log();
    testing::DarkImage pdf, svg;
    ASSERT_TRUE(pdf.load((dir / "pdf.png").string()));
    ASSERT_TRUE(svg.load((dir / "svg.png").string()));
    const int pdf_right = pdf.right_edge(), svg_right = svg.right_edge();
    const int pdf_bottom = pdf.bottom_edge(pdf_right, static_cast<int>(500 * px));
    const int svg_bottom = svg.bottom_edge(svg_right, static_cast<int>(500 * px));
    ASSERT_GT(pdf_bottom, 0);
    ASSERT_GT(svg_bottom, 0);
    // Laid over one another where the edges' lines lie, to the nearest pixel.
    const int span = static_cast<int>(300 * px);
    const int dx = static_cast<int>(std::lround(svg.line_column(svg_right, svg_bottom - 100, svg_bottom - 20) -
                                                pdf.line_column(pdf_right, pdf_bottom - 100, pdf_bottom - 20)));
    const int dy = static_cast<int>(std::lround(svg.line_row(svg_bottom, svg_right - span, svg_right - 20) -
                                                pdf.line_row(pdf_bottom, pdf_right - span, pdf_right - 20)));
    // From the left end of the vectors (the name frames end a unit before it) to the right
    // edge, from the bottom edge up to just below the numbers (the long ticks reach 5 units
    // above the scale line, the numbers stand on it).
    const int x0 = static_cast<int>(pdf_right - 600 * px) + 1, x1 = pdf_right + 1;
    const int y0 = static_cast<int>(pdf_bottom - (H - 10 + 4) * px), y1 = pdf_bottom + 1;
    int dark = 0;
    for (int y = y0; y <= y1; ++y) dark += pdf.row_count(y, x0, x1 + 1);
    EXPECT_GT(dark, 10000);
    EXPECT_EQ(unmatched(pdf, svg, dx, dy, x0, y0, x1, y1), 0);
    EXPECT_EQ(unmatched(svg, pdf, -dx, -dy, x0 + dx, y0 + dy, x1 + dx, y1 + dy), 0);
  }
}

}  // namespace
}  // namespace velna
