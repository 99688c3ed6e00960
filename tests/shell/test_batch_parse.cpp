// The batch run's fault list and its Value Change Dump writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "shell/batch.h"
#include "shell/vcd.h"

namespace velna {
namespace {

// Checks two text formats of the batch run without compiling or simulating a design. Fault lists
// are parsed into name and vector pairs; dumps go through VcdWriter into a temporary C file and
// are read back as text. The writer takes a code from 0 to 3 per wire, either vector by vector or
// as a block of rows 410 bytes apart, and both ways must agree. value_changes() brings dumps to a
// comparable form for the test that sends one through external converters.
TEST(FaultList, GoodAndBadItems) {
  std::vector<FaultSpec> faults;
  std::string error;
  ASSERT_TRUE(parse_fault_list("q@5,cnt_0@1234,a@b@7", faults, error)) << error;
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].name, "q");
  EXPECT_EQ(faults[0].vector, 5u);
  EXPECT_EQ(faults[1].name, "cnt_0");
  EXPECT_EQ(faults[1].vector, 1234u);
  EXPECT_EQ(faults[2].name, "a@b");  // the last "@" separates the number
  EXPECT_EQ(faults[2].vector, 7u);

  // Covers a missing name, a missing number, signs, blanks, empty items and a number too large for
  // 64 bits.
  for (const char* bad : {"", "q", "@5", "q@", "q@-1", "q@+1", "q@1x", "q@ 1", "q@5,", "q@5,,r@1", "q@99999999999999999999"}) {
    // Cleared so that the message of the item before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(parse_fault_list(bad, faults, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

std::string vcd_text(const std::vector<std::string>& names, const std::vector<std::vector<uint8_t>>& vectors) {
  // The writer lives in an inner block and is gone before the file is rewound; the handle stays
  // with this function, which closes it.
  std::FILE* f = std::tmpfile();
  {
    VcdWriter w(f);
    w.begin("today", "test", "my design", names);
    for (const auto& v : vectors) w.add_vector(v.data());
    EXPECT_TRUE(w.finish());
  }
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

TEST(Vcd, DeclarationsInitialValuesClockAndChangesOnly) {
  // Code 2 is a clock pulse: high at the vector's start, low 5 later. Code 3 is x. The third
  // vector has clk at 0, which it already reached at #15, so #20 lists the third wire alone and
  // there is no #25. Three vectors of 10 end at #30.
  std::string text = vcd_text({"clk", "a", "q q"}, {{2, 0, 3}, {2, 1, 3}, {0, 1, 1}});
  const std::string want =
      "$date\n   today\n$end\n$version\n   test\n$end\n$timescale 1ns $end\n"
      "$scope module my_design $end\n"
      "$var wire 1 ! clk $end\n$var wire 1 \" a $end\n$var wire 1 # q_q $end\n"
      "$upscope $end\n$enddefinitions $end\n"
      "#0\n$dumpvars\n1!\n0\"\nx#\n$end\n#5\n0!\n"
      "#10\n1!\n1\"\n#15\n0!\n"
      "#20\n1#\n"
      "#30\n";
  EXPECT_EQ(text, want);
}

// Blocks handed over as history rows give the same dump as the same vectors one by one: wires
// beyond a multiple of 16, every value code, and the levels carried from one block to the next.
TEST(Vcd, BlocksFromTheHistoryMatchVectorByVector) {
  // Neither count is a multiple of 16: 23 is 16 + 7 and 53 is 3 * 16 + 5, so a remainder is left
  // in both parts.
  const uint32_t inputs = 23, wires = 53;
  std::vector<std::string> names;
  for (uint32_t s = 0; s < wires; ++s) names.push_back("w" + std::to_string(s));
  std::mt19937 rng(11);
  std::vector<std::vector<uint8_t>> blocks;
  for (int b = 0; b < 3; ++b) {
    // Rows are 410 bytes apart though at most 400 are used. The stray 0xA4 leaves the low two bits
    // alone, so it must not alter the dump.
    std::vector<uint8_t> hist(410 * wires);
    // Mostly steady rows, so that changes are sparse as well as dense; stray upper bits.
    for (uint32_t s = 0; s < wires; ++s)
      for (uint32_t v = 0; v < 410; ++v)
        hist[410 * s + v] = static_cast<uint8_t>((rng() % 3 == 0 ? rng() % 4 : (s * 7 + b) % 4) | (rng() % 8 == 0 ? 0xA4 : 0));
    blocks.push_back(std::move(hist));
  }
  auto dump = [&](bool by_block) {
    std::FILE* f = std::tmpfile();
    {
      VcdWriter w(f);
      w.begin("today", "test", "d", names);
      for (size_t b = 0; b < blocks.size(); ++b) {
        // The short block is the middle one, so the third must carry on from vector 37 of the
        // second, not from its row end.
        const int count = b == 1 ? 37 : 400;  // a batch run's last block is shorter
        if (by_block) {
          w.add_block(blocks[b].data(), inputs, count);
          continue;
        }
        std::vector<uint8_t> codes(wires);
        for (int v = 0; v < count; ++v) {
          // The reference keeps two bits for an input but one for the other wires, so code 2 on an
          // output counts as 0.
          for (uint32_t s = 0; s < wires; ++s) codes[s] = blocks[b][410 * s + v] & (s < inputs ? 3 : 1);
          w.add_vector(codes.data());
        }
      }
      EXPECT_TRUE(w.finish());
    }
    std::rewind(f);
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
  };
  const std::string one_by_one = dump(false);
  // Two empty or broken dumps would be equal as well, so the size is checked first.
  EXPECT_GT(one_by_one.size(), 10000u);
  EXPECT_EQ(dump(true), one_by_one);
}

TEST(Vcd, IdentifierCodesArePrintableAndUnique) {
  std::set<std::string> seen;
  for (size_t i = 0; i < 20000; ++i) {
    std::string id = VcdWriter::identifier(i);
    for (char c : id) ASSERT_TRUE(c >= 33 && c <= 126);
    ASSERT_TRUE(seen.insert(id).second) << i;
  }
  // The 94 characters from 33 to 126 serve as digits: index 93 is the last with one character, 94
  // the first with two.
  EXPECT_EQ(VcdWriter::identifier(0), "!");
  EXPECT_EQ(VcdWriter::identifier(93), "~");
  EXPECT_EQ(VcdWriter::identifier(94).size(), 2u);
}

// The value changes after $enddefinitions, each timestamp's changes sorted.
std::vector<std::string> value_changes(const std::string& text) {
  std::vector<std::string> out, group;
  std::istringstream in(text.substr(text.find("$enddefinitions")));
  std::string line;
  std::getline(in, line);
  auto close_group = [&] {
    std::sort(group.begin(), group.end());
    out.insert(out.end(), group.begin(), group.end());
    group.clear();
  };
  while (std::getline(in, line)) {
    // Skipping the $ lines drops $dumpvars and its $end, so initial values count as changes at #0.
    if (line.empty() || line[0] == '$') continue;
    if (line[0] == '#') {
      // The changes gathered so far belong to the earlier time and must go out before the new time
      // line; the last group is closed after the loop.
      close_group();
      out.push_back(line);
    } else {
      group.push_back(line);
    }
  }
  close_group();
  return out;
}

TEST(Vcd, ViewerConverterReadsTheDumpBack) {
  if (std::system("command -v vcd2fst >/dev/null 2>&1 && command -v fst2vcd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "vcd2fst/fst2vcd not installed";
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("velna_vcd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> names;
  // With 200 wires many identifiers have two characters.
  for (int i = 0; i < 200; ++i) names.push_back("s" + std::to_string(i));
  std::vector<std::vector<uint8_t>> vectors;
  std::mt19937 rng(7);
  for (int v = 0; v < 500; ++v) {
    std::vector<uint8_t> codes;
    for (int i = 0; i < 200; ++i) codes.push_back(static_cast<uint8_t>(rng() % 4));
    vectors.push_back(codes);
  }
  std::string ours = vcd_text(names, vectors);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // converter opens it.
  std::ofstream(dir / "in.vcd", std::ios::binary) << ours;
  std::string cmd = "vcd2fst '" + (dir / "in.vcd").string() + "' '" + (dir / "out.fst").string() +
                    "' >/dev/null 2>&1 && fst2vcd '" + (dir / "out.fst").string() + "' > '" +
                    (dir / "back.vcd").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream back_file(dir / "back.vcd", std::ios::binary);
  std::string back((std::istreambuf_iterator<char>(back_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(back.find("s199"), std::string::npos);
  // The compared lines include identifier codes, so these must come back unchanged too.
  EXPECT_EQ(value_changes(back), value_changes(ours));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velna
