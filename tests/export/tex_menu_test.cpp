// The TeX settings menu read from the console: its lines and the derived page size, the toggles,
// new values for the items, the refused counts and widths and the cut texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "export/tex_settings.h"

#include "../support/files.h"
#include "../support/screen_keys.h"

namespace velna::testing {
namespace {

struct TexMenu : ::testing::Test {
  VirtualScreen screen;
  ScreenConsole console{screen};
  TexSettings tex;
  size_t keys_left = 0;
  void SetUp() override { set_tex_defaults(tex); }
  // Runs the menu; returns the screen before each key.
  std::vector<VirtualScreen> run(std::vector<ScriptKey> keys, const TexSettingsSaver& save = {}) {
    SnapshotKeyboard kb(screen, std::move(keys));
    tex_settings_menu(tex, console, kb, save);
    keys_left = kb.keys_left();
    return kb.seen;
  }
  static std::vector<ScriptKey> keys(std::initializer_list<std::vector<ScriptKey>> parts) {
    std::vector<ScriptKey> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

TEST_F(TexMenu, DefaultsAndTheSizesTheyGiveInUnitsAndMillimetres) {
  auto seen = run({{'x'}});
  ASSERT_EQ(seen.size(), 1u);
  const char* lines[] = {"[1] ページ ベクタ個数      30", "[2] ページ 信号個数        50",
                         "[3] 名前枠横幅 (mm)        40 (10 mm)", "[4] 信号枠横幅 (1個/mm)    20 (5 mm)",
                         "[5] 信号枠縦幅 (1個/mm)    20 (5 mm)", "[6] 目盛枠縦幅 (mm)        10 (2.5 mm)",
                         "[7] 倍率       (0.00-1.00) 0.25", "[8] 文字種類               tiny",
                         "[9] 縦位置", "[A] 番号0始め", "ページ横 640 (160 mm)", "ページ縦 1010 (252.5 mm)",
                         "[<] 設定読込  [>] 設定保存"};
  for (int row = 1; row <= 13; ++row) {
    EXPECT_TRUE(shows(seen[0], 1, row, lines[row - 1])) << row_text(seen[0], row);
    EXPECT_TRUE(shows(seen[0], 1 + static_cast<int>(utf8_to_sjis(lines[row - 1]).size()), row, " ")) << row;
  }
  EXPECT_EQ(tex.tex_page_width, 640);
  EXPECT_EQ(tex.tex_page_height, 1010);
  EXPECT_EQ(screen.text_row(1), std::string(80, ' '));  // the console is cleared on leaving
}

TEST_F(TexMenu, TogglesAndLowerCaseA) {
  auto seen = run({{'9'}, {'9'}, {'A'}, {'a'}});
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(shows(seen[1], 1, 9, "[9] 横位置"));
  EXPECT_TRUE(shows(seen[2], 1, 9, "[9] 縦位置"));
  EXPECT_TRUE(shows(seen[3], 1, 10, "[A] 番号1始め"));
  EXPECT_EQ(tex.tex_landscape, 0);
  EXPECT_EQ(tex.tex_number_from_one, 1);  // 'a' left without toggling it back
  EXPECT_EQ(keys_left, 0u);
}

TEST_F(TexMenu, NewValuesChangeThePageSize) {
  auto seen = run(keys({{{'4'}}, typed("25"), {{'1'}}, typed("20"), {{'7'}}, typed("0.5"), {{'x'}}}));
  EXPECT_TRUE(shows(seen[1], 1, 14, "[4] <- ")) << row_text(seen[1], 14);
  EXPECT_EQ(tex.tex_vector_width, 25);
  EXPECT_EQ(tex.tex_page_vectors, 20);
  EXPECT_TRUE(shows(seen.back(), 1, 4, "[4] 信号枠横幅 (1個/mm)    25 (12.5 mm)")) << row_text(seen.back(), 4);
  EXPECT_TRUE(shows(seen.back(), 1, 11, "ページ横 540 (270 mm)")) << row_text(seen.back(), 11);  // 25 * 20 + 40
  EXPECT_EQ(tex.tex_page_width, 540);
}

// Every item refuses what would break the document or reach past its field, says why on the
// line below, and asks again; an empty entry keeps the old value.
TEST_F(TexMenu, RefusedValuesSayWhyAndAreAskedAgain) {
  struct Case {
    char key;
    const char* typed;
    const char* reason;
  };
  const Case cases[] = {
      {'1', "0", "0 is not a number from 1 to 32767"},
      {'2', "70000", "70000 is not a number from 1 to 32767"},
      {'3', "-20", "-20 is not a number from 1 to 32767"},
      {'4', "12abc", "'12abc' is not a number from 1 to 32767"},
      {'5', "2147483648", "2147483648 is not a number from 1 to 32767"},
      {'6', "32768", "32768 is not a number from 1 to 32767"},
      {'7', "}\\input{/", "'}\\input{/' is not a decimal number above 0 (such as 0.25)"},
      {'7', "0.00", "'0.00' is not a decimal number above 0 (such as 0.25)"},
      {'8', "input{x}", "'input{x}' is not a LaTeX size name (letters only, such as tiny)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + " " + c.typed);
    set_tex_defaults(tex);
    const TexSettings before = tex;
    auto seen = run(keys({{{c.key}}, typed(c.typed), typed(""), {{'x'}}}));
    // Before the Enter of the second entry: the refused entry, its reason, the prompt again.
    const VirtualScreen& asking = seen[seen.size() - 2];
    EXPECT_TRUE(shows(asking, 1, 14, std::string("[") + c.key + "] <- " + c.typed)) << row_text(asking, 14);
    EXPECT_TRUE(shows(asking, 1, 15, c.reason)) << row_text(asking, 15);
    EXPECT_TRUE(shows(asking, 1, 16, std::string("[") + c.key + "] <- ")) << row_text(asking, 16);
    EXPECT_EQ(tex_settings_text(tex), tex_settings_text(before));
    EXPECT_EQ(keys_left, 0u);
  }
  run(keys({{{'6'}}, typed("0"), typed("32767"), {{'x'}}}));
  EXPECT_EQ(tex.tex_scale_height, 32767);
}

TEST_F(TexMenu, TextItemsKeepNineCharacters) {
  run(keys({{{'7'}}, typed("0.12345678901"), {{'8'}}, typed(""), {{'x'}}}));
  EXPECT_STREQ(tex.tex_magnification.data(), "0.1234567");
  EXPECT_STREQ(tex.tex_char_size.data(), "tiny");  // an empty entry keeps the text
  run(keys({{{'8'}}, typed("footnotesize"), {{'x'}}}));
  EXPECT_STREQ(tex.tex_char_size.data(), "footnotes");
}

// '>' hands the settings' text to the saver under the typed name, '<' reads a file back; what
// either gave stands below the menu until the next key, and a bad file changes nothing.
TEST_F(TexMenu, SettingsSavedAndLoaded) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velna_tex_menu_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string saved_name, saved_text, answer;
  const TexSettingsSaver save = [&](const std::string& name, const std::string& text) {
    saved_name = name;
    saved_text = text;
    return answer;
  };
  auto seen = run(keys({{{'4'}}, typed("25"), {{'>'}}, typed("a.tset"), {{'x'}}}), save);
  EXPECT_EQ(saved_name, "a.tset");
  EXPECT_EQ(saved_text, tex_settings_text(tex));
  EXPECT_NE(saved_text.find("\nvector-width=25\n"), std::string::npos) << saved_text;
  EXPECT_TRUE(shows(seen.back(), 1, 14, "written a.tset")) << row_text(seen.back(), 14);
  answer = "write error";
  seen = run(keys({{{'>'}}, typed("b.tset"), {{'x'}}}), save);
  EXPECT_TRUE(shows(seen.back(), 1, 14, "write error")) << row_text(seen.back(), 14);

  const std::string good = (dir / "good.tset").string(), bad = (dir / "bad.tset").string();
  write_bytes(good, "# wide vectors\r\nvector-width=30\r\n\r\norientation=landscape\r\n");
  write_bytes(bad, "vector-width=40\nsignals-per-page=0\n");
  seen = run(keys({{{'<'}}, typed(good), {{'x'}}}));
  EXPECT_EQ(tex.tex_vector_width, 30);
  EXPECT_EQ(tex.tex_landscape, 1);
  EXPECT_TRUE(shows(seen.back(), 1, 14, "read " + good)) << row_text(seen.back(), 14);
  const std::string loaded = tex_settings_text(tex);
  seen = run(keys({{{'<'}}, typed(bad), {{'x'}}}));
  const std::string note = row_text(seen.back(), 14) + row_text(seen.back(), 15);  // a long line goes on below
  EXPECT_EQ(note.find(bad + " line 2: signals-per-page: 0 is not a number from 1 to 32767"), 0u) << note;
  EXPECT_EQ(tex_settings_text(tex), loaded);  // not even the good first line
  const std::string none = (dir / "none").string();
  seen = run(keys({{{'<'}}, typed(none), {{'x'}}}));
  EXPECT_TRUE(shows(seen.back(), 1, 14, "cannot read " + none + ": No such file or directory")) << row_text(seen.back(), 14);
  std::filesystem::remove_all(dir);
}

TEST_F(TexMenu, AnExtendedKeyLeavesWhole) {
  run({{0}, {77}});  // the right arrow: its scan code "M" must not reach the top menu
  EXPECT_EQ(keys_left, 0u);
}

}  // namespace
}  // namespace velna::testing
