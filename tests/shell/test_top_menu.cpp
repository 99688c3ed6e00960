// The title page, the status line and the top menu, read from the virtual screen: texts,
// positions and colours; the keys that only redraw the status line; the memory screen and help
// overlay; the quit path; the graphics start failure; a whole headless run with screenshots.
#include <gtest/gtest.h>

#include "../support/png_pixel.h"
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/encoding.h"
#include "shell/top_menu.h"

namespace velna {
namespace {

// Keys from a list; before each key it keeps a copy of the screen as the user saw it.
class SnapshotKeyboard : public Keyboard {
 public:
  SnapshotKeyboard(const VirtualScreen& screen, std::vector<int> keys) : screen_(screen), keys_(std::move(keys)) {}
  int get_key() override {
    seen.push_back(screen_);
    if (next_ >= keys_.size()) return kEndOfInput;
    return keys_[next_++];
  }
  bool key_waiting() override { return false; }
  int shift_state() override { return 0; }
  std::vector<VirtualScreen> seen;

 private:
  const VirtualScreen& screen_;
  std::vector<int> keys_;
  size_t next_ = 0;
};

struct TopMenu : ::testing::Test {
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  Design design;
  std::unique_ptr<ScreenSession> s;

  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(load_font(error)) << error;
  }
  void SetUp() override {
    core.console = &out;
    core.keyboard = &keys;
    size_and_allocate(core);
    design.input_count = 12;
    design.sout_count = 7;
    design.uout_count = 123;
    design.fuse_bits_used = 40000;  // of 327680: 12 %
    s = std::make_unique<ScreenSession>(core, design);
    s->source_label = "cpu.abl";
    core.console = &s->console;
  }
  const VirtualScreen& screen() const { return s->screen; }
  // `width` screen columns of row `row` from `column`, as UTF-8.
  static std::string text(const VirtualScreen& v, int column, int row, int width) {
    std::string line = v.text_row_utf8(row), result;
    int col = 1;
    for (size_t i = 0; i < line.size() && col < column + width;) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      std::string ch = line.substr(i, len);
      int w = (len == 3 && ch >= "\xEF\xBD\xA1" && ch <= "\xEF\xBE\x9F") || len == 1 ? 1 : 2;
      if (col >= column) result += ch;
      col += w;
      i += len;
    }
    return result;
  }
  static int colour(const VirtualScreen& v, int column, int row) { return v.cell(column, row).colour; }
};

TEST_F(TopMenu, TitlePageMenuBoxAndYellowLabels) {
  draw_title(*s);
  struct Row {
    int row;
    const char* text;
  } box[] = {{1, "┏━━━━━━━━━━━━━━┓"}, {2, "┃       TOP MENU             ┃"},
             {3, "┃ 【1】 PROPBE               ┃"}, {4, "┃                            ┃"},
             {9, "┃ 【4】 WAVE                 ┃"}, {11, "┃ 【 】                      ┃"},
             {19, "┃ 【 】                      ┃"}, {21, "┃ 【?】 HELP                 ┃"},
             {23, "┃ 【Q】 QUIT                 ┃"}, {24, "┗━━━━━━━━━━━━━━┛"}};
  for (const Row& r : box) {
    EXPECT_EQ(text(screen(), 48, r.row, 32), r.text) << "row " << r.row;
    EXPECT_EQ(colour(screen(), 48, r.row), 2) << "row " << r.row;
    EXPECT_EQ(colour(screen(), 79, r.row), 2) << "row " << r.row;
  }
  Row labels[] = {{3, "【1】 PROPBE"}, {5, "【2】 MARK  "}, {7, "【3】 BINARY"},
                  {9, "【4】 WAVE  "}, {21, "【?】 HELP  "}, {23, "【Q】 QUIT  "}};
  for (const Row& r : labels) {
    EXPECT_EQ(text(screen(), 51, r.row, 12), r.text);
    for (int col = 51; col < 63; ++col) EXPECT_EQ(colour(screen(), col, r.row), 14) << r.text << " " << col;
  }
  EXPECT_EQ(colour(screen(), 51, 11), 2);  // the empty entries stay green
  EXPECT_EQ(text(screen(), 30, 3, 14), "VELNA ver 1.4 ");
  EXPECT_EQ(colour(screen(), 30, 3), 10);
  // The logo panel: its frame from column 1, green, with accents in 10, 12 and 9.
  EXPECT_EQ(text(screen(), 1, 1, 2), "┏");
  EXPECT_EQ(text(screen(), 1, 24, 2), "┗");
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(text(screen(), 1, row, 2), "┃") << row;
  int accents[16] = {};
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 46; ++col) ++accents[colour(screen(), col, row)];
  EXPECT_GT(accents[2], 0);
  EXPECT_GT(accents[10], 0);
  EXPECT_GT(accents[12], 0);
  EXPECT_GT(accents[9], 0);
}

TEST_F(TopMenu, StatusLineFieldsPositionsAndColours) {
  draw_title(*s);
  draw_status_line(*s);
  EXPECT_EQ(text(screen(), 3, 23, 9), "[source] ");
  EXPECT_EQ(colour(screen(), 3, 23), 7);
  EXPECT_EQ(text(screen(), 12, 23, 35), "cpu.abl" + std::string(28, ' '));
  EXPECT_EQ(colour(screen(), 12, 23), 15);
  EXPECT_EQ(text(screen(), 30, 25, 11), "[input] 12 ");
  EXPECT_EQ(text(screen(), 45, 25, 10), "[sout] 7  ");
  EXPECT_EQ(text(screen(), 60, 25, 10), "[uout] 123");
  EXPECT_EQ(text(screen(), 70, 25, 10), "[use] 12 %");
  EXPECT_EQ(colour(screen(), 30, 25), 7);
  EXPECT_EQ(colour(screen(), 70, 25), 7);
  EXPECT_EQ(text(screen(), 65, 5, 9), "CHECK OFF");
  for (int col = 65; col < 74; ++col) EXPECT_EQ(colour(screen(), col, 5), 8);
  core.check_on = 1;
  draw_title(*s);
  draw_status_line(*s);
  EXPECT_EQ(text(screen(), 65, 5, 9), "CHECK ON ");
  EXPECT_EQ(colour(screen(), 65, 5), 7);
}

TEST_F(TopMenu, UseFieldIsAThirtyTwoBitQuotient) {
  struct Case {
    uint32_t used;
    const char* field;
  } cases[] = {{0, "[use] 0  %"}, {327680, "[use] 100%"}, {3276, "[use] 0  %"}, {3277, "[use] 1  %"}};
  for (const Case& c : cases) {
    design.fuse_bits_used = c.used;
    draw_status_line(*s);
    EXPECT_EQ(text(screen(), 70, 25, 10), c.field) << c.used;
  }
}

// A large fuse map: the percentage must not wrap (6,000,000,000 does not fit 32 bits).
TEST_F(TopMenu, UseFieldOfALargeFuseMap) {
  core.cap.BITMAPRANGE = 65536000;
  design.fuse_bits_used = 60000000;
  draw_status_line(*s);
  EXPECT_EQ(text(screen(), 70, 25, 10), "[use] 91 %");
}

TEST_F(TopMenu, KeysWithoutAnActionOnlyRedrawTheStatusLine) {
  draw_title(*s);
  // Lower-case letters and an extended key whose scan code 81 is "Q" and 77 is "M": none of
  // them leaves or opens anything.
  SnapshotKeyboard kb(screen(), {'q', 'm', 'c', 't', 0, 81, 0, 77, 'x', 'Q'});
  core.keyboard = &kb;
  top_menu(*s);
  ASSERT_EQ(kb.seen.size(), 10u);  // every key was read, the scan codes with their 0
  for (const VirtualScreen& v : kb.seen) {
    EXPECT_EQ(text(v, 48, 2, 32), "┃       TOP MENU             ┃");
    EXPECT_EQ(text(v, 1, 1, 1), "┏");
    EXPECT_EQ(text(v, 70, 25, 10), "[use] 12 %");
  }
  // Quit released every table.
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);
}

TEST_F(TopMenu, MemoryScreenListsTheTwentyTwoHandlesAndTheTotal) {
  draw_title(*s);
  SnapshotKeyboard kb(screen(), {'M', ' ', 'Q'});
  core.keyboard = &kb;
  top_menu(*s);
  ASSERT_EQ(kb.seen.size(), 3u);
  const VirtualScreen& m = kb.seen[1];  // while the memory screen waits
  EXPECT_EQ(text(m, 1, 1, 20), "SGIN         100 個 ");
  EXPECT_EQ(text(m, 1, 5, 20), "SGALL        300 個 ");
  EXPECT_EQ(text(m, 1, 6, 22), "BITMAPRANGE 327680 bit");
  int sum = 0;
  for (int i = 0; i < 22; ++i) {
    char expect[40];
    std::snprintf(expect, sizeof expect, "handle %2d [%4d KB]", i, core.table_kb[static_cast<size_t>(i)]);
    EXPECT_EQ(text(m, 40, i + 1, 19), expect);
    sum += core.table_kb[static_cast<size_t>(i)];
  }
  EXPECT_EQ(sum, 351);
  char total[64];
  std::snprintf(total, sizeof total, "total [ 351 KB]  XMS [%d KB]  ", core.xms_free_kb);
  EXPECT_EQ(text(m, 1, 25, static_cast<int>(std::strlen(total))), total);
  EXPECT_EQ(text(m, 60, 2, 20), std::string(20, ' '));  // the console was cleared
  for (int row : {1, 5, 6, 25}) EXPECT_EQ(colour(m, 1, row), 15) << row;  // not CHECK OFF's grey
  EXPECT_EQ(colour(m, 40, 22), 15);
  // Afterwards the title page again, dot for dot as before: nothing of the report remains.
  EXPECT_EQ(text(kb.seen[2], 48, 2, 32), "┃       TOP MENU             ┃");
  EXPECT_TRUE(kb.seen[2].plane() == kb.seen[0].plane());
}

TEST_F(TopMenu, AnExtendedKeyEndsAPauseWhole) {
  draw_title(*s);
  // Right arrow (scan code 77, "M") leaves the memory screen, PageDown (81, "Q") the help
  // overlay; neither scan code reaches the menu.
  SnapshotKeyboard kb(screen(), {'M', 0, 77, '?', 0, 81, 'x', 'Q'});
  core.keyboard = &kb;
  top_menu(*s);
  ASSERT_EQ(kb.seen.size(), 8u);
  EXPECT_EQ(text(kb.seen[6], 48, 2, 32), "┃       TOP MENU             ┃");  // before "x"
  EXPECT_EQ(text(kb.seen[1], 40, 1, 6), "handle");  // the memory screen's pause
  EXPECT_NE(text(kb.seen[6], 40, 1, 6), "handle");
}

// The overlay's bar covers the title page under it: inside (10, 10)-(350, 350) only colour 0
// and the help lines remain. After the key the text background is colour 0 again, so the title
// page comes back exactly as it was drawn before the overlay, not on a blue page.
TEST_F(TopMenu, HelpOverlayAndTheSlashKey) {
  draw_title(*s);
  SnapshotKeyboard kb(screen(), {'?', ' ', '/', ' ', 'Q'});
  core.keyboard = &kb;
  top_menu(*s);
  ASSERT_EQ(kb.seen.size(), 5u);
  const int help_rows[] = {3, 5, 7, 9, 11, 21, 23};
  for (int i : {1, 3}) {
    const VirtualScreen& h = kb.seen[static_cast<size_t>(i)];
    EXPECT_EQ(text(h, 3, 3, 41), "● プロ－ブ番号に信号番号を割り当てる    ");
    EXPECT_EQ(text(h, 3, 5, 41), "● マ－ク　番号に信号番号を割り当てる    ");
    EXPECT_EQ(text(h, 3, 9, 41), "● 波形表示                              ");
    EXPECT_EQ(text(h, 3, 11, 41), std::string(41, ' '));
    EXPECT_EQ(text(h, 3, 21, 41), "● 各メニュウ内でヘルプ[?]が使えます     ");
    EXPECT_EQ(text(h, 3, 23, 41), "● 各メニュウは[.]で終わります           ");
    EXPECT_EQ(colour(h, 3, 3), 15);
    EXPECT_EQ(colour(h, 3, 21), 3);
    EXPECT_EQ(h.cell(3, 3).background, 1);
    // Nothing of the logo between the help lines: those cells are blank in the grid too.
    EXPECT_EQ(text(h, 3, 4, 41), std::string(41, ' '));
    EXPECT_EQ(text(h, 3, 13, 41), std::string(41, ' '));
    for (int y = 10; y <= 350; ++y) {
      int row = y / 16 + 1;
      bool help_row = std::find(std::begin(help_rows), std::end(help_rows), row) != std::end(help_rows);
      for (int x = 10; x <= 350; ++x) {
        int col = x / 8 + 1, p = h.get_pixel(x, y);
        if (help_row && col >= 3 && col <= 43)
          ASSERT_TRUE(p == 1 || p == (row < 20 ? 15 : 3)) << x << "," << y << " " << p;
        else
          ASSERT_EQ(p, 0) << x << "," << y;
      }
    }
  }
  bool frame = false;  // the logo's bottom frame line, below the bar, stays
  for (int y = 351; y < 384; ++y) frame |= kb.seen[1].get_pixel(100, y) == 2;
  EXPECT_TRUE(frame);
  // After the key: the title page as before the overlay, with nothing of the overlay left.
  EXPECT_EQ(text(kb.seen[4], 48, 2, 32), "┃       TOP MENU             ┃");
  EXPECT_EQ(kb.seen[4].cell(48, 2).background, 0);
  EXPECT_EQ(text(kb.seen[4], 3, 3, 6), std::string(6, ' '));
  EXPECT_TRUE(kb.seen[2].plane() == kb.seen[0].plane());
  EXPECT_TRUE(kb.seen[4].plane() == kb.seen[0].plane());
  EXPECT_EQ(screen().text_background_colour(), 0);
}

// "1", "2" and "C" open their screens, "T" the layout menu; afterwards the title page is drawn
// again with nothing of the screen left: no text below the menu but the status line, no cursor
// frame, colour 0 dark green again.
TEST_F(TopMenu, SetupScreensOpenWithTheirKeysAndTheTitleComesBack) {
  struct Case {
    std::vector<int> keys;  // after the menu key, the keys that leave the screen
    const char* name;
  } cases[] = {{{'1', '.'}, "probe table"},
               {{'2', '/', '0', '.'}, "mark table"},  // CHECK switched on in mark mode
               {{'C', '9', 'Q'}, "palette"},
               {{'T', '9', 'x'}, "layout settings"}};
  for (const Case& c : cases) {
    draw_title(*s);
    std::vector<int> keys = c.keys;
    keys.push_back('Q');
    SnapshotKeyboard kb(screen(), keys);
    core.keyboard = &kb;
    top_menu(*s);
    ASSERT_EQ(kb.seen.size(), keys.size()) << c.name;
    const VirtualScreen& inside = kb.seen[1];
    const VirtualScreen& after = kb.seen.back();
    EXPECT_NE(text(inside, 48, 2, 32), "┃       TOP MENU             ┃") << c.name;
    EXPECT_EQ(text(after, 48, 2, 32), "┃       TOP MENU             ┃") << c.name;
    for (int row = 26; row <= 30; ++row) EXPECT_EQ(text(after, 1, row, 80), std::string(80, ' ')) << c.name << row;
    EXPECT_EQ(text(after, 1, 25, 29), std::string(29, ' ')) << c.name;
    EXPECT_EQ(after.get_pixel(0, 24), 0) << c.name;    // the probe or mark cursor's left side
    EXPECT_EQ(after.get_pixel(336, 24), 0) << c.name;  // the sign or right cursor's
    EXPECT_EQ(after.colour_rgb(0), 0x003000u) << c.name;
  }
  EXPECT_EQ(core.check_on, 1);
  EXPECT_EQ(s->tex.tex_landscape, 1);
  EXPECT_EQ(s->palette.marker, 12345);
}

// '>' in the TeX menu writes the settings file as every output is written (whole, CR LF, no
// temporary name left) and never over a file the run reads.
TEST_F(TopMenu, TexSettingsSavedFromTheMenu) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("velna_tex_save_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string design_file = (dir / "cpu.abl").string(), saved = (dir / "t.tset").string();
  std::ofstream(design_file) << "a pin 1 ;\n";
  design.design_files = {design_file};
  core.inputs.add(design_file, InputKind::kSource);  // as the compile registers it
  std::vector<int> keys = {'T', '4', '2', '5', '\r', '>'};
  for (const std::string& name : {saved, design_file}) {
    keys.insert(keys.end(), name.begin(), name.end());
    keys.insert(keys.end(), {'\r', '>'});
  }
  keys.back() = 'x';
  keys.push_back('Q');
  draw_title(*s);
  SnapshotKeyboard kb(screen(), keys);
  core.keyboard = &kb;
  top_menu(*s);
  std::ifstream in(saved, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\r\nvector-width=25\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.size(), tex_settings_text(s->tex).size() + 10);  // ten lines, each with CR LF
  const VirtualScreen& refused = kb.seen[kb.seen.size() - 2];
  const std::string note = refused.text_row_utf8(14) + refused.text_row_utf8(15) + refused.text_row_utf8(16);
  EXPECT_NE(note.find(design_file + ": an input file of this run"), std::string::npos) << note;
  std::ifstream design_in(design_file);
  std::string first;
  std::getline(design_in, first);
  EXPECT_EQ(first, "a pin 1 ;");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2u);
  fs::remove_all(dir);
}

TEST_F(TopMenu, RefreshProbeWindowCopiesTheFirst110VectorsOfEachProbedSignal) {
  set_history_byte(core, 5, 0, 1);
  set_history_byte(core, 5, 109, 3);
  set_history_byte(core, 5, 110, 2);
  write_word(core, kProbeSignal, 2, 5);
  write_word(core, kProbeSignal, 4, 0xFFFF);  // a number with no history row behind it
  write_byte(core, kProbeWindow, 4 * 110, 0x55);
  refresh_probe_window(core);
  EXPECT_EQ(read_byte(core, kProbeWindow, 2 * 110 + 0), 1);
  EXPECT_EQ(read_byte(core, kProbeWindow, 2 * 110 + 109), 3);
  EXPECT_EQ(read_byte(core, kProbeWindow, 3 * 110), 0);  // row 3 shows signal 0
  EXPECT_EQ(read_byte(core, kProbeWindow, 4 * 110), 0x55);  // left alone
}

TEST_F(TopMenu, GraphicsStartFailureStopsThroughTheFatalPath) {
  core.console = &out;
  std::string error;
  auto kb = make_run_keyboard("", error);
  EXPECT_THROW(start_graphics(*s, *kb, "vga"), FatalStop);
  EXPECT_EQ(out.text.substr(out.text.find("Graphics error")),
            "Graphics error: unknown display \"vga\" (sdl, tty or headless)\nPress any key to halt:\nPUSH any key\n");
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);
}

using velna::testing::png_pixel;

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(HeadlessRun, MemoryHelpAndQuitWithScreenshots) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "velna_top_menu_run";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path design_file = dir / "menu.abl";
  std::ofstream(design_file) << "module menu\na pin 1;\nb pin 2;\nq pin 14;\nequations\nq = a & b;\nend\n";
  fs::copy_file(design_file, dir / "menu.ls");
  fs::path script = dir / "keys.txt";
  std::string d = dir.string() + "/";
  std::ofstream(script) << "# title, memory screen, help overlay, quit\n"
                        << "shot:" << d << "title.png shot:" << d << "title.txt\n"
                        << "M shot:" << d << "memory.txt Space\n"
                        << "? shot:" << d << "help.png shot:" << d << "help.txt Enter\n"
                        << "Q\n";
  Core core{65535};
  CaptureConsole out;
  core.console = &out;
  std::string error;
  auto kb = make_run_keyboard(script.string(), error);
  ASSERT_TRUE(kb) << error;
  core.keyboard = kb.get();
  size_and_allocate(core);
  Design design;
  design.input_count = 2;
  design.sout_count = 0;
  design.uout_count = 1;
  design.ls_file_name = (dir / "menu.ls").string();
  core.stimulus_file_name = design_file.string();
  int code = -1;
  try {
    code = run_screens(core, design, *kb, "headless", {"@" + design_file.string()});
  } catch (const FatalStop&) {
    ADD_FAILURE() << sjis_to_utf8(out.text);
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(core.console, &out);  // the standard console is back
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);
  EXPECT_TRUE(kb->script()->shot_errors().empty());

  auto title = lines_of(d + "title.txt");
  ASSERT_EQ(title.size(), 30u);
  EXPECT_EQ(title[24].substr(29), "[input] 2      [sout] 0       [uout] 1  [use] 0  % ");
  EXPECT_NE(title[1].find("┃       TOP MENU             ┃"), std::string::npos);
  EXPECT_NE(title[4].find("CHECK OFF"), std::string::npos);
  // The source label is the first argument without "@", cut to 34 characters.
  std::string label = design_file.string().substr(0, 34);
  EXPECT_NE(title[22].find("[source] " + label), std::string::npos);
  // Background colour 0 is red 0, green 12, blue 0: 12 * 255 / 63 = 48 in 8 bits.
  EXPECT_EQ(png_pixel(d + "title.png", 639, 479), uint32_t{0x003000});
  EXPECT_EQ(png_pixel(d + "title.png", 320, 470), uint32_t{0x003000});

  auto memory = lines_of(d + "memory.txt");
  ASSERT_EQ(memory.size(), 30u);
  int handles = 0;
  for (const std::string& l : memory) handles += l.find("handle ") != std::string::npos;
  EXPECT_EQ(handles, 22);
  EXPECT_EQ(memory[24].substr(0, 16), "total [ 351 KB] ");

  auto help = lines_of(d + "help.txt");
  EXPECT_EQ(help[6].rfind("┃● バイナリ表示      ", 0), 0u) << help[6];
  // Inside the overlay's bar only colour 0 and the help lines with their blue background.
  velna::testing::RgbImage picture;
  ASSERT_TRUE(picture.load(d + "help.png"));
  int blue = 0;
  for (int y = 10; y <= 350; ++y)
    for (int x = 10; x <= 350; ++x) {
      uint32_t p = picture.pixel(x, y);
      ASSERT_TRUE(p == 0x003000 || p == 0x0000AA || p == 0xFFFFFF || p == 0x00AAAA) << x << "," << y;
      blue += p == 0x0000AA;
    }
  EXPECT_GT(blue, 1000);
}

}  // namespace
}  // namespace velna
