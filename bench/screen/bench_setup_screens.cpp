// Full redraws of the set-up screens, the layout menu and the help pages with every slot of the
// default capacities named (99 inputs, 99 registered and 99 combinational outputs: more than any
// example fills), and one cursor key of the probe table. Prints each as a share of one 60 Hz
// frame, the budget a key and its redraw must stay well inside.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "help/help.h"
#include "screens/setup/setup_screens.h"

using namespace velna;

namespace {

constexpr double kFrameUs = 1e6 / 60;

struct World {
  Core core{65535};
  NullConsole quiet;
  NoKeyboard no_keys;
  Design design;
  MarkTable marks;
  ResultState result;
  TexSettings tex;
  PaletteState palette;
  VirtualScreen screen;
  ScreenConsole console{screen};

  World() {
    core.console = &quiet;
    core.keyboard = &no_keys;
    size_and_allocate(core);
    core.console = &console;
    design.input_count = design.sout_count = design.uout_count = 99;
    for (uint32_t k = 0; k < 99; ++k) {
      write_name(core, kInputNames, k, "input_" + std::to_string(k));
      write_name(core, kSoutNames, k, "register_" + std::to_string(k));
      write_name(core, kUoutNames, k, "output_" + std::to_string(k));
    }
    for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
      write_name(core, kProbeName, r, "probe_row_" + std::to_string(r));
      write_word(core, kProbeSignal, r, static_cast<uint16_t>(r));
    }
    for (int m = 0; m < kMarkNames; ++m) marks.mark_name[static_cast<size_t>(m)] = "mark_" + std::to_string(m);
    for (auto& row : marks.mark_row) row[kMarkMask] = 0x5A, row[kMarkLevel] = 0x0F;
    set_tex_defaults(tex);
  }
};

// Microseconds per key: `first`, then `keys` repeated `n` times, then `last`, through `run`
// (the keys of `first` and `last` are not counted).
double per_key(World& w, const std::vector<int>& first, const std::vector<int>& keys, int n, int last,
               const std::function<void(ScreenContext&)>& run) {
  QueueKeyboard kb;
  for (int k : first) kb.push(k);
  for (int i = 0; i < n; ++i)
    for (int k : keys) kb.push(k);
  kb.push(last);
  ScreenContext ctx{w.core, w.design, w.marks, w.result, w.tex, w.palette, w.screen, w.console, kb, {}};
  auto t0 = std::chrono::steady_clock::now();
  run(ctx);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / (n * static_cast<double>(keys.size()));
}

void report(const char* what, double us) {
  std::printf("%-48s %8.1f us  %6.3f of a frame (%5.0f per frame)\n", what, us, us / kFrameUs, kFrameUs / us);
}

}  // namespace

int main() {
  std::string error;
  if (!load_font(error)) {
    std::fprintf(stderr, "bench_setup_screens: %s\n", error.c_str());
    return 1;
  }
  World w;
  constexpr int n = 400;
  // An extended key is two bytes: counted per key, not per byte.
  report("probe table, full redraw ('/')", per_key(w, {}, {'/'}, n, '.', probe_table_screen));
  report("probe table, cursor key (down, up)", 2 * per_key(w, {}, {0, scan::kDown, 0, scan::kUp}, n, '.', probe_table_screen));
  report("mark table, full redraw (sign and mark mode)", per_key(w, {}, {'/'}, n, '.', mark_table_screen));
  report("mark table, bit key and its cell ('H', up)", 3 * per_key(w, {'/'}, {'H', 0, scan::kUp}, n, '.', mark_table_screen) / 2);
  report("palette editor, one pass ('<')", per_key(w, {}, {'<'}, n, 'Q', palette_editor));
  report("TeX settings menu, one pass ('9')",
         per_key(w, {}, {'9'}, n, 'x', [&](ScreenContext& c) { tex_settings_menu(w.tex, c.console, c.keyboard); }));
  auto pages = [&](void (*set)(HelpTarget&), int count) {
    QueueKeyboard kb;
    for (int i = 0; i < n * count; ++i) kb.push(' ');
    HelpTarget t{w.screen, w.console, kb};
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) set(t);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / (n * count);
  };
  report("binary screen help, per page", pages(binary_help, 2));
  report("wave screen help, per page", pages(wave_help, 4));
  report("probe table help", pages(probe_help, 1));
  report("mark condition help", pages(mark_condition_help, 1));
  return 0;
}
