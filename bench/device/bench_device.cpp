// The device step on the largest design a GAL22V10 takes: ten outputs with every product term
// their macrocells have (8, 10, ..., 16, 120 in all), five registered and five combinational,
// half of them inverted, every term reading up to all eleven inputs and ten feedbacks. Times,
// each the best of many runs: the compile of the design (what the user waits for already), the
// read of the compiled tables for the fitter, the fit, the JEDEC writer, and fit + write as one;
// then the ratio of the device step to the compile.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "compiler/compiler.h"
#include "device/fit.h"
#include "device/jedec.h"

using namespace velna;
using Clock = std::chrono::steady_clock;

namespace {

std::string largest_design(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> inputs, outputs;
  std::string text = "module largest\n\nclk pin 1 ;\n";
  for (int i = 0; i < 11; ++i) {
    inputs.push_back("i" + std::to_string(i));
    text += inputs.back() + " pin " + std::to_string(i < 10 ? i + 2 : 13) + " ;\n";
  }
  for (int o = 0; o < 10; ++o) {
    outputs.push_back("o" + std::to_string(o));
    text += outputs.back() + " pin " + std::to_string(23 - o) + " ;\n";
  }
  text += "\nequations\n";
  for (int o = 0; o < 10; ++o) {
    const bool registered = o % 2 == 0;
    const bool inverted = o % 4 >= 2;
    text += std::string(inverted ? "!" : "") + outputs[o] + (registered ? " := " : " = ");
    for (int k = 0; k < device::kGal22v10Terms[o]; ++k) {  // every term of pin 23 - o
      if (k) text += "\n    # ";
      std::string term = "!i0";  // the synchronous reset
      for (int i = 1; i < 11; ++i)
        if (rng() % 3) term += std::string(" & ") + (rng() % 2 ? "!" : "") + inputs[i];
      // Registered terms read the registers; combinational ones the registers and the
      // combinational outputs before them.
      for (int f = 0; f < 10; ++f) {
        if (f == o || rng() % 3 != 0) continue;
        if (f % 2 == 1 && (registered || f > o)) continue;
        term += std::string(" & ") + (rng() % 2 ? "!" : "") + outputs[f];
      }
      text += term;
    }
    text += " ;\n";
  }
  return text + "\nend\n";
}

template <class F>
double best_ms(int runs, F f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 && std::string(argv[1]) == "--quick" ? 20 : 200;
  std::string tmpl = (std::filesystem::temp_directory_path() / "velna-device-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("largest.abl") << largest_design(21);

  Core core(65535);
  NullConsole quiet;
  NoKeyboard keys;
  core.console = &quiet;
  core.keyboard = &keys;
  Design design;
  auto compile = [&] {
    free_all_tables(core);
    core.cap = Capacities{};
    size_and_allocate(core);
    design = Design{};
    compile_until_complete(core, design, {"largest.abl"});
  };
  size_and_allocate(core);
  compile();
  const double compile_ms = best_ms(std::max(5, runs / 10), compile);

  device::FitDesign fd;
  const double read_ms = best_ms(runs, [&] { fd = device::read_fit_design(core, design); });
  device::Fit fit;
  std::vector<std::string> problems;
  bool fitted = false;
  const double fit_ms = best_ms(runs, [&] { fitted = device::fit_design(fd, device::Part::gal22v10, false, fit, problems); });
  if (!fitted) {
    std::fprintf(stderr, "the design does not fit: %s\n", problems.empty() ? "" : problems[0].c_str());
    return 1;
  }
  std::string jed;
  const double write_ms = best_ms(runs, [&] { jed = device::write_jedec(fit.map, device::jedec_text(fd, fit)); });
  const double step_ms = best_ms(runs, [&] {
    device::FitDesign d = device::read_fit_design(core, design);
    device::Fit f;
    std::vector<std::string> p;
    device::fit_design(d, device::Part::gal22v10, false, f, p);
    jed = device::write_jedec(f.map, device::jedec_text(d, f));
  });
  size_t terms = 0;
  for (const auto& s : fd.signals) terms += s.terms.size();
  std::printf("largest GAL22V10 design: %zu signals, %zu product terms, JEDEC file %zu bytes\n", fd.signals.size(),
              terms, jed.size());
  std::printf("%-34s %10s %10s\n", "step", "ms", "/ compile");
  auto row = [&](const char* what, double ms) { std::printf("%-34s %10.4f %10.4f\n", what, ms, ms / compile_ms); };
  row("compile (writes .fz .ls .pin .txt)", compile_ms);
  row("read the compiled tables", read_ms);
  row("fit", fit_ms);
  row("write the JEDEC file (in memory)", write_ms);
  row("device step: read + fit + write", step_ms);
  row("compile + device step", compile_ms + step_ms);
  free_all_tables(core);
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);
  return 0;
}
