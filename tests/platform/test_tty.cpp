// The terminal backend on a pseudo-terminal: the notice in a small terminal and the redraw when
// it grows, colours as the terminal type announces them, text under graphics lines, the width of
// ambiguous characters, keys through terminfo's sequences, and the terminal given back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "../support/pty.h"
#include "tty_fixture.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/terminal.h"

namespace velna {
namespace {

using velna::testing::Pty;

struct Tty : testing::TtyTest {
  void SetUp() override {
    TtyTest::SetUp();
    setenv("VELNA_TTY_GRAPHICS", "braille", 1);
  }
};

TEST_F(Tty, ASmallTerminalShowsOneLineUntilItGrowsAndTheSettingsComeBack) {
  Pty pty(70, 20);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  pty.start_reading();
  termios before = pty.attributes();
  VirtualScreen screen;
  ScreenConsole(screen).text_at(1, 2, 14, "TOP MENU");
  auto display = make_tty_display(screen, pty.slave_name());
  std::string error;
  ASSERT_TRUE(display->open(error)) << error;
  EXPECT_EQ(pty.attributes().c_lflag & (ICANON | ECHO), 0u);
  display->present(true);
  ASSERT_TRUE(pty.wait_for("Please make the terminal at least 80x30 (now 70x20)"));
  // Centred on row 11, and nothing else written.
  EXPECT_NE(pty.output().find("\x1b[11;10HPlease"), std::string::npos);
  EXPECT_EQ(pty.output().find("TOP MENU"), std::string::npos);
  // Grown while a key is awaited: the screen comes back at once.
  size_t mark = pty.size();
  pty.resize(100, 35);
  raise(SIGWINCH);
  EXPECT_FALSE(display->keys().key_waiting());
  EXPECT_TRUE(pty.wait_for("TOP MENU", mark, 2));
  display->close();
  EXPECT_TRUE(velna::testing::same_settings(pty.attributes(), before));
  EXPECT_TRUE(pty.wait_for("\x1b[?1049l", mark));
}

// Keys typed while the terminal is too small wait until the screens are back.
TEST_F(Tty, KeysWaitWhileTheTerminalIsTooSmall) {
  Pty pty(70, 25);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  pty.start_reading();
  VirtualScreen screen;
  ScreenConsole(screen).text_at(1, 2, 14, "TOP MENU");
  auto display = make_tty_display(screen, pty.slave_name());
  std::string error;
  ASSERT_TRUE(display->open(error)) << error;
  display->present(true);
  ASSERT_TRUE(pty.wait_for("(now 70x25)"));
  pty.write_keys("4");
  Keyboard& kb = display->keys();
  for (int i = 0; i < 20; ++i) {  // the key has arrived, and waits
    EXPECT_FALSE(kb.key_waiting());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  size_t mark = pty.size();
  pty.resize(80, 30);
  raise(SIGWINCH);
  EXPECT_EQ(kb.get_key(), '4');
  EXPECT_TRUE(pty.wait_for("TOP MENU", mark, 2));  // shown before the key acts
  display->close();
}

// Colours as the terminal announces them: 24-bit with COLORTERM, else what terminfo says.
TEST_F(Tty, ColoursFollowTheTerminalType) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* expect;  // "X" in colour 14 on colour 0
  } cases[] = {
      {"xterm-256color", "truecolor", "\x1b[38;2;255;255;85m\x1b[48;2;0;48;0mX"},
      {"xterm-256color", nullptr, "\x1b[38;5;227m\x1b[48;5;22mX"},
      {"xterm", nullptr, "\x1b[33m\x1b[40mX"},
      {"linux", nullptr, "\x1b[33m\x1b[40mX"},
  };
  for (const Case& c : cases) {
    Pty pty(80, 30);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    pty.start_reading();
    setenv("TERM", c.term, 1);
    if (c.colorterm)
      setenv("COLORTERM", c.colorterm, 1);
    else
      unsetenv("COLORTERM");
    VirtualScreen screen;
    ScreenConsole(screen).text_at(1, 1, 14, "X");
    auto display = make_tty_display(screen, pty.slave_name());
    std::string error;
    ASSERT_TRUE(display->open(error)) << error;
    display->present(true);
    EXPECT_TRUE(pty.wait_for(c.expect, 0, 2)) << c.term << " " << (c.colorterm ? c.colorterm : "");
    display->close();
  }
}

// Graphics lines across text keep the text as characters; the cell takes the line's colour
// as its background, so the line still shows.
TEST_F(Tty, TextUnderGraphicsLinesStaysReadable) {
  setenv("COLORTERM", "truecolor", 1);
  Pty pty(80, 30);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  pty.start_reading();
  VirtualScreen screen;
  ScreenConsole(screen).text_at(1, 5, 15, "HELLO");
  screen.set_draw_color(4);
  screen.line(0, 70, 639, 70);   // across text row 5
  screen.line(16, 0, 16, 479);   // the left dot column of text column 3
  auto display = make_tty_display(screen, pty.slave_name());
  std::string error;
  ASSERT_TRUE(display->open(error)) << error;
  display->present(true);
  // White on colour 4 (170, 0, 0), each letter a character.
  EXPECT_TRUE(pty.wait_for("\x1b[38;2;255;255;255m\x1b[48;2;170;0;0mHELLO", 0, 2)) << pty.output();
  display->close();
}

// After a change only the cells that changed go out, in one run per row.
TEST_F(Tty, AChangeSendsOnlyItsCells) {
  setenv("COLORTERM", "truecolor", 1);
  Pty pty(80, 30);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  pty.start_reading();
  VirtualScreen screen;
  ScreenConsole(screen).text_at(1, 10, 15, "A LINE OF TEXT ACROSS THE SCREEN, WITH A WORD CHANGED IN IT");
  auto display = make_tty_display(screen, pty.slave_name());
  std::string error;
  ASSERT_TRUE(display->open(error)) << error;
  display->present(true);
  ASSERT_TRUE(pty.wait_for("CHANGED", 0, 2));
  size_t mark = pty.size();
  ScreenConsole(screen).text_at(44, 10, 15, "ALTERED");
  screen.set_fill_color(12);
  screen.bar(8 * 69, 16 * 19, 8 * 70 - 1, 16 * 20 - 1);  // cell (70, 20)
  display->present(true);
  ASSERT_TRUE(pty.wait_for("ALTERED", mark, 2));
  ASSERT_TRUE(pty.wait_for("\x1b[0m", mark, 2));
  const std::string out = pty.output(mark);
  EXPECT_EQ(out.find("\x1b[10;44H"), 0u) << out;
  EXPECT_NE(out.find("\x1b[20;70H"), std::string::npos) << out;
  size_t moves = 0;
  for (size_t at = out.find('H'); at != std::string::npos; at = out.find('H', at + 1)) ++moves;
  EXPECT_EQ(moves, 2u) << out;
  EXPECT_LT(out.size(), 80u) << out;
  display->close();
}

// Two-cell characters of ambiguous width fill their second cell only where the terminal shows
// them one cell wide; the width is asked from the terminal at start.
TEST_F(Tty, AmbiguousWidthIsMeasuredOnce) {
  unsetenv("VELNA_TTY_WIDE");
  for (int column : {2, 3}) {
    Pty pty(80, 30);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    bool answered = false;
    pty.start_reading([&](const std::string& out) {
      if (answered || out.find("\xe2\x96\xa0\x1b[6n") == std::string::npos) return std::string();
      answered = true;
      return "\x1b[1;" + std::to_string(column) + "R";
    });
    VirtualScreen screen;
    ScreenConsole(screen).text_at(1, 3, 2, SJ("━a"));
    auto display = make_tty_display(screen, pty.slave_name());
    std::string error;
    ASSERT_TRUE(display->open(error)) << error;
    display->present(true);
    ASSERT_TRUE(pty.wait_for("\x1b[3;3Ha", 0, 2)) << column;
    std::string out = pty.output();
    bool filled = out.find("━━\x1b[3;3H") != std::string::npos;
    EXPECT_EQ(filled, column == 2) << column;
    EXPECT_FALSE(display->keys().key_waiting());  // the answer is no key
    display->close();
  }
}

TEST_F(Tty, KeysArriveThroughTheTerminalsOwnSequences) {
  setenv("TERM", "rxvt", 1);
  Pty pty(80, 30);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  pty.start_reading();
  VirtualScreen screen;
  auto display = make_tty_display(screen, pty.slave_name());
  std::string error;
  ASSERT_TRUE(display->open(error)) << error;
  pty.write_keys("\x1b[dQ");  // rxvt's Shift+Left, then Q
  Keyboard& kb = display->keys();
  EXPECT_EQ(kb.get_key(), 0);
  EXPECT_EQ(kb.get_key(), 75);
  EXPECT_EQ(kb.shift_state(), kShiftLeft);
  EXPECT_EQ(kb.get_key(), 'Q');
  display->close();
}

// A terminal's answer that comes late (a control string) is no key; an ESC that only looks like
// the start of one is Esc and keys after all.
TEST(TerminalKeys, LateAnswersAreNoKeys) {
  using K = std::vector<std::pair<int, int>>;
  struct Case {
    const char* bytes;
    bool flush;
    K keys;
    const char* left;
  } cases[] = {
      {"\x1b_Gi=31;OK\x1b\\Q", false, {{'Q', 0}}, ""},
      {"\x1b]11;rgb:0000/0000/0000\aQ", false, {{'Q', 0}}, ""},
      {"\x1b_Gi=31;O", false, {}, "\x1b_Gi=31;O"},  // may still come whole
      {"\x1bPq", true, {{27, 0}, {'P', 0}, {'q', 0}}, ""},
      {"\x1bP\x1b[A", false, {{27, 0}, {'P', 0}, {0, 0}, {72, 0}}, ""},
  };
  for (const Case& c : cases) {
    std::string pending = c.bytes;
    std::deque<std::pair<int, int>> out;
    decode_terminal_keys(pending, c.flush, out);
    EXPECT_EQ(K(out.begin(), out.end()), c.keys) << c.bytes;
    EXPECT_EQ(pending, c.left) << c.bytes;
  }
}

// Terminfo's sequences where the common forms do not reach.
TEST(TerminalKeys, TerminfoSequencesComeFirst) {
  using K = std::vector<std::pair<int, int>>;
  struct Case {
    const char* term;
    const char* bytes;
    K keys;
  } cases[] = {
      {"rxvt", "\x1b[d\x1b[c", {{0, kShiftLeft}, {75, kShiftLeft}, {0, kShiftLeft}, {77, kShiftLeft}}},
      {"rxvt", "\x1b[11~", {{0, 0}, {59, 0}}},
      {"xterm", "\x1bOA\x1b[1;2P", {{0, 0}, {72, 0}, {0, kShiftLeft}, {59, kShiftLeft}}},
      {"linux", "\x1b[[A\x1b[G", {{0, 0}, {59, 0}}},  // the keypad's 5 has no key
  };
  for (const Case& c : cases) {
    TerminalTraits t = read_terminfo(c.term);
    ASSERT_TRUE(t.known) << c.term;
    std::string pending = c.bytes;
    std::deque<std::pair<int, int>> out;
    decode_terminal_keys(pending, false, out, t.keys);
    EXPECT_EQ(K(out.begin(), out.end()), c.keys) << c.term;
    EXPECT_TRUE(pending.empty()) << c.term;
  }
  EXPECT_FALSE(read_terminfo("no-such-terminal-type").known);
}

}  // namespace
}  // namespace velna
