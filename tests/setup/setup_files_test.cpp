// The probe table and mark table files, and the start-up tables from the pin lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../sim/sim_fixture.h"
#include "screens/setup/mark_file.h"
#include "screens/setup/probe_table.h"
#include "screens/setup/startup_tables.h"

#include "../compiler/compile_support.h"
#include "../support/files.h"

namespace velna::testing {
namespace {

std::string temp_path(const std::string& name) { return std::string(VELNA_BINARY_DIR) + "/setup_test_" + name; }

// Inputs a, clk; registered q; combinational y; capacities 4 + 2 + 2 = SGALL 8.
struct SetupStore : SimFixture {
  SetupStore() : SimFixture(2, 1, 1, 4, 2, 2) {
    set_name(0, "a");
    set_name(1, "clk");
    set_name(2, "q");
    set_name(3, "y");
  }
  std::string probe_name(uint32_t r) { return read_name(core, kProbeName, r); }
  int probe_signal(uint32_t r) { return static_cast<int16_t>(read_word(core, kProbeSignal, r)); }
};

TEST(ProbeFile, SaveThenLoadRestoresNamesAndMatchesSignals) {
  SetupStore f;
  const char* names[] = {"y", "", "a", "gone", "a", "", "", "q"};
  for (uint32_t r = 0; r < 8; ++r) write_name(f.core, kProbeName, r, names[r]);
  const std::string path = temp_path("probe.txt");
  ASSERT_TRUE(save_probe_table(f.core, f.design, path));
  EXPECT_EQ(read_bytes(path), "y * a gone a * * q ");
  for (uint32_t r = 0; r < 8; ++r) write_name(f.core, kProbeName, r, "zz");
  ASSERT_TRUE(load_probe_table(f.core, f.design, path));
  const int signals[] = {3, 7, 0, 7, 0, 7, 7, 2};
  for (uint32_t r = 0; r < 8; ++r) {
    EXPECT_EQ(f.probe_name(r), names[r]) << r;
    EXPECT_EQ(f.probe_signal(r), signals[r]) << r;  // no match: SGALL-1
  }
  std::remove(path.c_str());
}

TEST(ProbeFile, AllEmptySavesStarsAndShortFilesLeaveRowsEmpty) {
  SetupStore f;
  const std::string path = temp_path("probe2.txt");
  ASSERT_TRUE(save_probe_table(f.core, f.design, path));
  EXPECT_EQ(read_bytes(path), "* * * * * * * * ");
  write_bytes(path, "q *xyz " + std::string(40, 'L') + "\r\n");
  write_name(f.core, kProbeName, 5, "old");
  ASSERT_TRUE(load_probe_table(f.core, f.design, path));
  EXPECT_EQ(f.probe_name(0), "q");
  EXPECT_EQ(f.probe_signal(0), 2);
  EXPECT_EQ(f.probe_name(1), "");
  EXPECT_EQ(f.probe_name(2), std::string(34, 'L'));
  EXPECT_EQ(f.probe_name(3), "");
  EXPECT_EQ(f.probe_name(5), "");
  EXPECT_EQ(f.probe_signal(5), 7);
  EXPECT_FALSE(load_probe_table(f.core, f.design, temp_path("missing")));
  EXPECT_EQ(f.probe_name(0), "q");
  std::remove(path.c_str());
}

TEST(ProbeFile, LastMatchingSignalWins) {
  SetupStore f;
  f.set_name(3, "a");  // an output with an input's name
  const std::string path = temp_path("probe3.txt");
  write_bytes(path, "a");
  ASSERT_TRUE(load_probe_table(f.core, f.design, path));
  EXPECT_EQ(f.probe_signal(0), 3);
  std::remove(path.c_str());
}

TEST(MarkFile, SaveThenLoadRoundTrip) {
  SetupStore f;
  MarkTable t;
  t.mark_name[0] = "q";
  t.mark_name[89] = "nobody";
  for (int m = 0; m < kMarkRows; ++m)
    for (int k = 0; k < kMarkWords; ++k) t.mark_row[m][k] = static_cast<int16_t>((m * 7 + k * 13) % 1099 - 99);
  for (int c = 0; c < 8; ++c) t.pass_count[c] = static_cast<int16_t>(c - 3), t.hit_count[c] = static_cast<int16_t>(c * 100);
  t.reserved = {1, 2, 3, 999};
  const std::string path = temp_path("mark.txt");
  ASSERT_TRUE(save_mark_table(t, path));
  const std::string text = read_bytes(path);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.rfind("  1   2   3 999 "), text.size() - 16);
  MarkTable u;
  ASSERT_TRUE(load_mark_table(u, f.core, f.design, path));
  EXPECT_EQ(u.mark_name, t.mark_name);
  for (int m = 0; m < kMarkRows; ++m)
    for (int k = 1; k < kMarkWords; ++k) ASSERT_EQ(u.mark_row[m][k], t.mark_row[m][k]) << m << " " << k;
  EXPECT_EQ(u.mark_row[0][kMarkSignal], 2);
  EXPECT_EQ(u.mark_row[1][kMarkSignal], 7);   // empty name: SGALL-1
  EXPECT_EQ(u.mark_row[89][kMarkSignal], 7);
  EXPECT_EQ(u.mark_row[95][kMarkSignal], 0);  // rows 90..99 keep theirs
  EXPECT_EQ(u.pass_count, t.pass_count);
  EXPECT_EQ(u.hit_count, t.hit_count);
  EXPECT_EQ(u.reserved, t.reserved);
  std::remove(path.c_str());
}

TEST(MarkFile, NumbersAreWholeWords) {
  SetupStore f;
  MarkTable t;
  t.pass_count[0] = 1234;  // four characters: read three wide they would shift every later value
  t.pass_count[1] = 5;
  t.hit_count[0] = -100;
  t.reserved[3] = 32767;
  const std::string path = temp_path("mark2.txt");
  ASSERT_TRUE(save_mark_table(t, path));
  MarkTable u;
  ASSERT_TRUE(load_mark_table(u, f.core, f.design, path));
  EXPECT_EQ(u.pass_count, t.pass_count);
  EXPECT_EQ(u.hit_count, t.hit_count);
  EXPECT_EQ(u.reserved, t.reserved);
  // A word that is no number stops the reading; a number beyond 16 bits is held at the end.
  // Names longer than a record are cut, a NUL byte ends one.
  std::string names = std::string(50, 'N') + " ab" + std::string(1, '\0') + "cd ";
  for (int m = 2; m < 90; ++m) names += "* ";
  write_bytes(path, names + "7 99999999999999999999 8x nine 5 ");
  MarkTable v;
  v.mark_row[0][4] = 44;
  ASSERT_TRUE(load_mark_table(v, f.core, f.design, path));
  EXPECT_EQ(v.mark_row[0][1], 7);
  EXPECT_EQ(v.mark_row[0][2], 32767);
  EXPECT_EQ(v.mark_row[0][3], 8);
  EXPECT_EQ(v.mark_row[0][4], 44);
  EXPECT_EQ(v.mark_row[0][5], 0);
  EXPECT_EQ(v.mark_name[0], std::string(34, 'N'));
  EXPECT_EQ(v.mark_name[1], "ab");
  std::remove(path.c_str());
}

TEST(MarkFile, ShortFileKeepsUnreadNumbers) {
  SetupStore f;
  const std::string path = temp_path("mark3.txt");
  write_bytes(path, "a * y 1 2 ");
  MarkTable u;
  u.mark_name[5] = "old";
  u.mark_row[0][3] = 77;
  u.pass_count[0] = 9;
  ASSERT_TRUE(load_mark_table(u, f.core, f.design, path));
  EXPECT_EQ(u.mark_name[0], "a");
  EXPECT_EQ(u.mark_name[2], "y");
  EXPECT_EQ(u.mark_name[3], "1");
  EXPECT_EQ(u.mark_name[5], "");
  EXPECT_EQ(u.mark_row[0][3], 77);
  EXPECT_EQ(u.pass_count[0], 9);
  EXPECT_EQ(u.mark_row[2][kMarkSignal], 3);
  std::remove(path.c_str());
}

// Only the words are read, through a fixed buffer: a device as a table file ends at the first
// word longer than any table holds (or, on the screens, is refused at once), and a load that
// fails leaves both tables as they were. A file loaded becomes an input of the run.
TEST(TableFiles, OnlyTheWordsAreReadAndAFailedLoadChangesNothing) {
  SetupStore f;
  const std::string long_word = temp_path("long.txt"), good = temp_path("good.txt");
  write_bytes(long_word, "a q " + std::string(5000, 'w') + " y");
  write_bytes(good, "q a");
  struct Case {
    std::string path;
    bool regular_only;
    int error;
  } cases[] = {
      {"/dev/zero", false, kNotATableFile},        {"/dev/zero", true, kNotRegularFile},
      {long_word, true, kNotATableFile},           {temp_path("missing"), true, ENOENT},
      {std::string(VELNA_BINARY_DIR), true, EISDIR},
  };
  write_name(f.core, kProbeName, 0, "y");
  MarkTable marks;
  marks.clear();
  marks.mark_name[0] = "y";
  marks.pass_count[0] = 7;
  for (const Case& c : cases) {
    EXPECT_EQ(load_probe_table(f.core, f.design, c.path, c.regular_only).error, c.error) << c.path;
    EXPECT_EQ(f.probe_name(0), "y") << c.path;
    MarkTable loaded = marks;
    EXPECT_EQ(load_mark_table(loaded, f.core, f.design, c.path, c.regular_only).error, c.error) << c.path;
    EXPECT_EQ(loaded.mark_name, marks.mark_name) << c.path;
    EXPECT_EQ(loaded.pass_count, marks.pass_count) << c.path;
  }
  EXPECT_EQ(TableLoad{kNotATableFile}.reason(true), "a word longer than 4096 bytes: not a table file");
  EXPECT_EQ(f.core.inputs.size(), 0u);
  ASSERT_TRUE(load_probe_table(f.core, f.design, good));
  EXPECT_EQ(f.probe_name(0), "q");
  EXPECT_EQ(f.core.inputs.replaced_by(good), good);
  EXPECT_EQ(f.core.inputs.replaced_by(good, InputKind::kProbe), "");  // its own save may
  std::remove(long_word.c_str());
  std::remove(good.c_str());
}

// The design text: pin lines in their own order.
const char* kDesign =
    "module m\n"
    "y pin 20 ;\n"
    "clk pin 1 ; \" the clock\n"
    "a pin 2 ;\n"
    "nothing pin 3 ;\n"
    "a pin 4 ;\n"
    "equations\n"
    "q := a ;\n";
const char* kListing = "q pin 5 ;\na pin 2 ;\ny pin 20 ;\n";

TEST(StartupTables, DefaultProbeTableFollowsThePinLines) {
  SetupStore f;
  const std::string design = temp_path("d.abl"), listing = temp_path("d.ls");
  write_bytes(design, kDesign);
  write_bytes(listing, kListing);
  f.core.stimulus_file_name = design;
  f.design.ls_file_name = listing;
  for (uint32_t v = 0; v < 110; ++v) f.h(0, v) = static_cast<uint8_t>(v & 3);
  write_name(f.core, kProbeName, 6, "stale");
  ResultState st;
  st.first_probe_row = 25;
  st.input_enable = 'B';
  f.design.source_count = 1;
  build_default_probe_table(f.core, f.design, st);
  EXPECT_EQ(st.first_probe_row, 0);
  EXPECT_EQ(st.input_enable, 'A');
  const char* names[] = {"y", "a", "", "a", "", "", "", ""};
  const int signals[] = {3, 0, 5, 0, 5, 5, 5, 5};  // empty rows: signal count + 1
  for (uint32_t r = 0; r < 8; ++r) {
    EXPECT_EQ(f.probe_name(r), names[r]) << r;
    EXPECT_EQ(f.probe_signal(r), signals[r]) << r;
  }
  auto window = f.core.xms.block(f.core.handle(kProbeWindow));
  EXPECT_EQ(window[110 * 1 + 5], 1);  // a's history
  EXPECT_EQ(window[110 * 2 + 5], 3);  // empty row

  f.design.source_count = 2;  // several names (or options): the listing
  build_default_probe_table(f.core, f.design, st);
  EXPECT_EQ(f.probe_name(0), "q");
  EXPECT_EQ(f.probe_name(1), "a");
  EXPECT_EQ(f.probe_name(2), "y");
  EXPECT_EQ(f.probe_name(3), "");

  set_signal_kinds(f.core, f.design);
  auto kind = f.core.xms.block(f.core.handle(kSignalKind));
  EXPECT_EQ(kind[0], 0);
  EXPECT_EQ(kind[2], 3);
  EXPECT_EQ(kind[3], 1);
  std::remove(design.c_str());
  std::remove(listing.c_str());
}

TEST(StartupTables, MorePinLinesThanRowsAndUnreadableFiles) {
  SetupStore f;
  const std::string listing = temp_path("many.ls");
  std::string text;
  for (int k = 0; k < 12; ++k) text += "a pin 1 ;\n";
  write_bytes(listing, text);
  f.design.ls_file_name = listing;
  ResultState st;
  f.design.source_count = 3;
  build_default_probe_table(f.core, f.design, st);
  for (uint32_t r = 0; r < 8; ++r) EXPECT_EQ(f.probe_name(r), "a");

  f.design.ls_file_name = temp_path("none.ls");
  EXPECT_THROW(set_signal_kinds(f.core, f.design), FatalStop);
  EXPECT_NE(f.out.text.find("read open err !!\n"), std::string::npos);
  EXPECT_NE(f.out.text.find("\nPUSH any key\n"), std::string::npos);
  std::remove(listing.c_str());
}

// The start-up probe table follows the design file only for a design given as one single name,
// however many arguments carried it: a response file naming one design with an option, and a
// response file naming three.
TEST(StartupTables, OneNameReadsTheDesignFileEvenFromAResponseFile) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rows;
  } cases[] = {
      // d.abl's own pin lines; rst's carries a lone quote word and takes no row.
      {{"@one.res", "-b1"}, {"q1", "q0", "en", ""}},
      // The listing; the last design file read (c.abl) would give z alone.
      {{"@three.res"}, {"rst", "en", "q0", "q1", "y", "z", ""}},
  };
  for (const Case& c : cases) {
    CompileRun run;
    run.file("d.abl", "rst pin 1 ; \" reset\nq1 pin 15 ;\nq0 pin 14 ;\nen pin 2 ;\nequations\n"
                      "q0 := en & !rst ;\nq1 := q0 ;\nend\n");
    run.file("one.res", "d.abl\n");
    run.file("a.abl", "rst pin 1 ;\nen pin 2 ;\nequations\nend\n");
    run.file("b.abl", "q1 pin 15 ;\nq0 pin 14 ;\nequations\nq0 := en & !rst ;\nend\n");
    run.file("c.abl", "y pin 16 ; \" both\nz pin 17 ;\nequations\ny = q0 & q1 ;\nz = q0 ;\nq1 := q0 ;\nend\n");
    run.file("three.res", "a.abl\nb.abl c.abl\n");
    ASSERT_EQ(run.run(c.args), 0) << sjis_to_utf8(run.out.text);
    InDir in(run.dir.path);
    ResultState st;
    build_default_probe_table(run.core, run.design, st);
    for (size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(read_name(run.core, kProbeName, static_cast<uint32_t>(r)), c.rows[r]) << c.args[0] << " row " << r;
  }
}

}  // namespace
}  // namespace velna::testing
