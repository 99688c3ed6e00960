// The timing diagram of a batch run: the bundled counter compiled and simulated from its
// stimulus file, one block drawn as LaTeX and SVG, its edges checked against the expected
// outputs of that block; and the runs that must end with one message and leave no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "compiler/compiler.h"
#include "shell/batch.h"
#include "sim/stimulus.h"

#include "../support/files.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// Compiles the example counter in a directory of its own and checks what a batch run leaves: exit
// code, console text, standard error and files. The directory is also the current one, so options
// and expected messages use bare file names. run() compiles afresh on each call and empties
// console_ before the batch starts, so console_ and errors_ hold that batch alone. files() gives
// the sorted names, which lets a test compare the directory before and after a run. The last test
// needs no directory and checks argument splitting.
class BatchDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("velna_drawing_" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same id would add files and upset the counts
    // taken through files().
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* f : {"counter.abl", "counter.tv", "counter.prb", "std.lib"})
      fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir_ / f);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Step out of dir_ first, so that the process does not stand in a directory that is being
    // removed.
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }

  int run(const PortOptions& o) {
    Core core(65535);
    QueueKeyboard keys;
    core.console = &console_;
    core.keyboard = &keys;
    Design design;
    std::vector<std::string> args{"counter.abl"};
    core.cap = Capacities{};
    size_and_allocate(core);
    compile_until_complete(core, design, args);
    // Drops the compiler's text, and in a loop that of the run before, so that later searches see
    // the batch output alone.
    console_.text.clear();
    ::testing::internal::CaptureStderr();
    const int code = run_batch(core, design, o);
    errors_ = ::testing::internal::GetCapturedStderr();
    free_all_tables(core);
    return code;
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  CaptureConsole console_;
  std::string errors_;
  fs::path saved_, dir_;
};

TEST_F(BatchDrawing, OneBlockOfTheCounterAsLatexAndSvg) {
  PortOptions o;
  o.sim = "counter.tv";
  o.tex = "c.tex";
  o.svg = "c.svg";
  // Blocks are numbered from 0 and hold 400 vectors, so block 1 covers 400 to 799.
  o.block = "1";
  o.probe = "counter.prb";  // q1 q0 full rst en
  ASSERT_EQ(run(o), 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_NE(console_.text.find("LaTeX document of block 1 (vectors 400..799): c.tex\n"), std::string::npos)
      << console_.text;
  EXPECT_NE(console_.text.find("SVG drawing of block 1 (vectors 400..799): c.svg\n"), std::string::npos);
  EXPECT_EQ(console_.text.find('\a'), std::string::npos);
  const std::string tex = read_bytes("c.tex");
  EXPECT_NE(tex.find("\\textsf{counter.tv}\\\\{\\small block} \\textsf{1 (vectors 400..799)}\\\\{\\small out} \\textsf{c.tex}}\r\n"),
            std::string::npos);
  // The closing line is 14 characters plus CR and LF, hence 16; the SVG ends in a bare LF, hence 7
  // below.
  EXPECT_EQ(tex.substr(tex.size() - 16), "\\end{document}\r\n");
  EXPECT_EQ(read_bytes("c.svg").rfind("</svg>\n"), read_bytes("c.svg").size() - 7);

  // q0 in band 2 of the first group: its level at vector 400 and a rising or falling slope at
  // every vector of 401..429 where the expected q0 of counter.tv changes.
  const std::string vectors = read_bytes("counter.tv");
  StimulusStream expected;  // block 1's expected values: vector v at v - 400
  expected.open_bytes(vectors);
  expected.want_expected(true);
  // The first call loads block 0 and the second replaces it with block 1, so index 0 then stands
  // for vector 400.
  ASSERT_EQ(expected.next_block({}), 400);
  ASSERT_EQ(expected.next_block({}), 400);
  ASSERT_EQ(expected.output_names()[1], "q0");
  const size_t frame = tex.find("\\put(0,960){\\framebox(39,19){q0}}\r\n");
  ASSERT_NE(frame, std::string::npos);
  // The trace is the line right after the frame with the name, so it runs from there to the next
  // line end.
  const size_t begin = tex.find('\n', frame) + 1;
  const std::string path = tex.substr(begin, tex.find('\n', begin) - begin);
  // A high level is drawn at y 975 and a low one at 965; rfind with position 0 tests how the line
  // starts.
  EXPECT_EQ(path.rfind(expected.expected(0, 1) ? "\\path(40,975)" : "\\path(40,965)", 0), 0u) << path;
  std::vector<std::pair<int, int>> points;
  const std::regex point(R"(\((\d+),(\d+)\))");
  for (auto it = std::sregex_iterator(path.begin(), path.end(), point); it != std::sregex_iterator(); ++it)
    points.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  std::vector<int> slopes, changes;
  // A slope is a pair of neighbouring points 3 units apart in x at different heights; its left end
  // is kept.
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].first == points[i - 1].first + 3 && points[i].second != points[i - 1].second)
      slopes.push_back(points[i - 1].first);
  // A vector takes 20 units from x 40 on: a change at vector 401 starts at 60, one at 429 at 620.
  for (uint64_t v = 401; v < 430; ++v)
    if (expected.expected(int(v - 400), 1) != expected.expected(int(v - 401), 1)) changes.push_back(40 + static_cast<int>(v - 400) * 20);
  // Without a change in this range the comparison of two empty lists would prove nothing.
  EXPECT_FALSE(changes.empty());
  EXPECT_EQ(slopes, changes) << path;
  EXPECT_EQ(files().count("c.tex") + files().count("c.svg"), 2u);
  EXPECT_EQ(files().size(), 10u);  // the four copied, the four compiled, and the drawings
}

TEST_F(BatchDrawing, FailuresEndWithOneMessageAndLeaveNoFile) {
  struct Case {
    const char* tex;
    const char* svg;
    const char* block;
    const char* message;
  };
  const Case cases[] = {
      {"c.tex", "", "3", "zuvurud: --block=3: the run has 3 blocks (0 to 2)\n"},
      {"", "c.svg", "7", "zuvurud: --block=7: the run has 3 blocks (0 to 2)\n"},
      {"no/such/dir/c.tex", "c.svg", "", "zuvurud: cannot create no/such/dir/c.tex: No such file or directory\n"},
      {"c.tex", "no/such/dir/c.svg", "2", "zuvurud: cannot create no/such/dir/c.svg: No such file or directory\n"},
      {"c.out", "c.out", "", "zuvurud: --tex and --svg name the same file c.out\n"},
  };
  // Taken before any compilation, so it holds the four copied files; what the compiler adds is
  // erased from the later listing.
  const std::set<std::string> before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PortOptions o;
    o.sim = "counter.tv";
    o.tex = c.tex;
    o.svg = c.svg;
    o.block = c.block;
    // Asks for one more output in each case, so that a failed drawing is also seen to take this
    // file with it.
    o.vectors = "v.tv";
    EXPECT_EQ(run(o), 1);
    EXPECT_EQ(errors_, c.message);
    // Nothing half-written: neither the drawings nor the other outputs of the run.
    std::set<std::string> after = files();
    for (const char* generated : {"counter.fz", "counter.ls", "counter.pin", "counter.txt"}) after.erase(generated);
    EXPECT_EQ(after, before);
  }
}

TEST(BatchDrawingOptions, TheBlockNumber) {
  struct Case {
    const char* arg;
    bool ok;
  };
  for (const Case& c : {Case{"--block=0", true}, Case{"--block=12", true}, Case{"--block=", false}, Case{"--block=-1", false},
                        Case{"--block=1x", false}, Case{"--block=9999999999", false}}) {
    // The drawing option stays the same in all cases, so the outcome depends on the block number:
    // signs, trailing letters, an empty value and ten digits are refused.
    const char* argv[] = {"zuvurud", "counter.abl", c.arg, "--tex=c.tex"};
    const SplitArguments s = split_arguments(4, argv);
    EXPECT_EQ(s.error.empty(), c.ok) << c.arg << ": " << s.error;
    if (c.ok) {
      EXPECT_TRUE(s.options.batch());
    }
  }
  // The drawing option alone, without a stimulus, must be enough to select a batch run.
  const char* svg_only[] = {"zuvurud", "counter.abl", "--svg=c.svg"};
  EXPECT_TRUE(split_arguments(3, svg_only).options.batch());
}

}  // namespace
}  // namespace velna
