// The screen's colours on terminals of 256, 16 and 8 colours: the colour difference against
// published reference pairs, the start-up palette's matches, dark backgrounds, and dim colours
// that must stay dimmer than the waveforms over them.
#include <gtest/gtest.h>

#include "platform/screen.h"
#include "platform/terminal_colours.h"

namespace velna {

void PrintTo(const TermColour& c, std::ostream* os) { *os << c.number << (c.faint ? " faint" : ""); }

namespace {

// Pairs from the CIEDE2000 test data of Sharma, Wu and Dalal (2005).
TEST(TerminalColours, DifferenceMatchesTheReferencePairs) {
  struct Case {
    Lab p, q;
    double difference;
  } cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},  // hues on either side of 180 degrees
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
      {{50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ciede2000(c.p, c.q), c.difference, 5e-5) << c.difference;
    EXPECT_NEAR(ciede2000(c.q, c.p), c.difference, 5e-5) << c.difference;
  }
  EXPECT_NEAR(colour_difference(0x000000, 0xFFFFFF), 100.0, 0.1);
  EXPECT_EQ(colour_difference(0x123456, 0x123456), 0.0);
}

uint32_t startup_rgb(int i) {
  const Rgb6 c = kStartupPalette[static_cast<size_t>(i)];
  return uint32_t{level_to_8bit(c.red)} << 16 | uint32_t{level_to_8bit(c.green)} << 8 | level_to_8bit(c.blue);
}

TerminalPalette startup_palette(ColourDepth depth, bool faint) {
  uint32_t rgb[16];
  for (int i = 0; i < 16; ++i) rgb[i] = startup_rgb(i);
  TerminalPalette p(depth, faint);
  p.update(rgb);
  return p;
}

// The start-up palette on a 256-colour terminal: each colour the cube colour or grey that
// looks nearest; the dark green background stays green (22), not grey.
TEST(TerminalColours, StartupPaletteOn256Colours) {
  TerminalPalette p = startup_palette(ColourDepth::k256, true);
  const int expected[16] = {22, 19, 34, 37, 124, 127, 142, 248, 238, 63, 83, 87, 203, 207, 227, 231};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(p.background(i), (TermColour{expected[i], false})) << i;
    EXPECT_EQ(p.foreground(i, i == 0 ? 15 : 0), (TermColour{expected[i], false})) << i;
  }
  // Direct colour is the colour itself.
  TerminalPalette direct = startup_palette(ColourDepth::kDirect, false);
  EXPECT_EQ(direct.background(0), (TermColour{0x003000, false}));
  EXPECT_EQ(direct.foreground(8, 0), (TermColour{0x404040, false}));
}

// The wave screen's colours: grid 8 and the rising edge's 8 under levels in 2 and 10 and edges
// in 15, on background 0. However few colours, the background stays dark, the grid shows
// (not in the background's colour) and is dimmer than every waveform colour.
TEST(TerminalColours, DimColoursStayDimmerThanTheWaveforms) {
  struct Case {
    ColourDepth depth;
    bool faint;
    const char* what;
  } cases[] = {
      {ColourDepth::k8, true, "8 colours"},     {ColourDepth::k8, false, "8 colours, no dim attribute"},
      {ColourDepth::k16, true, "16 colours"},   {ColourDepth::k16, false, "16 colours, no dim attribute"},
      {ColourDepth::k256, true, "256 colours"},
  };
  for (const Case& c : cases) {
    TerminalPalette p = startup_palette(c.depth, c.faint);
    const TermColour background = p.background(0);
    EXPECT_LT(colour_lightness(shown_rgb(c.depth, background)), 40.0) << c.what;
    const TermColour grid = p.foreground(8, 0);
    EXPECT_NE(grid.number, background.number) << c.what;
    if (!c.faint) {
      EXPECT_FALSE(grid.faint) << c.what;
    }
    const double grid_lightness = colour_lightness(shown_rgb(c.depth, grid));
    for (int wave : {2, 10, 15}) {
      const TermColour w = p.foreground(wave, 0);
      EXPECT_NE(w.number, background.number) << c.what << " colour " << wave;
      EXPECT_LT(grid_lightness, colour_lightness(shown_rgb(c.depth, w))) << c.what << " colour " << wave;
    }
  }
}

// Text and dots that would take their background's colour take the nearest other colour that
// is not much lighter; colours that are the same on the screen stay the same.
TEST(TerminalColours, ColoursThatWouldMeetTheirBackgroundStayApart) {
  TerminalPalette p = startup_palette(ColourDepth::k8, false);
  struct Case {
    int fg, bg;
  } cases[] = {{8, 0}, {2, 10}, {10, 2}, {7, 15}, {4, 6}, {1, 9}};
  for (const Case& c : cases) {
    const TermColour f = p.foreground(c.fg, c.bg), b = p.background(c.bg);
    EXPECT_NE(f.number, b.number) << c.fg << " on " << c.bg;
    EXPECT_LE(colour_lightness(shown_rgb(ColourDepth::k8, f)), colour_lightness(startup_rgb(c.fg)) + 25.0)
        << c.fg << " on " << c.bg;
  }
  // The same colour in two palette entries is one colour.
  uint32_t rgb[16];
  for (int i = 0; i < 16; ++i) rgb[i] = startup_rgb(i);
  rgb[5] = rgb[0];
  p.update(rgb);
  EXPECT_EQ(p.foreground(5, 0), p.background(0));
}

}  // namespace
}  // namespace velna
