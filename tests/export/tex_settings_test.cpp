// The TeX settings outside the menu: "NAME=VALUE" lists as the command line gives them, "fit",
// and settings files written and read back, with the files a reader must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "export/tex_settings.h"

#include "../support/files.h"

namespace velna {
namespace {

// Each row applies one list to fresh defaults and compares the returned message and three of the
// settings. A refused row expects the defaults 30, 50 and 20, so a good item ahead of a bad one
// must not stick: "vector-width=25,signals-per-page=0" leaves the width at 20.
TEST(TexAssignments, ListsAreCheckedByTheMenusRulesAllOrNothing) {
  struct Case {
    const char* list;
    // The signal count that "fit" works from: signals per page becomes this plus one, held to
    // 32767, so 6 gives 7, 0 gives 1 and 100000 gives 32767.
    uint32_t probed;
    const char* problem;  // "" when taken
    int16_t vectors, signals, vector_width;
  };
  // Blanks around names, values and commas are dropped, while an empty item between two commas is
  // refused as an unknown name. Unlike the menu, which cuts a long magnification to nine
  // characters, a list refuses it.
  const Case cases[] = {
      {"vector-width=25,signals-per-page=7", 0, "", 30, 7, 25},
      {"fit", 6, "", 30, 7, 20},  // one band more than the signals: no page of grid only
      {"fit", 0, "", 30, 1, 20},
      {"fit", 100000, "", 30, 32767, 20},
      {" vectors-per-page = 40 , fit", 3, "", 40, 4, 20},
      {"width=3", 0, "'width' is not a TeX setting (see zuvurud --help)", 30, 50, 20},
      {"vector-width", 0, "vector-width needs a value: vector-width=1..32767", 30, 50, 20},
      {"vector-width=", 0, "vector-width: no value", 30, 50, 20},
      {"vector-width=25,signals-per-page=0", 0, "signals-per-page: 0 is not a number from 1 to 32767", 30, 50, 20},
      {"vector-width=25,,fit", 0, "'' is not a TeX setting (see zuvurud --help)", 30, 50, 20},
      {"orientation=up", 0, "orientation: 'up' is neither portrait nor landscape", 30, 50, 20},
      {"numbers-from=2", 0, "numbers-from: '2' is neither 0 nor 1", 30, 50, 20},
      {"magnification=1e-1", 0, "magnification: '1e-1' is not a decimal number above 0 (such as 0.25)", 30, 50, 20},
      {"magnification=0.1234567891", 0, "magnification: '0.1234567891' is longer than 9 characters", 30, 50, 20},
      {"font-size=\\input", 0, "font-size: '\\input' is not a LaTeX size name (letters only, such as tiny)", 30, 50, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    TexSettings tex;
    set_tex_defaults(tex);
    EXPECT_EQ(apply_tex_assignments(tex, c.list, c.probed), c.problem);
    EXPECT_EQ(tex.tex_page_vectors, c.vectors);
    EXPECT_EQ(tex.tex_page_signals, c.signals);
    EXPECT_EQ(tex.tex_vector_width, c.vector_width);
  }
}

// The process id in the directory name keeps test programs running at the same time out of each
// other's files. TearDown removes the whole tree, the fifo included.
struct SettingsFile : ::testing::Test {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velna_tset_" + std::to_string(::getpid()));
  TexSettings tex;
  void SetUp() override {
    std::filesystem::create_directories(dir);
    set_tex_defaults(tex);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(SettingsFile, EveryItemReadsBackAsItWasWritten) {
  // Every value here differs from its default, so an item lost in writing or reading shows up as a
  // difference.
  ASSERT_EQ(apply_tex_assignments(tex,
                                  "vectors-per-page=12,signals-per-page=9,name-width=60,vector-width=25,"
                                  "signal-height=30,scale-height=15,magnification=0.3,font-size=small,"
                                  "orientation=landscape,numbers-from=1",
                                  0),
            "");
  const std::string text = tex_settings_text(tex);
  EXPECT_EQ(text,
            "vectors-per-page=12\nsignals-per-page=9\nname-width=60\nvector-width=25\nsignal-height=30\n"
            "scale-height=15\nmagnification=0.3\nfont-size=small\norientation=landscape\nnumbers-from=1\n");
  testing::write_bytes(path("all.tset"), testing::crlf(text));
  TexSettings back;
  // Starting from the defaults, not from a copy of tex, means that the values compared below can
  // only have come from the file.
  set_tex_defaults(back);
  EXPECT_EQ(load_tex_settings(back, path("all.tset")), "");
  EXPECT_EQ(tex_settings_text(back), text);
}

TEST_F(SettingsFile, FilesThatAreRefusedChangeNothing) {
  testing::write_bytes(path("bad.tset"), "# a comment\nvector-width=25\nfit\n");
  // One long comment, harmless in content, so only its 70000 bytes, above the limit of 65536, can
  // get it refused.
  testing::write_bytes(path("long.tset"), std::string(70000, '#'));
  // Nothing ever writes to this fifo, so a loader that opened it with a plain blocking read would
  // hang the test.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const std::string before = tex_settings_text(tex);
  struct Case {
    std::string name, problem;
  };
  const Case cases[] = {
      {path("bad.tset"), path("bad.tset") + " line 3: 'fit' is not a TeX setting (see zuvurud --help)"},
      {path("long.tset"), path("long.tset") + ": longer than a settings file can be (64 KB)"},
      {path("fifo"), "cannot read " + path("fifo") + ": not a regular file"},  // and does not wait for a writer
      {dir.string(), "cannot read " + dir.string() + ": not a regular file"},
      {path("none"), "cannot read " + path("none") + ": No such file or directory"},
  };
  // The settings are not reset between cases, so each refusal must leave them as they were for the
  // next comparison to hold.
  for (const Case& c : cases) {
    EXPECT_EQ(load_tex_settings(tex, c.name), c.problem);
    EXPECT_EQ(tex_settings_text(tex), before);
  }
}

}  // namespace
}  // namespace velna
