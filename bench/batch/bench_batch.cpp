// Batch throughput: each generated design is compiled once (capacities given, no restart), then
// timed per vector, the best of five or more runs: the simulator alone on random inputs ("sim");
// the stimulus reader alone, a generated text in the block files' layout into the input rows
// ("read"); a plain read(2) of that text, 256 KB a call, the floor of any reader ("read2"); the
// block file writer alone on the history the simulator left ("out"); a plain write(2) of the
// same bytes into a new file, 256 KB a call, the floor of any writer ("write2"); and the whole
// batch run with --sim and --out beyond its fixed start, a long run less a one-block run, with
// the blocks read, simulated and written one after another ("serial"), on three threads at once
// ("threads") and as the program chooses from its first blocks ("auto"); and the program's
// choice with --check ("check") on the block file of a run (its expected values are the
// simulated ones), against the same run without --check.
// Each is also printed as a ratio: the parts to the simulator's own time, the program's choice
// to the faster of the two ways, the checking run to the same run without --check.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "screens/result/vector_files.h"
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

// The fastest of at least kRepeats runs, more while they take under half a second in all: the
// machine may be shared, and the fastest run is the one least disturbed.
constexpr int kRepeats = 5;
template <class F>
double best_of(F&& f) {
  double best = 1e30, spent = 0;
  for (int rep = 0; rep < 50 && (rep < kRepeats || spent < 0.5); ++rep) {
    const double t = f();
    best = std::min(best, t);
    spent += t;
  }
  return best;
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

  // Seconds of one batch run, from the state after the compile (a run goes on from the register
  // contents the last one left).
  double batch(const std::string& sim, const std::string& out, PortOptions::Pipeline pipeline, bool check = false) {
    PortOptions o;
    o.sim = sim;
    o.out = out;
    o.pipeline = pipeline;
    o.check = check;
    if (!out.empty()) fs::remove(out);  // replacing a large file costs its freeing
    for (int t : {kHistory, kLatchState, kUoutCarry, kSimWork}) {
      auto b = core.xms.block(core.handle(t));
      std::fill(b.begin(), b.end(), uint8_t{0});
    }
    core.stimulus_file_name = abl;  // as the compile leaves it: the start-up pin lines
    auto t0 = Clock::now();
    int code = run_batch(core, design, o);
    double t = seconds_since(t0);
    if (code != 0) {
      std::fprintf(stderr, "bench_batch: batch run failed (%d)\n", code);
      std::exit(1);
    }
    return t;
  }

  // Seconds of the stimulus reader alone: the whole file into the input rows, block by block.
  double reader(const std::string& sim, uint64_t& vectors) {
    auto t0 = Clock::now();
    StimulusStream stream;
    std::string error;
    if (!stream.open(sim, error)) std::exit(1);
    stream.bind_inputs(core, design);
    vectors = 0;
    while (int n = stream.next_block(core.xms.block(core.handle(kHistory)))) vectors += uint64_t(n);
    return seconds_since(t0);
  }

  // Seconds of the block file writer alone: the header and the lines of the given blocks of the
  // history as it stands, into a new file.
  double writer(const std::string& path, uint64_t blocks) {
    fs::remove(path);
    auto t0 = Clock::now();
    TextOut out;
    if (!out.create(path)) std::exit(1);
    write_block_header(core, design, out);
    for (uint64_t b = 0; b < blocks; ++b)
      write_block_lines(core, design, out, static_cast<uint32_t>(b * kBlockVectors), kBlockVectors);
    out.write("\nend\n");
    if (!out.close()) std::exit(1);
    return seconds_since(t0);
  }

  // Seconds of reading the file, 256 KB a read(2): the floor of any reader.
  static double plain_read(const std::string& path) {
    auto t0 = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::exit(1);
    std::vector<char> buffer(size_t{1} << 18);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    return seconds_since(t0);
  }

  // Seconds of writing the given bytes into a new file, 256 KB a write(2): the floor of any writer.
  static double plain_write(const std::string& path, const std::string& bytes) {
    fs::remove(path);
    auto t0 = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::exit(1);
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(size_t{1} << 18, bytes.size() - at));
      if (n <= 0) std::exit(1);
      at += size_t(n);
    }
    ::close(fd);
    return seconds_since(t0);
  }

  // The simulator on random inputs, one block run untimed.
  MarkTable marks;
  std::unique_ptr<Simulator> sim;
  void prepare_simulator() {
    sim = std::make_unique<Simulator>(core, design, marks);
    sim->recompile();
    std::mt19937 rng(5);
    auto hist = core.xms.block(core.handle(kHistory));
    for (uint32_t s = 0; s < design.input_count; ++s)
      for (int v = 0; v < kBlockVectors; ++v) hist[kHistoryRow * s + v] = static_cast<uint8_t>(rng() & 1);
    sim->simulate_block(1);
  }
  // Seconds of the simulator alone for the given blocks.
  double simulator(uint64_t blocks) {
    auto t0 = Clock::now();
    for (uint64_t b = 0; b < blocks; ++b) sim->simulate_block(1);
    return seconds_since(t0);
  }
};

}  // namespace

static std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int main(int argc, char** argv) {
  // --quick: the two device-sized designs with shorter runs; --only N: design N alone.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int only = argc > 2 && std::strcmp(argv[1], "--only") == 0 ? std::atoi(argv[2]) : -1;
  const Shape shapes[] = {
      {"8/4/4 7x4", 8, 4, 4, 7, 4, 400000},
      {"32/16/16 8x4", 32, 16, 16, 8, 4, 200000},
      {"200/100/100 16x5", 200, 100, 100, 16, 5, 12000},
      {"1000/1000/1000 10x5", 1000, 1000, 1000, 10, 5, 2400},
  };
  std::string tmpl = (fs::temp_directory_path() / "velna-bench-batch-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const fs::path saved = fs::current_path();
  fs::current_path(dir);

  std::printf("Nanoseconds per vector, best of %d or more runs; the parts' ratios to the simulator alone, the\n"
              "program's choice to the faster way, the checking run to the same run without --check.\n",
              kRepeats);
  std::printf("%-20s %7s %7s %8s %7s %6s %7s %6s %8s %8s %8s %8s %6s %5s %6s %5s %6s %6s %8s %7s\n", "design", "vectors",
              "bytes/v", "sim", "read", "read2", "out", "write2", "serial", "threads", "auto", "check", "rd/sim", "r2/sim",
              "out/sim", "w2/sim", "ser/sim", "thr/sim", "auto/best", "chk/run");
  int index = -1;
  for (const Shape& s0 : shapes) {
    Shape s = s0;
    if (++index != only && only >= 0) continue;
    if (quick) {
      if (s.in > 100) continue;
      s.vectors /= 10;
    }
    const bench::DesignShape d = bench::flat_shape(s.in, s.so, s.uo, s.terms, s.literals);
    std::ofstream("bench.abl") << bench::generate_design(d, 11);
    write_stimulus("long.tv", s, s.vectors, 3);
    write_stimulus("short.tv", s, kBlockVectors, 3);
    Run run(s, "bench.abl");
    const uint64_t blocks = s.vectors / kBlockVectors;
    const double per_vector = 1e9 / double(blocks * kBlockVectors);

    // The parts in turns, so that a slow spell of the machine meets each of them alike; the
    // writer on the history the simulator left (the inputs of the file, simulated outputs).
    run.prepare_simulator();
    uint64_t read_vectors = 0;
    run.writer("w.blk", blocks);
    const std::string bytes = read_file("w.blk");
    double best[5] = {1e30, 1e30, 1e30, 1e30, 1e30}, spent = 0;
    for (int round = 0; round < 50 && (round < kRepeats || spent < 1.0); ++round) {
      const double t[5] = {run.simulator(blocks), run.reader("long.tv", read_vectors), Run::plain_read("long.tv"),
                           run.writer("w.blk", blocks), Run::plain_write("p.blk", bytes)};
      for (int k = 0; k < 5; ++k) best[k] = std::min(best[k], t[k]), spent += t[k];
    }
    const double sim_ns = best[0] * per_vector, read_ns = best[1] * 1e9 / double(read_vectors),
                 read2_ns = best[2] * 1e9 / double(read_vectors), out_ns = best[3] * per_vector,
                 write_ns = best[4] * per_vector;
    fs::remove("w.blk");
    fs::remove("p.blk");
    // The whole run, --sim to --out, beyond its fixed start: a long run less a one-block run, each
    // once untimed first (the run after a long one pays for the memory it left), the ways in
    // turns. The checking runs read the block files of serial runs.
    using Pipeline = PortOptions::Pipeline;
    run.batch("long.tv", "check-long.tv", Pipeline::serial);
    run.batch("short.tv", "check-short.tv", Pipeline::serial);
    struct Way {
      const char *longer, *shorter;
      Pipeline pipeline;
      bool check;
    };
    const Way ways[] = {{"long.tv", "short.tv", Pipeline::serial, false},
                        {"long.tv", "short.tv", Pipeline::threads, false},
                        {"long.tv", "short.tv", Pipeline::automatic, false},
                        {"check-long.tv", "check-short.tv", Pipeline::automatic, false},
                        {"check-long.tv", "check-short.tv", Pipeline::automatic, true}};
    constexpr int kWays = std::size(ways);
    double shortest[kWays], longest[kWays];
    for (int k = 0; k < kWays; ++k) {
      run.batch(ways[k].shorter, "run.blk", ways[k].pipeline, ways[k].check);
      run.batch(ways[k].longer, "run.blk", ways[k].pipeline, ways[k].check);
      shortest[k] = longest[k] = 1e30;
    }
    spent = 0;
    for (int round = 0; round < 50 && (round < kRepeats || spent < 1.0); ++round)
      for (int k = 0; k < kWays; ++k) {
        const double t_short = run.batch(ways[k].shorter, "run.blk", ways[k].pipeline, ways[k].check);
        const double t_long = run.batch(ways[k].longer, "run.blk", ways[k].pipeline, ways[k].check);
        shortest[k] = std::min(shortest[k], t_short), longest[k] = std::min(longest[k], t_long);
        spent += t_short + t_long;
      }
    double whole_ns[kWays];
    for (int k = 0; k < kWays; ++k) whole_ns[k] = (longest[k] - shortest[k]) * 1e9 / double(s.vectors - kBlockVectors);
    for (const char* f : {"run.blk", "check-long.tv", "check-short.tv"}) fs::remove(f);
    std::printf(
        "%-20s %7llu %7.0f %8.1f %7.1f %6.1f %7.1f %6.1f %8.1f %8.1f %8.1f %8.1f %6.2f %5.2f %6.2f %5.2f %6.2f %6.2f %8.2f "
        "%7.2f\n",
        s.name, static_cast<unsigned long long>(s.vectors), double(bytes.size()) / double(blocks * kBlockVectors), sim_ns,
        read_ns, read2_ns, out_ns, write_ns, whole_ns[0], whole_ns[1], whole_ns[2], whole_ns[4], read_ns / sim_ns,
        read2_ns / sim_ns, out_ns / sim_ns, write_ns / sim_ns, whole_ns[0] / sim_ns, whole_ns[1] / sim_ns,
        whole_ns[2] / std::min(whole_ns[0], whole_ns[1]), whole_ns[4] / whole_ns[3]);
    std::fflush(stdout);
  }
  fs::current_path(saved);
  fs::remove_all(dir);
  return 0;
}
