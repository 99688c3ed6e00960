// Palette colours to terminal colours: sRGB to CIE Lab (D65), CIEDE2000 between them, and the
// nearest terminal colour for backgrounds, for text and dots, and for text and dots that must
// stay apart from their background.
#include "platform/terminal_colours.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velna {
namespace {

// The 16 colours xterm shows for the ANSI colour numbers.
constexpr uint32_t kAnsi16[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                                  0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Colour n (16..255) of the 256-colour palette: the 6x6x6 cube, then 24 greys.
uint32_t palette256(int n) {
  if (n >= 232) {
    uint32_t v = static_cast<uint32_t>(8 + 10 * (n - 232));
    return v << 16 | v << 8 | v;
  }
  static constexpr uint32_t level[6] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return level[n / 36] << 16 | level[n / 6 % 6] << 8 | level[n % 6];
}

// An sRGB level (0..255) as linear light, 0 to 1.
double linear(uint32_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Lab to_lab(uint32_t rgb) {
  const double r = linear(rgb >> 16 & 0xFF), g = linear(rgb >> 8 & 0xFF), b = linear(rgb & 0xFF);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

double ciede2000(const Lab& p, const Lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double c_mean7 = std::pow((c1 + c2) / 2.0, 7.0);
  const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7.0))));
  const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    if (a == 0.0 && b == 0.0) return 0.0;
    double h = degrees(std::atan2(b, a));
    return h < 0.0 ? h + 360.0 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = cp2 - cp1;
  double dh = 0.0;
  if (cp1 * cp2 != 0.0) {
    dh = h2 - h1;
    if (dh > 180.0) dh -= 360.0;
    else if (dh < -180.0) dh += 360.0;
  }
  const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2.0));
  const double l_mean = (p.l + q.l) / 2.0, cp_mean = (cp1 + cp2) / 2.0;
  double h_mean = h1 + h2;
  if (cp1 * cp2 != 0.0) {
    if (std::fabs(h1 - h2) <= 180.0) h_mean = (h1 + h2) / 2.0;
    else h_mean = h1 + h2 < 360.0 ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2 - 360.0) / 2.0;
  }
  const double t = 1.0 - 0.17 * std::cos(radians(h_mean - 30.0)) + 0.24 * std::cos(radians(2.0 * h_mean)) +
                   0.32 * std::cos(radians(3.0 * h_mean + 6.0)) - 0.20 * std::cos(radians(4.0 * h_mean - 63.0));
  const double d_theta = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
  const double cp_mean7 = std::pow(cp_mean, 7.0);
  const double rc = 2.0 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7.0)));
  const double sl = 1.0 + 0.015 * (l_mean - 50.0) * (l_mean - 50.0) / std::sqrt(20.0 + (l_mean - 50.0) * (l_mean - 50.0));
  const double sc = 1.0 + 0.045 * cp_mean, sh = 1.0 + 0.015 * cp_mean * t;
  const double rt = -std::sin(radians(2.0 * d_theta)) * rc;
  const double x = dl / sl, y = dc / sc, z = dH / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

namespace {

uint32_t half(uint32_t rgb) { return (rgb >> 1) & 0x7F7F7F; }

// The colours a terminal offers at a depth below direct colour, with their Lab values.
struct Candidates {
  int count = 0;
  TermColour colour[512];
  Lab lab[512];
  uint32_t rgb[512];
};

// The terminal's colours at `depth`, with the faint ones at 8 and 16 colours when `with_faint`.
const Candidates& candidates(ColourDepth depth, bool with_faint) {
  auto build = [](ColourDepth d, bool faint) {
    Candidates c;
    auto add = [&](TermColour t, uint32_t rgb) {
      c.colour[c.count] = t;
      c.rgb[c.count] = rgb;
      c.lab[c.count] = to_lab(rgb);
      ++c.count;
    };
    if (d == ColourDepth::k256) {
      // 16..255 only: terminals give colours 0..15 their own themes.
      for (int n = 16; n < 256; ++n) add({n, false}, palette256(n));
    } else {
      const int n_max = d == ColourDepth::k16 ? 16 : 8;
      for (int n = 0; n < n_max; ++n) add({n, false}, kAnsi16[n]);
      if (faint)
        for (int n = 1; n < n_max; ++n) add({n, true}, half(kAnsi16[n]));
    }
    return c;
  };
  static const Candidates sets[5] = {build(ColourDepth::k8, false), build(ColourDepth::k8, true),
                                     build(ColourDepth::k16, false), build(ColourDepth::k16, true),
                                     build(ColourDepth::k256, false)};
  if (depth == ColourDepth::k256) return sets[4];
  return sets[(depth == ColourDepth::k16 ? 2 : 0) + (with_faint ? 1 : 0)];
}

}  // namespace

double colour_difference(uint32_t a, uint32_t b) { return ciede2000(to_lab(a), to_lab(b)); }

double colour_lightness(uint32_t rgb) { return to_lab(rgb).l; }

double relative_luminance(uint32_t rgb) {
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

double contrast_ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

uint32_t shown_rgb(ColourDepth depth, TermColour c) {
  uint32_t rgb = depth == ColourDepth::kDirect ? static_cast<uint32_t>(c.number)
                 : c.number >= 16                ? palette256(c.number)
                                                 : kAnsi16[c.number & 15];
  return c.faint ? half(rgb) : rgb;
}

// The nearest terminal colour to `rgb`; `avoid` >= 0 leaves out that colour number, and then
// colours more than `lighter_by_at_most` lighter than `rgb` count only when nothing else is left.
TermColour TerminalPalette::nearest(uint32_t rgb, bool foreground, int avoid, double lighter_by_at_most) const {
  if (depth_ == ColourDepth::kDirect) return {static_cast<int>(rgb), false};
  const Candidates& c = candidates(depth_, foreground && faint_);
  const Lab want = to_lab(rgb);
  int best = -1, best_lighter = -1;
  double d_best = 0.0, d_lighter = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (c.colour[i].number == avoid) continue;
    const double d = ciede2000(want, c.lab[i]);
    if (avoid >= 0 && c.lab[i].l > want.l + lighter_by_at_most) {
      if (best_lighter < 0 || d < d_lighter) best_lighter = i, d_lighter = d;
      continue;
    }
    if (best < 0 || d < d_best) best = i, d_best = d;
  }
  if (best < 0) best = best_lighter;
  return best < 0 ? TermColour{} : c.colour[best];
}

void TerminalPalette::update(const uint32_t (&rgb)[16]) {
  // Text and dots choose among the background colours, and the faint ones where there are such.
  const bool faint_text = faint_ && (depth_ == ColourDepth::k8 || depth_ == ColourDepth::k16);
  bool changed = false;
  for (int i = 0; i < 16; ++i) {
    if (matched_ && rgb_[i] == rgb[i]) continue;  // only colours that changed are matched again
    rgb_[i] = rgb[i];
    background_[i] = nearest(rgb[i], false, -1, 0.0);
    foreground_[i] = faint_text ? nearest(rgb[i], true, -1, 0.0) : background_[i];
    changed = true;
  }
  matched_ = true;
  if (!changed) return;
  for (auto& row : apart_known_)
    for (bool& known : row) known = false;
}

TermColour TerminalPalette::foreground(int fg, int bg) {
  fg &= 15;
  bg &= 15;
  const TermColour f = foreground_[fg];
  if (f.number != background_[bg].number || rgb_[fg] == rgb_[bg]) return f;
  // The two would look the same: the nearest other colour, not much lighter (a dim line stays dim).
  if (!apart_known_[fg][bg]) {
    apart_[fg][bg] = nearest(rgb_[fg], true, background_[bg].number, 25.0);
    apart_known_[fg][bg] = true;
  }
  return apart_[fg][bg];
}

}  // namespace velna
