// The program on terminals that show images and on those that do not: on a pseudo-terminal that
// answers as a sixel or a kitty terminal, the images it receives, put together as the terminal
// would, are the headless PNGs of the same screens (the title page, the wave screen after FILE
// SIM, the same after a cursor move); a terminal that answers nothing gets braille and nothing it
// could show as stray text; in tmux, pictures only where tmux passes them through, and the braille
// wave screen keeps the row numbers readable beside the name frame. With standard output
// redirected, "__Ok__" still shows on the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../support/files.h"
#include "../support/png_pixel.h"
#include "../support/pty.h"
#include "../support/temp_folder.h"
#include "../support/terminal_images.h"
#include "platform/terminal_colours.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using velna::testing::PictureCanvas;
using velna::testing::PictureTerminalAnswers;
using velna::testing::Pty;
using velna::testing::RgbImage;

struct TerminalPictures : testing::FolderTest {
  TerminalPictures() : FolderTest("pictures") {}
  std::vector<std::string> env_text;
  std::string program = std::string(VELNA_BINARY_DIR) + "/zuvurud";

  void SetUp() override {
    for (const char* f : {"fsm.abl", "fsm.tv", "std.lib"}) fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
    env_text = {"TERM=xterm-256color", "VELNA_TTY_WIDE=0", "PATH=/usr/bin:/bin", "HOME=" + dir.string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_text.push_back(std::string("ASAN_OPTIONS=") + asan);
  }

  // Starts the program with the pty as its controlling terminal (standard output to `log` when
  // given).
  pid_t start(Pty& pty, std::vector<std::string> args, const std::string& log = "") {
    args.insert(args.begin(), program);
    return testing::start_on_terminal(pty, dir.string(), args, env_text, log);
  }

  // The exit status, killing the program when it does not end within `seconds`.
  static int finish(pid_t pid, double seconds = 20) { return testing::finish_within(pid, seconds); }

  // The same screens from the headless display: `keys` with shots, in the folder.
  bool headless(const std::string& keys) {
    velna::testing::write_bytes(dir / "shots.keys", keys);
    const std::string command = "cd '" + dir.string() + "' && '" + program +
                                "' fsm.abl -b40 --display=headless --keys=shots.keys > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // Waits until the program has written something after `from` and then nothing for a while
  // (it waits for a key); what it wrote.
  static std::string settled(Pty& pty, size_t from) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t seen = from;
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      size_t now = pty.size();
      if (now != seen) {
        seen = now;
        quiet_since = std::chrono::steady_clock::now();
      } else if (now > from && std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(700)) {
        break;
      }
    }
    return pty.output(from);
  }

  // Pixels of the canvas that differ from the PNG by more than `tolerance` in a channel.
  static int mismatches(const PictureCanvas& canvas, const RgbImage& png, int tolerance) {
    int bad = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        if (testing::colours_differ(png.pixel(x, y), canvas.at(x, y), tolerance)) ++bad;
    return bad;
  }
};

// Sixel colours are percentages: a level comes back within 3 of what was sent. Kitty images
// carry the bytes themselves.
TEST_F(TerminalPictures, ImagesOnTheTerminalAreTheHeadlessScreens) {
  ASSERT_TRUE(headless("Enter shot:title.png 4 F9 \"fsm.tv\" Enter shot:wave.png Right shot:moved.png . Q\n"));
  const bool convert = velna::testing::have_imagemagick();
  for (bool sixel : {true, false}) {
    SCOPED_TRACE(sixel ? "sixel" : "kitty");
    if (sixel && !convert) {
      std::printf("sixel skipped: no ImageMagick to decode it\n");
      continue;
    }
    Pty pty(80, 31, 8, 16);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    PictureTerminalAnswers answers;
    answers.sixel = sixel;
    answers.kitty = !sixel;
    pid_t pid = start(pty, {"fsm.abl", "-b40"});
    pty.start_reading(answers);
    ASSERT_TRUE(pty.wait_for("__Ok__"));
    ASSERT_TRUE(velna::testing::wait_for_canonical(pty, false));
    PictureCanvas canvas(80, 31, 8, 16);
    struct Step {
      const char* keys;
      const char* shot;
    } steps[] = {{"\r", "title.png"}, {"4", nullptr}, {"\x1b[20~", nullptr}, {"fsm.tv\r", "wave.png"},
                 {"\x1bOC", "moved.png"}};
    size_t key_bytes = 0;
    int key_images = 0, key_cells = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.keys);
      size_t mark = pty.size();
      pty.write_keys(step.keys);
      const std::string out = settled(pty, mark);
      canvas.painted.clear();
      ASSERT_TRUE(canvas.replay(out)) << canvas.error;
      if (step.shot == nullptr) continue;
      RgbImage png;
      ASSERT_TRUE(png.load((dir / step.shot).string()));
      EXPECT_EQ(mismatches(canvas, png, sixel ? 3 : 0), 0) << step.shot;
      key_bytes = out.size();
      key_images = static_cast<int>(canvas.painted.size());
      key_cells = 0;
      for (const auto& r : canvas.painted) key_cells += r[2] / 8 * (r[3] / 16);
    }
    // The cursor move sent only the cells around the old and the new cursor line and the texts.
    EXPECT_LT(key_cells, 80 * 30 / 5);
    std::printf("%s: a cursor move on the wave screen sent %zu bytes in %d images of %d cells in all\n",
                sixel ? "sixel" : "kitty", key_bytes, key_images, key_cells);
    EXPECT_EQ(std::string(pty.output()).find("\xe2\xa0"), std::string::npos);  // no braille anywhere
    pty.write_keys(".Q");
    int status = finish(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// A terminal that answers nothing: braille and text; it is asked only the standard questions,
// which a terminal never shows as text, and with standard output redirected the prompt still
// shows on it.
TEST_F(TerminalPictures, ATerminalThatAnswersNothingGetsBraille) {
  Pty pty(100, 35, 8, 16);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
  const std::string log = (dir / "log").string();
  pid_t pid = start(pty, {"fsm.abl", "-b40"}, log);
  pty.start_reading();
  ASSERT_TRUE(pty.wait_for("__Ok__"));  // on the terminal, though standard output is the log
  ASSERT_TRUE(velna::testing::wait_for_canonical(pty, false));
  size_t mark = pty.size();
  pty.write_keys("\r");
  ASSERT_TRUE(pty.wait_for("TOP MENU", mark));
  pty.write_keys("4");
  const std::string out = settled(pty, mark);
  EXPECT_NE(out.find("FAULT"), std::string::npos);
  EXPECT_NE(out.find("\xe2\xa3\x80"), std::string::npos);  // ⣀, a low level in braille
  for (const char* image : {"\x1bP", "\x1b_", "\x1b]"}) EXPECT_EQ(out.find(image), std::string::npos) << image;
  pty.write_keys(".Q");
  int status = finish(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(velna::testing::read_bytes(log).find("__Ok__"), std::string::npos);
}

// A tmux server of its own on a private socket, with a client attached on a pseudo-terminal that
// plays the outer terminal. Both end with the test, by their process ids when they do not go.
struct Tmux {
  std::string socket;
  pid_t client = -1, server = -1;

  Tmux(const fs::path& dir, const std::string& name) : socket((dir / name).string()) {}
  ~Tmux() {
    run("kill-server");
    for (pid_t pid : {client, server}) {
      if (pid <= 0) continue;
      if (pid == client) kill(pid, SIGTERM);
      for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) {
        if (pid == client && waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (kill(pid, 0) == 0) kill(pid, SIGKILL);
      if (pid == client) waitpid(pid, nullptr, 0);
    }
  }
  std::string run(const std::string& args, int* status = nullptr) const {
    const std::string command = "TMUX= tmux -S '" + socket + "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    if (!p) return out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int s = pclose(p);
    if (status) *status = s;
    return out;
  }
  // Polls the pane until `pattern` matches its text (with colours when `escapes`); the text.
  std::string wait_for_pane(const std::string& pattern, bool escapes = false, int seconds = 20) const {
    std::regex re(pattern);
    std::string text;
    for (int i = 0; i < seconds * 20; ++i) {
      text = run(std::string("capture-pane -p") + (escapes ? " -e" : "") + " -t velna");
      if (std::regex_search(text, re)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
  }
};

bool have_tmux() { return std::system("tmux -V > /dev/null 2>&1") == 0; }

// Relative luminance of a 256-colour number.
double luminance256(int n) { return relative_luminance(shown_rgb(ColourDepth::k256, {n, false})); }

// The 256-colour numbers set by SGR sequences for the first character of row `row` (1-based) of
// a pane captured with its escapes.
bool colours_at(const std::string& pane, int row, int& fg, int& bg) {
  size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r) {
    at = pane.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return false;
  while (at + 1 < pane.size() && pane[at] == '\x1b' && pane[at + 1] == '[') at = pane.find('m', at) + 1;
  fg = bg = -1;
  for (size_t i = 0; i < at; ++i) {
    if (pane[i] != '\x1b' || i + 1 >= at || pane[i + 1] != '[') continue;
    const size_t end = pane.find('m', i);
    if (end == std::string::npos || end > at) break;
    std::vector<int> p;
    std::stringstream params(pane.substr(i + 2, end - i - 2));
    for (std::string item; std::getline(params, item, ';');) p.push_back(item.empty() ? 0 : std::stoi(item));
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k] == 0) fg = bg = -1;
      else if (p[k] == 39) fg = -1;
      else if (p[k] == 49) bg = -1;
      else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (p[k] == 38 ? fg : bg) = p[k + 2];
        k += 2;
      }
    }
    i = end;
  }
  return pane.compare(at, 2, "16") == 0;
}

// In tmux the outer terminal shows iTerm2 images (LC_TERMINAL says so, as iTerm2 sets it); the
// picture goes to it only where tmux's allow-passthrough lets it, else the pane shows braille,
// and the wave screen there at 100x40 keeps each row number readable beside the name frame.
TEST_F(TerminalPictures, InTmuxPicturesOnlyThroughPassthrough) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  for (bool passthrough : {false, true}) {
    SCOPED_TRACE(passthrough ? "passthrough on" : "passthrough off");
    Tmux tmux(dir, passthrough ? "tmux-on.sock" : "tmux-off.sock");
    std::string env;
    for (const std::string& e : env_text)
      if (e.rfind("TERM=", 0) != 0) env += " -e '" + e + "'";
    env += " -e LC_TERMINAL=iTerm2";
    // The server first, detached; the client's size (100x40 and the status line, cells of 8x16
    // pixels) then resizes the pane, which gives it the client's cell size.
    int status = 0;
    tmux.run("-f /dev/null new-session -d -s velna -x 80 -y 24" + env + " 'cd " + dir.string() + " && " + program +
                 " fsm.abl -b40 --display=tty; sleep 30'",
             &status);
    if (status != 0) GTEST_SKIP() << "tmux cannot start a server here";
    tmux.server = std::atoi(tmux.run("display-message -p '#{pid}'").c_str());
    tmux.run(std::string("set-option -g allow-passthrough ") + (passthrough ? "on" : "off"));
    tmux.run("set-option -g default-terminal tmux-256color");
    Pty outer(100, 41, 8, 16);
    if (!outer.ok()) GTEST_SKIP() << "no pseudo-terminals";
    outer.start_reading();
    tmux.client = testing::start_on_terminal(outer, dir.string(),
                                             {"/usr/bin/tmux", "-S", tmux.socket, "attach", "-t", "velna"},
                                             {"TERM=xterm-256color", "PATH=/usr/bin:/bin"});
    ASSERT_NE(tmux.wait_for_pane("__Ok__").find("__Ok__"), std::string::npos);
    // The client has resized the pane: 100x40.
    for (int i = 0; i < 100 && tmux.run("display-message -p -t velna '#{pane_width}x#{pane_height}'") != "100x40\n"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tmux.run("send-keys -t velna Enter");
    if (passthrough) {
      // tmux passes the image on to the outer terminal; the pane shows no braille.
      EXPECT_TRUE(outer.wait_for("\x1b]1337;File=inline=1;width=80;height=", 0, 10)) << "no image passed through";
      EXPECT_EQ(tmux.run("capture-pane -p -t velna").find("\xe2\xa0"), std::string::npos);
    } else {
      const std::string title = tmux.wait_for_pane("TOP MENU");
      EXPECT_NE(title.find("TOP MENU"), std::string::npos);
      tmux.run("send-keys -t velna 4");
      tmux.wait_for_pane("FAULT");
      tmux.run("send-keys -t velna F9");
      tmux.wait_for_pane("file name");
      tmux.run("send-keys -t velna fsm.tv Enter");
      tmux.wait_for_pane("rst[^\n]*\xe2\xa1\x96", false, 60);  // simulated: rst rises (⡖)
      // To row 16: its number has two digits, where the frame's left edge runs.
      tmux.run("send-keys -t velna -N 30 Up");
      tmux.run("send-keys -t velna -N 15 Down");
      const std::string plain = tmux.wait_for_pane("\n16\xe2\xa3\x89", false, 60);  // 16⣉: the number, then the frame
      EXPECT_TRUE(std::regex_search(plain, std::regex("\n16\xe2\xa3\x89"))) << plain;
      EXPECT_TRUE(std::regex_search(plain, std::regex("\n 6      done\xe2"))) << plain;  // row 6, the frame gone
      EXPECT_NE(plain.find("\xe2\xa3\x80"), std::string::npos);  // braille waveforms
      EXPECT_EQ(outer.output().find("\x1b]1337"), std::string::npos);
      // The digits read against the frame's colour.
      int fg = -1, bg = -1;
      ASSERT_TRUE(colours_at(tmux.wait_for_pane("16", true), 16, fg, bg));
      ASSERT_TRUE(fg >= 16 && bg >= 16) << fg << " on " << bg;
      const double f = luminance256(fg), b = luminance256(bg);
      EXPECT_GT(contrast_ratio(f, b), 3.0) << fg << " on " << bg;
    }
    tmux.run("send-keys -t velna . Q");
  }
}

}  // namespace
}  // namespace velna
