// Drawing cost of one full screen: 30 rows of 80 columns of mixed one- and two-byte text and a
// wave screen's worth of lines into the virtual screen; then composing the picture a backend
// shows. Prints microseconds per screen for each.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/encoding.h"
#include "platform/screen.h"

using namespace velna;

namespace {

void draw_screen(VirtualScreen& screen, ScreenConsole& console, int pass) {
  console.clear();
  screen.clear_device();
  const std::string& japanese = SJ("● 波形表示 ｶ-ｿﾙ ┃");  // 18 columns
  for (int row = 1; row <= kTextRows; ++row) {
    console.gotoxy(1, row);
    console.set_color((row + pass) & 15);
    console.printf("%2d %10s ", row, "signal");
    console.write(japanese);
    console.printf("%-40s", "[F 1] CLOCK LINE  [F 2] ALL HIGH    ");
    console.write("0101xc0101");
  }
  // 25 waveform rows of 50 cells, each cell a few lines, plus the cursor.
  for (int i = 0; i < 25; ++i) {
    int y = 16 + 16 * i;
    screen.set_draw_color(2 + (i & 7));
    for (int j = 0; j < 50; ++j) {
      int x = 100 + 10 * j;
      int level = ((i + j + pass) & 1) ? y - 10 : y;
      screen.line(x, level, x + 10, level);
      screen.line(x, y, x, y - 10);
    }
  }
  screen.set_draw_color(13);
  screen.line(300, 0, 300, 400);
}

}  // namespace

int main() {
  std::string error;
  if (!load_font(error)) {
    std::fprintf(stderr, "bench_screen: %s\n", error.c_str());
    return 1;
  }
  VirtualScreen screen;
  ScreenConsole console(screen);
  std::vector<uint32_t> rgb;
  draw_screen(screen, console, 0);
  screen.compose(rgb);  // warm the glyph cache
  constexpr int kPasses = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int p = 0; p < kPasses; ++p) draw_screen(screen, console, p);
  auto t1 = std::chrono::steady_clock::now();
  constexpr int kComposes = 500;
  for (int p = 0; p < kComposes; ++p) screen.compose(rgb);
  auto t2 = std::chrono::steady_clock::now();
  double draw_us = std::chrono::duration<double, std::micro>(t1 - t0).count() / kPasses;
  double compose_us = std::chrono::duration<double, std::micro>(t2 - t1).count() / kComposes;
  std::printf("draw full screen (2400 text cells, 2500 lines): %8.1f us\n", draw_us);
  std::printf("compose 640x480 picture with text over pixels:  %8.1f us\n", compose_us);
  return rgb.empty() ? 1 : 0;
}
