// prepare_run, the block files and the test-vector export.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "../sim/sim_fixture.h"
#include "screens/result/result_state.h"
#include "screens/result/vector_files.h"
#include "sim/stimulus.h"

#include "../support/files.h"

namespace velna::testing {
namespace {

// Names are fixed rather than unique per process, so each test here uses its own.
std::string temp_path(const std::string& name) { return std::string(VELNA_BINARY_DIR) + "/result_test_" + name; }

// Inputs a, clk; registered q; combinational y.
struct Files : SimFixture {
  // Slots run inputs first, then registered, then combinational: 0 and 1 are a and clk, 2 is q, 3
  // is y. The last three arguments are capacities larger than the design, which is why slot 7
  // exists in the test below.
  Files() : SimFixture(2, 1, 1, 4, 2, 2) {
    set_name(0, "a");
    set_name(1, "clk");
    set_name(2, "q");
    set_name(3, "y");
    // Code 2 prints as c. Vector 399 has an odd number and is 3 x 133, so a and q are both 1 there
    // and the line reads [1,c] -> [1,1].
    for (int v = 0; v < 400; ++v) {
      h(0, v) = static_cast<uint8_t>(v % 2);
      h(1, v) = 2;
      h(2, v) = static_cast<uint8_t>(v % 3 == 0 ? 1 : 0);
      h(3, v) = 1;
    }
  }
  // Closes the file before reading it back, then deletes it and returns the raw bytes, CR LF
  // included. The checks are EXPECT because gtest's ASSERT macros only work in functions returning
  // void.
  template <typename Write>
  std::string file(const std::string& name, Write write) {
    const std::string path = temp_path(name);
    TextOut out;
    EXPECT_TRUE(out.create(path));
    write(out);
    EXPECT_TRUE(out.close());
    std::string text = read_bytes(path);
    std::remove(path.c_str());
    return text;
  }
};

TEST(PrepareRun, ClearsTheRecomputedBitsOfEverySlot) {
  Files f;
  for (uint32_t s = 0; s < f.core.cap.SGALL; ++s)
    for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(s, v) = 0xFF;
  f.marks.hit_count.fill(5);
  prepare_run(f.core, f.design, f.marks);
  // In an input row 0xFF becomes 0x63: the value code (0x03) and 0x60 survive, 0x9C is cleared.
  // Rows that are not inputs lose the value code as well and keep 0x60. Column 409 lies past the
  // 400 vectors of a block, so the clearing has to cover the rest of the row too.
  EXPECT_EQ(f.h(0, 0), 0x63);
  EXPECT_EQ(f.h(1, 409), 0x63);
  EXPECT_EQ(f.h(2, 0), 0x60);
  EXPECT_EQ(f.h(7, 409), 0x60);  // a capacity slot no design uses
  EXPECT_EQ(f.marks.hit_count[7], 0);
}

TEST(BlockFile, HeaderNameColumnsAndVectorLines) {
  Files f;
  std::string text = f.file("block.0", [&](TextOut& out) {
    write_block_header(f.core, f.design, out);
    write_block_lines(f.core, f.design, out);
    out.write("\nend\n");
  });
  // Names are written downwards, one letter per row, with a dot once a name has ended: clk takes
  // three rows and the fourth holds dots alone. The first vector line is given with a = 1 here and
  // corrected below.
  const std::string head =
      "\ntest_vectors\n\n([a,clk] -> [q,y])\n\n"
      "\"a c      q y \n"
      "\". l      . . \n"
      "\". k      . . \n"
      "\". .      . . \n"
      "[1,c] -> [1,1] ; \" 0\n"
      "[1,c] -> [0,1] ; \" 1\n";
  ASSERT_GE(text.size(), crlf(head).size());
  // Vector 0: a is 0 at even vectors.
  std::string expect = crlf(head);
  // The first match is vector 0's line, because vector 1 has q = 0. The pattern is 14 characters
  // long and so is its replacement, so nothing after it shifts.
  expect.replace(expect.find("[1,c] -> [1,1]"), 14, "[0,c] -> [1,1]");
  EXPECT_EQ(text.substr(0, expect.size()), expect);
  EXPECT_NE(text.find(crlf("[1,c] -> [1,1] ; \" 399\n\nend\n")), std::string::npos);
  size_t lines = 0;
  // Each vector line holds this separator once. The ++p steps past the match just found; without
  // it find would return the same position forever.
  for (size_t p = 0; (p = text.find("] ; \" ", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 400u);
}

TEST(BlockFile, ReadBackByTheStimulusReaderRestoresTheInputs) {
  Files f;
  // v % 4 puts the four codes 0, 1, c and x into the clk column, so each has to survive the trip
  // through text.
  for (int v = 0; v < 400; ++v) f.h(1, v) = static_cast<uint8_t>(v % 4);
  const std::string path = temp_path("block.1");
  {
    TextOut out;
    ASSERT_TRUE(out.create(path));
    write_block_header(f.core, f.design, out);
    write_block_lines(f.core, f.design, out);
    out.write("\nend\n");
    ASSERT_TRUE(out.close());
  }
  Files g;
  // 0x55 is none of the codes 0 to 3, so a byte the reader skips, or one where it leaves old upper
  // bits standing, fails the comparison.
  for (int v = 0; v < 400; ++v) g.h(0, v) = g.h(1, v) = 0x55;
  g.core.stimulus_file_name = path;
  read_stimulus_file(g.core, g.design);
  for (int v = 0; v < 400; ++v) {
    ASSERT_EQ(g.h(0, v), f.h(0, v)) << v;
    ASSERT_EQ(g.h(1, v), f.h(1, v)) << v;
  }
  EXPECT_TRUE(g.out.text.empty());
  std::remove(path.c_str());
}

TEST(BlockFile, NumberedLinesForARunOverSeveralBlocks) {
  Files f;
  // The 800 changes just the printed numbers: the values still come from history columns 0 and 1.
  std::string text = f.file("block.n", [&](TextOut& out) { write_block_lines(f.core, f.design, out, 800, 2); });
  EXPECT_EQ(text, crlf("[0,c] -> [1,1] ; \" 800\n[1,c] -> [0,1] ; \" 801\n"));
}

// The vector lines against the plain per-character form on a block with every bit of the
// history bytes set at random: many columns, counts around the 16- and 64-vector steps and past
// vector 400, numbers that gain digits, columns in any order and repeated.
TEST(VectorLines, MatchThePlainFormOnWideBlocks) {
  // Outputs start right after the 37 inputs in use, at slot 37, not after the input capacity of
  // 40. The fixed seed below gives the same bytes on each run.
  SimFixture f(37, 20, 13, 40, 24, 16);
  std::mt19937 rng(5);
  for (uint32_t s = 0; s < f.core.cap.SGALL; ++s)
    for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(s, v) = static_cast<uint8_t>(rng());
  // The reference form. Inputs print two bits as 0, 1, c or x, but outputs print just the lowest
  // bit, so an output holding code 2 reads 0 and code 3 reads 1. The number is 64 bits wide.
  auto plain = [&](const std::vector<uint32_t>& in, const std::vector<uint32_t>& out, uint64_t from, int count) {
    std::string text;
    for (int v = 0; v < count; ++v) {
      text += "[";
      for (size_t k = 0; k < in.size(); ++k) text += std::string(k ? "," : "") + "01cx"[f.h(in[k], v) & 3];
      text += "] -> [";
      for (size_t k = 0; k < out.size(); ++k) text += std::string(k ? "," : "") + "01"[f.h(out[k], v) & 1];
      text += "] ; \" " + std::to_string(from + static_cast<uint64_t>(v)) + "\n";
    }
    return crlf(text);
  };
  auto written = [&](auto write) {
    const std::string path = temp_path("lines");
    TextOut out;
    EXPECT_TRUE(out.create(path));
    write(out);
    EXPECT_TRUE(out.close());
    std::string text = read_bytes(path);
    std::remove(path.c_str());
    return text;
  };
  std::vector<uint32_t> inputs, outputs;
  for (uint32_t s = 0; s < 37; ++s) inputs.push_back(s);
  for (uint32_t s = 37; s < 70; ++s) outputs.push_back(s);
  // From 99990, 17 lines reach 100006 and gain a digit at the eleventh. From 4294967290 the
  // seventh line is 4294967296, which no longer fits in 32 bits. The count of 0 must give an empty
  // file.
  const struct {
    uint32_t from;
    int count;
  } blocks[] = {{0, 0}, {9, 1}, {99990, 17}, {0, 64}, {4294967290u, 400}, {7, 410}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.count);
    EXPECT_EQ(written([&](TextOut& out) { write_block_lines(f.core, f.design, out, b.from, b.count); }),
              plain(inputs, outputs, b.from, b.count));
  }
  const std::vector<uint32_t> some_in{36, 0, 0, 17}, some_out{69, 40, 40};
  EXPECT_EQ(written([&](TextOut& out) { write_vector_lines_of(f.core, out, some_in, some_out, 123456789012ull, 400); }),
            plain(some_in, some_out, 123456789012ull, 400));
  EXPECT_EQ(written([&](TextOut& out) { write_vector_lines_of(f.core, out, {}, some_out, 0, 3); }),
            plain({}, some_out, 0, 3));
}

TEST(VectorExport, ProbeRowsChooseTheColumns) {
  struct {
    std::vector<std::string> probes;
    int n;
    std::string header;
    std::string first_line;
    // Cases show that columns follow design order, not probe order (q before y), that a repeated
    // probe repeats its column, and that an unknown name is dropped. A count of 0 or below gives
    // no lines and 999 is cut to 400.
    size_t lines;
  } cases[] = {
      {{"y", "q"}, 3, "([] -> [q,y])", "[] -> [1,1] ; \" 0", 3},
      {{}, 2, "([] -> [])", "[] -> [] ; \" 0", 2},
      {{"clk", "y", "clk", "nobody"}, 0, "([clk,clk] -> [y])", "", 0},
      {{"a"}, -4, "([a] -> [])", "", 0},
      {{"a"}, 999, "([a] -> [])", "[0] -> [] ; \" 0", 400},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps probe names of the previous case out of this one.
    Files f;
    for (uint32_t r = 0; r < c.probes.size(); ++r) write_name(f.core, kProbeName, r, c.probes[r]);
    std::string text = f.file("vec.abl", [&](TextOut& out) {
      write_vector_header(f.core, f.design, out);
      write_vector_lines(f.core, f.design, out, c.n);
    });
    EXPECT_EQ(text.substr(0, 18), crlf("\ntest_vectors\n\n").substr(0, 18));
    EXPECT_NE(text.find(crlf(c.header + "\n\n")), std::string::npos) << c.header;
    size_t lines = 0;
    for (size_t p = 0; (p = text.find("; \" ", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, c.lines) << c.header;
    if (!c.first_line.empty()) {
      EXPECT_NE(text.find(crlf(c.first_line + "\n")), std::string::npos) << c.header;
    }
    // The console receives exactly one bell for header and lines together, even when no vector
    // line is written.
    EXPECT_EQ(f.out.text, "\a");
  }
}

TEST(VectorExport, NameColumnsOfTheProbedSignals) {
  Files f;
  write_name(f.core, kProbeName, 0, "q");
  write_name(f.core, kProbeName, 1, "clk");
  std::string text = f.file("vec2.abl", [&](TextOut& out) { write_vector_header(f.core, f.design, out); });
  // clk is probed second but stands left of the arrow because it is an input. Comparing the whole
  // file also proves that the header ends with the name rows.
  EXPECT_EQ(text, crlf("\ntest_vectors\n\n([clk] -> [q])\n\n\"c      q \n\"l      . \n\"k      . \n\".      . \n"));
}

}  // namespace
}  // namespace velna::testing
