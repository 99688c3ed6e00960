// Batch throughput: each generated design is compiled once (capacities given, no restart), then
// a generated stimulus text goes through the whole batch run, with --sim alone and with --sim
// and --out, beside the simulator alone on the same tables. Costs are per vector beyond the
// fixed start (a long run less a one-block run), and each is printed as a ratio to the
// simulator's own time per vector.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "compiler/compiler.h"
#include "generate.h"
#include "shell/batch.h"
#include "sim/simulator.h"
#include "sim/stimulus.h"

using namespace velna;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Shape {
  const char* name;
  int in, so, uo, terms, literals;
  uint64_t vectors;  // vectors of the long run
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The stimulus text: a header naming every input and output, then one line per vector in the
// layout of the block files, with random input levels and random expected outputs.
void write_stimulus(const std::string& path, const Shape& s, uint64_t vectors, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string text = "\ntest_vectors\n\n([";
  for (int i = 0; i < s.in; ++i) text += (i ? ",i" : "i") + std::to_string(i);
  text += "] -> [";
  for (int j = 0; j < s.so; ++j) text += (j ? ",r" : "r") + std::to_string(j);
  for (int u = 0; u < s.uo; ++u) text += ",y" + std::to_string(u);
  text += "])\n\n";
  std::ofstream out(path, std::ios::binary);
  out << text;
  for (uint64_t v = 0; v < vectors; ++v) {
    text = "[";
    uint32_t bits = 0;
    int left = 0;
    auto bit = [&]() {
      if (left == 0) bits = rng(), left = 32;
      --left;
      return (bits >> left) & 1 ? '1' : '0';
    };
    for (int i = 0; i < s.in; ++i) {
      if (i) text += ',';
      text += bit();
    }
    text += "] -> [";
    for (int k = 0; k < s.so + s.uo; ++k) {
      if (k) text += ',';
      text += bit();
    }
    text += "] ; \" " + std::to_string(v) + "\n";
    out << text;
  }
  out << "\nend\n";
}

struct Run {
  Core core{65535};
  NullConsole quiet;
  NoKeyboard keys;
  Design design;

  std::string abl;

  explicit Run(const Shape& s, const std::string& design_file) : abl(design_file) {
    core.console = &quiet;
    core.keyboard = &keys;
    core.cap.SGIN = static_cast<uint16_t>(s.in + 1);
    core.cap.SGSO = static_cast<uint16_t>(s.so + 1);
    core.cap.SGUO = static_cast<uint16_t>(s.uo + 1);
    const uint64_t E = uint64_t(s.in) + s.so + s.uo;
    core.cap.bitmap_kb = static_cast<uint16_t>((uint64_t(s.so) + s.uo) * s.terms * 2 * E / 8192 + 2);
    size_and_allocate(core);
    do {
      core.compile_restart = 0;
      compile_design(core, design, {abl});
    } while (core.compile_restart == 1);
  }

  // Seconds of one batch run.
  double batch(const std::string& sim, const std::string& out) {
    PortOptions o;
    o.sim = sim;
    o.out = out;
    if (!out.empty()) fs::remove(out);  // replacing a large file costs its freeing
    core.stimulus_file_name = abl;      // as the compile leaves it: the start-up pin lines
    auto t0 = Clock::now();
    int code = run_batch(core, design, o);
    double t = seconds_since(t0);
    if (code != 0) {
      std::fprintf(stderr, "bench_batch: batch run failed (%d)\n", code);
      std::exit(1);
    }
    return t;
  }

  // Nanoseconds per vector of the stimulus reader alone: the file into the input rows.
  double reader_ns(const std::string& sim) {
    double best = 1e30;
    uint64_t vectors = 0;
    for (int rep = 0; rep < 3; ++rep) {
      auto t0 = Clock::now();
      StimulusStream stream;
      std::string error;
      if (!stream.open(sim, error)) std::exit(1);
      stream.bind_inputs(core, design);
      vectors = 0;
      while (int n = stream.next_block(core.xms.block(core.handle(kHistory)))) vectors += uint64_t(n);
      best = std::min(best, seconds_since(t0));
    }
    return best * 1e9 / double(vectors);
  }

  // Nanoseconds per vector of the simulator alone on random inputs.
  double simulator_ns(uint64_t vectors) {
    MarkTable marks;
    Simulator sim(core, design, marks);
    sim.recompile();
    std::mt19937 rng(5);
    auto hist = core.xms.block(core.handle(kHistory));
    for (uint32_t s = 0; s < design.input_count; ++s)
      for (int v = 0; v < kBlockVectors; ++v) hist[kHistoryRow * s + v] = static_cast<uint8_t>(rng() & 1);
    const uint64_t blocks = std::max<uint64_t>(1, vectors / kBlockVectors);
    sim.simulate_block(1);
    double best = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
      auto t0 = Clock::now();
      for (uint64_t b = 0; b < blocks; ++b) sim.simulate_block(1);
      best = std::min(best, seconds_since(t0));
    }
    return best * 1e9 / double(blocks * kBlockVectors);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // --quick: the two device-sized designs with shorter runs; --only N: design N alone.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int only = argc > 2 && std::strcmp(argv[1], "--only") == 0 ? std::atoi(argv[2]) : -1;
  const Shape shapes[] = {
      {"8/4/4 7x4", 8, 4, 4, 7, 4, 200000},
      {"32/16/16 8x4", 32, 16, 16, 8, 4, 100000},
      {"200/100/100 16x5", 200, 100, 100, 16, 5, 8000},
      {"1000/1000/1000 10x5", 1000, 1000, 1000, 10, 5, 1600},
  };
  std::string tmpl = (fs::temp_directory_path() / "velna-bench-batch-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const fs::path saved = fs::current_path();
  fs::current_path(dir);

  std::printf("%-20s %8s %9s %9s %9s %9s %9s %8s %8s %8s\n", "design", "vectors", "sim ns/v", "reader", "read ns/v",
              "out ns/v", "whole", "rdr/sim", "out/sim", "run/sim");
  int index = -1;
  for (const Shape& s0 : shapes) {
    Shape s = s0;
    if (++index != only && only >= 0) continue;
    if (quick) {
      if (s.in > 100) continue;
      s.vectors /= 10;
    }
    bench::DesignShape d;
    d.inputs = s.in;
    d.sregs = s.so;
    d.couts = s.uo;
    d.terms_per_output = s.terms;
    d.literals_per_term = s.literals;
    d.nest_levels = 1;
    std::ofstream("bench.abl") << bench::generate_design(d, 11);
    write_stimulus("long.tv", s, s.vectors, 3);
    write_stimulus("short.tv", s, kBlockVectors, 3);
    Run run(s, "bench.abl");

    const double sim_ns = run.simulator_ns(s.vectors);
    const double stream_ns = run.reader_ns("long.tv");
    // Each run once untimed first: the run after a long one pays for the memory it left.
    auto best = [&](const char* sim, const char* out) {
      run.batch(sim, out);
      double t = 1e30;
      for (int rep = 0; rep < 3; ++rep) t = std::min(t, run.batch(sim, out));
      return t;
    };
    const double sim_short = best("short.tv", ""), sim_long = best("long.tv", "");
    const double out_short = best("short.tv", "short.blk"), out_long = best("long.tv", "long.blk");
    if (std::getenv("BENCH_RAW")) std::fprintf(stderr, "%g %g %g %g\n", sim_short, sim_long, out_short, out_long);
    const double extra = double(s.vectors - kBlockVectors);
    const double batch_sim_ns = (sim_long - sim_short) * 1e9 / extra;  // read, store and simulate
    const double batch_out_ns = (out_long - out_short) * 1e9 / extra;  // and write --out
    const double read_ns = batch_sim_ns - sim_ns;
    const double write_ns = batch_out_ns - batch_sim_ns;
    std::printf("%-20s %8llu %9.1f %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %8.2f\n", s.name,
                static_cast<unsigned long long>(s.vectors), sim_ns, stream_ns, read_ns, write_ns, batch_out_ns, stream_ns / sim_ns,
                write_ns / sim_ns, batch_out_ns / sim_ns);
    std::fflush(stdout);
  }
  fs::current_path(saved);
  fs::remove_all(dir);
  return 0;
}
