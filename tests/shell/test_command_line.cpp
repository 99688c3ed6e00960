// The command line: the banner, capacity options and this port's "--" options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/encoding.h"
#include "shell/shell.h"

#include "../support/files.h"
#include "../support/shell_command.h"
#include "../support/temp_folder.h"

namespace velna {
namespace {

struct CommandLine : ::testing::Test {
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  void SetUp() override {
    core.console = &out;
    core.keyboard = &keys;
  }
  Capacities parse(std::vector<std::string> args) {
    parse_command_line(core, args);
    return core.cap;
  }
};

TEST_F(CommandLine, NoArgumentsPrintsTheBannerAndTheStoreSize) {
  EXPECT_THROW(parse_command_line(core, {}), FatalStop);
  std::string text = sjis_to_utf8(out.text);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 19u + 2 + 1);
  EXPECT_EQ(text.substr(text.size() - 28), "\n\nXMS size   65535/65535 KB\n");
  EXPECT_NE(text.find(";        VELNA ver 1.4                                ;\n"), std::string::npos);
  // Every banner line is 55 bytes wide in Shift-JIS.
  size_t start = 0;
  for (int i = 0; i < 19; ++i) {
    size_t end = out.text.find('\n', start);
    EXPECT_EQ(end - start, 55u) << "line " << i + 1;
    start = end + 1;
  }
}

TEST_F(CommandLine, NoDriverMessage) {
  Core none(0);
  none.console = &out;
  none.keyboard = &keys;
  EXPECT_THROW(parse_command_line(none, {}), FatalStop);
  EXPECT_NE(out.text.find(utf8_to_sjis("XMSがないときはこのﾌﾟﾛｸﾞﾗﾑは使えません。\n")), std::string::npos);
}

TEST_F(CommandLine, CapacityOptions) {
  struct Case {
    std::vector<std::string> args;
    uint16_t in, uo, so, kb;
  } cases[] = {
      {{"-i50"}, 100, 100, 100, 40},  // the first argument is never an option
      {{"a.abl", "-i200", "-b80"}, 200, 100, 100, 80},
      {{"a.abl", "-i0", "-o", "-b0"}, 0, 0, 100, 0},
      {{"a.abl", "-ix", "-item", "-s 7"}, 0, 100, 7, 40},
      {{"a.abl", "-i5", "-i6"}, 6, 100, 100, 40},  // the last occurrence wins
      {{"a.abl", "-i65535", "-b65535", "-s -0"}, 65535, 100, 0, 65535},
      {{"a.abl", "b.abl", "-x9"}, 100, 100, 100, 40},
  };
  for (const Case& c : cases) {
    Capacities cap = parse(c.args);
    EXPECT_EQ(cap.SGIN, c.in) << c.args.back();
    EXPECT_EQ(cap.SGUO, c.uo) << c.args.back();
    EXPECT_EQ(cap.SGSO, c.so) << c.args.back();
    EXPECT_EQ(cap.bitmap_kb, c.kb) << c.args.back();
  }
}

TEST_F(CommandLine, ValuesA16BitCapacityCannotHoldAreRefused) {
  for (const char* arg : {"-i70000", "-s-1", "-o99999999999999999999", "-b65536", "-i -3"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(parse({"a.abl", "-i5", arg}), FatalStop) << arg;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("zuvurud: capacity out of range: ") + arg + " (0 to 65535)\n");
  }
}

TEST(SplitArguments, PortOptionsLeaveTheOriginalArgumentsAlone) {
  const char* argv[] = {"zuvurud", "cpu.abl", "--display=headless", "-i200", "--check", "--sim=x.tv"};
  SplitArguments s = split_arguments(6, argv);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.args, (std::vector<std::string>{"cpu.abl", "-i200"}));
  EXPECT_EQ(s.options.display, "headless");
  EXPECT_TRUE(s.options.check);
  EXPECT_EQ(s.options.sim, "x.tv");
  EXPECT_TRUE(s.options.batch());
  const char* bad[] = {"zuvurud", "a.abl", "--frobnicate"};
  EXPECT_NE(split_arguments(3, bad).error, "");
  const char* empty[] = {"zuvurud", "a.abl", "--sim="};
  EXPECT_NE(split_arguments(3, empty).error, "");
  const char* display[] = {"zuvurud", "a.abl", "--display=vga"};
  EXPECT_NE(split_arguments(3, display).error, "");
}

}  // namespace
}  // namespace velna

namespace velna {
namespace {

// A lone -h or -? shows the help instead of compiling a design of that name, unless such a file
// exists.
TEST(Help, ALoneDashHOrQuestionMarkShowsTheHelpUnlessItNamesAFile) {
  namespace fs = std::filesystem;
  const testing::TempFolder folder("help");
  const fs::path& dir = folder.path;
  std::string program = std::string(VELNA_BINARY_DIR) + "/zuvurud";
  auto run = [&](const std::string& args) {
    const int code = testing::shell_in(dir, "'" + program + "' " + args, "out.txt");
    return std::pair{code, testing::read_bytes(dir / "out.txt")};
  };
  for (const char* arg : {"-h", "'-?'", "--help"}) {
    auto [code, text] = run(arg);
    EXPECT_EQ(code, 0) << arg;
    for (const char* part : {"top menu keys", "C colour palette", "VELNA_TTY_WIDE", "VELNA_FONT", "\"__Ok__\" is read"})
      EXPECT_NE(text.find(part), std::string::npos) << arg << ": " << part;
  }
  EXPECT_FALSE(fs::exists(dir / "-h.fz"));
  for (const char* f : {"counter.abl", "std.lib"}) fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
  fs::copy_file(dir / "counter.abl", dir / "-h");
  auto [code, text] = run("-h --display=headless");
  EXPECT_EQ(code, 0);
  EXPECT_NE(text.find("__Ok__"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "-h.fz"));
}

}  // namespace
}  // namespace velna

namespace velna {
namespace {

// The whole program on command lines a new user types: each gives its one message (or the help,
// the version) and its exit code, and none of the failing or asking ones compiles anything.
TEST(CommandLineCases, EachGivesItsMessageAndExitCode) {
  namespace fs = std::filesystem;
  const testing::TempFolder folder("cases");
  const fs::path& dir = folder.path;
  for (const char* f : {"fsm.abl", "std.lib"}) fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
  const std::string program = std::string(VELNA_BINARY_DIR) + "/zuvurud";
  struct Case {
    const char* args;
    int code;
    const char* err;  // the whole standard error
    const char* out;  // a part of standard output
  } cases[] = {
      {"--sim", 1, "zuvurud: --sim needs a value: --sim=FILE\n", ""},
      {"fsm.abl --sim", 1, "zuvurud: --sim needs a value: --sim=FILE\n", ""},
      {"fsm.abl --sim=", 1, "zuvurud: --sim needs a value: --sim=FILE\n", ""},
      {"fsm.abl --out", 1, "zuvurud: --out needs a value: --out=FILE\n", ""},
      {"fsm.abl --fault", 1, "zuvurud: --fault needs a value: --fault=NAME@VECTOR[,...]\n", ""},
      {"fsm.abl --display", 1, "zuvurud: --display needs a value: --display=sdl|tty|headless\n", ""},
      {"fsm.abl --block", 1, "zuvurud: --block needs a value: --block=K\n", ""},
      {"fsm.abl --check=yes", 1, "zuvurud: --check takes no value\n", ""},
      {"fsm.abl --simulate=x", 1, "zuvurud: unknown option --simulate=x (see zuvurud --help)\n", ""},
      {"fsm.abl --help", 0, "", "top menu keys"},
      {"fsm.abl -i200 --sim=fsm.tv --version", 0, "", "VELNA ver 1.4 (zuvurud)\n"},
      {"--sim --help", 0, "", "batch runs"},
      {"", 1, "zuvurud --help lists the options of this port\n", "ZUVURUD @resfile"},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "fsm.fz");
    EXPECT_EQ(testing::shell_in(dir, "'" + program + "' " + c.args + " 2> err.txt", "out.txt"), c.code) << c.args;
    EXPECT_EQ(testing::read_bytes(dir / "err.txt"), c.err) << c.args;
    EXPECT_NE(testing::read_bytes(dir / "out.txt").find(c.out), std::string::npos) << c.args;
    EXPECT_FALSE(fs::exists(dir / "fsm.fz")) << c.args;
  }
}

}  // namespace
}  // namespace velna

namespace velna {
namespace {

// DISPLAY set with no window system behind it. Chosen by itself, the window gives way (here, with
// no terminal, to headless) with one line on standard error; named with --display=sdl, the run
// ends with one line that names DISPLAY's value and points to the terminal, exit code 1, without
// a key wait. Either way nothing that SDL or the libraries under it print reaches the user.
TEST(DisplayFallback, OneLineSaysWhatBecameOfTheWindow) {
  namespace fs = std::filesystem;
  const testing::TempFolder folder("window");
  const fs::path& dir = folder.path;
  for (const char* f : {"fsm.abl", "std.lib"}) fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
  const std::string program = std::string(VELNA_BINARY_DIR) + "/zuvurud";
  const std::string env = "env -u WAYLAND_DISPLAY -u VELNA_DISPLAY -u SDL_VIDEODRIVER -u VELNA_KEYS -u VELNA_DEBUG "
                          "DISPLAY=:987 LSAN_OPTIONS=suppressions=" VELNA_SOURCE_DIR "/tests/support/lsan-window.supp:print_suppressions=0 ";
  struct Case {
    const char* option;
    int code;
    const char* tail;  // how the one line ends
  } cases[] = {{"", 0, "; no terminal either, going on headless\n"}, {"--display=sdl", 1, "; try --display=tty\n"}};
  for (const Case& c : cases) {
    EXPECT_EQ(testing::shell_in(dir, env + "'" + program + "' fsm.abl " + c.option + " 2> err.txt", "out.txt"), c.code)
        << c.option;
    const std::string err = testing::read_bytes(dir / "err.txt"), out = testing::read_bytes(dir / "out.txt");
    EXPECT_EQ(err.rfind("zuvurud: no window on DISPLAY=:987 (", 0), 0u) << err;
    ASSERT_GT(err.size(), std::strlen(c.tail));
    EXPECT_EQ(err.substr(err.size() - std::strlen(c.tail)), c.tail) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_GE(out.size(), 7u) << c.option;
    EXPECT_EQ(out.substr(out.size() - 7), "__Ok__\n") << c.option;  // no "Graphics error", no "PUSH any key"
  }
}

}  // namespace
}  // namespace velna
