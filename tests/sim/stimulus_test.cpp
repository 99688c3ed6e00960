// The stimulus reader: header and value parsing of test-vector text into the input rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/stimulus.h"
#include "sim_fixture.h"

namespace velna::testing {
namespace {

// Inputs A (0), B (1); a registered output Y.
struct Reader : SimFixture {
  Reader() : SimFixture(2, 1, 0) {
    set_name(0, "A");
    set_name(1, "B");
    set_name(2, "Y");
    for (uint32_t s = 0; s < 2; ++s)
      for (uint32_t v = 0; v < kHistoryRow; ++v) h(s, v) = 0x55;  // "untouched" marker
  }
  StimulusResult read(const std::string& text, uint32_t first = 0, bool quiet = true) {
    TextFile file;
    file.open_bytes(text);
    return read_stimulus_vectors(core, design, file, first, quiet);
  }
};

const char* kHeader = "test_vectors\n([A,B] -> [Y])\n";

TEST(Stimulus, HeaderAndVectorLines) {
  Reader r;
  auto res = r.read(std::string(kHeader) + "[0,1] -> [1];\n[1,0] -> [0];\n");
  EXPECT_TRUE(res.header_found);
  EXPECT_EQ(res.vectors_seen, 2u);
  EXPECT_EQ(r.h(0, 0), 0);
  EXPECT_EQ(r.h(1, 0), 1);
  EXPECT_EQ(r.h(0, 1), 1);
  EXPECT_EQ(r.h(1, 1), 0);
  EXPECT_EQ(r.h(0, 2), 0x55);  // vectors the file does not reach keep their bytes
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), "A");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 1), "B");
}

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
    Reader r;
    r.read(std::string(kHeader) + c.line + " -> [0];\n");
    EXPECT_EQ(r.h(0, 0), c.a) << c.line;
    EXPECT_EQ(r.h(1, 0), c.b) << c.line;
  }
}

TEST(Stimulus, ValueReplacesTheWholeByte) {
  Reader r;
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
  res = q.read("\" see tetest_vectors below\n test_vectors ([A,B]->[Y]) [1,1]->[0];");
  // The comment's occurrence starts the header search; the "(" of the real section follows.
  EXPECT_TRUE(res.header_found);
  EXPECT_EQ(q.h(0, 0), 1);
}

TEST(Stimulus, ShorterHeaderNameOverwritesTheLongerOne) {
  Reader r;
  r.read("test_vectors ([ALONGNAME,B] -> [Y])\n");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), "ALONGNAME");
  r.read("test_vectors ([A,B] -> [Y])\n");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), "A");
}

TEST(Stimulus, UnknownColumnAdvancesOnEveryCharacterAndIsReported) {
  Reader r;
  auto res = r.read("test_vectors ([Z,A] -> [Y])\n[1,0] -> [0];\n[1,1] -> [0];\n");
  ASSERT_EQ(res.unknown_columns.size(), 1u);
  EXPECT_EQ(res.unknown_columns[0], "Z");
  EXPECT_EQ(r.h(0, 0), 0);
  EXPECT_EQ(r.h(0, 1), 1);
  EXPECT_TRUE(r.out.text.empty());

  Reader loud;
  loud.keys.push('k');
  TextFile file;
  file.open_bytes("test_vectors ([Z,A] -> [Y])\n[1,0] -> [0];\n[1,1] -> [0];\n");
  read_stimulus_vectors(loud.core, loud.design, file, 0, false);
  EXPECT_NE(loud.out.text.find("no input signal name                   "), std::string::npos);
  EXPECT_NE(loud.out.text.find("<Z>"), std::string::npos);
  EXPECT_FALSE(loud.keys.key_waiting());  // the message waited for the key
  EXPECT_EQ(loud.out.text.find("<Z>"), loud.out.text.rfind("<Z>"));  // vector 0 only
}

TEST(Stimulus, StopsAfterVector405AndOnAnFFByte) {
  std::string text = kHeader;
  for (int v = 0; v < 410; ++v) text += "[1,1] -> [0];\n";
  Reader r;
  auto res = r.read(text);
  EXPECT_EQ(r.h(0, 405), 1);
  EXPECT_EQ(r.h(0, 406), 0x55);
  EXPECT_GT(res.vectors_seen, 406u);

  Reader f;
  f.read(std::string(kHeader) + "[1,1] -> [0];\xff\n[1,1] -> [0];\n");
  EXPECT_EQ(f.h(0, 0), 1);
  EXPECT_EQ(f.h(0, 1), 0x55);
}

TEST(Stimulus, FirstVectorWindowsAlongFile) {
  std::string text = kHeader;
  for (int v = 0; v < 900; ++v) text += v % 2 ? "[1,0] -> [0];\n" : "[0,1] -> [0];\n";
  Reader r;
  auto res = r.read(text, 401);
  EXPECT_EQ(r.h(0, 0), 1);  // file vector 401
  EXPECT_EQ(r.h(0, 1), 0);
  EXPECT_EQ(r.h(0, 405), 0);  // file vector 806
  EXPECT_EQ(r.h(0, 406), 0x55);
  EXPECT_GT(res.vectors_seen, 807u);
}

TEST(Stimulus, LongHeaderNamesAreCutToTheRecord) {
  Reader r;
  const std::string longname(50, 'N');
  r.set_name(0, longname.substr(0, 34));
  r.read("test_vectors ([" + longname + ",B] -> [Y])\n[1,1] -> [0];\n");
  EXPECT_EQ(read_name(r.core, kStimulusNames, 0), longname.substr(0, 34));
  EXPECT_EQ(read_name(r.core, kStimulusNames, 1), "B");
  EXPECT_EQ(r.h(0, 0), 1);
}

TEST(Stimulus, MoreColumnsThanTheTableHoldsAreDropped) {
  Reader r;
  std::string header = "test_vectors ([";
  for (int k = 0; k < 40; ++k) header += "C" + std::to_string(k) + ",";
  header += "A] -> [Y])\n";
  auto res = r.read(header + "[1] -> [0];\n");
  EXPECT_TRUE(res.header_found);
  EXPECT_EQ(read_name(r.core, kStimulusNames, 15), "C15");
  EXPECT_EQ(r.h(0, 0), 0x55);
}

TEST(Stimulus, ReadStimulusFileOpensTheNamedFile) {
  Reader r;
  const std::string path = std::string(VELNA_BINARY_DIR) + "/stimulus_test.abl";
  std::ofstream(path, std::ios::binary) << kHeader << "[1,0] -> [1];\r\n";
  r.core.stimulus_file_name = path;
  read_stimulus_file(r.core, r.design);
  EXPECT_EQ(r.core.file_sim_failed, 0);
  EXPECT_EQ(r.h(0, 0), 1);
  std::remove(path.c_str());
  r.keys.push('k');
  read_stimulus_file(r.core, r.design);
  EXPECT_EQ(r.core.file_sim_failed, 1);
  EXPECT_NE(r.out.text.find("read open err !!"), std::string::npos);
}

}  // namespace
}  // namespace velna::testing
