// Key scripts: tokens into key codes with their shift state, quoted text, comments, shots,
// errors; the run keyboard before and after a display is attached; the backend choice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/display.h"
#include "platform/encoding.h"

namespace velna {
namespace {

// Flattens a script into the (code, shift) pairs that the cases compare, leaving out the steps
// that carry a shot name. The parse check is an EXPECT, so after a parse error the steps gathered
// so far are still returned and the caller's comparison runs too.
std::vector<std::pair<int, int>> keys_of(const std::string& script) {
  std::vector<ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(parse_key_script(script, steps, error)) << error;
  std::vector<std::pair<int, int>> keys;
  for (const ScriptStep& s : steps)
    if (s.shot.empty()) keys.push_back({s.key, s.shift});
  return keys;
}

TEST(KeyScript, TokensGiveTheOriginalCodes) {
  using K = std::vector<std::pair<int, int>>;
  // A key without a character is two entries, 0 and then its scan code, and both carry the shift
  // state: F1 is 0, 59 and C-Right is 0, 116, while an unshifted Right is 0, 77. Ctrl with a
  // letter is a single control code, so C-c is 3. A # inside quotes is a key and not a comment, a
  // quote that is never closed stands for itself, and key names match in lower case as well.
  struct Case {
    const char* script;
    K keys;
  } cases[] = {
      {"Q", {{'Q', 0}}},
      {"F1 F10 F11 F12", {{0, 0}, {59, 0}, {0, 0}, {68, 0}, {0, 0}, {133, 0}, {0, 0}, {134, 0}}},
      {"Up Down Left Right", {{0, 0}, {72, 0}, {0, 0}, {80, 0}, {0, 0}, {75, 0}, {0, 0}, {77, 0}}},
      {"PgUp PgDn Ins Del Home End", {{0, 0}, {73, 0}, {0, 0}, {81, 0}, {0, 0}, {82, 0}, {0, 0}, {83, 0}, {0, 0}, {71, 0}, {0, 0}, {79, 0}}},
      {"Tab BS Enter Space Esc", {{9, 0}, {8, 0}, {13, 0}, {' ', 0}, {27, 0}}},
      {"C-Right C-Left", {{0, kCtrl}, {116, kCtrl}, {0, kCtrl}, {115, kCtrl}}},
      {"S-Right S-F8", {{0, kShiftLeft}, {77, kShiftLeft}, {0, kShiftLeft}, {66, kShiftLeft}}},
      {"C-c", {{3, kCtrl}}},
      {"\"ab 1\"  . ", {{'a', 0}, {'b', 0}, {' ', 0}, {'1', 0}, {'.', 0}}},
      {"# a comment Q\n4 # more\n\"#\"", {{'4', 0}, {'#', 0}}},
      {"\" ?", {{'"', 0}, {'?', 0}}},
      {"ｱ", {{0xB1, 0}}},
      {"enter", {{13, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.script), c.keys) << c.script;
}

TEST(KeyScript, BadTokensAndShotNamesAreReportedWithTheirLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"Q\nF13", "line 2: unknown key \"F13\""},
      {"Ctrl-x", "line 1: unknown key \"Ctrl-x\""},
      {"# shots\n\nM shot:x.bmp", "line 3: a shot is FILE.png or FILE.txt, not \"shot:x.bmp\""},
      {"shot:.png", "line 1: a shot is FILE.png or FILE.txt, not \"shot:.png\""},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(parse_key_script(c.script, steps, error)) << c.script;
    EXPECT_EQ(error, c.error);
  }
}

TEST(KeyScript, ShotsAreTakenWhenTheNextKeyIsReadAndAFailedShotEndsTheRun) {
  auto dir = std::filesystem::temp_directory_path() / "velna_key_script";
  std::filesystem::create_directories(dir);
  // A file left by an earlier run would make the check that no shot has been taken yet fail.
  std::filesystem::remove(dir / "one.txt");
  std::string script = "M shot:" + (dir / "one.txt").string() + " C-Left shot:/nonexistent-dir/x.png Q";
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(parse_key_script(script, steps, error));
  VirtualScreen screen;
  ScreenConsole(screen).text_at(1, 1, 7, "hello");
  ScriptKeyboard kb(steps);
  kb.set_screen(&screen);
  // Steps still left in the script do not count as a waiting key.
  EXPECT_FALSE(kb.key_waiting());
  EXPECT_EQ(kb.get_key(), 'M');
  // The shot written after M is still pending here. It is taken inside the next get_key, so it
  // shows the screen as it stands once the program has finished handling M.
  EXPECT_FALSE(std::filesystem::exists(dir / "one.txt"));
  // First half of C-Left. The shot before it is taken on this call, and the scan code 115 follows
  // on a call of its own.
  EXPECT_EQ(kb.get_key(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "one.txt"));
  EXPECT_EQ(kb.get_key(), 115);
  EXPECT_EQ(kb.shift_state(), kCtrl);
  try {
    // The failed shot throws in place of returning a key. Its step is used up all the same, so the
    // next call goes on to Q.
    kb.get_key();
    ADD_FAILURE() << "the shot that cannot be written did not stop the run";
  } catch (const KeyScriptError& e) {
    EXPECT_EQ(e.message, "cannot write screenshot /nonexistent-dir/x.png: no such file");
  }
  EXPECT_EQ(kb.get_key(), 'Q');
  EXPECT_EQ(kb.get_key(), kEndOfInput);
  // At the end of the script get_key keeps returning kEndOfInput. read_key turns that into an
  // exception, while wait_key passes the value through.
  EXPECT_THROW(read_key(kb), EndOfInput);
  EXPECT_EQ(wait_key(kb), kEndOfInput);
  std::ifstream in(dir / "one.txt");
  std::string first;
  std::getline(in, first);
  // A text shot keeps trailing blanks: 5 letters and 75 spaces fill the 80 columns.
  EXPECT_EQ(first, "hello" + std::string(75, ' '));
}

TEST(RunKeyboard, TheScriptAnswersBeforeAndAfterTheDisplayStarts) {
  auto path = std::filesystem::temp_directory_path() / "velna_run_keys.txt";
  std::ofstream(path) << "Enter Q\n";
  std::string error;
  auto kb = make_run_keyboard(path.string(), error);
  ASSERT_TRUE(kb) << error;
  EXPECT_TRUE(kb->scripted());
  EXPECT_EQ(wait_key(*kb), 13);  // the key wait after "__Ok__"
  VirtualScreen screen;
  auto display = make_display("headless", screen, error);
  ASSERT_TRUE(display);
  ASSERT_TRUE(display->open(error));
  // Attaching the display keeps the place in the script: Enter was used up before it, so Q comes
  // next.
  kb->attach(display.get(), &screen);
  EXPECT_EQ(read_key(*kb), 'Q');
  EXPECT_THROW(read_key(*kb), EndOfInput);
}

// Whatever cannot be a script is one line naming the file; a regular file is checked whole
// before anything runs.
TEST(RunKeyboard, ScriptsThatCannotBeReadOrParsed) {
  auto dir = std::filesystem::temp_directory_path() / "velna_run_keys_bad";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bad.txt") << "Q\n" << std::string(1000, ' ') << "\nshot:a.txt Bogus\n";
  struct Case {
    std::string path, error;
  } cases[] = {
      {"/nonexistent/keys.txt", "cannot read key script /nonexistent/keys.txt: No such file or directory"},
      {dir.string(), "cannot read key script " + dir.string() + ": it is a directory"},
      {(dir / "bad.txt").string(), (dir / "bad.txt").string() + ": line 3: unknown key \"Bogus\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(make_run_keyboard(c.path, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

// A script that cannot be read twice (a FIFO) is played as it arrives; a bad token ends the run
// when it is reached.
TEST(RunKeyboard, AScriptFromAFifoIsReadAsItIsPlayed) {
  auto dir = std::filesystem::temp_directory_path() / "velna_run_keys_fifo";
  // mkfifo fails if the path already exists, so a FIFO from an earlier run has to go first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string fifo = (dir / "keys").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until some reader opens it, so the writer needs its own
  // thread.
  std::thread writer([&] { std::ofstream(fifo) << "A \"b c\"\n# note\nBogus\n"; });
  std::string error;
  auto kb = make_run_keyboard(fifo, error);
  if (!kb) {  // let the writer finish before failing
    // Opening the read end without blocking releases a writer still stuck in its open. Without it
    // the join could wait forever.
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(fd);
    FAIL() << error;
  }
  std::vector<int> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(kb->get_key());
  EXPECT_EQ(keys, (std::vector<int>{'A', 'b', ' ', 'c'}));
  try {
    kb->get_key();
    ADD_FAILURE() << "no error for the bad token";
  } catch (const KeyScriptError& e) {
    EXPECT_EQ(e.message, fifo + ": line 3: unknown key \"Bogus\"");
  }
  // A std::thread destroyed while still joinable terminates the process.
  writer.join();
}

// A window is the second choice's only reason: chosen because DISPLAY is set, it may give way
// to what the run would have used without it; named by the user, it has no second choice.
TEST(Displays, AWindowChosenByItselfHasASecondChoice) {
  // The set flag tells an unset variable from one set to an empty string, so each can be put back
  // exactly as it was.
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}, {"VELNA_DISPLAY", "", false}};
  for (Saved& v : saved)
    if (const char* e = std::getenv(v.name)) v.value = e, v.set = true;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("VELNA_DISPLAY");
  const std::string without_window = choose_display("");  // tty or headless, by standard input
  EXPECT_NE(without_window, "sdl");
  EXPECT_EQ(fallback_display(""), "");
  EXPECT_EQ(window_system_text(), "");
  setenv("DISPLAY", ":987", 1);
  EXPECT_EQ(choose_display(""), "sdl");
  // The second choice is compared with the result recorded while no window variable was set, since
  // that result depends on standard input.
  EXPECT_EQ(fallback_display(""), without_window);
  EXPECT_EQ(fallback_display("sdl"), "");
  EXPECT_EQ(window_system_text(), "DISPLAY=:987");
  setenv("WAYLAND_DISPLAY", "wayland-9", 1);
  EXPECT_EQ(window_system_text(), "DISPLAY=:987 or WAYLAND_DISPLAY=wayland-9");
  setenv("VELNA_DISPLAY", "sdl", 1);
  // A display named through VELNA_DISPLAY counts as named by the user, just like an argument.
  EXPECT_EQ(fallback_display(""), "");
  // The checks above are all EXPECTs, so a failed one does not skip this restore.
  for (Saved& v : saved)
    if (v.set)
      setenv(v.name, v.value.c_str(), 1);
    else
      unsetenv(v.name);
}

// Whole-number scales when the output is as large as the picture, else the whole picture
// scaled down into it: never a part of it cut off.
TEST(Displays, PictureRectangleInAnOutputOfAnySize) {
  // At 2000x1000 the width allows a scale of 3 but the height only 2, giving 1280x960 with margins
  // (2000-1280)/2 = 360 and (1000-960)/2 = 20. At 640x200 the picture shrinks to the height:
  // 200*640/480 rounds down to 266, centred at x = 187. An output of 0x0 still gets a 1x1
  // rectangle.
  struct Case {
    int width, height;
    PictureRect r;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},     {1000, 700, {180, 110, 640, 480}}, {1280, 960, {0, 0, 1280, 960}},
      {2000, 1000, {360, 20, 1280, 960}}, {320, 240, {0, 0, 320, 240}},   {640, 200, {187, 0, 266, 200}},
      {400, 480, {0, 90, 400, 300}},      {639, 480, {0, 0, 639, 479}},    {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const PictureRect r = picture_rect(c.width, c.height);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}),
              (std::vector<int>{c.r.x, c.r.y, c.r.width, c.r.height}))
        << c.width << "x" << c.height;
    // The lower bound of 1 is for the 0x0 output, whose rectangle is larger than the output
    // itself.
    EXPECT_LE(r.x + r.width, std::max(c.width, 1));
    EXPECT_LE(r.y + r.height, std::max(c.height, 1));
  }
}

TEST(Displays, ChoiceAndUnknownNames) {
  EXPECT_EQ(choose_display("tty"), "tty");
  setenv("VELNA_DISPLAY", "headless", 1);
  EXPECT_EQ(choose_display(""), "headless");
  unsetenv("VELNA_DISPLAY");
  VirtualScreen screen;
  std::string error;
  EXPECT_FALSE(make_display("vga", screen, error));
  EXPECT_EQ(error, "unknown display \"vga\" (sdl, tty or headless)");
}

}  // namespace
}  // namespace velna

namespace velna {
namespace {

TEST(TerminalKeys, EscapeSequencesGiveTheOriginalCodes) {
  using K = std::vector<std::pair<int, int>>;
  // The results are the same pairs that key scripts give. The number after the semicolon is the
  // modifier: 5 is Ctrl, so ESC [1;5C is 0, 116, and 2 is Shift, which keeps the plain scan code
  // 77. Several sequences may mean one key, as with the two forms of Home, and both carriage
  // return and line feed give 13.
  struct Case {
    const char* bytes;
    K keys;
  } cases[] = {
      {"Q", {{'Q', 0}}},
      {"\x1b[A\x1b[B\x1b[D\x1b[C", {{0, 0}, {72, 0}, {0, 0}, {80, 0}, {0, 0}, {75, 0}, {0, 0}, {77, 0}}},
      {"\x1bOP\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {{0, 0}, {59, 0}, {0, 0}, {63, 0}, {0, 0}, {68, 0}, {0, 0}, {133, 0}, {0, 0}, {134, 0}}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[H\x1b[F\x1b[1~\x1b[4~",
       {{0, 0}, {73, 0}, {0, 0}, {81, 0}, {0, 0}, {82, 0}, {0, 0}, {83, 0}, {0, 0}, {71, 0}, {0, 0}, {79, 0}, {0, 0}, {71, 0}, {0, 0}, {79, 0}}},
      {"\x1b[1;5C\x1b[1;5D\x1b[1;5A\x1b[1;5B", {{0, kCtrl}, {116, kCtrl}, {0, kCtrl}, {115, kCtrl}, {0, kCtrl}, {141, kCtrl}, {0, kCtrl}, {145, kCtrl}}},
      {"\x1b[1;2C", {{0, kShiftLeft}, {77, kShiftLeft}}},
      {"\x1b[[A", {{0, 0}, {59, 0}}},
      {"\x7f\r\n\t", {{8, 0}, {13, 0}, {13, 0}, {9, 0}}},
      {"\xef\xbd\xb1", {{0xB1, 0}}},  // half-width katakana typed as UTF-8
      {"\x1b[99~x", {{'x', 0}}},       // a sequence without a key is dropped
  };
  for (const Case& c : cases) {
    std::string pending = c.bytes;
    std::deque<std::pair<int, int>> out;
    decode_terminal_keys(pending, false, out);
    EXPECT_EQ(K(out.begin(), out.end()), c.keys) << c.bytes + 1;
    // Decoded bytes are removed from pending, those of an unknown sequence included.
    EXPECT_TRUE(pending.empty());
  }
}

TEST(TerminalKeys, IncompleteSequencesWaitUnlessFlushed) {
  std::string pending = "a\x1b[1;5";
  std::deque<std::pair<int, int>> out;
  decode_terminal_keys(pending, false, out);
  EXPECT_EQ(out.size(), 1u);
  // The complete key comes out, and the unfinished tail stays in pending until more bytes are
  // appended.
  EXPECT_EQ(pending, "\x1b[1;5");
  pending += "C";
  decode_terminal_keys(pending, false, out);
  // Keys are appended to out: the earlier a, then 0 and 116 for Ctrl-Right.
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].first, 116);
  // A single ESC may be the Esc key or the start of a sequence, so it is held back until the flush
  // argument says that nothing more is coming.
  pending = "\x1b";
  decode_terminal_keys(pending, false, out);
  EXPECT_EQ(pending, "\x1b");
  decode_terminal_keys(pending, true, out);  // a lone Esc key
  EXPECT_EQ(out.back().first, 27);
  EXPECT_TRUE(pending.empty());
}

}  // namespace
}  // namespace velna
