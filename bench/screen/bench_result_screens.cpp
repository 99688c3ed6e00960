// The result screens at work: for the largest bundled example and two generated designs, the
// time of one F8 (a 400-vector MEM SIM and the full redraw after it), of a full redraw alone and
// of a cursor move, on the wave screen and on the binary screen, with the share of a frame
// (16.7 ms) and the ratio of a cursor move to a full redraw. Inputs are random levels, so every
// line is full of edges.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "generate.h"
#include "platform/screen.h"
#include "screens/result/result_screens.h"
#include "screens/setup/startup_tables.h"
#include "shell/top_menu.h"

using namespace velna;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The same key bytes over and over (an extended key is 0 and its scan code), then ".".
class RepeatKeys : public Keyboard {
 public:
  RepeatKeys(std::vector<int> bytes, int times) : bytes_(std::move(bytes)), left_(times) {}
  int get_key() override {
    if (step_ == 0 && left_-- <= 0) return '.';
    const int key = bytes_[step_];
    step_ = (step_ + 1) % bytes_.size();
    return key;
  }
  bool key_waiting() override { return false; }
  int shift_state() override { return 0; }

 private:
  std::vector<int> bytes_;
  int left_;
  size_t step_ = 0;
};

// Milliseconds per repetition of `keys` on one screen visit.
double per_key_ms(ScreenSession& s, bool wave, std::vector<int> keys, int times) {
  RepeatKeys kb(std::move(keys), times);
  s.core.keyboard = &kb;
  ScreenContext ctx{s.core, s.design, s.marks, s.result, s.tex, s.palette, s.screen, s.console, kb, {}};
  auto t0 = Clock::now();
  if (wave)
    wave_screen(ctx, s.design.ls_file_name);
  else
    binary_screen(ctx);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / times;
}

void bench_design(const std::string& label, const std::string& file, const Capacities& cap) {
  Core core(65535);
  NullConsole quiet;
  NoKeyboard none;
  core.console = &quiet;
  core.keyboard = &none;
  core.cap = cap;
  Design design;
  size_and_allocate(core);
  do {
    core.compile_restart = 0;
    compile_design(core, design, {file});
  } while (core.compile_restart == 1);
  ScreenSession s(core, design);
  s.marks.clear();
  post_compile_init(core, s.marks);
  build_default_probe_table(core, design, s.result);
  set_signal_kinds(core, design);
  set_tex_defaults(s.tex);
  core.console = &s.console;
  core.screen = &s.screen;
  std::mt19937 rng(7);
  for (uint32_t in = 0; in < design.input_count; ++in)
    for (uint32_t v = 0; v < 400; ++v) set_history_byte(core, in, v, static_cast<uint8_t>(rng() % 2));
  refresh_probe_window(core);

  const std::vector<int> f8 = {0, scan::kF1 + 7}, home = {0, scan::kHome};
  const std::vector<int> page = {0, scan::kPageDown, 0, scan::kPageUp};
  const std::vector<int> move = {0, scan::kRight, 0, scan::kLeft};
  std::printf("%s: %u signals (%u in, %u registered, %u combinational), %u terms\n", label.c_str(),
              design.signal_count(), design.input_count, design.sout_count, design.uout_count, design.total_terms);
  for (bool wave : {true, false}) {
    const double run = per_key_ms(s, wave, f8, 100);
    const double full = wave ? per_key_ms(s, true, home, 200) : per_key_ms(s, false, page, 100) / 2;
    const double cursor = per_key_ms(s, wave, move, 2000) / 2;
    std::printf("  %-6s  F8 (MEM SIM + redraw) %7.3f ms = %5.1f%% of a frame   full redraw %7.3f ms   "
                "cursor move %7.4f ms (%.3f of a full redraw)\n",
                wave ? "wave" : "binary", run, run / 16.7 * 100, full, cursor, cursor / full);
  }
  free_all_tables(core);
}

}  // namespace

int main() {
  std::string error;
  if (!load_font(error)) {
    std::fprintf(stderr, "bench_result_screens: %s\n", error.c_str());
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "velna-screens-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const fs::path examples = fs::path(VELNA_SOURCE_DIR) / "examples";
  fs::copy_file(examples / "std.lib", dir / "std.lib");
  // The largest bundled example by signal count.
  std::string largest;
  size_t most = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".abl") continue;
    std::ifstream in(entry.path());
    size_t pins = 0;
    for (std::string line; std::getline(in, line);) pins += line.find(" pin ") != std::string::npos;
    if (pins > most) most = pins, largest = entry.path().filename().string();
  }
  fs::copy_file(examples / largest, dir / largest);
  fs::current_path(dir);
  bench_design("example " + largest, largest, Capacities{});
  {
    std::ofstream("device.abl") << bench::generate_design(16, 16, 16, 8, 3, 1u);
    bench_design("device-sized design", "device.abl", Capacities{});
  }
  {
    std::ofstream("large.abl") << bench::generate_design(99, 99, 99, 6, 4, 2u);
    bench_design("large design", "large.abl", Capacities{});
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
