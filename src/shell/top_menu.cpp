// The title page, the status line and the top menu's one-key dispatcher with its help overlay,
// memory screen and quit.
#include "shell/top_menu.h"

#include <vector>

#include "compiler/text/text.h"
#include "platform/encoding.h"
#include "screens/result/result_screens.h"
#include "screens/setup/setup_screens.h"
#include "files/output_file.h"

namespace velna {
namespace {

// The logo panel: 24 lines of 48 columns from column 1. The menu box at column 48 covers the
// second half of the frame's right-hand pieces; their first halves still close the panel.
const char* const kLogoLines[24] = {
    "┏━━━━━━━━━━━━━━━━━━━━━━┓",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃  ■  ■  ■■■  ■      ■    ■    ■    ┃",
    "┃  ■  ■  ■      ■      ■■  ■  ■  ■  ┃",
    "┃  ■  ■  ■■    ■      ■  ■■  ■■■  ┃",
    "┃  ■  ■  ■      ■      ■    ■  ■  ■  ┃",
    "┃    ■    ■■■  ■■■  ■    ■  ■  ■  ┃",
    "┃                                            ┃",
    "┃  ────────────────────  ┃",
    "┃                                            ┃",
    "┃        PROGRAMMABLE LOGIC SIMULATOR        ┃",
    "┃                                            ┃",
    "┃  ┏━┓    ┏━┓    ┏━┓    ┏━┓      ┃",
    "┃━┛  ┗━━┛  ┗━━┛  ┗━━┛  ┗━━━┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┃                                            ┃",
    "┗━━━━━━━━━━━━━━━━━━━━━━┛",
};
constexpr int kLetterRow = 5, kRuleRow = 11, kCaptionRow = 13, kPulseRow = 15;

const char* const kMenuLines[24] = {
    "┏━━━━━━━━━━━━━━┓",
    "┃       TOP MENU             ┃",
    "┃ 【1】 PROPBE               ┃",
    "┃                            ┃",
    "┃ 【2】 MARK                 ┃",
    "┃                            ┃",
    "┃ 【3】 BINARY               ┃",
    "┃                            ┃",
    "┃ 【4】 WAVE                 ┃",
    "┃                            ┃",
    "┃ 【 】                      ┃",
    "┃                            ┃",
    "┃ 【 】                      ┃",
    "┃                            ┃",
    "┃ 【 】                      ┃",
    "┃                            ┃",
    "┃ 【 】                      ┃",
    "┃                            ┃",
    "┃ 【 】                      ┃",
    "┃                            ┃",
    "┃ 【?】 HELP                 ┃",
    "┃                            ┃",
    "┃ 【Q】 QUIT                 ┃",
    "┗━━━━━━━━━━━━━━┛",
};

struct Label {
  int row;
  const char* text;
};
constexpr Label kMenuLabels[] = {{3, "【1】 PROPBE"}, {5, "【2】 MARK  "},  {7, "【3】 BINARY"},
                                 {9, "【4】 WAVE  "},  {21, "【?】 HELP  "}, {23, "【Q】 QUIT  "}};

constexpr Label kHelpLines[] = {
    {3, "● プロ－ブ番号に信号番号を割り当てる    "},
    {5, "● マ－ク　番号に信号番号を割り当てる    "},
    {7, "● バイナリ表示                          "},
    {9, "● 波形表示                              "},
    {11, "                                         "},
};
constexpr Label kHelpFooter[] = {{21, "● 各メニュウ内でヘルプ[?]が使えます     "},
                                 {23, "● 各メニュウは[.]で終わります           "}};

// UTF-8 texts of the tables above in Shift-JIS, converted once.
const std::string& sjis(const char* utf8) {
  static std::vector<std::pair<const char*, std::string>> cache;
  for (auto& [key, value] : cache)
    if (key == utf8) return value;
  cache.emplace_back(utf8, utf8_to_sjis(utf8));
  return cache.back().second;
}

// A pause for one key: an extended key is taken whole, so that its scan code is not read as
// the next menu key (the scan code of the right arrow is "M", that of PageDown "Q").
void pause_for_key(Keyboard& kb) {
  if (wait_key(kb) == 0) wait_key(kb);
}

// The help lines on a blue background. The background goes back to what it was afterwards:
// left selected, it would fill every later console clear, and the texts that screens write in
// colour 1 (the binary screen's ruler, legend keys and registered 0s) would vanish on it.
void help_overlay(ScreenSession& s) {
  Console& out = *s.core.console;
  const int background = s.screen.text_background_colour();
  s.screen.set_fill_color(0);
  s.screen.bar(10, 10, 350, 350);
  out.set_background(1);
  for (const Label& l : kHelpLines) out.text_at(3, l.row, 15, sjis(l.text));
  for (const Label& l : kHelpFooter) out.text_at(3, l.row, 3, sjis(l.text));
  pause_for_key(*s.core.keyboard);
  out.set_background(background);
}

void memory_screen(ScreenSession& s) {
  Core& core = s.core;
  Console& out = *core.console;
  out.clear();
  out.gotoxy(1, 1);
  out.set_color(15);  // the colour left by the status line is CHECK OFF's dark grey
  print_capacities(core);
  int16_t total = 0;
  for (int i = 0; i < kTableCount; ++i) {
    out.gotoxy(40, i + 1);
    out.printf("handle %2d [%4d KB]\n", i, core.table_kb[static_cast<size_t>(i)]);
    total = static_cast<int16_t>(total + core.table_kb[static_cast<size_t>(i)]);
  }
  out.gotoxy(1, 25);
  out.printf("total [%4d KB]  XMS [%d KB]  ", total, core.xms_free_kb);
  pause_for_key(*core.keyboard);
}

// The probe table's jump keys and the menu's "3" and "4": the window refreshed, then the screen.
void open_result_screen(ScreenSession& s, ResultScreen which) {
  refresh_probe_window(s.core);
  ScreenContext ctx = s.context();
  if (which == ResultScreen::kBinary)
    binary_screen(ctx);
  else
    wave_screen(ctx, s.design.ls_file_name);
}

// After a screen that drew graphics: the whole picture cleared (the console too, so that no
// text of the screen is left), then the title page.
void title_again(ScreenSession& s) {
  s.core.console->clear();
  s.screen.clear_device();
  draw_title(s);
}

}  // namespace

ScreenContext ScreenSession::context() {
  auto open = [this](ResultScreen which) { open_result_screen(*this, which); };
  return ScreenContext{core, design, marks, result, tex, palette, screen, console, *core.keyboard, open};
}

void draw_title(ScreenSession& s) {
  Console& out = *s.core.console;
  for (int row = 1; row <= 24; ++row) out.text_at(1, row, 2, sjis(kLogoLines[row - 1]));
  // Accents: the name in light green, the pulses in light red, rule and caption in light blue.
  for (int row = kLetterRow; row < kLetterRow + 5; ++row) {
    const std::string& line = sjis(kLogoLines[row - 1]);
    out.text_at(3, row, 10, std::string_view(line).substr(2, line.size() - 4));
  }
  for (int row = kPulseRow; row < kPulseRow + 2; ++row) {
    const std::string& line = sjis(kLogoLines[row - 1]);
    out.text_at(3, row, 12, std::string_view(line).substr(2, line.size() - 4));
  }
  for (int row : {kRuleRow, kCaptionRow}) {
    const std::string& line = sjis(kLogoLines[row - 1]);
    out.text_at(3, row, 9, std::string_view(line).substr(2, line.size() - 4));
  }
  out.text_at(30, 3, 10, "VELNA ver 1.4 ");
  for (int row = 1; row <= 24; ++row) out.text_at(48, row, 2, sjis(kMenuLines[row - 1]));
  for (const Label& l : kMenuLabels) out.text_at(51, l.row, 14, sjis(l.text));
}

void draw_status_line(ScreenSession& s) {
  Core& core = s.core;
  Console& out = *core.console;
  out.text_at(3, 23, 7, "[source] ");
  out.gotoxy(30, 25);
  out.printf("[input] %-3d", s.design.input_count);
  out.gotoxy(45, 25);
  out.printf("[sout] %-3d", s.design.sout_count);
  out.gotoxy(60, 25);
  out.printf("[uout] %-3d", s.design.uout_count);
  // The percentage of the fuse map in use, shown as its low 16 bits. The product is formed in
  // 64 bits: in 32 it wraps for maps beyond 42,949,672 bits and shows a wrong figure.
  uint32_t range = core.cap.BITMAPRANGE;
  uint32_t use = range ? static_cast<uint32_t>(uint64_t{s.design.fuse_bits_used} * 100u / range) : 0;
  out.gotoxy(70, 25);
  out.printf("[use] %-3d%%", static_cast<int16_t>(use & 0xFFFF));
  out.set_color(15);
  out.gotoxy(12, 23);
  out.printf("%-35s", s.source_label.c_str());
  if (core.check_on == 1)
    out.text_at(65, 5, 7, "CHECK ON");
  else
    out.text_at(65, 5, 8, "CHECK OFF");
}

namespace {

// A settings file saved from the TeX menu, written as every output is (a temporary name renamed
// when complete); never over a file this run reads.
std::string save_tex_settings(ScreenSession& s, const std::string& name, const std::string& text) {
  // Under the rules of every screen write: never over an input of the run, regular files only,
  // the old file kept until the new one is whole.
  const FileWrite w = write_text_file(sjis_file_name(name), {&s.core.inputs, std::nullopt, true},
                                      [&](TextOut& out) { out.write(text); });
  if (w.ok()) return {};
  return (w.stage == FileWrite::kNotCreated ? "cannot write " : "write error: ") + name + ": " + w.reason;
}

}  // namespace

void top_menu(ScreenSession& s) {
  Core& core = s.core;
  for (;;) {
    draw_status_line(s);
    int key = read_key(*core.keyboard);
    if (key == 0) {  // an extended key: its scan code is not a menu key
      read_key(*core.keyboard);
      continue;
    }
    switch (key) {
      case '1': {
        ScreenContext ctx = s.context();
        probe_table_screen(ctx);
        title_again(s);
        break;
      }
      case '2': {
        ScreenContext ctx = s.context();
        mark_table_screen(ctx);
        title_again(s);
        break;
      }
      case '3':
      case '4':
        open_result_screen(s, key == '3' ? ResultScreen::kBinary : ResultScreen::kWave);
        title_again(s);
        break;
      case 'C': {
        ScreenContext ctx = s.context();
        palette_editor(ctx);
        title_again(s);
        break;
      }
      case 'T':
        // In white on the plane's background, as the memory report: the menu prints in the
        // current colour, and the status line leaves CHECK OFF's dark grey selected.
        core.console->set_color(15);
        core.console->set_background(0);
        tex_settings_menu(s.tex, *core.console, *core.keyboard,
                          [&s](const std::string& name, const std::string& text) { return save_tex_settings(s, name, text); });
        core.console->clear();
        draw_title(s);
        break;
      case 'M':
        memory_screen(s);
        core.console->clear();
        draw_title(s);
        break;
      case '?':
      case '/':
        help_overlay(s);
        core.console->clear();
        draw_title(s);
        break;
      case 'Q':
        if (s.display) s.display->close();
        free_all_tables(core);
        return;
      default:
        break;
    }
  }
}

void refresh_probe_window(Core& core) {
  const uint32_t rows = core.cap.SGALL;
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t signal = read_word(core, kProbeSignal, r);
    if (signal >= rows) continue;  // no history row behind it: the screens show the row empty
    core.xms.store_read(core.handle(kHistory), 110, signal * kHistoryRow);
    core.xms.store_write(core.handle(kProbeWindow), 110, r * 110);
  }
}

}  // namespace velna
