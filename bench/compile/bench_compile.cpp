// Compile benchmark: four generated designs, each doubling inputs, outputs and product terms,
// compiled in a private directory. Prints the time of each compile phase (reading passes,
// analysis, nesting and sort, file writers), fuse-map bits per second and the ratio of each
// size's time to the size before.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "generate.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "store/store.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the time at which each phase's first console line appears.
class PhaseConsole : public velna::Console {
 public:
  PhaseConsole() { reset(); }
  void write(std::string_view sjis) override {
    for (size_t i = 0; i < markers_.size(); ++i)
      if (!seen_[i] && sjis.find(markers_[i]) != std::string_view::npos) {
        seen_[i] = true;
        at_[i] = Clock::now();
      }
    if (sjis.find("@@") != std::string_view::npos) restarted = true;
  }
  void reset() {
    seen_.assign(markers_.size(), false);
    at_.assign(markers_.size(), Clock::now());
  }
  Clock::time_point at(size_t i) const { return at_[i]; }
  bool restarted = false;

 private:
  std::vector<std::string> markers_{velna::utf8_to_sjis("● 論理式 解析中"), "output nesting level.",
                                    velna::utf8_to_sjis("● ﾋｭ-ｽﾞﾊﾟﾀ-ﾝ変換中")};
  std::vector<bool> seen_;
  std::vector<Clock::time_point> at_;
};

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  int sizes = argc > 1 ? std::atoi(argv[1]) : 4;
  std::string tmpl = (std::filesystem::temp_directory_path() / "velna-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  std::filesystem::path dir = tmpl;
  std::filesystem::current_path(dir);

  std::printf("%-5s %7s %7s %7s %7s %9s %8s %8s %8s %8s %8s %10s %6s %4s\n", "size", "signals",
              "terms", "fuseKB", "compiles", "bits", "read s", "analyse", "nest+sort", "write s",
              "total s", "Mbit/s", "ratio", "nest");
  double previous = 0;
  for (int k = 0; k < sizes; ++k) {
    const int scale = 1 << k;
    velna::bench::DesignShape shape;
    shape.inputs = 150 * scale;
    shape.sregs = 125 * scale;
    shape.couts = 125 * scale;
    shape.terms_per_output = 10;
    shape.nest_levels = 5;
    const int signals = shape.inputs + shape.sregs + shape.couts;
    const long terms = long{shape.sregs + shape.couts} * shape.terms_per_output;
    const uint64_t bits = uint64_t(terms) * 2 * signals;
    {
      std::ofstream f("bench.abl");
      f << velna::bench::generate_design(shape, 12345u + k);
    }
    PhaseConsole console;
    velna::QueueKeyboard keys;
    velna::Core core(65535);
    core.console = &console;
    core.keyboard = &keys;
    // Capacities chosen so that no restart happens: each count stays below its capacity.
    core.cap.SGIN = static_cast<uint16_t>(shape.inputs + 1);
    core.cap.SGSO = static_cast<uint16_t>(shape.sregs + 1);
    core.cap.SGUO = static_cast<uint16_t>(shape.couts + 1);
    core.cap.bitmap_kb = static_cast<uint16_t>(bits / 8192 + 1);
    velna::Design design;
    int compiles = 0;
    Clock::time_point start, end;
    try {
      velna::size_and_allocate(core);
      do {
        console.reset();
        core.compile_restart = 0;
        start = Clock::now();
        velna::compile_design(core, design, {"bench.abl"});
        end = Clock::now();
        ++compiles;
      } while (core.compile_restart == 1);
    } catch (const velna::FatalStop&) {
      std::printf("size %d: the compile stopped with an error\n", k);
      return 1;
    }
    const double total = seconds(start, end);
    std::printf("%-5d %7d %7ld %7u %7d %9llu %8.3f %8.3f %8.3f %8.3f %8.3f %10.1f %6.2f %4u\n", k,
                signals, terms, core.cap.bitmap_kb, compiles,
                static_cast<unsigned long long>(bits), seconds(start, console.at(0)),
                seconds(console.at(0), console.at(1)), seconds(console.at(1), console.at(2)),
                seconds(console.at(2), end), total, bits / total / 1e6,
                previous > 0 ? total / previous : 0.0, design.max_nest_level);
    previous = total;
    velna::free_all_tables(core);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
