// Arbitrary bytes as a stimulus file (read quietly and with its messages, at two vector windows,
// then simulated), and as a probe table file and a mark table file: each loaded, shown on its
// screen, saved and loaded again, which must give the same table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "screens/setup/mark_file.h"
#include "screens/setup/probe_table.h"
#include "screens/setup/setup_screens.h"
#include "sim/simulator.h"
#include "sim/stimulus.h"

using namespace velna;

namespace {

struct World {
  Core core{4096};
  NullConsole out;
  NoKeyboard keys;
  Design design;
  MarkTable marks;
  ResultState result;
  TexSettings tex;
  PaletteState palette;
  VirtualScreen screen;
  ScreenConsole console{screen};
  std::string path = "/tmp/fuzz_stimulus_" + std::to_string(getpid()) + ".txt";
  std::string saved = path + ".saved";

  World() {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = 6;
    core.cap.SGSO = 3;
    core.cap.SGUO = 3;
    core.cap.bitmap_kb = 1;
    size_and_allocate(core);
    design.input_count = 4;
    design.sout_count = 2;
    design.uout_count = 2;
    design.term_width = 8;
    const char* names[] = {"A", "B", "clk", "x", "q0", "q1", "y0", "y1"};
    for (int s = 0; s < 8; ++s) write_name(core, s < 4 ? kInputNames : s < 6 ? kSoutNames : kUoutNames, s < 4 ? s : s < 6 ? s - 4 : s - 6, names[s]);
    // q0 := A & !q1; q1 := q0 # y1; y0 = !B & y1; y1 = y0 # clk  (term width 8, two terms each)
    auto fuse = core.xms.block(core.handle(kFuseMap));
    auto set = [&](uint32_t bit) { fuse[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8)); };
    const int kinds[] = {1, 2, 0, 3};
    for (uint32_t o = 0; o < 4; ++o) {
      write_word(core, kOutputKind, o, static_cast<uint16_t>(kinds[o]));
      write_word(core, kTermCount, o, 2);
      write_u32(core, kFirstFuseBit, o, o * 32);
    }
    set(0 + 0), set(0 + 8 + 5), set(32 + 4), set(48 + 7), set(64 + 8 + 1), set(64 + 7), set(96 + 6), set(112 + 2);
  }
};

World& world() {
  static World w;
  return w;
}

// Both screens once over what was loaded (a full redraw of each mode), then save and load
// again: the loaders must give back exactly what they took.
void show_and_round_trip(World& w) {
  QueueKeyboard keys({'/', '.', '.'});
  w.core.console = &w.console;
  ScreenContext ctx{w.core, w.design, w.marks, w.result, w.tex, w.palette, w.screen, w.console, keys, {}};
  mark_table_screen(ctx);
  probe_table_screen(ctx);
  w.core.console = &w.out;

  const uint32_t rows = w.core.cap.SGALL;
  std::vector<std::string> names;
  for (uint32_t r = 0; r < rows; ++r) names.push_back(read_name(w.core, kProbeName, r));
  if (!save_probe_table(w.core, w.design, w.saved) || !load_probe_table(w.core, w.design, w.saved)) __builtin_trap();
  for (uint32_t r = 0; r < rows; ++r)
    if (read_name(w.core, kProbeName, r) != names[r]) __builtin_trap();

  const MarkTable before = w.marks;
  if (!save_mark_table(w.marks, w.saved) || !load_mark_table(w.marks, w.core, w.design, w.saved)) __builtin_trap();
  if (w.marks.mark_name != before.mark_name || w.marks.pass_count != before.pass_count ||
      w.marks.hit_count != before.hit_count || w.marks.reserved != before.reserved)
    __builtin_trap();
  for (int m = 0; m < kMarkRows; ++m)
    for (int k = 1; k < kMarkWords; ++k)
      if (w.marks.mark_row[m][k] != before.mark_row[m][k]) __builtin_trap();
  std::remove(w.saved.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TextFile file;
  file.open_bytes(bytes);
  read_stimulus_vectors(w.core, w.design, file, 0, true);
  file.rewind();
  read_stimulus_vectors(w.core, w.design, file, 3, false);
  w.core.check_on = size % 2;
  Simulator sim(w.core, w.design, w.marks);
  sim.simulate_block(1);

  if (FILE* f = std::fopen(w.path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    load_probe_table(w.core, w.design, w.path);
    load_mark_table(w.marks, w.core, w.design, w.path);
    std::remove(w.path.c_str());
    show_and_round_trip(w);
  }
  return 0;
}
