// The TeX settings menu read from the console: its lines and the derived page size, the toggles,
// new values for the items, the refused counts and widths and the cut texts.
#include <gtest/gtest.h>

#include "export/tex_settings.h"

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
  std::vector<VirtualScreen> run(std::vector<ScriptKey> keys) {
    SnapshotKeyboard kb(screen, std::move(keys));
    tex_settings_menu(tex, console, kb);
    keys_left = kb.keys_left();
    return kb.seen;
  }
  static std::vector<ScriptKey> keys(std::initializer_list<std::vector<ScriptKey>> parts) {
    std::vector<ScriptKey> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

TEST_F(TexMenu, DefaultsAndThePageSizeTheyGive) {
  auto seen = run({{'x'}});
  ASSERT_EQ(seen.size(), 1u);
  const char* lines[] = {"[1] ページ ベクタ個数      30", "[2] ページ 信号個数        50",
                         "[3] 名前枠横幅 (mm)        40", "[4] 信号枠横幅 (1個/mm)    20",
                         "[5] 信号枠縦幅 (1個/mm)    20", "[6] 目盛枠縦幅 (mm)        10",
                         "[7] 倍率       (0.00-1.00) 0.25", "[8] 文字種類               tiny",
                         "[9] 縦位置", "[A] 番号0始め", "ページ横 640 mm", "ページ縦 1010 mm"};
  for (int row = 1; row <= 12; ++row) {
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

TEST_F(TexMenu, NewValuesChangeThePageWidth) {
  auto seen = run(keys({{{'4'}}, typed("25"), {{'1'}}, typed("20"), {{'3'}}, typed("-7"), {{'x'}}}));
  EXPECT_TRUE(shows(seen[1], 1, 13, "[4] <- ")) << row_text(seen[1], 13);
  EXPECT_EQ(tex.tex_vector_width, 25);
  EXPECT_EQ(tex.tex_page_vectors, 20);
  EXPECT_EQ(tex.tex_name_width, -7);  // the name width takes any number
  EXPECT_TRUE(shows(seen.back(), 1, 11, "ページ横 493 mm"));  // 25 * 20 - 7
  tex.tex_name_width = 40;
  run({{'x'}});
  EXPECT_EQ(tex.tex_page_width, 540);
}

TEST_F(TexMenu, CountsAndTheVectorWidthMustBeAboveZero) {
  // Each refused entry is asked again; an entry without digits keeps the old value.
  auto seen = run(keys({{{'1'}}, typed("0"), typed("-3"), typed("12"), {{'2'}}, typed("0"), typed(""),
                        {{'4'}}, typed("70000"), typed("5"), {{'x'}}}));
  EXPECT_EQ(tex.tex_page_vectors, 12);
  EXPECT_EQ(tex.tex_page_signals, 50);
  EXPECT_EQ(tex.tex_vector_width, 5);
  EXPECT_EQ(keys_left, 0u);
  // The prompt is asked again on the next line after "0".
  const VirtualScreen& asking = seen[3];  // before the "-" of the second entry
  EXPECT_TRUE(shows(asking, 1, 13, "[1] <- 0"));
  EXPECT_TRUE(shows(asking, 1, 14, "[1] <- ")) << row_text(asking, 14);
}

TEST_F(TexMenu, TextItemsKeepNineCharacters) {
  run(keys({{{'7'}}, typed("0.12345678901"), {{'8'}}, typed(""), {{'x'}}}));
  EXPECT_STREQ(tex.tex_magnification.data(), "0.1234567");
  EXPECT_STREQ(tex.tex_char_size.data(), "tiny");  // an empty entry keeps the text
  run(keys({{{'8'}}, typed("footnotesize"), {{'x'}}}));
  EXPECT_STREQ(tex.tex_char_size.data(), "footnotes");
}

TEST_F(TexMenu, AnExtendedKeyLeavesWhole) {
  run({{0}, {77}});  // the right arrow: its scan code "M" must not reach the top menu
  EXPECT_EQ(keys_left, 0u);
}

}  // namespace
}  // namespace velna::testing
