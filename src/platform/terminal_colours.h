// The screen's 16 colours as a terminal can show them: each matched to the nearest of the
// terminal's colours by how different they look (CIEDE2000 on CIE Lab), so a dark background
// stays dark and keeps its hue where the terminal has such a colour. Text and dots that would
// fall onto their background's terminal colour take the nearest other colour that is not much
// lighter than they are, so a dim grid stays dimmer than the waveforms over it.
#pragma once
#include <cstdint>

namespace velna {

enum class ColourDepth { k8, k16, k256, kDirect };

// A colour as the terminal is told it.
struct TermColour {
  int number = 0;      // the colour number (0..255), or 0xRRGGBB with direct colour
  bool faint = false;  // shown with the dim attribute (SGR 2)
  bool operator==(const TermColour&) const = default;
};

struct Lab {
  double l, a, b;  // CIE L*a*b*
};
// The CIEDE2000 colour difference.
double ciede2000(const Lab& p, const Lab& q);
// How different two 0xRRGGBB colours look: CIEDE2000 on their Lab values (sRGB, D65), 0 for the
// same colour, 100 for black against white.
double colour_difference(uint32_t a, uint32_t b);
// The lightness L* of a 0xRRGGBB colour, 0 (black) to 100 (white).
double colour_lightness(uint32_t rgb);
// The relative luminance Y of a 0xRRGGBB colour (sRGB), 0 (black) to 1 (white).
double relative_luminance(uint32_t rgb);
// How well two colours of relative luminance `a` and `b` read against each other: 1 for the
// same brightness, 21 for black on white.
double contrast_ratio(double a, double b);
// The colour a terminal shows for `c` at `depth`: the xterm colours for the 16 and 256 colour
// numbers, a faint colour at half its level.
uint32_t shown_rgb(ColourDepth depth, TermColour c);

class TerminalPalette {
 public:
  // `faint` when the terminal has the dim attribute: at 8 and 16 colours, text and dots may
  // then take faint colours too.
  TerminalPalette(ColourDepth depth, bool faint) : depth_(depth), faint_(faint) {}
  // Matches the screen's colours (0xRRGGBB, by palette index): those that changed since the last call.
  void update(const uint32_t (&rgb)[16]);
  // The background colour for palette colour `bg`.
  TermColour background(int bg) const { return background_[bg & 15]; }
  // The colour for text or dots in palette colour `fg` on palette colour `bg`.
  TermColour foreground(int fg, int bg);

 private:
  TermColour nearest(uint32_t rgb, bool foreground, int avoid, double lighter_by_at_most) const;

  ColourDepth depth_;
  bool faint_;
  bool matched_ = false;
  uint32_t rgb_[16] = {};
  TermColour foreground_[16], background_[16];
  TermColour apart_[16][16];  // fg on bg where the two would be the same colour
  bool apart_known_[16][16] = {};
};

}  // namespace velna
