// The stimulus reader: header and value parsing of test-vector text into the input rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "sim/stimulus.h"
#include "sim_fixture.h"

namespace velna::testing {
namespace {

// Inputs A (0), B (1); a registered output Y; room for cap_in stimulus columns.
struct Reader : SimFixture {
  // Marks the rows of A and B with 0x55 before anything is read. The reader stores 0, 1, 2 or 3,
  // so a byte that is still 0x55 was never written.
  explicit Reader(uint16_t cap_in = 16) : SimFixture(2, 1, 0, cap_in) {
    set_name(0, "A");
    set_name(1, "B");
    set_name(2, "Y");
    for (uint32_t s = 0; s < 2; ++s)
      for (uint32_t v = 0; v < kHistoryRow; ++v) h(s, v) = 0x55;  // "untouched" marker
  }
  // Each call wraps the text in a new TextFile, so parsing starts at its first byte, while the
  // history rows and the stored header names live in the fixture and carry over from one call to
  // the next. With quiet left true, unknown columns are reported in the result only, not on the
  // console.
  StimulusResult read(const std::string& text, uint32_t first = 0, bool quiet = true) {
    TextFile file;
    file.open_bytes(text);
    return read_stimulus_vectors(core, design, file, first, quiet);
  }
};

// Column 0 is A and column 1 is B; vector lines can be appended directly, as the header ends with
// a newline.
const char* kHeader = "test_vectors\n([A,B] -> [Y])\n";

TEST(Stimulus, HeaderAndVectorLines) {
  Reader r;
  auto res = r.read(std::string(kHeader) + "[0,1] -> [1];\n[1,0] -> [0];\n");
  EXPECT_TRUE(res.header_found);
  EXPECT_EQ(res.vectors_seen, 2u);
  // h takes the signal first and the vector second, so the text row [0,1] ends up as h(0, 0) = 0
  // and h(1, 0) = 1.
  EXPECT_EQ(r.h(0, 0), 0);
  EXPECT_EQ(r.h(1, 0), 1);
  EXPECT_EQ(r.h(0, 1), 1);
  EXPECT_EQ(r.h(1, 1), 0);
  EXPECT_EQ(r.h(0, 2), 0x55);  // vectors the file does not reach keep their bytes
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), "A");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 1), "B");
}

// A column is counted by the values found, not by commas: [1 0] fills both columns, while in [2,1]
// the 2 is skipped and the 1 lands in A, leaving B at 0x55. H and L work in either case, but c and
// x only in lower case, stored as 2 and 3.
TEST(Stimulus, ValueCharacters) {
  struct {
    const char* line;
    uint8_t a, b;
  } cases[] = {
      {"[0, 1]", 0, 1},    {"[0,1]", 0, 1},     {"[H,L]", 1, 0},  {"[h,l]", 1, 0},
      {"[c,x]", 2, 3},     {"[.X.,1]", 1, 0x55},  // X is no value: the 1 lands in A's column
      {"[C,0]", 0, 0x55},  {"[1 0]", 1, 0},     {"[2,1]", 1, 0x55},
  };
  for (const auto& c : cases) {
    // A new Reader for each line puts the 0x55 marker back; otherwise a skipped column would show
    // the value of the case before.
    Reader r;
    r.read(std::string(kHeader) + c.line + " -> [0];\n");
    EXPECT_EQ(r.h(0, 0), c.a) << c.line;
    EXPECT_EQ(r.h(1, 0), c.b) << c.line;
  }
}

TEST(Stimulus, ValueReplacesTheWholeByte) {
  Reader r;
  // High bits are set beforehand so that a reader changing just the low bit would leave 0xE0 here
  // instead of 0.
  r.h(0, 0) = 0xE1;
  r.read(std::string(kHeader) + "[0,1] -> [1];\n");
  EXPECT_EQ(r.h(0, 0), 0);
}

TEST(Stimulus, KeywordMustBeContiguousLowerCaseAndMayStartInAComment) {
  Reader r;
  auto res = r.read("TEST_VECTORS ([A,B] -> [Y]) [1,1] -> [0];\n");
  EXPECT_FALSE(res.header_found);
  EXPECT_EQ(r.h(0, 0), 0x55);
  Reader q;
  // The quoted word holds the keyword from its third character on, so the keyword need not stand
  // at the start of a word.
  res = q.read("\" see tetest_vectors below\n test_vectors ([A,B]->[Y]) [1,1]->[0];");
  // The comment's occurrence starts the header search; the "(" of the real section follows.
  EXPECT_TRUE(res.header_found);
  EXPECT_EQ(q.h(0, 0), 1);
}

TEST(Stimulus, ShorterHeaderNameOverwritesTheLongerOne) {
  Reader r;
  r.read("test_vectors ([ALONGNAME,B] -> [Y])\n");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), "ALONGNAME");
  // Same Reader on purpose: the record still holds ALONGNAME when the one-letter name is written,
  // and no tail of it may remain readable behind the new name.
  r.read("test_vectors ([A,B] -> [Y])\n");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), "A");
}

TEST(Stimulus, UnknownColumnAdvancesOnEveryCharacterAndIsReported) {
  Reader r;
  auto res = r.read("test_vectors ([Z,A] -> [Y])\n[1,0] -> [0];\n[1,1] -> [0];\n");
  ASSERT_EQ(res.unknown_columns.size(), 1u);
  EXPECT_EQ(res.unknown_columns[0], "Z");
  // Z takes the first value of the line and drops it, so A gets the second one: 0 in vector 0, 1
  // in vector 1. Had Z not used up a column, the leading 1 would have landed in A here.
  EXPECT_EQ(r.h(0, 0), 0);
  EXPECT_EQ(r.h(0, 1), 1);
  EXPECT_TRUE(r.out.text.empty());

  Reader loud;
  // Queued before the call, because with quiet false the message takes a key before reading goes
  // on.
  loud.keys.push('k');
  TextFile file;
  file.open_bytes("test_vectors ([Z,A] -> [Y])\n[1,0] -> [0];\n[1,1] -> [0];\n");
  read_stimulus_vectors(loud.core, loud.design, file, 0, false);
  EXPECT_NE(loud.out.text.find("no input signal name                   "), std::string::npos);
  EXPECT_NE(loud.out.text.find("<Z>"), std::string::npos);
  EXPECT_FALSE(loud.keys.key_waiting());  // the message waited for the key
  // The first and the last occurrence are at the same place, so the name was printed once although
  // both vectors have a value for Z.
  EXPECT_EQ(loud.out.text.find("<Z>"), loud.out.text.rfind("<Z>"));  // vector 0 only
}

// However many columns name no input: one message naming as many as the line holds, one key
// (a key per character of the first vector was more than 10,000 keys for this file).
TEST(Stimulus, UnknownColumnsAreNamedInOneMessageWithOneKey) {
  struct Case {
    int unknown;
    // The names as the message line shows them: both when there are two, but the first seven
    // followed by "..." when there are 10,000.
    std::string shown;
  } cases[] = {{2, "<U0> <U1>"}, {10000, "<U0> <U1> <U2> <U3> <U4> <U5> <U6> ..."}};
  for (const Case& c : cases) {
    // The capacity has to exceed the unknown columns plus A, 10,001 in the larger case; a column
    // beyond it is dropped and A would never be filled.
    Reader r(10016);
    // Two keys are queued although one is expected to be used: the second shows whether a further
    // message asked for a key.
    r.keys.push('k');
    r.keys.push('m');
    std::string text = "test_vectors ([";
    for (int k = 0; k < c.unknown; ++k) text += "U" + std::to_string(k) + ",";
    text += "A] -> [Y])\n";
    for (int v = 0; v < 3; ++v) {
      text += "[";
      for (int k = 0; k < c.unknown; ++k) text += "1,";
      // Only the last value differs between vectors and it belongs to A: 0 in vector 0, 1 in
      // vector 1. Every skipped column carries a 1, so a slip by one column would spoil vector 0.
      text += v % 2 ? "1] -> [0];\n" : "0] -> [0];\n";
    }
    TextFile file;
    file.open_bytes(text);
    const StimulusResult res = read_stimulus_vectors(r.core, r.design, file, 0, false);
    const std::string& out = r.out.text;
    EXPECT_NE(out.find("no input signal name                   "), std::string::npos) << c.unknown;
    EXPECT_EQ(out.find("no input signal name"), out.rfind("no input signal name")) << c.unknown;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out.substr(0, 200);
    EXPECT_TRUE(r.keys.key_waiting()) << c.unknown;  // the second key is still there
    EXPECT_EQ(res.unknown_columns.size(), static_cast<size_t>(c.unknown));
    EXPECT_EQ(r.h(0, 0), 0) << c.unknown;  // A, after the columns that were skipped
    EXPECT_EQ(r.h(0, 1), 1) << c.unknown;
  }
}

// The stored window is vectors 0 to 405, 406 in all; 410 lines are given so that there is
// something beyond it to leave alone.
TEST(Stimulus, StopsAfterVector405AndOnAnFFByte) {
  std::string text = kHeader;
  for (int v = 0; v < 410; ++v) text += "[1,1] -> [0];\n";
  Reader r;
  auto res = r.read(text);
  EXPECT_EQ(r.h(0, 405), 1);
  EXPECT_EQ(r.h(0, 406), 0x55);
  // The count goes past the window: at least one vector after the last stored one is counted
  // without being stored.
  EXPECT_GT(res.vectors_seen, 406u);

  Reader f;
  // The 0xFF byte comes after the complete vector 0, so that one is stored, and the well-formed
  // line behind it must not be.
  f.read(std::string(kHeader) + "[1,1] -> [0];\xff\n[1,1] -> [0];\n");
  EXPECT_EQ(f.h(0, 0), 1);
  EXPECT_EQ(f.h(0, 1), 0x55);
}

TEST(Stimulus, FirstVectorWindowsAlongFile) {
  std::string text = kHeader;
  // Even file vectors give A a 0 and odd ones a 1, so a window that starts one vector too early or
  // too late shows the wrong value in its first byte.
  for (int v = 0; v < 900; ++v) text += v % 2 ? "[1,0] -> [0];\n" : "[0,1] -> [0];\n";
  Reader r;
  auto res = r.read(text, 401);
  EXPECT_EQ(r.h(0, 0), 1);  // file vector 401
  EXPECT_EQ(r.h(0, 1), 0);
  EXPECT_EQ(r.h(0, 405), 0);  // file vector 806
  EXPECT_EQ(r.h(0, 406), 0x55);
  // The count runs from the start of the file, not of the window: 401 skipped vectors and 406
  // stored ones make 807, and reading goes at least one further.
  EXPECT_GT(res.vectors_seen, 807u);
}

TEST(Stimulus, LongHeaderNamesAreCutToTheRecord) {
  Reader r;
  const std::string longname(50, 'N');
  // The signal carries the 34-character form because that is what remains of the 50-character
  // header name. The match works on the cut name, which the 1 stored for A's row confirms.
  r.set_name(0, longname.substr(0, 34));
  r.read("test_vectors ([" + longname + ",B] -> [Y])\n[1,1] -> [0];\n");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), longname.substr(0, 34));
  EXPECT_EQ(read_name(r.core, kStimulusNames, 1), "B");
  EXPECT_EQ(r.h(0, 0), 1);
}

TEST(Stimulus, MoreColumnsThanTheTableHoldsAreDropped) {
  Reader r;
  std::string header = "test_vectors ([";
  // With A behind them the header has 41 names for 16 places, so C15 is the last one kept and A,
  // in column 40, is dropped.
  for (int k = 0; k < 40; ++k) header += "C" + std::to_string(k) + ",";
  header += "A] -> [Y])\n";
  auto res = r.read(header + "[1] -> [0];\n");
  EXPECT_TRUE(res.header_found);
  EXPECT_EQ(read_name(r.core, kStimulusNames, 15), "C15");
  // The single value belongs to column 0, C0, which names no input, so A's row keeps its marker.
  EXPECT_EQ(r.h(0, 0), 0x55);
}

TEST(Stimulus, ReadStimulusFileOpensTheNamedFile) {
  Reader r;
  const std::string path = std::string(VELNA_BINARY_DIR) + "/stimulus_test.abl";
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before it is read. Binary mode keeps the CR LF as written.
  std::ofstream(path, std::ios::binary) << kHeader << "[1,0] -> [1];\r\n";
  r.core.stimulus_file_name = path;
  read_stimulus_file(r.core, r.design);
  EXPECT_EQ(r.core.file_sim_failed, 0);
  EXPECT_EQ(r.h(0, 0), 1);
  // With the file gone, the next call has to set file_sim_failed and print both the short message
  // and the reason. The call after that, with a file in place again, has to bring the flag back to
  // 0.
  std::remove(path.c_str());
  r.keys.push('k');
  read_stimulus_file(r.core, r.design);
  EXPECT_EQ(r.core.file_sim_failed, 1);
  EXPECT_NE(r.out.text.find("read open err !!"), std::string::npos);
  EXPECT_NE(r.out.text.find("cannot read " + path + ": no such file"), std::string::npos);
  // Of a large file only the 406 vectors are read: the end of the file is never reached.
  {
    // The enclosing block closes the stream, which flushes all 2000 lines before
    // read_stimulus_file opens the same path.
    std::ofstream big(path, std::ios::binary);
    big << kHeader;
    for (int v = 0; v < 2000; ++v) big << "[1,1] -> [1];\n";
    big << "[0,0] -> [0];\n";
  }
  r.core.stimulus_path = path;
  r.core.stimulus_file_name = "shown.tv";  // the name as typed; stimulus_path is the one opened
  read_stimulus_file(r.core, r.design);
  EXPECT_EQ(r.core.file_sim_failed, 0);
  EXPECT_EQ(r.h(0, 405), 1);
  std::remove(path.c_str());
}


// ---- the batch runs' stream -------------------------------------------------------------------

// What a whole file gives, vector by vector.
struct Streamed {
  bool header = false;
  std::vector<std::string> inputs, outputs;
  // What each next_block call returned, in order, without the final 0.
  std::vector<int> block_sizes;
  std::vector<std::vector<int>> expected;  // per vector, per output column
};

// The header is parsed by open_bytes, so the names can be taken before any block is read.
// want_expected has to come before the first next_block, which is where expected values are
// collected.
Streamed stream_all(std::string_view text) {
  StimulusStream s;
  s.open_bytes(text);
  s.want_expected(true);
  Streamed r{s.header_found(), s.input_names(), s.output_names(), {}, {}};
  // The empty span means no history bytes are delivered; here just the count and the expected
  // values matter. A return of 0 ends the stream.
  while (int n = s.next_block({})) {
    r.block_sizes.push_back(n);
    for (int v = 0; v < n; ++v) {
      r.expected.emplace_back();
      // The vector index of expected() restarts at 0 with each block, so the values are copied out
      // before the next block is read. Each vector gets as many entries as the header has outputs,
      // whatever its own list holds.
      for (size_t k = 0; k < r.outputs.size(); ++k) r.expected.back().push_back(s.expected(v, k));
    }
  }
  return r;
}

TEST(StimulusStream, HeaderExpectedValuesAndDontCares) {
  Streamed f = stream_all(
      "\" test_vectors in a comment starts the search too\n"
      "([a, b ,clk] -> [q,y,z])\n"
      "[0,1,c] -> [1,L,X];\n"
      "[1,0,c] -> [H,.X.,l] ; \" 1\n"
      "[1,1,0] -> [0];\n"
      "[1,1,1] -> [ h , 1 ,0, 1];\n"
      "[0,0,0];\n"
      "end\n");
  ASSERT_TRUE(f.header);
  EXPECT_EQ(f.inputs, (std::vector<std::string>{"a", "b", "clk"}));
  EXPECT_EQ(f.outputs, (std::vector<std::string>{"q", "y", "z"}));
  // An expected value is 0, 1 or -1, where -1 covers both a don't-care and an output the list does
  // not reach. Here .X. counts as one column, so the l after it belongs to z. The lone [0] leaves
  // y and z at -1, the fourth value of [ h , 1 ,0, 1] is dropped, and a vector with no list at all
  // gives three times -1.
  const std::vector<std::vector<int>> want = {{1, 0, -1}, {1, -1, 0}, {0, -1, -1}, {1, 1, 0}, {-1, -1, -1}};
  EXPECT_EQ(f.expected, want);
}

TEST(StimulusStream, FilesWithoutAUsableHeader) {
  // Empty text, no keyword, a header that breaks off after the inputs, and the keyword in
  // capitals: in each case the first next_block returns 0.
  for (const char* text : {"", "no keyword here ([a] -> [q]) [0] -> [1];", "test_vectors ([a,b]", "TEST_VECTORS ([a]->[q])"}) {
    Streamed f = stream_all(text);
    EXPECT_FALSE(f.header) << text;
    EXPECT_TRUE(f.block_sizes.empty()) << text;
  }
  // An empty output list is still a usable header, and the vector behind it is counted.
  Streamed empty_outputs = stream_all("test_vectors ([a] -> []) [1] -> [];");
  EXPECT_TRUE(empty_outputs.header);
  EXPECT_TRUE(empty_outputs.outputs.empty());
  EXPECT_EQ(empty_outputs.block_sizes, std::vector<int>{1});
  const std::string longname(50, 'n');
  // Names of inputs and outputs are both cut to 34 characters, as in the FILE SIM reader.
  Streamed cut = stream_all("test_vectors ([" + longname + "] -> [" + longname + "]) [0]->[1];");
  EXPECT_EQ(cut.inputs, std::vector<std::string>{longname.substr(0, 34)});
  EXPECT_EQ(cut.outputs, std::vector<std::string>{longname.substr(0, 34)});
}

TEST(StimulusStream, SemicolonInsideTheExpectedListEndsTheVectorAndFFEndsTheFile) {
  Streamed f = stream_all(std::string("test_vectors ([a]->[q,y]) [0]->[1;0] [1]->[0,1]; [1]->[1]") + '\xff' + "[0]->[0];");
  // In [1;0] the semicolon closes the vector after the 1, so the second output stays -1 and the 0
  // is not carried into the next vector. The last vector has no semicolon and is closed by the
  // 0xFF; the well-formed one behind it gives no fourth row.
  const std::vector<std::vector<int>> want = {{1, -1}, {0, 1}, {1, -1}};
  EXPECT_EQ(f.expected, want);
}

TEST(StimulusStream, DoubleQuoteOutsideBracketsStartsAComment) {
  // A "[" in a comment begins no vector list; inside brackets a double quote is a character.
  Streamed f = stream_all(
      "test_vectors \" ([x] -> [w])\n([a]->[q]) \" [no]\n"
      "[0]->[1]; \" see [x]\n[1]->[0];\n[0]->[1\"];]\n\"[1]\n;[1] \" ;\n->[0];");
  EXPECT_EQ(f.inputs, std::vector<std::string>{"a"});
  // Third vector: the entry 1" is two characters and no value, hence -1, and the ] after it still
  // closes the list. Fourth vector: the semicolon in its comment does not end it, so the ->[0] on
  // the next line still belongs to it.
  const std::vector<std::vector<int>> want = {{1}, {0}, {-1}, {0}};
  EXPECT_EQ(f.expected, want);
}

TEST(StimulusStream, BlocksOf400) {
  std::string text = kHeader;
  // The pattern repeats every 3 vectors, which does not divide 400, so one place in the row can
  // differ from block to block. B at place 2 is 1, 3, 1 for file vectors 2, 402 and 802, which
  // tells a block that was not refilled from a new one.
  for (int v = 0; v < 1001; ++v) text += v % 3 ? "[0,1] -> [1];\n" : "[1,x] -> [0];\n";
  Reader r;
  StimulusStream s;
  s.open_bytes(text);
  // Binding matches the header names to the design's inputs, so it has to follow the open and come
  // before the first block. It also stores the names in the kStimulusNames table, checked at the
  // end.
  s.bind_inputs(r.core, r.design);
  auto hist = r.core.xms.block(r.core.handle(kHistory));
  std::vector<int> sizes;
  for (int b = 0; s.more(); ++b) {
    sizes.push_back(s.next_block(hist));
    EXPECT_EQ(r.h(0, 0), b == 0 ? 1 : 0) << b;  // file vectors 0, 400, 800
    EXPECT_EQ(r.h(1, 2), b == 1 ? 3 : 1) << b;                // file vectors 2, 402, 802
  }
  // 1001 vectors are two full blocks and a rest of 1001 - 800 = 201.
  EXPECT_EQ(sizes, (std::vector<int>{400, 400, 201}));
  EXPECT_EQ(r.h(1, 201), 1);  // beyond the last list: file vector 601, from the block before
  // The stream fills 400 places of a row at most, unlike the FILE SIM reader, which goes on to
  // place 405.
  EXPECT_EQ(r.h(0, 400), 0x55);
  EXPECT_EQ(read_name(r.core, kStimulusNames, 1), "B");
}

// Files without a double quote before a "[" give the history bytes and vector counts of the FILE
// SIM reader, block by block, wherever the reads split the file.
TEST(StimulusStream, SameInputsAsTheFileSimReaderAtEveryBufferSize) {
  // A fixed seed keeps the generated files the same from run to run, so a failing round number can
  // be reproduced.
  std::mt19937 rng(99);
  // Holds no double quote: outside brackets it would start a comment for the stream but not for
  // the FILE SIM reader, and the two would rightly differ.
  const std::string noise = "[],;01LHhlcxX.C- >\n\r\t";
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velna_stream_" + std::to_string(::getpid()) + ".tv");
  // Awkward headers: an unknown column and a repeated input, a CR inside the keyword with an empty
  // name and no outputs, and a repeated output. Both readers have to treat each one alike.
  const char* headers[] = {"x\r\ntest_vectors\r\n([A,Z,B,A] -> [Y])\n", "test_vect\rors([,B]->[])",
                           "test_vectors ([A,B] -> [Y,Y])\n"};
  for (int round = 0; round < 120; ++round) {
    std::string text = headers[round % 3];
    const int vectors = static_cast<int>(rng() % 1300);
    // Mostly lines as the program writes them, whose comments (after the ";") hold no "[": the
    // FILE SIM reader, which knows no comments, reads them the same way.
    const bool regular = round % 2 == 0;
    for (int v = 0; v < vectors; ++v) {
      // About one line in 16 of a regular file still falls through to the noise below, so the even
      // layout is broken now and then.
      if (regular && rng() % 16 != 0) {
        text += std::string("[") + "01"[rng() % 2] + "," + "01"[rng() % 2] + "] -> [" + "01"[rng() % 2] + "," +
                "01"[rng() % 2] + "] ; \" " + std::to_string(v % 130) + (rng() % 4 ? "\n" : "\r\n");
        continue;
      }
      text += '[';
      for (int n = static_cast<int>(rng() % 8); n > 0; --n) text += noise[rng() % noise.size()];
      text += rng() % 5 ? "] -> [1];\n" : "]";
      if (rng() % 7 == 0) text += noise[rng() % noise.size()];
    }
    std::ofstream(path, std::ios::binary) << text;

    Reader reference;
    TextFile file;
    file.open_bytes(text);
    // The window starts far beyond the end of the file, so nothing is stored and the call just
    // counts. The count cannot be taken from the loop above, since the noise may add or remove
    // brackets.
    const uint32_t total = read_stimulus_vectors(reference.core, reference.design, file, 1u << 30, true).vectors_seen;
    const size_t buffers[] = {1, 7, 100, 4096, 1 << 20};
    // Six rounds in a row cover the three headers, each regular and noisy, with one buffer size;
    // 30 rounds cover all five sizes, and 120 repeat that four times.
    const size_t buffer = buffers[(round / 6) % 5];
    Reader r;
    StimulusStream s(buffer);
    std::string error;
    ASSERT_TRUE(s.open(path.string(), error)) << error;
    s.bind_inputs(r.core, r.design);
    auto hist = r.core.xms.block(r.core.handle(kHistory));
    uint32_t seen = 0;
    for (uint32_t first = 0; s.more(); first += kBlockVectors) {
      // Both sides are marked again before each block, so a byte that one reader writes and the
      // other leaves alone shows up, also behind the last vector of a short block.
      for (uint32_t v = 0; v < kHistoryRow; ++v) r.h(0, v) = r.h(1, v) = reference.h(0, v) = reference.h(1, v) = 0x55;
      // The reference reader starts from the top of the file each time and skips to its window,
      // whereas the stream simply continues.
      file.rewind();
      read_stimulus_vectors(reference.core, reference.design, file, first, true);
      const int n = s.next_block(hist);
      // Each block is full except the last one, which holds the remaining total - first vectors.
      ASSERT_EQ(n, static_cast<int>(std::min<uint32_t>(kBlockVectors, total - first))) << round;
      seen += static_cast<uint32_t>(n);
      for (uint32_t sig = 0; sig < 2; ++sig)
        for (uint32_t v = 0; v < kBlockVectors; ++v)
          ASSERT_EQ(r.h(sig, v), reference.h(sig, v)) << "round " << round << " signal " << sig << " vector " << first + v;
    }
    EXPECT_EQ(seen, total) << round;
  }
  std::filesystem::remove(path);
}

// Lists of 20 and 32 single digits, read whole: the same bytes as the FILE SIM reader gives.
TEST(StimulusStream, WideListsOfDigitsAsTheFileSimReaderReadsThem) {
  std::mt19937 rng(7);
  for (uint16_t inputs : {20, 32}) {
    SimFixture f(inputs, 0, 0, 40);
    std::string text = "test_vectors ([";
    for (uint32_t s = 0; s < inputs; ++s) {
      f.set_name(s, "I" + std::to_string(s));
      text += (s ? ",I" : "I") + std::to_string(s);
    }
    text += "] -> [])\n";
    for (int v = 0; v < 1000; ++v) {
      text += '[';
      for (uint32_t s = 0; s < inputs; ++s) text += std::string(s ? "," : "") + "01"[rng() % 2];
      // The longer lists have one value more than there are columns, no output list and no
      // comment; the extra value has to be dropped by both readers.
      text += v % 97 == 5 ? ",1] ;\n" : "] -> [] ; \" " + std::to_string(v) + "\n";  // now and then one too many
    }
    TextFile file;
    file.open_bytes(text);
    StimulusStream stream;
    stream.open_bytes(text);
    stream.bind_inputs(f.core, f.design);
    auto hist = f.core.xms.block(f.core.handle(kHistory));
    for (uint32_t first = 0; stream.more(); first += kBlockVectors) {
      ASSERT_GT(stream.next_block(hist), 0);
      // Both readers write into the history of the same fixture, so the stream's bytes have to be
      // copied before the reference reader overwrites them. Rows lie kHistoryRow bytes apart,
      // signal after signal.
      const std::vector<uint8_t> streamed(hist.begin(), hist.begin() + kHistoryRow * inputs);
      file.rewind();
      read_stimulus_vectors(f.core, f.design, file, first, true);
      for (uint32_t s = 0; s < inputs; ++s)
        for (uint32_t v = 0; v < kBlockVectors; ++v)
          ASSERT_EQ(streamed[kHistoryRow * s + v], f.h(s, v)) << inputs << " inputs, signal " << s << " vector " << first + v;
    }
  }
}

// Lines laid out as the line before are taken whole, many at a time; whatever breaks the layout
// goes to the character reader. Each file must give the block sizes, history bytes and expected
// values (read and not read) of a read through a one-byte buffer, which never has a line at hand
// whole.
TEST(StimulusStream, LinesTakenWholeAsTheCharacterReaderReadsThem) {
  struct Case {
    const char* what;
    uint16_t inputs;
    int vectors;
    // values: "1,0,...", expected: the expected list's values, as many as `outputs`.
    std::function<std::string(int v, std::string values, std::string expected)> line;
    int outputs = 2;
  };
  // The vector number in the comment makes the line one byte longer at 10, 100 and 1000, so even
  // the plain case has lines that differ in length from the one before.
  auto plain = [](int v, const std::string& values, const std::string& expected) {
    return "[" + values + "] -> [" + expected + "] ; \" " + std::to_string(v) + "\n";
  };
  const Case cases[] = {
      {"alike lines over block ends, the number growing a digit", 8, 1200, plain},
      {"exactly two blocks", 8, 800, plain},
      {"20 inputs", 20, 900, plain},
      {"32 inputs", 32, 900, plain},
      {"20 outputs", 8, 900, plain, 20},
      {"33 outputs", 8, 900, plain, 33},
      {"CR LF lines, then LF lines", 8, 1000,
       [&](int v, std::string x, std::string e) {
         std::string l = plain(v, x, e);
         // The last character is the newline, so the CR goes right in front of it.
         return v < 500 ? l.insert(l.size() - 1, "\r") : l;
       }},
      {"a value that is not 0 or 1 now and then", 8, 1000,
       [&](int v, std::string x, std::string e) {
         // Values are separated by commas, so value k is at index 2k: index 4 is the third input,
         // 14 the last of the eight.
         if (v % 37 == 5) x[4] = 'x';
         if (v % 41 == 3) x[0] = 'H';
         if (v % 43 == 2) x[14] = 'c';
         if (v % 47 == 9) x[6] = '2';
         return plain(v, x, e);
       }},
      {"an expected value that is not 0 or 1, or is two characters, now and then", 8, 1000,
       [&](int v, std::string x, std::string e) {
         if (v % 37 == 5) e[0] = 'H';
         if (v % 41 == 3) e[2] = 'x';
         // The first entry becomes two characters, for example 1,0 turns into 11,0, while the
         // number of entries stays the same.
         if (v % 43 == 2) e.insert(0, "1");
         if (v % 47 == 9) e[2] = '2';
         return plain(v, x, e);
       }},
      {"lines that almost match: a blank, a comma missing, a value too many or too few", 8, 1000,
       [&](int v, std::string x, std::string e) {
         // With inputs 1,0,1 the edits give a leading blank, 10,1 with the first comma gone, one
         // value more, or 1,0 with the last value gone. The expected list gets a blank before its
         // comma, a third value, or loses its second.
         if (v % 29 == 3) x.insert(0, " ");
         if (v % 31 == 4) x.erase(1, 1);
         if (v % 43 == 1) x += ",1";
         if (v % 53 == 7) x.erase(x.size() - 2);
         if (v % 59 == 5) e.insert(1, " ");
         if (v % 61 == 6) e += ",0";
         if (v % 67 == 8) e.erase(e.size() - 2);
         return plain(v, x, e);
       }},
      {"comment lines between the lines, a [ inside a comment", 8, 1000,
       [&](int v, std::string x, std::string e) {
         std::string l = plain(v, x, e);
         // A comment line of its own whose bracketed list has exactly eight values, like a real
         // one; taken for a vector, it would shift everything after it.
         if (v % 50 == 7) l += "\" note [1,1,1,1,1,1,1,1]\n";
         if (v % 13 == 0) l.insert(l.size() - 1, " [0,1]");
         return l;
       }},
      {"the layout changes for good after vector 600", 8, 1200,
       [&](int v, std::string x, std::string e) {
         // From here on there are three expected values for two outputs and no comment, so a
         // layout taken from the first 600 lines never fits again.
         return v < 600 ? plain(v, x, e) : "[" + x + "] -> [" + e + ",1] ;\n";
       }},
      {"the ; and the comment come and go", 8, 1000,
       [&](int v, std::string x, std::string e) {
         // Three departures from the plain line: no comment, a semicolon inside the expected list,
         // and neither an expected list nor a semicolon.
         if (v % 17 == 0) return "[" + x + "] -> [" + e + "];\n";
         if (v % 19 == 0) return "[" + x + "] -> [1;0] \" " + std::to_string(v) + "\n";
         if (v % 23 == 0) return "[" + x + "] \" " + std::to_string(v) + "\n";
         return plain(v, x, e);
       }},
      {"a line longer than 256 bytes now and then", 8, 1000,
       [&](int v, std::string x, std::string e) {
         std::string l = plain(v, x, e);
         if (v % 100 == 50) l.insert(l.size() - 1, std::string(300, 'z'));
         return l;
       }},
  };
  std::mt19937 rng(11);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velna_lines_" + std::to_string(::getpid()) + ".tv");
  auto digits = [&](int n) {
    std::string d;
    for (int k = 0; k < n; ++k) d += std::string(k ? "," : "") + "01"[rng() % 2];
    return d;
  };
  for (const Case& c : cases) {
    std::string text = "test_vectors\n([";
    for (uint32_t s = 0; s < c.inputs; ++s) text += (s ? ",i" : "i") + std::to_string(s);
    text += "] -> [";
    for (int k = 0; k < c.outputs; ++k) text += (k ? ",o" : "o") + std::to_string(k);
    text += "])\n\n";
    for (int v = 0; v < c.vectors; ++v) text += c.line(v, digits(c.inputs), digits(c.outputs));
    std::ofstream(path, std::ios::binary) << text;
    // Each file is read twice, since lines taken whole must give the same history whether or not
    // expected values are collected with them.
    for (bool expected : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (expected ? ", expected values read" : ""));
      SimFixture whole(c.inputs, 1, 1, 40), bytewise(c.inputs, 1, 1, 40);
      // The fast stream gets the whole text in memory; the slow one has to read the file from disk
      // for its one-byte buffer to take effect.
      StimulusStream fast, slow(1);
      fast.open_bytes(text);
      std::string error;
      ASSERT_TRUE(slow.open(path.string(), error)) << error;
      fast.bind_inputs(whole.core, whole.design);
      slow.bind_inputs(bytewise.core, bytewise.design);
      fast.want_expected(expected);
      slow.want_expected(expected);
      auto a = whole.core.xms.block(whole.core.handle(kHistory));
      auto b = bytewise.core.xms.block(bytewise.core.handle(kHistory));
      // Goes on while either stream has more, so one that ends early fails on the block size
      // instead of ending the comparison unnoticed.
      for (int block = 0; slow.more() || fast.more(); ++block) {
        const int n = fast.next_block(a);
        ASSERT_EQ(n, slow.next_block(b)) << "block " << block;
        for (uint32_t s = 0; s < c.inputs; ++s)
          for (uint32_t v = 0; v < kBlockVectors; ++v)
            ASSERT_EQ(whole.h(s, v), bytewise.h(s, v)) << "input " << s << ", vector " << 400 * block + v;
        for (int v = 0; expected && v < n; ++v)
          for (size_t k = 0; k < size_t(c.outputs); ++k)
            ASSERT_EQ(fast.expected(v, k), slow.expected(v, k)) << "output " << k << ", vector " << 400 * block + v;
      }
    }
  }
  std::filesystem::remove(path);
}

TEST(StimulusStream, OpenFailuresSayWhy) {
  StimulusStream s;
  std::string error;
  // On Linux a directory can be opened for reading and fails only when it is read, so open() has
  // to report that failure as well.
  EXPECT_FALSE(s.open(std::string(VELNA_BINARY_DIR), error));
  EXPECT_EQ(error, std::strerror(EISDIR));
  StimulusStream t;
  // The same string is passed again and must hold just the new reason afterwards, not the one left
  // from the directory.
  EXPECT_FALSE(t.open(std::string(VELNA_BINARY_DIR) + "/no such file", error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

}  // namespace
}  // namespace velna::testing
