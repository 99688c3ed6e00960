// Against a compiled simulator of the same designs. For each generated design of bench_batch,
// the compiled sum-of-products is written out as a plain C++ model, straight-line code on bytes
// of 0 and 1 (the registered phase, then the combinational outputs in their order, with the
// rules of the block simulator: the registered phase reads the register contents and the last
// vector's combinational levels, at a block's first vector their carried values; the
// combinational phase reads this vector's registered levels and every combinational output as it
// stands, an output's own value as 0 while it is built). The model is built with -O2 and runs
// the same random stimulus in a timed loop; its outputs are compared with the simulator's, and
// they are the expected values of the batch runs' stimulus text, so the --check runs find no
// mismatch. Timed side by side, in rounds, the best of each: the model's loop; the simulator
// alone; the whole batch run (text in, block file out), as the program chooses to run it, with
// and without --check, a long run less a one-block run. Ratios are to the model's loop.
// Skipped when no C++ compiler is found ($CXX, else c++).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "generate.h"
#include "shell/batch.h"
#include "sim/simulator.h"
#include "store/store.h"

using namespace velna;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Shape {
  const char* name;
  int in, so, uo, terms, literals;
  uint64_t vectors;
};

bool run_command(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string compiler() {
  const char* cxx = std::getenv("CXX");
  std::string c = cxx && *cxx ? cxx : "c++";
  return run_command(c + " --version >/dev/null 2>&1") ? c : "";
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The compiled design as the simulator reads it, fuse by fuse: per output, its terms as literals
// (+s + 1 true, -(s + 1) complemented).
struct Equations {
  uint32_t in = 0, so = 0, uo = 0;
  std::vector<bool> inverted;
  std::vector<std::vector<std::vector<int>>> terms;
};

Equations read_equations(Core& core, const Design& d) {
  Equations e;
  e.in = d.input_count, e.so = d.sout_count, e.uo = d.uout_count;
  const uint32_t E = d.signal_count(), W = d.term_width;
  for (uint32_t o = 0; o < e.so + e.uo; ++o) {
    const uint32_t kind = read_word(core, kOutputKind, o);
    e.inverted.push_back(o < e.so ? kind != 1 : kind != 0);
    e.terms.emplace_back();
    for (uint32_t k = 0; k < read_word(core, kTermCount, o); ++k) {
      const uint32_t T = read_u32(core, kFirstFuseBit, o) + ((k * 2u * W) % 65536u);
      std::vector<int> lits;
      for (uint32_t s = 0; s < E; ++s)
        if (fuse_bit(core, T + s)) lits.push_back(int(s) + 1);
      for (uint32_t s = 0; s < E; ++s)
        if (fuse_bit(core, T + W + s)) lits.push_back(-int(s) - 1);
      e.terms.back().push_back(std::move(lits));
    }
  }
  return e;
}

// The model's source: every signal as two bytes, its value and its complement, so that a literal
// is one load; state in static byte arrays; each phase in functions of up to 32 outputs (one
// function of the whole design takes the compiler far longer); a main that times its loop over
// the stimulus and writes the outputs.
std::string model_source(const Equations& e) {
  const uint32_t in = e.in, so = e.so, uo = e.uo, L = in + so;
  std::string s = "#include <chrono>\n#include <cstdint>\n#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n#include <vector>\n";
  s += "static const unsigned IN = " + std::to_string(in) + ", SO = " + std::to_string(so) +
       ", UO = " + std::to_string(uo) + ";\n";
  // X: this vector's inputs; Q: the register contents (OR values); N: this vector's OR values;
  // C: the combinational levels; CR: their carried values at a block's start.
  s += "static uint8_t X[2 * IN + 2], Q[2 * SO + 2], N[2 * SO + 2], C[2 * UO + 2], CR[2 * UO + 2];\n";
  auto at = [](const char* a, uint32_t k, bool high) { return std::string(a) + "[" + std::to_string(2 * k + !high) + "]"; };
  // A literal's source in the phase (registered: the registered phase); "0" never holds, "" always.
  auto source = [&](int lit, bool registered, uint32_t self) -> std::string {
    const uint32_t sig = uint32_t(std::abs(lit)) - 1;
    const bool high = lit > 0;
    if (sig < in) return at("X", sig, high);
    if (sig < L) {
      const uint32_t j = sig - in;
      if (registered) return at("Q", j, high);
      return at("N", j, high != e.inverted[j]);  // the level is the OR value inverted
    }
    const uint32_t a = sig - L;
    if (!registered && a == self) return high ? "0" : "";  // its own value: 0 while it is built
    return at(registered ? "cr" : "C", a, high);
  };
  auto sum = [&](uint32_t o, bool registered) {
    std::string f;
    for (const auto& t : e.terms[o]) {
      std::string p;
      bool never = false;
      for (int lit : t) {
        const std::string x = source(lit, registered, o - so);
        if (x == "0") never = true;
        if (x.empty() || x == "0") continue;
        p += (p.empty() ? "" : " & ") + x;
      }
      if (never) continue;
      f += (f.empty() ? "" : " | ") + (p.empty() ? std::string("1") : "(" + p + ")");
    }
    return f.empty() ? std::string("0") : f;
  };
  int functions[2] = {0, 0};
  for (int phase = 0; phase < 2; ++phase) {
    const uint32_t first = phase == 0 ? 0 : so, end = phase == 0 ? so : so + uo;
    for (uint32_t o = first; o < end; o += 32, ++functions[phase]) {
      s += "static void " + std::string(phase == 0 ? "reg" : "comb") + std::to_string(functions[phase]) +
           "(const uint8_t* cr) {\n  (void)cr;\n  uint8_t f;\n";
      for (uint32_t k = o; k < std::min(end, o + 32); ++k) {
        const bool reg = phase == 0;
        const uint32_t x = reg ? k : k - so;
        s += "  f = " + std::string(reg || !e.inverted[k] ? "" : "1 ^ (") + sum(k, reg) +
             (reg || !e.inverted[k] ? "" : ")") + ";\n";
        s += std::string("  ") + (reg ? "N" : "C") + "[" + std::to_string(2 * x) + "] = f; " + (reg ? "N" : "C") + "[" +
             std::to_string(2 * x + 1) + "] = f ^ 1;\n";
      }
      s += "}\n";
    }
  }
  s += "static const uint8_t inv[SO + UO + 1] = {";
  for (uint32_t o = 0; o < so + uo; ++o) s += e.inverted[o] ? "1," : "0,";
  s += "0};\n";
  s += "static void step(const uint8_t* I, size_t v, uint8_t* O) {\n";
  s += "  for (unsigned k = 0; k < IN; ++k) X[2 * k] = I[k], X[2 * k + 1] = I[k] ^ 1;\n";
  s += "  const uint8_t* cr = C;\n";
  s += "  if (v % 400 == 0) {\n";
  s += "    if (v) for (unsigned a = 0; a < UO; ++a) CR[2 * a] = C[2 * a] ^ inv[SO + a], CR[2 * a + 1] = CR[2 * a] ^ 1;\n";
  s += "    cr = CR;\n  }\n";
  for (int k = 0; k < functions[0]; ++k) s += "  reg" + std::to_string(k) + "(cr);\n";
  for (int k = 0; k < functions[1]; ++k) s += "  comb" + std::to_string(k) + "(cr);\n";
  s += "  for (unsigned j = 0; j < SO; ++j) O[j] = N[2 * j] ^ inv[j];\n";
  s += "  for (unsigned a = 0; a < UO; ++a) O[SO + a] = C[2 * a];\n";
  s += "  std::memcpy(Q, N, 2 * SO);\n";
  s += "}\n";
  s += R"(int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  std::vector<uint8_t> in;
  unsigned char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) in.insert(in.end(), buf, buf + n);
  std::fclose(f);
  const size_t vectors = IN ? in.size() / IN : std::strtoull(argv[3], nullptr, 10);
  in.resize(vectors * IN + 1);
  std::vector<uint8_t> out(vectors * (SO + UO) + 1);
  for (unsigned k = 1; k < 2 * SO; k += 2) Q[k] = 1;  // every state 0 at the start
  for (unsigned k = 1; k < 2 * UO; k += 2) C[k] = CR[k] = 1;
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t v = 0; v < vectors; ++v) step(in.data() + v * IN, v, out.data() + v * (SO + UO));
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, vectors * (SO + UO), f) != vectors * (SO + UO) || std::fclose(f) != 0) return 1;
  std::printf("%.6f\n", t);
  return 0;
}
)";
  return s;
}

struct Run {
  Core core{65535};
  NullConsole quiet;
  NoKeyboard keys;
  Design design;
  MarkTable marks;

  Run(const Shape& s, const std::string& abl) {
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

  void clear_state() {
    for (int t : {kHistory, kLatchState, kUoutCarry, kSimWork}) {
      auto b = core.xms.block(core.handle(t));
      std::fill(b.begin(), b.end(), uint8_t{0});
    }
  }

  // Seconds of the simulator alone over the stimulus (vector-major input bytes) from a cleared
  // state, the blocks' inputs put into the history untimed; the output levels into out.
  double simulator(const std::vector<uint8_t>& inputs, uint64_t vectors, std::vector<uint8_t>& out) {
    clear_state();
    const uint32_t in = design.input_count, outs = design.sout_count + design.uout_count;
    uint8_t* hist = core.xms.block(core.handle(kHistory)).data();
    Simulator sim(core, design, marks);
    sim.recompile();
    out.assign(vectors * outs, 0);
    double t = 0;
    for (uint64_t first = 0; first < vectors; first += kBlockVectors) {
      const uint64_t count = std::min<uint64_t>(kBlockVectors, vectors - first);
      for (uint64_t v = 0; v < count; ++v)
        for (uint32_t s = 0; s < in; ++s) hist[size_t{kHistoryRow} * s + v] = inputs[(first + v) * in + s];
      const auto t0 = Clock::now();
      sim.simulate_block(1);
      t += seconds_since(t0);
      for (uint64_t v = 0; v < count; ++v)
        for (uint32_t k = 0; k < outs; ++k) out[(first + v) * outs + k] = hist[size_t{kHistoryRow} * (in + k) + v] & 1;
    }
    return t;
  }

  // Seconds of the simulator's compile of the design, with or without its machine code.
  double recompile(bool code) {
    Simulator sim(core, design, marks);
    sim.set_generated_code(code ? Simulator::Code::always : Simulator::Code::never);
    const auto t0 = Clock::now();
    sim.recompile();
    return seconds_since(t0);
  }

  // Seconds of one batch run.
  double batch(const std::string& sim, const std::string& out, bool check) {
    PortOptions o;
    o.sim = sim;
    o.out = out;
    o.check = check;
    fs::remove(out);
    clear_state();  // a run goes on from the register contents the last one left
    core.stimulus_file_name = "bench.abl";
    const auto t0 = Clock::now();
    const int code = run_batch(core, design, o);
    const double t = seconds_since(t0);
    if (code != 0) {
      std::fprintf(stderr, "bench_peer: batch run of %s ended with %d\n", sim.c_str(), code);
      std::exit(1);
    }
    return t;
  }
};

// The stimulus text of the first `vectors` vectors, the model's outputs as the expected values.
void write_stimulus(const std::string& path, Core& core, const Design& d, const std::vector<uint8_t>& inputs,
                    const std::vector<uint8_t>& outputs, uint64_t vectors) {
  const uint32_t in = d.input_count, so = d.sout_count, uo = d.uout_count;
  std::string text = "\ntest_vectors\n\n([";
  for (uint32_t i = 0; i < in; ++i) text += (i ? "," : "") + read_name(core, kInputNames, i);
  text += "] -> [";
  for (uint32_t j = 0; j < so; ++j) text += (j ? "," : "") + read_name(core, kSoutNames, j);
  for (uint32_t a = 0; a < uo; ++a) text += (so + a ? "," : "") + read_name(core, kUoutNames, a);
  text += "])\n\n";
  std::ofstream out(path, std::ios::binary);
  out << text;
  for (uint64_t v = 0; v < vectors; ++v) {
    text = "[";
    for (uint32_t i = 0; i < in; ++i) text += (i ? "," : "") + std::string(1, char('0' + inputs[v * in + i]));
    text += "] -> [";
    for (uint32_t k = 0; k < so + uo; ++k) text += (k ? "," : "") + std::string(1, char('0' + outputs[v * (so + uo) + k]));
    text += "] ; \" " + std::to_string(v) + "\n";
    out << text;
  }
  out << "\nend\n";
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: the two device-sized designs, a tenth of the vectors; --only N: design N alone;
  // --rounds N: timed rounds (default 5); --keep: the design, the stimulus texts and the model's
  // source of each design into the current directory (N-bench.abl, ...).
  bool quick = false, keep = false;
  int only = -1, rounds = 5;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--quick") == 0) quick = true;
    if (std::strcmp(argv[k], "--keep") == 0) keep = true;
    if (std::strcmp(argv[k], "--only") == 0 && k + 1 < argc) only = std::atoi(argv[++k]);
    if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) rounds = std::max(1, std::atoi(argv[++k]));
  }
  const std::string cxx = compiler();
  if (cxx.empty()) {
    std::printf("bench_peer: no C++ compiler ($CXX or c++); skipped\n");
    return 0;
  }
  const Shape shapes[] = {
      {"8/4/4 7x4", 8, 4, 4, 7, 4, 200000},
      {"32/16/16 8x4", 32, 16, 16, 8, 4, 200000},
      {"200/100/100 16x5", 200, 100, 100, 16, 5, 20000},
      {"1000/1000/1000 10x5", 1000, 1000, 1000, 10, 5, 20000},
  };
  std::string tmpl = (fs::temp_directory_path() / "velna-bench-peer-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const fs::path saved = fs::current_path();
  fs::current_path(dir);

  std::printf("Nanoseconds per vector, best of %d rounds side by side; ratios to the compiled model's loop.\n", rounds);
  std::printf("Model build: the C++ compiler's seconds; ours: the simulator's compile in milliseconds, with its\n"
              "machine code (\"code ms\") and without (\"interp ms\").\n");
  std::printf("%-20s %7s %8s %8s %8s %9s %10s %10s %10s %10s %7s %7s %7s %7s\n", "design", "vectors", "literals",
              "build s", "code ms", "interp ms", "model", "sim", "run", "run+check", "sim/m", "run/m", "chk/m", "chk/run");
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
    Run run(s, "bench.abl");
    const Equations eq = read_equations(run.core, run.design);
    uint64_t literals = 0;
    for (const auto& o : eq.terms)
      for (const auto& t : o) literals += t.size();
    std::ofstream("model.cpp") << model_source(eq);
    const auto tb = Clock::now();
    if (!run_command(cxx + " -O2 -o model model.cpp")) {
      std::fprintf(stderr, "bench_peer: the model of %s does not build\n", s.name);
      return 1;
    }
    const double build_s = seconds_since(tb);

    const uint32_t in = eq.in, outs = eq.so + eq.uo;
    std::mt19937 rng(3);
    std::vector<uint8_t> inputs(s.vectors * in);
    for (auto& b : inputs) b = static_cast<uint8_t>(rng() & 1);
    write_bytes("inputs.bin", inputs);

    auto model = [&](std::vector<uint8_t>& out) {
      const std::string command = "./model inputs.bin outputs.bin " + std::to_string(s.vectors) + " > model.time";
      if (!run_command(command)) {
        std::fprintf(stderr, "bench_peer: the model of %s failed\n", s.name);
        std::exit(1);
      }
      out = read_bytes("outputs.bin");
      return std::strtod(reinterpret_cast<const char*>(read_bytes("model.time").data()), nullptr);
    };
    std::vector<uint8_t> model_out, ours;
    model(model_out);
    run.simulator(inputs, s.vectors, ours);
    uint64_t differ = 0, first_differ = UINT64_MAX;
    for (uint64_t k = 0; k < model_out.size() && k < ours.size(); ++k)
      if (model_out[k] != ours[k]) ++differ, first_differ = std::min(first_differ, k / std::max(1u, outs));
    if (model_out.size() != ours.size() || differ) {
      std::printf("%-20s the outputs differ: %llu values, the first at vector %llu\n", s.name,
                  static_cast<unsigned long long>(differ), static_cast<unsigned long long>(first_differ));
      continue;
    }
    write_stimulus("long.tv", run.core, run.design, inputs, model_out, s.vectors);
    write_stimulus("short.tv", run.core, run.design, inputs, model_out, kBlockVectors);

    double best[6] = {1e30, 1e30, 1e30, 1e30, 1e30, 1e30};
    for (int r = 0; r < rounds; ++r) {
      std::vector<uint8_t> scratch;
      const double t[6] = {model(scratch),
                           run.simulator(inputs, s.vectors, scratch),
                           run.batch("long.tv", "long.blk", false) - run.batch("short.tv", "short.blk", false),
                           run.batch("long.tv", "long.blk", true) - run.batch("short.tv", "short.blk", true),
                           run.recompile(true),
                           run.recompile(false)};
      for (int k = 0; k < 6; ++k) best[k] = std::min(best[k], t[k]);
    }
    const double per = 1e9 / double(s.vectors), per_run = 1e9 / double(s.vectors - kBlockVectors);
    const double m = best[0] * per, sim = best[1] * per, whole = best[2] * per_run, check = best[3] * per_run;
    std::printf("%-20s %7llu %8llu %8.2f %8.2f %9.2f %10.1f %10.1f %10.1f %10.1f %7.2f %7.2f %7.2f %7.2f\n", s.name,
                static_cast<unsigned long long>(s.vectors), static_cast<unsigned long long>(literals), build_s,
                best[4] * 1e3, best[5] * 1e3, m, sim, whole, check, sim / m, whole / m, check / m, check / whole);
    std::fflush(stdout);
    if (keep) {
      for (const char* f : {"bench.abl", "long.tv", "short.tv", "model.cpp"})
        fs::copy_file(f, saved / (std::to_string(index) + "-" + f), fs::copy_options::overwrite_existing);
    }
    fs::remove("long.tv");
    fs::remove("long.blk");
  }
  fs::current_path(saved);
  fs::remove_all(dir);
  return 0;
}
