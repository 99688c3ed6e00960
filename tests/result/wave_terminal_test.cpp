// The wave screen as the terminal shows it: each waveform's high level in the upper half of its
// text row, its low level on the bottom, the edges as verticals, and the grid out of the way.
#include <gtest/gtest.h>

#include "platform/terminal_cells.h"
#include "screen_fixture.h"

namespace velna::testing {
namespace {

constexpr uint8_t kHigh = 0x02 | 0x10;   // the second dot row
constexpr uint8_t kLow = 0x40 | 0x80;    // the bottom dot row

TEST(WaveTerminal, HighAndLowLevelsAndEdgesReadInTheirOwnRow) {
  ScreenFixture f;
  // a: high for vectors 0..9, low for 10..19, high again from 20; b high throughout.
  for (uint32_t v = 0; v < kHistoryRow; ++v) {
    f.h(ScreenFixture::kA, v) = v < 10 || v >= 20 ? 1 : 0;
    f.h(ScreenFixture::kB, v) = 1;
  }
  auto keys = f.wave("shot:entry .");
  const VirtualScreen& s = keys.shots.at("entry");
  const TerminalCells cells(s);
  // Vector v spans x 100 + 10 v .. 110 + 10 v; terminal column c spans x 8 (c - 1) .. 8 c - 1.
  for (int col = 16; col <= 24; ++col) {  // a high (vectors 2..9)
    const TerminalCell t = cells.at(col, 1);
    EXPECT_EQ(t.dots, kHigh) << col;
    EXPECT_EQ(t.fg, 2) << col;
  }
  for (int col = 27; col <= 36; ++col) {  // a low (vectors 11..18): on row 1, not on b's row 2
    const TerminalCell t = cells.at(col, 1);
    EXPECT_EQ(t.dots, kLow) << col;
    EXPECT_EQ(t.fg, 10) << col;
    EXPECT_EQ(cells.at(col, 2).dots, kHigh) << col;
    EXPECT_EQ(cells.at(col, 2).fg, 2) << col;
  }
  // The falling edge at x = 200 (column 26, left dot column) and the rising one at x = 300
  // (column 38, right dot column): a vertical through the lower three dot rows.
  const uint8_t falling = cells.at(26, 1).dots, rising = cells.at(38, 1).dots;
  EXPECT_EQ(falling & (0x02 | 0x04 | 0x40), 0x02 | 0x04 | 0x40) << std::hex << int{falling};
  EXPECT_EQ(rising & (0x10 | 0x20 | 0x80), 0x10 | 0x20 | 0x80) << std::hex << int{rising};
  EXPECT_EQ(cells.at(38, 1).fg, 15);  // rising edges are white
  // A row without a waveform shows the grid alone: one vertical per grid line.
  EXPECT_EQ(cells.at(27, 7).dots, 0x01 | 0x02 | 0x04 | 0x40);  // x = 210
  EXPECT_EQ(cells.at(27, 7).fg, 8);
}

}  // namespace
}  // namespace velna::testing
