// The terminal backend on terminals that show images: the protocol choice, the answers taken
// out of the keys, tmux's passthrough wrapping, and on pseudo-terminals that answer as sixel or
// kitty terminals the picture itself, scaled by whole numbers, with only the changed cells sent
// after a change; braille where nothing answers or the picture does not fit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/pty.h"
#include "../support/terminal_images.h"
#include "tty_fixture.h"
#include "platform/display.h"
#include "platform/terminal_graphics.h"

namespace velna {
namespace {

using velna::testing::PictureCanvas;
using velna::testing::PictureTerminalAnswers;
using velna::testing::Pty;

TEST(TerminalGraphics, ChoiceFollowsTheAnswersTheDatabaseAndTmux) {
  using G = Graphics;
  struct Case {
    const char* what;
    const char* forced;
    bool answered, sixel, kitty;
    G database;
    bool tmux, passthrough;
    G graphics;  // the choice
    bool wrapped;
  } cases[] = {
      {"nothing answers", "", false, false, false, G::kSixel, false, false, G::kBraille, false},
      {"device attributes with 4", "", true, true, false, G::kBraille, false, false, G::kSixel, false},
      {"the kitty query answered OK", "", true, false, true, G::kBraille, false, false, G::kKitty, false},
      {"sixel comes before kitty", "", true, true, true, G::kBraille, false, false, G::kSixel, false},
      {"the database", "", true, false, false, G::kIterm, false, false, G::kIterm, false},
      {"an answer without graphics", "", true, false, false, G::kBraille, false, false, G::kBraille, false},
      {"forced", "kitty", false, false, false, G::kBraille, false, false, G::kKitty, false},
      {"forced braille", "braille", true, true, false, G::kBraille, false, false, G::kBraille, false},
      {"an unknown name is not forced", "png", true, false, false, G::kBraille, false, false, G::kBraille, false},
      {"tmux without passthrough", "", true, false, false, G::kSixel, true, false, G::kBraille, false},
      {"tmux without passthrough, forced", "sixel", false, false, false, G::kBraille, true, false, G::kBraille, false},
      {"tmux with passthrough", "", true, false, false, G::kKitty, true, true, G::kKitty, true},
      {"tmux drawing sixel itself", "", true, true, false, G::kBraille, true, false, G::kSixel, false},
  };
  for (const Case& c : cases) {
    GraphicsFacts f;
    f.forced = c.forced;
    f.answered = c.answered;
    f.sixel_attribute = c.sixel;
    f.kitty_ok = c.kitty;
    f.database = c.database;
    f.in_tmux = c.tmux;
    f.tmux_passthrough = c.passthrough;
    GraphicsChoice got = choose_graphics(f);
    EXPECT_EQ(got.graphics, c.graphics) << c.what;
    EXPECT_EQ(got.passthrough, c.wrapped) << c.what;
  }
}

// The database knows terminals by their environment.
TEST(TerminalGraphics, DatabaseKnowsTerminalsByTheirEnvironment) {
  if (!make_picture_painter(Graphics::kSixel, false)) GTEST_SKIP() << "built without libchafa";
  EXPECT_EQ(graphics_from_database({"TERM=xterm-kitty"}), Graphics::kKitty);
  EXPECT_EQ(graphics_from_database({"TERM=foot"}), Graphics::kSixel);
  EXPECT_EQ(graphics_from_database({"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}), Graphics::kIterm);
  EXPECT_EQ(graphics_from_database({"TERM=xterm-256color"}), Graphics::kBraille);
}

// Answers come out of the input wherever they are; keys and incomplete answers stay.
TEST(TerminalGraphics, AnswersAreTakenOutOfTheKeys) {
  std::string in = "a\x1b[1;3Rb\x1b[6;16;8t\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22cQ\x1b[A\x1b[?6";
  TerminalAnswers a;
  take_terminal_answers(in, a);
  EXPECT_EQ(in, "abQ\x1b[A\x1b[?6");
  EXPECT_EQ(a.cursor_column, 3);
  EXPECT_EQ(a.cell_width, 8);
  EXPECT_EQ(a.cell_height, 16);
  EXPECT_TRUE(a.kitty_reply && a.kitty_ok);
  EXPECT_EQ(a.device_attributes, 1);
  EXPECT_EQ(a.attributes, (std::vector<int>{62, 4, 22}));
  in += "c\x1b_Gi=31;ENOENT:no\x1b\\";
  take_terminal_answers(in, a);
  EXPECT_EQ(in, "abQ\x1b[A");
  EXPECT_EQ(a.device_attributes, 2);
  EXPECT_FALSE(a.kitty_ok);
}

TEST(TerminalGraphics, TmuxPassthroughWrapsEachStringAndDoublesItsEscapes) {
  EXPECT_EQ(tmux_passthrough("\x1bPq#0!5~\x1b\\\x1b_Gm=1;AA\x1b\\"),
            "\x1bPtmux;\x1b\x1bPq#0!5~\x1b\x1b\\\x1b\\\x1bPtmux;\x1b\x1b_Gm=1;AA\x1b\x1b\\\x1b\\");
  EXPECT_EQ(tmux_passthrough("\x1b]1337;File=:AA\a"), "\x1bPtmux;\x1b\x1b]1337;File=:AA\a\x1b\\");
}

// Sixel from colour indices: a register for each colour used, a band colour by colour with
// runs, and a pixel outside the palette left undrawn.
TEST(TerminalGraphics, SixelFromColourIndices) {
  std::vector<uint8_t> pixels(8 * 6, 1);
  for (int y = 0; y < 6; ++y) pixels[static_cast<size_t>(y * 8 + 7)] = 2;
  pixels[0] = 255;
  EXPECT_EQ(encode_sixel(pixels.data(), 8, 6, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}),
            "\x1bP0;1;0q\"1;1;8;6#1;2;100;0;0#2;2;0;100;0#1}!6~$#2!7?~-\x1b\\");
  // Two bands; the second has only its first two rows.
  std::vector<uint8_t> tall(1 * 8, 3);
  EXPECT_EQ(encode_sixel(tall.data(), 1, 8, {0, 0, 0, 0x555555}), "\x1bP0;1;0q\"1;1;1;8#3;2;33;33;33#3~-#3B-\x1b\\");
}

// A screen with every colour, text and thin lines.
void draw_test_picture(VirtualScreen& s) {
  for (int i = 0; i < 16; ++i) {
    s.set_fill_color(i);
    s.bar(i * 40, 300, i * 40 + 39, 479);
  }
  ScreenConsole(s).text_at(60, 2, 14, "PICTURE 123");
  s.set_draw_color(13);
  s.line(0, 0, 639, 299);
  s.line(101, 17, 101, 250);
}

// Waits until `end`, the last bytes of an image, has come `count` times after `from`.
bool wait_for_images(Pty& pty, const std::string& end, int count, size_t from) {
  for (int i = 0; i < 500; ++i) {
    if (static_cast<int>(PictureTerminalAnswers::count(pty.output(from), end)) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct TtyPictures : testing::TtyTest {
  void SetUp() override {
    TtyTest::SetUp();
    unsetenv("TMUX");
    unsetenv("VELNA_TTY_GRAPHICS");
    if (!make_picture_painter(Graphics::kSixel, false)) GTEST_SKIP() << "built without libchafa";
  }

  // The canvas matches the picture at `scale` from cell (column0, row0): exactly, or within
  // sixel's colour steps (levels in percent).
  static int mismatches(const PictureCanvas& canvas, const VirtualScreen& screen, int scale, int column0, int row0,
                        int tolerance) {
    std::vector<uint32_t> rgb;
    screen.compose(rgb);
    int bad = 0;
    for (int y = 0; y < kScreenHeight * scale; ++y)
      for (int x = 0; x < kScreenWidth * scale; ++x) {
        const uint32_t want = rgb[static_cast<size_t>(y / scale * kScreenWidth + x / scale)];
        const uint32_t got = canvas.at(column0 * canvas.cell_width + x, row0 * canvas.cell_height + y);
        if (testing::colours_differ(want, got, tolerance)) ++bad;
      }
    return bad;
  }
};

// The picture itself on sixel and kitty terminals, at the largest whole scale that leaves the
// last row free, centred; after a change only the changed cells go out.
TEST_F(TtyPictures, TerminalsThatShowImagesGetThePicture) {
  const bool convert = velna::testing::have_imagemagick();
  struct Case {
    const char* what;
    Graphics graphics;
    int columns, rows, cell_width, cell_height;
    int scale, column0, row0;
    int images;                         // images for the whole picture
    int changed_columns, changed_rows;  // the image after the change, in cells
  } cases[] = {
      {"sixel, 8x16 cells", Graphics::kSixel, 80, 31, 8, 16, 1, 0, 0, 1, 2, 3},
      {"kitty, 8x16 cells", Graphics::kKitty, 80, 31, 8, 16, 1, 0, 0, 1, 2, 1},
      {"kitty, twice the size, centred", Graphics::kKitty, 170, 64, 8, 16, 2, 5, 1, 1, 3, 2},
      {"sixel, 10x20 cells in fewer than 80x30", Graphics::kSixel, 70, 25, 10, 20, 1, 3, 0, 1, 1, 3},
      {"iTerm2, in bands", Graphics::kIterm, 80, 31, 8, 16, 1, 0, 0, 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool sixel = c.graphics == Graphics::kSixel;
    if (c.graphics != Graphics::kKitty && !convert) {
      std::printf("skipped %s: no ImageMagick to decode the images\n", c.what);
      continue;
    }
    if (c.graphics == Graphics::kIterm)
      setenv("VELNA_TTY_GRAPHICS", "iterm", 1);
    else
      unsetenv("VELNA_TTY_GRAPHICS");
    Pty pty(c.columns, c.rows, c.cell_width, c.cell_height);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    PictureTerminalAnswers answers;
    answers.sixel = sixel;
    answers.kitty = c.graphics == Graphics::kKitty;
    pty.start_reading(answers);
    VirtualScreen screen;
    draw_test_picture(screen);
    auto display = make_tty_display(screen, pty.slave_name());
    std::string error;
    ASSERT_TRUE(display->open(error)) << error;
    display->present(true);
    const std::string end = sixel ? "\x1b\\" : c.graphics == Graphics::kKitty ? "\x1b_Gm=0\x1b\\" : "\a";
    ASSERT_TRUE(wait_for_images(pty, end, c.images, 0));
    PictureCanvas canvas(c.columns, c.rows, c.cell_width, c.cell_height);
    std::string out = pty.output();
    ASSERT_TRUE(canvas.replay(out)) << canvas.error;
    EXPECT_EQ(canvas.images, c.images);
    EXPECT_EQ(mismatches(canvas, screen, c.scale, c.column0, c.row0, sixel ? 3 : 0), 0);
    EXPECT_EQ(out.find("\xe2\xa0"), std::string::npos);  // no braille
    // A small change: one image, over its cells only.
    size_t mark = pty.size();
    screen.set_fill_color(12);
    screen.bar(100, 50, 109, 59);
    display->present(true);
    ASSERT_TRUE(wait_for_images(pty, end, 1, mark));
    canvas.painted.clear();
    ASSERT_TRUE(canvas.replay(pty.output(mark))) << canvas.error;
    EXPECT_EQ(mismatches(canvas, screen, c.scale, c.column0, c.row0, sixel ? 3 : 0), 0);
    ASSERT_EQ(canvas.painted.size(), 1u);
    EXPECT_EQ(canvas.painted[0][2], c.changed_columns * c.cell_width);
    EXPECT_EQ(canvas.painted[0][3], c.changed_rows * c.cell_height);
    display->close();
  }
}

// Braille where the terminal answers nothing (and no image or query text is left behind),
// where it answers without graphics, and where the picture would not fit with a row to spare.
TEST_F(TtyPictures, OtherTerminalsGetBraille) {
  struct Case {
    const char* what;
    bool answer, sixel;
    int columns, rows;
  } cases[] = {
      {"a terminal that answers nothing", false, false, 80, 31},
      {"a terminal without graphics", true, false, 80, 31},
      {"a sixel terminal one row too small for the picture", true, true, 80, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(c.columns, c.rows, 8, 16);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals";
    PictureTerminalAnswers answers;
    answers.sixel = c.sixel;
    if (c.answer)
      pty.start_reading(answers);
    else
      pty.start_reading();
    VirtualScreen screen;
    draw_test_picture(screen);
    auto display = make_tty_display(screen, pty.slave_name());
    std::string error;
    ASSERT_TRUE(display->open(error)) << error;
    display->present(true);
    ASSERT_TRUE(pty.wait_for("PICTURE 123", 0, 5));
    const std::string out = pty.output();
    EXPECT_NE(out.find("\xe2\xa0"), std::string::npos);  // braille dots
    for (const char* image : {"\x1bP", "\x1b_Ga=T", "\x1b]"}) EXPECT_EQ(out.find(image), std::string::npos) << image;
    // A terminal that answers nothing is asked nothing it might show as text.
    if (!c.answer) {
      EXPECT_EQ(out.find("\x1b_"), std::string::npos);
    }
    display->close();
  }
}

}  // namespace
}  // namespace velna
