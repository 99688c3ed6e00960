// The editing commands shared by the result screens: which bits each keeps, the fault count,
// the clipboard, FILE SIM on names that do not open, the word prompt, and that no command
// reaches outside the history row of the line's own signal whatever the probe table holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "screen_fixture.h"

namespace velna::testing {
namespace {

TEST(RowCommands, FillsKeepTheirBitsAndClockThenHighGivesOnlyHigh) {
  struct Case {
    std::vector<int> fills;
    uint8_t before, after;
  } cases[] = {
      {{2, 1}, 0xFE, 0x1D},  // clock line drops fault, marker and mark hit; all high keeps bits 2-4
      {{1}, 0x40 | 0x20 | 0x0C, 0x6D},  // a marker survives all high
      {{0}, 0xC1, 0xC0},                // and all low
      {{2}, 0x41, 0x02},                // a clock line removes it
      {{3}, 0x50, 0x13},                // so does an x line
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(ScreenFixture::kA, v) = c.before;
    for (int code : c.fills) fill_row(f.core, 0, code);
    for (uint32_t v = 0; v < kHistoryRow; ++v) ASSERT_EQ(f.h(ScreenFixture::kA, v), c.after) << "fill " << c.fills[0] << " v " << v;
    EXPECT_EQ(f.h(ScreenFixture::kB, 0), 0);  // the next row is untouched
  }
}

TEST(RowCommands, CopyAndPasteCarryLevelsButNoMarksOrFaults) {
  ScreenFixture f;
  for (uint32_t v = 0; v < kHistoryRow; ++v) {
    f.h(ScreenFixture::kA, v) = static_cast<uint8_t>(v % 4);
    f.h(ScreenFixture::kB, v) = 0xFF;
  }
  f.h(ScreenFixture::kA, 7) |= kMarkerBit | kFaultBit | kMarkHitBit | 0x04 | 0x08;
  RowClipboard clip{};
  copy_row(f.core, 0, clip);
  paste_row(f.core, 1, clip);
  EXPECT_EQ(f.h(ScreenFixture::kB, 7), 3 | 0x08);
  EXPECT_EQ(f.h(ScreenFixture::kB, 409), 1);
  EXPECT_EQ(f.h(ScreenFixture::kA, 7), 0xEF);  // the source keeps everything
  // A clipboard that was never copied pastes zero bytes.
  RowClipboard fresh{};
  paste_row(f.core, 0, fresh);
  EXPECT_EQ(f.h(ScreenFixture::kA, 3), 0);
}

TEST(CellCommands, LevelsMarkersAndFaultsReachWindowAndHistory) {
  ScreenFixture f;
  const CellRef cell{1, 4, 24};  // probe row 1 (b), window column 4, vector 24
  f.h(ScreenFixture::kB, 24) = 0xE1;
  f.table(kProbeWindow, 110 + 4) = 0xE1;
  set_cell_level(f.core, cell, 0);
  EXPECT_EQ(f.h(ScreenFixture::kB, 24), 0xE0);
  EXPECT_EQ(f.window(1, 4), 0xE0);
  set_window_level(f.core, cell, 3);
  EXPECT_EQ(f.window(1, 4), 0xE3);
  EXPECT_EQ(f.h(ScreenFixture::kB, 24), 0xE0);
  toggle_marker(f.core, cell);
  EXPECT_EQ(f.h(ScreenFixture::kB, 24), 0xA0);
  EXPECT_EQ(f.window(1, 4), 0xA3);
  toggle_marker(f.core, cell);
  EXPECT_EQ(f.h(ScreenFixture::kB, 24), 0xE0);

  // Faults: set quietly, removed with the count at (55, 22); clock and x cells take none.
  f.h(ScreenFixture::kB, 24) = 1;
  f.result.fault_count = 4;
  toggle_fault(f.core, f.result, f.console, cell);
  EXPECT_EQ(f.h(ScreenFixture::kB, 24), 0x21);
  EXPECT_EQ(f.result.fault_count, 5);
  EXPECT_EQ(text_at(f.screen, 55, 22, 4), "    ");
  toggle_fault(f.core, f.result, f.console, cell);
  EXPECT_EQ(f.h(ScreenFixture::kB, 24), 1);
  EXPECT_EQ(f.result.fault_count, 4);
  EXPECT_EQ(text_at(f.screen, 55, 22, 4), "4   ");
  for (uint8_t code : {2, 3}) {
    f.h(ScreenFixture::kB, 24) = code;
    toggle_fault(f.core, f.result, f.console, cell);
    EXPECT_EQ(f.h(ScreenFixture::kB, 24), code);
    EXPECT_EQ(f.result.fault_count, 4);
  }
}

// Probe rows that name no history row: a signal number beyond SGALL or negative, and rows at and
// beyond SGALL. No command may change a byte of the history or the window.
TEST(CellCommands, NothingOutsideTheRowOfTheLinesSignal) {
  ScreenFixture f;
  write_word(f.core, kProbeSignal, 0, 0x7FFF);
  write_word(f.core, kProbeSignal, 1, 0xFFFF);
  write_word(f.core, kProbeSignal, 2, static_cast<uint16_t>(f.core.cap.SGALL));
  auto hist = f.core.xms.block(f.core.handle(kHistory));
  auto win = f.core.xms.block(f.core.handle(kProbeWindow));
  std::fill(hist.begin(), hist.end(), 0x55);
  std::fill(win.begin(), win.end(), 0x55);
  const std::vector<uint8_t> h0(hist.begin(), hist.end()), w0(win.begin(), win.end());
  const int sgall = f.core.cap.SGALL;
  RowClipboard clip{};
  for (int row : {0, 1, 2, sgall, sgall + 7, -1}) {
    EXPECT_EQ(shown_signal(f.core, row), -1) << row;
    for (CellRef c : {CellRef{row, 0, 0}, CellRef{row, 109, 409}}) {
      set_cell_level(f.core, c, 1);
      set_window_level(f.core, c, 1);
      toggle_marker(f.core, c);
      toggle_fault(f.core, f.result, f.console, c);
    }
    fill_row(f.core, row, 2);
    copy_row(f.core, row, clip);
    paste_row(f.core, row, clip);
  }
  // Cells beyond the window row or the history row of a valid signal.
  for (CellRef c : {CellRef{3, 110, 0}, CellRef{3, 0, 410}, CellRef{3, -1, 0}}) {
    set_cell_level(f.core, c, 0);
    toggle_marker(f.core, c);
  }
  EXPECT_TRUE(std::equal(hist.begin(), hist.end(), h0.begin()));
  EXPECT_TRUE(std::equal(win.begin(), win.end(), w0.begin()));
  EXPECT_EQ(f.result.fault_count, 0);
}

TEST(FileSim, ANameThatDoesNotOpenAsAFileRunsNothing) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("velna_file_sim_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ScreenFixture f;
  for (uint32_t v = 0; v < kHistoryRow; ++v) f.h(ScreenFixture::kQ, v) = 0x81;
  Simulator sim(f.core, f.design, f.marks);
  // Each refused without waiting on it, and why is shown on the prompt line until a key.
  const std::pair<std::string, std::string> cases[] = {{(dir / "missing.tv").string(), "no such file"},
                                                       {fifo, "not a regular file"},
                                                       {dir.string(), "a directory"},
                                                       {std::string(), ""}};
  for (const auto& [name, reason] : cases) {
    ScriptedKeys keys(f.screen, "shot:told Space");
    f.core.keyboard = &keys;
    ScreenContext ctx{f.core, f.design, f.marks, f.result, f.tex, f.palette, f.screen, f.console, keys, {}};
    EXPECT_FALSE(run_file_sim(ctx, sim, name, 1, 29)) << name;
    EXPECT_EQ(f.h(ScreenFixture::kQ, 0), 0x81) << name;  // no preparation, no run
    const std::string told = "cannot read " + name + ": " + reason;
    if (!reason.empty()) {
      EXPECT_EQ(text_at(keys.shots.at("told"), 1, 29, told.size()), told) << name;
    }
    EXPECT_EQ(keys.shots.count("told"), reason.empty() ? 0u : 1u) << name;
  }
  fs::remove_all(dir);
}

TEST(Prompt, ALongWordIsKeptWholeAndItsEchoStopsAtTheRowEnd) {
  ScreenFixture f;
  f.console.text_at(1, 30, 7, "status");
  const std::string word(120, 'n');
  ScriptedKeys keys(f.screen, "\"  " + word + "x\" BS Enter");
  EXPECT_EQ(prompt_word(f.console, keys, 20, 29, "file name "), word);
  EXPECT_EQ(text_at(f.screen, 20, 29, 10), "file name ");
  EXPECT_EQ(text_at(f.screen, 30, 29, 51), std::string(51, 'n'));
  EXPECT_EQ(text_at(f.screen, 1, 30, 6), "status");  // nothing wrapped or scrolled
  ScriptedKeys short_word(f.screen, "a Space b Enter");
  EXPECT_EQ(prompt_word(f.console, short_word, 1, 29, "file name "), "a");
  EXPECT_EQ(text_at(f.screen, 1, 29, 12), "file name a ");
}

}  // namespace
}  // namespace velna::testing
