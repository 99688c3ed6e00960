// The state the screens share between visits, and the context every screen runs in. Declared
// here, at the bottom of the screens, because the start-up tables give part of it its start
// values; the result screens include it through screens/result/result_state.h.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "compiler/design.h"
#include "export/tex_settings.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna {

struct ResultState {
  int16_t first_vector = 0;     // vector in the wave screen's first column
  int16_t first_probe_row = 0;  // first probe row the result screens show
  char input_enable = 'A';      // 'B' = INPUT ON
  char mark_display = 'A';      // 'B' = draw mark hits
  int16_t fault_count = 0;      // number shown after FAULT on the wave screen
};

// The palette editor's record of what it has set, and its state kept between visits.
struct PaletteState {
  std::array<std::array<int16_t, 3>, 16> palette_table{};  // red, green, blue per colour
  int16_t colour = 0;   // current colour number 0..15
  int16_t step = 0;     // 0..20
  int16_t red = 0, green = 0, blue = 0;
  int16_t marker = 0;   // 12345 once the editor has been left at least once
};

// The result screen a probe table jump key opens.
enum class ResultScreen { kBinary, kWave };

// Everything a screen reads and writes: the run's records, the picture, the console that
// writes into it and the keyboard. The shell owns the records and builds one context for the
// interactive run.
struct ScreenContext {
  Core& core;
  Design& design;
  MarkTable& marks;
  ResultState& result;
  TexSettings& tex;
  PaletteState& palette;
  VirtualScreen& screen;
  Console& console;
  Keyboard& keyboard;
  // Opens a result screen as the top menu's keys "3" and "4" do (refresh_probe_window first);
  // set by the shell, so the set-up screens need not know the result screens.
  std::function<void(ResultScreen)> open_result;
};

}  // namespace velna
